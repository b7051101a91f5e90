// The user administration window: adds, changes and deletes the users of the
// legacy table Users.DB, and filters, prints and clears the events of
// UserEvent.DB. Every change runs on the record itself (its row id), never on
// a name or a list position.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "data/power_db.h"
#include "dialogs/users/user_manage_rules.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;
class QWidget;

namespace dialogs::users {

class TFormUserManage : public QDialog {
    Q_OBJECT

public:
    // The tabs of PageControl, in order.
    enum Tab { kAppend = 0, kModify = 1, kUsers = 2, kEvent = 3 };

    // `tables` must be open and outlive the window.
    explicit TFormUserManage(data::PowerDb& tables, QWidget* parent = nullptr);

    void FormShow();
    void PageControlChange();
    void Page1Show();
    void Page2Show();
    void LoadUserList();
    void cbUserTypeClick();
    void EditUserNameChange();
    void cbUserListClick();
    // The old password's check, when the focus leaves it and on Enter.
    void EditOldPasswordExit();
    void dbgUserCellClick(int row);
    void btnOKClick();
    void btnCloseClick();
    void Query1Click();
    void QueryDate1Click();
    void QueryClass1Click();
    void Print2Click();
    void Print3Click();

    // The events shown, as the context menu last narrowed them.
    const data::EventFilter& EventCondition() const { return condition_; }

    QTabWidget* PageControl = nullptr;
    QWidget* Page1 = nullptr;
    QWidget* Page2 = nullptr;
    QWidget* Page3 = nullptr;
    QWidget* Page4 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnClose = nullptr;
    // Append.
    QComboBox* cbUserType = nullptr;
    QLineEdit* EditUserName = nullptr;
    QLineEdit* EditUserP1 = nullptr;
    QLineEdit* EditUserP2 = nullptr;
    // Modify.
    QComboBox* cbUserList = nullptr;
    QLineEdit* EditOldPassword = nullptr;
    QLineEdit* EditNewName = nullptr;
    QLineEdit* EditNewP1 = nullptr;
    QLineEdit* EditNewP2 = nullptr;
    // User(s).
    QTableView* dbgUser = nullptr;
    // Event.
    QTableView* DBGridEh1 = nullptr;
    QLineEdit* DBEdit1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Query1 = nullptr;
    QAction* QueryDate1 = nullptr;
    QAction* QueryClass1 = nullptr;
    QAction* Print2 = nullptr;
    QAction* Print3 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildAppendPage();
    void BuildModifyPage();
    void BuildUsersPage();
    void BuildEventPage();
    void AppendUser();
    void ModifyUser();
    void DeleteUser();
    void ClearEvents();
    void OpenUserGrid();
    void OpenEventGrid();
    void ShowCurrentEvent();
    // Narrows the events to `condition` and shows them.
    void SetCondition(const data::EventFilter& condition);
    // The modify fields that only a passed old-password check opens.
    void SetChangeFieldsEnabled(bool enabled);
    void Warn(const QString& text);
    using FieldCheck = std::function<users::UserFieldCheck(const users::NameTaken&)>;
    // Runs an Append or Modify check with the table's name look-up; shows its
    // warning with the focus on the edit at fault. True when all passed.
    bool FieldsPass(const FieldCheck& check, QLineEdit* nameEdit, QLineEdit* passwordEdit);
    // True when the write succeeded; else its error is shown.
    bool Written(const data::WriteError& error);
    // Runs a look-up; false after showing its error.
    bool Looked(const std::function<void()>& lookup);

    data::PowerDb& tables_;
    QSqlQueryModel* userModel_ = nullptr;
    QSqlQueryModel* eventModel_ = nullptr;
    data::EventFilter condition_;
    qint64 modifyRowId_ = 0;  // the record picked on Modify
    bool oldPasswordChecked_ = false;
    qint64 deleteRowId_ = 0;  // the record clicked on User(s)
    bool shown_ = false;
};

}  // namespace dialogs::users
