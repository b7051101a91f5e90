/*
 * Shows the log-in dialog: a user is picked from a list, the password is typed, and the window
 * closes with mrOk and a filled Result once a check is accepted. The account list is loaded on the
 * first show from usercfg and, when it opens, the legacy PowerDb folder. Each OK click builds the
 * directory again to check the password. The hidden UserList holds each account's source at the
 * same index as Users and accounts_. A wrong password uses up one of kAttempts tries, and when
 * none are left the window closes with mrNo.
 */
#include "dialogs/users/form_user_login.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "bridge/prompter.h"
#include "data/database_error.h"
#include "data/power_db.h"
#include "dialogs/users/user_pictures.h"

namespace dialogs::users {

namespace {

const QString kWrongPassword = QStringLiteral("Password is wrong,Please input angin !");
const QString kNoTriesLeft = QStringLiteral("Password is wrong 3 times,Login is refused !");
const QString kUnknownRole = QStringLiteral("The type of this user is unknown,Login is refused !");

QLabel* Picture(const QPixmap& pixmap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(pixmap.size());
    return label;
}

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

TFormUserLogin::TFormUserLogin(TDataModdulADO* usercfg, QString powerDbFolder, QWidget* parent)
    : QDialog(parent), usercfg_(usercfg), powerDbFolder_(std::move(powerDbFolder)) {
    FormCreate();
}

QString TFormUserLogin::CaptionFor(int attemptsLeft) const {
    return QStringLiteral("User Login ,you have %1 times ...").arg(attemptsLeft);
}

void TFormUserLogin::FormCreate() {
    setObjectName(QStringLiteral("FormUserLogin"));
    setWindowTitle(CaptionFor(kAttempts));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(322, 200);

    Users = new QComboBox(this);
    Users->setObjectName(QStringLiteral("Users"));
    Users->setEditable(false);
    Users->setToolTip(QStringLiteral("Choose your user name"));
    Users->setPlaceholderText(QStringLiteral("Choose a user"));
    Users->setMinimumWidth(180);

    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    Password->setToolTip(QStringLiteral("Type the password of the chosen user"));
    Password->setEnabled(false);

    UserList = new QListWidget(this);
    UserList->setObjectName(QStringLiteral("UserList"));
    UserList->hide();

    btApply = new QPushButton(QStringLiteral("OK"), this);
    btApply->setObjectName(QStringLiteral("btApply"));
    btApply->setEnabled(false);
    btApply->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Close"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(14);
    fields->addWidget(Picture(users::UserPicture(32), this), 0, 0);
    fields->addWidget(Caption(QStringLiteral("UserName:"), this), 0, 1);
    fields->addWidget(Users, 0, 2);
    fields->addWidget(Picture(users::KeyPicture(32), this), 1, 0);
    fields->addWidget(Caption(QStringLiteral("Password:"), this), 1, 1);
    fields->addWidget(Password, 1, 2);
    fields->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btApply);
    buttons->addWidget(btCancel);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 16);
    page->addLayout(fields);
    page->addStretch(1);
    page->addLayout(buttons);

    connect(Users, &QComboBox::currentIndexChanged, this, [this] { UsersChange(); });
    connect(Users, &QComboBox::activated, this, [this] { UsersClick(); });
    connect(Password, &QLineEdit::textChanged, this, [this] { PasswordChange(); });
    connect(btApply, &QPushButton::clicked, this, [this] { btApplyClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

void TFormUserLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Loaded on the first show only, so hiding and showing the window again keeps the list and the
    // attempts left.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFormUserLogin::FormShow() {
    Users->clear();
    UserList->clear();
    accounts_.clear();
    try {
        // The legacy tables are optional here: without them the accounts of
        // usercfg alone are offered.
        data::PowerDb legacy(powerDbFolder_);
        // An empty result from Open is taken as success. Otherwise a null pointer is passed and
        // only the usercfg accounts are offered.
        const bool legacyOpen = !legacy.Open().has_value();
        accounts_ = users::UserDirectory(usercfg_, legacyOpen ? &legacy : nullptr).Accounts();
    } catch (const data::DatabaseError& error) {
        Prompter().ShowError(error.text());
    }
    for (const users::LoginAccount& account : accounts_) {
        Users->addItem(account.name);
        // Kept at the same index as the name in Users, so row i of either widget describes
        // accounts_[i].
        UserList->addItem(account.source == users::AccountSource::Usercfg
                              ? QStringLiteral("usercfg")
                              : data::PowerDb::kUsersFile);
    }
    // No user is preselected, so the password field and OK stay disabled until a name is chosen.
    Users->setCurrentIndex(-1);
    Users->setFocus();
}

void TFormUserLogin::UsersChange() {
    Password->clear();
    // A new pick always empties the password, so a password typed for one user is never sent for
    // another.
    Password->setEnabled(Users->currentIndex() >= 0);
    PasswordChange();
}

void TFormUserLogin::UsersClick() {
    if (Password->isEnabled()) {
        Password->setFocus();
    }
}

void TFormUserLogin::PasswordChange() {
    btApply->setEnabled(Users->currentIndex() >= 0 && !Password->text().isEmpty());
}

void TFormUserLogin::ShowAttemptsLeft() {
    setWindowTitle(CaptionFor(attemptsLeft_));
}

void TFormUserLogin::btApplyClick() {
    const int index = Users->currentIndex();
    // Guards against an index outside accounts_, and against an OK click that arrives with no user
    // or an empty password.
    if (index < 0 || index >= accounts_.size() || Password->text().isEmpty()) {
        return;
    }
    users::LoginOutcome outcome;
    try {
        data::PowerDb legacy(powerDbFolder_);
        const bool legacyOpen = !legacy.Open().has_value();
        outcome = users::UserDirectory(usercfg_, legacyOpen ? &legacy : nullptr)
                      .Check(accounts_[index], Password->text());
    } catch (const data::DatabaseError& error) {
        Prompter().ShowError(error.text());
        return;
    }
    switch (outcome.verdict) {
        case users::LoginVerdict::Accepted:
            // The result is set before done(), so it is ready when the caller's exec() returns
            // mrOk.
            result_ = {accounts_[index].name, outcome.type};
            Password->clear();
            done(mrOk);
            return;
        // An account with an unknown role is refused without using up a try.
        case users::LoginVerdict::UnknownRole:
            Password->clear();
            Prompter().MessageDlg(kUnknownRole, TMsgDlgType::Warning, mbOK);
            return;
        case users::LoginVerdict::WrongPassword:
            break;
    }
    Password->clear();
    // Example: three tries give a title count of 2 after the first miss and 1 after the second,
    // and the third miss closes the window.
    --attemptsLeft_;
    if (attemptsLeft_ <= 0) {
        Prompter().MessageDlg(kNoTriesLeft, TMsgDlgType::Warning, mbOK);
        done(mrNo);
        return;
    }
    ShowAttemptsLeft();
    Prompter().MessageDlg(kWrongPassword, TMsgDlgType::Warning, mbOK);
    Password->setFocus();
}

void TFormUserLogin::btCancelClick() {
    done(mrNo);
}

// Closing by Escape or the title bar goes through btCancelClick, so the window ends with mrNo
// rather than QDialog's own rejected code.
void TFormUserLogin::reject() {
    btCancelClick();
}

}  // namespace dialogs::users
