// The data report window "Data Report" (TFrmPowerEvent): filters over the
// stored measurement rows, a grid that reads them as it scrolls, a preview
// and print through the report template, the template's designer, and
// deletion of a date-time range. Every statement runs on the data module's
// one connection; every value from the operator is bound.
#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "dialogs/report/report_query.h"
#include "dialogs/report/report_template.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QSpinBox;
class QSqlQueryModel;
class QTableView;
class QTimeEdit;
class QToolButton;

namespace dialogs::report {

class TFrmPowerEvent : public QDialog {
    Q_OBJECT

public:
    // `db`: the data module's connection. `templatePath`: the report
    // template, by default the file name alone, so the current folder's.
    explicit TFrmPowerEvent(QSqlDatabase db, QString templatePath = report::kTemplateFileName,
                            QWidget* parent = nullptr);
    ~TFrmPowerEvent() override;

    // Dates, names, today's rows, then the template; false (error shown)
    // when the template cannot be read, and the window must not open.
    bool FormShow();

    void LoadPowerNames(QComboBox& list);
    void OpenPowerQuery(const QString& sql, const report::WhereClause& where);
    report::ReportFilter Filter() const;
    report::WhereClause BuildWhereClause() const;
    void QueryToday();

    void CheckNameClick();
    void btnSearchClick();
    void btnReportClick();
    void btnPrintClick();
    void btnDeleteClick();
    void btnCloseClick();
    void btnOKClick();
    void btnRefreshClick();

    const report::ReportTemplate& Layout() const { return layout_; }
    QSqlQueryModel& Rows() const { return *model_; }

private:
    void BuildQueryGroup(QGroupBox& group);
    void BuildGrid();
    void BuildButtons();
    void Search();
    // Runs `handler`, showing a database error instead of letting it out.
    template <typename F>
    void Guarded(F&& handler);

    QSqlDatabase db_;
    QString templatePath_;
    report::ReportTemplate layout_ = report::DefaultTemplate();
    // The filter of the rows the grid shows; none after a query that failed.
    std::optional<report::WhereClause> shown_;
    QSqlQueryModel* model_ = nullptr;
    int pickedName_ = -1;  // the list item picked, -1 when typed

    QCheckBox* CheckName = nullptr;
    QComboBox* ComName = nullptr;
    QCheckBox* CheckCur = nullptr;
    QSpinBox* CurStart = nullptr;
    QSpinBox* CurEnd = nullptr;
    QCheckBox* CheckVol = nullptr;
    QSpinBox* VolStart = nullptr;
    QSpinBox* VolEnd = nullptr;
    QCheckBox* CheckPower = nullptr;
    QSpinBox* PowerStart = nullptr;
    QSpinBox* PowerEnd = nullptr;
    QCheckBox* CheckAdd = nullptr;
    QSpinBox* AddStart = nullptr;
    QSpinBox* AddEnd = nullptr;
    QCheckBox* CheckDate = nullptr;
    QDateEdit* DateStart = nullptr;
    QTimeEdit* TimeStart = nullptr;
    QDateEdit* DateEnd = nullptr;
    QTimeEdit* TimeEnd = nullptr;
    QTableView* DBGrid1 = nullptr;
    QToolButton* btnSearch = nullptr;
    QToolButton* btnReport = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnClose = nullptr;
    QToolButton* btnRefresh = nullptr;
};

// The main window's Report button: the window with no owner, modal, freed
// when it closes; a template that cannot be read keeps it closed with the
// error shown, and the program carries on.
void RunDataReport(QSqlDatabase db);

}  // namespace dialogs::report
