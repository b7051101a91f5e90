// "Power Setting": the registered supplies in a read-only grid, with Add,
// Modify, Delete, Query (find by name), Show All, Print and Quit. The grid
// reads through the data module's one connection. The window is left only
// through Quit: it has no close button and Escape does nothing.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "data/records.h"

class QLabel;
class QPrinter;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class TDataModdulADO;
class TPrompter;

namespace dialogs::registration {

class TFrmPowerCfg : public QDialog {
    Q_OBJECT

public:
    // `programFolder` holds Config.ini, which a modification writes.
    TFrmPowerCfg(TDataModdulADO& db, TPrompter& prompter, QString programFolder,
                 QWidget* parent = nullptr);
    ~TFrmPowerCfg() override;

    void FormCreate();
    void FormShow();
    // The lookups raise the database's error.
    void ShowAll();
    void FilterByName(const QString& name);
    void SetButtons(bool add, bool del, bool modify, bool query);

    void BtnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnQueryClick();
    void btnResetClick();
    void btnPrintClick();
    void GridPowerCfgCellClick();
    void btnCloseClick();

    // The rows the grid shows, in its order.
    std::vector<TPowerCfgRow> ShownRows() const;
    // The report of those rows, as the preview shows and prints it.
    void PrintReport(QPrinter& printer) const;

    QLabel* Label1 = nullptr;
    QTableView* GridPowerCfg = nullptr;
    QSqlQueryModel* ASQLite3Query1 = nullptr;  // the grid's own query
    QPushButton* BtnAdd = nullptr;
    QPushButton* btnModify = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void BuildLayout();
    void RunQuery(const QString& sql, const QString& name, bool bound);
    bool HasRows() const;
    bool ReadCurrentRow(TPowerCfgRow& row) const;
    // Runs one button's handler: a database error ends it in the error box.
    void Guard(void (TFrmPowerCfg::*handler)());

    TDataModdulADO& db_;
    TPrompter& prompter_;
    QString programFolder_;
    bool shown_ = false;
    bool quitting_ = false;
};

}  // namespace dialogs::registration
