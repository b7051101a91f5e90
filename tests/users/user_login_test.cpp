// The log-in window offscreen, on the usercfg table of a real database and
// the legacy Users.DB.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "console_window.h"
#include "data/data_moddul_ado.h"
#include "data/power_db.h"
#include "dialogs/users/form_user_login.h"
#include "power_db_files.h"
#include "qt_print.h"
#include "scripted_prompter.h"

namespace users_test {
namespace {

// Each test places a database in a temporary program folder, adds three usercfg users, and makes a
// PowerDb folder with two Users.DB records added through AppendUser and one inserted as raw SQL;
// Manager is in both tables with different passwords.
class UserLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.PlaceDatabase());
        // Created on the placed database before any user is inserted.
        data_ = std::make_unique<TDataModdulADO>(folder_.Path(), QStringLiteral("login_test"));
        data_->DataModuleCreate();
        AddUsercfg("Manager", "5291", "Manager");
        AddUsercfg("Lowest", "5291", "Lowest");
        AddUsercfg("Odd", "odd", "Chief");  // a type that is no role
        ASSERT_TRUE(CreatePowerDb(PowerDbFolder()));
        data::PowerDb legacy(PowerDbFolder());
        ASSERT_EQ(legacy.Open(), std::nullopt);
        ASSERT_EQ(legacy.AppendUser(QStringLiteral("Bob"), QStringLiteral("bobpw"),
                                    QStringLiteral("General")),
                  std::nullopt);
        ASSERT_EQ(legacy.AppendUser(QStringLiteral("Manager"), QStringLiteral("other"),
                                    QStringLiteral("Manager")),
                  std::nullopt);
        // Inserted as plain SQL, not through AppendUser, so Old's password stays stored as typed.
        ASSERT_TRUE(RunSql(PowerDbFolder() + QStringLiteral("/Users.DB"),
                           {QStringLiteral("insert into Users (ID, Name, Password, Type) "
                                           "values (3, 'Old', '4321', 'Lowest')")}));
    }
    void AddUsercfg(const char* name, const char* password, const char* type) {
        TUserinfo user;
        user.username = name;
        user.uPassword = password;
        user.uType = QString::fromLatin1(type);
        data_->InsertUser(user);
    }
    QString PowerDbFolder() const { return folder_.FilePath(QStringLiteral("PowerDb")); }
    // A shown window.
    std::unique_ptr<dialogs::users::TFormUserLogin> Open() {
        // The window reads both tables when it is made; show and processEvents let the visibility
        // checks see it on screen.
        auto form = std::make_unique<dialogs::users::TFormUserLogin>(data_.get(), PowerDbFolder());
        form->show();
        QCoreApplication::processEvents();
        return form;
    }
    static void Try(dialogs::users::TFormUserLogin& form, const QString& user,
                    const QString& password) {
        // findText gives -1 for a name that is not offered, which the next assertion reports with
        // the name.
        form.Users->setCurrentIndex(form.Users->findText(user));
        ASSERT_GE(form.Users->currentIndex(), 0) << user.toStdString();
        form.Password->setText(password);
        // Apply is enabled only by a chosen name plus a password; clicking a disabled button would
        // do nothing and hide the failure.
        ASSERT_TRUE(form.btApply->isEnabled());
        form.btApply->click();
    }
    static QStringList Offered(const dialogs::users::TFormUserLogin& form) {
        QStringList names;
        for (int i = 0; i < form.Users->count(); ++i) {
            names << form.Users->itemText(i);
        }
        return names;
    }

    console_window::TempProgramFolder folder_;
    std::unique_ptr<TDataModdulADO> data_;
    ScriptedPrompter boxes_;
};

// usercfg names come first in insertion order, then the Users.DB names not already listed, so the
// Users.DB Manager is left out: five names, with the hidden UserList holding five entries as well.
TEST_F(UserLoginTest, OffersUsercfgThenLegacyUsersNotListedYet) {
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("User Login ,you have 3 times ..."));
    EXPECT_EQ(Offered(*form), (QStringList{"Manager", "Lowest", "Odd", "Bob", "Old"}));
    EXPECT_EQ(form->UserList->count(), 5);
    EXPECT_FALSE(form->UserList->isVisible());
    EXPECT_FALSE(form->Users->isEditable());
    EXPECT_EQ(form->Password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form->Password->isEnabled());
    EXPECT_FALSE(form->btApply->isEnabled());
    // Choosing a name enables only the password field; Apply stays off until text is typed.
    form->Users->setCurrentIndex(0);
    EXPECT_TRUE(form->Password->isEnabled());
    EXPECT_FALSE(form->btApply->isEnabled());  // no password yet
}

// One log-in from each kind of record, each in a fresh window: every one closes with mrOk, reports
// its name and type, and shows no message box.
TEST_F(UserLoginTest, RightPasswordsAreAccepted) {
    struct Row {
        const char* user;
        const char* password;
        const char* type;
    };
    const Row rows[] = {
        {"Manager", "5291", "Manager"},  // usercfg, hashed
        {"Bob", "bobpw", "General"},     // Users.DB, hashed
        {"Old", "4321", "Lowest"},       // Users.DB, stored as typed
    };
    for (const Row& row : rows) {
        auto form = Open();
        Try(*form, QString::fromLatin1(row.user), QString::fromLatin1(row.password));
        EXPECT_EQ(form->result(), mrOk) << row.user;
        EXPECT_EQ(form->Result().userName, QString::fromLatin1(row.user));
        EXPECT_EQ(form->Result().userType, QString::fromLatin1(row.type));
    }
    EXPECT_TRUE(boxes_.boxes.isEmpty()) << boxes_.boxes.join(u'\n').toStdString();
}

// Three wrong tries in one window: the title counts down from 3, the field is cleared after each,
// and the third closes with mrNo; "432" is a prefix of Old's password and "BOBPW" differs from
// Bob's only in case.
TEST_F(UserLoginTest, ThreeWrongPasswordsCloseWithNo) {
    auto form = Open();
    // Manager of usercfg: the password of the Users.DB record of that name
    // does not open it.
    Try(*form, QStringLiteral("Manager"), QStringLiteral("other"));
    // 0 means the window is still open, neither accepted nor rejected.
    EXPECT_EQ(form->result(), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("User Login ,you have 2 times ..."));
    EXPECT_TRUE(form->Password->text().isEmpty());
    Try(*form, QStringLiteral("Old"), QStringLiteral("432"));
    EXPECT_TRUE(form->isVisible());
    Try(*form, QStringLiteral("Bob"), QStringLiteral("BOBPW"));
    EXPECT_EQ(form->result(), mrNo);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(boxes_.boxes, (QStringList{"Password is wrong,Please input angin !",
                                         "Password is wrong,Please input angin !",
                                         "Password is wrong 3 times,Login is refused !"}));
}

// The right password with the type Chief is still refused: the window stays open after one
// message.
TEST_F(UserLoginTest, AnUnknownTypeIsRefused) {
    auto form = Open();
    Try(*form, QStringLiteral("Odd"), QStringLiteral("odd"));
    EXPECT_NE(form->result(), mrOk);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(boxes_.boxes, QStringList{"The type of this user is unknown,Login is refused !"});
}

// Cancel closes with mrNo, not mrCancel.
TEST_F(UserLoginTest, CloseAnswersNo) {
    auto form = Open();
    form->btCancel->click();
    EXPECT_EQ(form->result(), mrNo);
}

// Without the PowerDb folder only the usercfg names are offered, no error is reported and the
// folder is not made again.
TEST_F(UserLoginTest, WithoutTheLegacyTablesUsercfgAloneIsOffered) {
    QDir(PowerDbFolder()).removeRecursively();
    auto form = Open();
    EXPECT_EQ(Offered(*form), (QStringList{"Manager", "Lowest", "Odd"}));
    EXPECT_TRUE(boxes_.errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(PowerDbFolder()));
}

}  // namespace
}  // namespace users_test
