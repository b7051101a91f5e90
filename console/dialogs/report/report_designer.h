// The report designer "PowerRepor": every item of the report template in
// one small window beside a live sample page; Save writes the template file
// atomically. The window hands back the layout it saved, if any.
#pragma once

#include <QDialog>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <optional>

#include "dialogs/report/report_template.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace dialogs::report {

class FontEdit;
class ColourButton;
class SamplePage;

class ReportDesigner : public QDialog {
    Q_OBJECT

public:
    // `sample`: a few rows to lay out on the sample page.
    ReportDesigner(ReportTemplate layout, QString path, QList<QSqlRecord> sample,
                   QWidget* parent = nullptr);

    // The layout as the editors hold it now.
    const ReportTemplate& Layout() const { return layout_; }
    // The layout last saved to the file in this session.
    const std::optional<ReportTemplate>& Saved() const { return saved_; }
    // Writes the layout to the file; false (error shown) when it cannot.
    bool btnSaveClick();

private:
    QWidget* PageTab();
    QWidget* TitleTab();
    QWidget* CaptionTab();
    QWidget* ColumnTab();
    QWidget* DetailTab();
    QWidget* FooterTab();
    // Editors -> layout, then the sample page.
    void Changed();
    void ShowColumn(int index);
    void ColumnChanged();
    void MoveColumn(int step);
    void FillColumnList();

    ReportTemplate layout_;
    QString path_;
    std::optional<ReportTemplate> saved_;
    bool filling_ = false;

    QComboBox* PaperSize = nullptr;
    QDoubleSpinBox* PaperWidth = nullptr;
    QDoubleSpinBox* PaperHeight = nullptr;
    QDoubleSpinBox* MarginLeft = nullptr;
    QDoubleSpinBox* MarginTop = nullptr;
    QDoubleSpinBox* MarginRight = nullptr;
    QDoubleSpinBox* MarginBottom = nullptr;
    QLineEdit* TitleText = nullptr;
    FontEdit* TitleFont = nullptr;
    ColourButton* TitleColour = nullptr;
    ColourButton* BarColour = nullptr;
    ColourButton* CaptionColour = nullptr;
    FontEdit* CaptionFont = nullptr;
    QListWidget* ColumnList = nullptr;
    QLineEdit* ColumnCaption = nullptr;
    QComboBox* ColumnField = nullptr;
    QDoubleSpinBox* ColumnWidth = nullptr;
    FontEdit* ColumnFont = nullptr;
    FontEdit* DetailFont = nullptr;
    QCheckBox* FooterLine = nullptr;
    QCheckBox* FooterPrintedAt = nullptr;
    QCheckBox* FooterPages = nullptr;
    FontEdit* FooterFont = nullptr;
    SamplePage* Sample = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
};

}  // namespace dialogs::report
