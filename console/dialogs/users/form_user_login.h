// The log-in window: pick a user, type the password, three tries.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "dialogs/users/user_directory.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TDataModdulADO;

namespace dialogs::users {

// The user the window accepted.
struct TUserLoginResult {
    QString userName;
    QString userType;  // one of the three roles
};

class TFormUserLogin : public QDialog {
    Q_OBJECT

public:
    static constexpr int kAttempts = 3;

    // `usercfg` may be null; `powerDbFolder` is the folder of the alias
    // PowerDb, whose Users.DB adds its users when it can be opened.
    TFormUserLogin(TDataModdulADO* usercfg, QString powerDbFolder, QWidget* parent = nullptr);

    // Valid once the window has closed with mrOk.
    const TUserLoginResult& Result() const { return result_; }

    void FormCreate();
    void FormShow();
    void UsersChange();
    void UsersClick();
    void PasswordChange();
    void btApplyClick();
    void btCancelClick();

    QComboBox* Users = nullptr;
    QLineEdit* Password = nullptr;
    QListWidget* UserList = nullptr;  // hidden: where each offered name comes from
    QPushButton* btApply = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the title bar's close button close as Close does.
    void reject() override;

private:
    void ShowAttemptsLeft();
    QString CaptionFor(int attemptsLeft) const;

    TDataModdulADO* usercfg_;
    QString powerDbFolder_;
    QList<users::LoginAccount> accounts_;
    int attemptsLeft_ = kAttempts;
    bool shown_ = false;
    TUserLoginResult result_;
};

}  // namespace dialogs::users
