// Log-in, log-out and the administration window from the main window, with
// the real log-in window scripted through the prompter.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "console_window.h"
#include "dialogs/users/form_user_login.h"
#include "form_power_mian_users.h"
#include "power_db_files.h"
#include "qt_print.h"
#include "scripted_prompter.h"

namespace users_test {
namespace {

// The window starts as Manager from a fresh program folder, with one extra usercfg user, Gina of
// type General, inserted before the window is created and shown.
class MainWindowUsers : public console_window::RecordingWindowFixture {
protected:
    void SetUp() override {
        // A minimal Config section written into the fresh program folder before the window is
        // made.
        MakeProgramFolder("[Config]\nSpeed=400\nPort=Com1\nPower_Add=0\n");
        TUserinfo general;
        general.username = "Gina";
        general.uPassword = "ginapw";
        general.uType = QStringLiteral("General");
        data_->InsertUser(general);
        CreateOnRecordingLink();
        ShowAndSettle();
    }
    // Logs in through the log-in window.
    void LogIn(const QString& name, const QString& password) {
        // The script drives the log-in window the handler shows: it casts to the concrete window
        // type, selects the name by its text and applies; a name that is not offered gives index
        // -1 and leaves no user chosen.
        prompter_.windows.push_back([name, password](QDialog& dialog) {
            auto& login = static_cast<dialogs::users::TFormUserLogin&>(dialog);
            login.Users->setCurrentIndex(login.Users->findText(name));
            login.Password->setText(password);
            login.btApply->click();
        });
        // Calling the handler directly reaches the log-in window even though btnUserLogin is
        // hidden.
        form_->btnUserLoginClick();
    }
    // Enabled states of the governed controls, in the rights table's order.
    std::vector<bool> Governed() const {
        // The tests compare this against nine-element vectors: manage, config, report, the two
        // knobs, the two value buttons, keypad OK and the close menu.
        return {form_->btnUserManage->isEnabled(), form_->btnConfig->isEnabled(),
                form_->btnReport->isEnabled(),     form_->KnobVol->isEnabled(),
                form_->KnobCur->isEnabled(),       form_->btnVol->isEnabled(),
                form_->BtnCur->isEnabled(),        form_->btnKOk->isEnabled(),
                form_->CloseMenu->isEnabled()};
    }
    QStringList Events() const {
        // Read straight from the events file in insertion order, each row as "name|event".
        return ReadRows(folder_.FilePath(QStringLiteral("Table/orvane2020.sdb")),
                        QStringLiteral("select uName, Event from UserEvent order by rowid"));
    }

    ScriptedPrompter prompter_;
};

// At start the three user buttons are hidden, the window runs as Manager, and one start-up log-in
// event is already stored.
TEST_F(MainWindowUsers, ButtonsStayHiddenAndTheStartUserIsManager) {
    for (QToolButton* button : {form_->btnUserLogin, form_->btnUserLogout, form_->btnUserManage}) {
        EXPECT_FALSE(button->isVisible()) << button->objectName().toStdString();
    }
    EXPECT_EQ(form_->UserName, QStringLiteral("Manager"));
    EXPECT_EQ(form_->UserType, QStringLiteral("Manager"));
    EXPECT_EQ(Events(), QStringList{"Manager|Login to System!"});
}

// Gina (General) gets the knobs, value buttons, OK and close menu but not manage, config or
// report; logging out switches to Lowest with all nine off, and the log-in and log-out buttons
// swap each time.
TEST_F(MainWindowUsers, LoginLogoutAndLoginAgain) {
    LogIn(QStringLiteral("Gina"), QStringLiteral("ginapw"));
    EXPECT_EQ(form_->UserName, QStringLiteral("Gina"));
    EXPECT_EQ(form_->UserType, QStringLiteral("General"));
    EXPECT_EQ(Governed(),
              (std::vector<bool>{false, false, false, true, true, true, true, true, true}));
    EXPECT_TRUE(form_->btnUserLogout->isEnabled());
    EXPECT_FALSE(form_->btnUserLogin->isEnabled());

    form_->btnUserLogout->click();
    EXPECT_EQ(form_->UserName, QStringLiteral("Lowest"));
    EXPECT_EQ(form_->UserType, QStringLiteral("Lowest"));
    EXPECT_EQ(Governed(), std::vector<bool>(9, false));
    EXPECT_FALSE(form_->btnUserLogout->isEnabled());
    EXPECT_TRUE(form_->btnUserLogin->isEnabled());

    // A Lowest log-in after the log-out leaves Quit off; Manager turns all on.
    LogIn(QStringLiteral("Lowest"), QStringLiteral("5291"));
    EXPECT_EQ(Governed(), std::vector<bool>(9, false));
    LogIn(QStringLiteral("Manager"), QStringLiteral("5291"));
    EXPECT_EQ(Governed(), std::vector<bool>(9, true));
    // Only the start-up event reads "Login to System!"; each later log-in or log-out adds a row
    // with the "angin!" text under the user's name.
    EXPECT_EQ(Events(),
              (QStringList{"Manager|Login to System!", "Gina|Login to System angin!",
                           "Gina|Logout to System angin!", "Lowest|Login to System angin!",
                           "Manager|Login to System angin!"}));
}

// Cancelling the log-in window leaves the rights, the user type and the event table as they were;
// shown counts the one window opened.
TEST_F(MainWindowUsers, ARefusedLoginChangesNothing) {
    prompter_.windows.push_back([](QDialog& dialog) {
        static_cast<dialogs::users::TFormUserLogin&>(dialog).btCancel->click();
    });
    const std::vector<bool> before = Governed();
    form_->btnUserLoginClick();
    EXPECT_EQ(prompter_.shown.size(), 1);
    EXPECT_EQ(Governed(), before);
    EXPECT_EQ(form_->UserType, QStringLiteral("Manager"));
    // Only the start-up event remains.
    EXPECT_EQ(Events().size(), 1);
}

// ApplyLogin is given the type Chief, which has no rights of its own: the buttons still swap and
// the event is written, but every governed control stays as the log-out left it, all off.
TEST_F(MainWindowUsers, ALoginOfAnUnknownTypeSwapsTheButtonsAndLogsButChangesNoControl) {
    form_->btnUserLogout->click();
    ApplyLogin(*form_, QStringLiteral("Odd"), QStringLiteral("Chief"));
    EXPECT_EQ(Governed(), std::vector<bool>(9, false));
    EXPECT_TRUE(form_->btnUserLogout->isEnabled());
    EXPECT_FALSE(form_->btnUserLogin->isEnabled());
    EXPECT_EQ(Events().last(), QStringLiteral("Odd|Login to System angin!"));
}

// As Lowest, each key is forced enabled and clicked; the entry, flag and max labels must not
// change, so the refusal has to be in the click handlers and not only in the disabled state.
TEST_F(MainWindowUsers, LowestKeypadKeysChangeNothing) {
    form_->btnUserLogout->click();
    const QString entry = form_->LabelValue->text();
    const QString flag = form_->LabelFlag->text();
    const QString max = form_->LabelMax->text();
    for (QAbstractButton* key : {form_->btnK[5], form_->btnK[0], form_->btnKDot, form_->btnmV,
                                 form_->btnmA, form_->btnKMaxV, form_->btnKMaxA}) {
        key->setEnabled(true);  // even a key that can be pressed is refused
        key->click();
        EXPECT_EQ(form_->LabelValue->text(), entry) << key->objectName().toStdString();
        EXPECT_EQ(form_->LabelFlag->text(), flag) << key->objectName().toStdString();
        EXPECT_EQ(form_->LabelMax->text(), max) << key->objectName().toStdString();
    }
}

// With no PowerDb folder, the administration button reports one error naming that folder, opens no
// window and makes no folder; after CreatePowerDb has made the tables, the same click opens one
// window.
TEST_F(MainWindowUsers, AdministrationNeedsItsTables) {
    form_->btnUserManage->setEnabled(true);
    form_->btnUserManage->click();
    // Both error sinks are counted so that exactly one message exists; the next line expects it in
    // prompter_.
    ASSERT_EQ(boxes_.errors.size() + prompter_.errors.size(), 1u);
    const QString error = prompter_.errors.value(0);
    EXPECT_TRUE(error.contains(folder_.FilePath(QStringLiteral("PowerDb")))) << error.toStdString();
    EXPECT_EQ(prompter_.shown.size(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder_.FilePath(QStringLiteral("PowerDb"))));

    ASSERT_TRUE(CreatePowerDb(folder_.FilePath(QStringLiteral("PowerDb"))));
    form_->btnUserManage->click();
    EXPECT_EQ(prompter_.shown.size(), 1);
    // Still one error: the second click adds none.
    EXPECT_EQ(prompter_.errors.size(), 1);
}

}  // namespace
}  // namespace users_test
