// The user administration window offscreen on real Users.DB and
// UserEvent.DB files.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "data/power_db.h"
#include "dialogs/users/form_user_manage.h"
#include "power_db_files.h"
#include "qt_print.h"
#include "scripted_prompter.h"

namespace users_test {
namespace {

// The exact texts the form shows through the prompter. Tests compare the recorded boxes with these
// strings, so any change to the form's wording has to be copied here.
const QString kExists = QStringLiteral("User name is exist,Please input angin !");
const QString kKept = QStringLiteral("Sorry ,This user is keep by system !");

// Each test gets a fresh temporary folder holding both database files, the seeded rows, an opened
// data::PowerDb and a shown form built over it. Members are destroyed in reverse order, so the
// form goes before the tables and the folder it reads.
class UserManageTest : public ::testing::Test {
protected:
    // The files are created and seeded before Open and before the form is built, so the form's
    // lists start with the three seeded users; WindowAsItOpens expects three entries in
    // cbUserList.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(CreatePowerDb(Folder()));
        // Seeds IDs 1 to 3: a Manager row, a row both named and typed Lowest, and one General row.
        // Later tests rely on these IDs and on this insertion order.
        ASSERT_TRUE(
            RunSql(UsersFile(), {QStringLiteral("insert into Users (ID, Name, Password, Type) "
                                                "values (1, 'Chief', 'boss', 'Manager')"),
                                 QStringLiteral("insert into Users (ID, Name, Password, Type) "
                                                "values (2, 'Lowest', 'low', 'Lowest')"),
                                 QStringLiteral("insert into Users (ID, Name, Password, Type) "
                                                "values (3, 'Bob', 'bobpw', 'General')")}));
        // Two events belong to one user and one to another. A name filter therefore shows two
        // rows, and a Clear under that filter leaves one.
        ASSERT_TRUE(RunSql(
            EventsFile(),
            {QStringLiteral(
                 "insert into UserEvent values ('Bob', '2024-02-09', '10:00:00', 'Login')"),
             QStringLiteral(
                 "insert into UserEvent values ('Ann', '2024-02-09', '10:05:00', 'Login')"),
             QStringLiteral(
                 "insert into UserEvent values ('Bob', '2024-02-10', '09:00:00', 'Logout')")}));
        // Open reports success as std::nullopt; any other value is treated as an error.
        ASSERT_EQ(tables_.Open(), std::nullopt);
        form_ = std::make_unique<dialogs::users::TFormUserManage>(tables_);
        form_->show();
        // Lets the shown form handle its pending events before a test inspects its widgets.
        QCoreApplication::processEvents();
    }
    // tables_ is built from the same path, so the fixture's direct SQL and the form work on the
    // same files.
    QString Folder() const { return dir_.filePath(QStringLiteral("PowerDb")); }
    QString UsersFile() const { return Folder() + QStringLiteral("/Users.DB"); }
    QString EventsFile() const { return Folder() + QStringLiteral("/UserEvent.DB"); }
    // Rows come back as "ID|Name|Type" in rowid order. After one successful append, for example,
    // the last entry is "4|Ann|Lowest".
    QStringList Users() const {
        return ReadRows(UsersFile(),
                        QStringLiteral("select ID, Name, Type from Users order by rowid"));
    }
    // Reads the raw Password column, so tests can tell a stored hash from a value that was left
    // untouched.
    QString PasswordOf(const QString& name) const {
        return ReadOne(UsersFile(),
                       QStringLiteral("select Password from Users where Name = '%1'").arg(name));
    }
    // Selects the nth item whose text equals `text`, counting matches from zero; with two equal
    // names, nth = 1 picks the second. It then emits activated, as a user's pick would, because
    // setCurrentIndex alone does not emit that signal.
    static void Pick(QComboBox* box, const QString& text, int nth = 0) {
        int index = -1;
        // seen counts the matches found before this item. The loop runs to the end, but only the
        // match whose count equals nth sets index.
        for (int i = 0, seen = 0; i < box->count(); ++i) {
            if (box->itemText(i) == text && seen++ == nth) {
                index = i;
            }
        }
        // A fatal assertion in a void helper ends only the helper, not the test that called it.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Picks the type first, because the name edit starts disabled and typed keys would be lost.
    // The name is typed key by key so that per-key handlers run, while the passwords are set
    // directly.
    void Append(const char* type, const char* name, const char* p1, const char* p2) {
        form_->PageControl->setCurrentIndex(dialogs::users::TFormUserManage::kAppend);
        Pick(form_->cbUserType, QString::fromLatin1(type));
        QTest::keyClicks(form_->EditUserName, QString::fromLatin1(name));
        form_->EditUserP1->setText(QString::fromLatin1(p1));
        form_->EditUserP2->setText(QString::fromLatin1(p2));
        form_->btnOK->click();
    }
    // Picks the user on Modify and checks `old` with Enter.
    void StartModify(const QString& name, const QString& old, int nth = 0) {
        // Return in the old-password edit checks the typed password against the picked record. The
        // change fields stay shut until that check passes.
        form_->PageControl->setCurrentIndex(dialogs::users::TFormUserManage::kModify);
        Pick(form_->cbUserList, name, nth);
        form_->EditOldPassword->setText(old);
        QTest::keyClick(form_->EditOldPassword, Qt::Key_Return);
    }
    // This is not simply the negation of ChangeFieldsDisabled: with mixed states both return
    // false. Tests can therefore require all four fields open, or all four shut.
    bool ChangeFieldsEnabled() const {
        return form_->EditNewName->isEnabled() && form_->EditNewP1->isEnabled() &&
               form_->EditNewP2->isEnabled() && form_->btnOK->isEnabled();
    }
    bool ChangeFieldsDisabled() const {
        return !form_->EditNewName->isEnabled() && !form_->EditNewP1->isEnabled() &&
               !form_->EditNewP2->isEnabled() && !form_->btnOK->isEnabled();
    }
    // Looks in column 1 of the users grid, the Name column, and emits clicked for the first
    // matching cell as a mouse click would. If no row matches, the test fails.
    void ClickUserRow(const QString& name) {
        form_->PageControl->setCurrentIndex(dialogs::users::TFormUserManage::kUsers);
        QAbstractItemModel* model = form_->dbgUser->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 1).data().toString() == name) {
                emit form_->dbgUser->clicked(model->index(r, 1));
                return;
            }
        }
        FAIL() << name.toStdString();
    }
    // Returns each shown event as "name/date", taken from the first two columns in model order.
    QStringList EventsShown() const {
        QAbstractItemModel* model = form_->DBGridEh1->model();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            rows << model->index(r, 0).data().toString() + u'/' +
                        model->index(r, 1).data().toString();
        }
        return rows;
    }

    // dir_ must be declared before tables_, because the initializer of tables_ calls dir_.filePath
    // and members are initialised in declaration order.
    QTemporaryDir dir_;
    data::PowerDb tables_{dir_.filePath(QStringLiteral("PowerDb"))};
    // Tests queue answers and inputs here before the click that asks for them, and afterwards read
    // back the recorded boxes, inputBoxes and errors.
    ScriptedPrompter boxes_;
    // Held by pointer so that it can be built in SetUp, once the files exist.
    std::unique_ptr<dialogs::users::TFormUserManage> form_;
};

TEST_F(UserManageTest, WindowAsItOpens) {
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("UserManage"));
    QStringList tabs;
    for (int i = 0; i < form_->PageControl->count(); ++i) {
        tabs << form_->PageControl->tabText(i);
    }
    EXPECT_EQ(tabs, (QStringList{"Append", "Modify", "User(s)", "Event"}));
    EXPECT_EQ(form_->PageControl->currentIndex(), dialogs::users::TFormUserManage::kAppend);
    EXPECT_EQ(form_->btnOK->text(), QStringLiteral("Ok"));
    EXPECT_FALSE(form_->btnOK->isEnabled());
    EXPECT_FALSE(form_->EditUserName->isEnabled());
    // Both type boxes are lists: nothing can be typed into them.
    EXPECT_FALSE(form_->cbUserType->isEditable());
    EXPECT_FALSE(form_->cbUserList->isEditable());
    // Only General and Lowest can be picked on Append, so a Manager cannot be created from this
    // tab.
    EXPECT_EQ(form_->cbUserType->count(), 2);
    EXPECT_EQ(form_->cbUserType->itemText(0), QStringLiteral("General"));
    EXPECT_EQ(form_->cbUserType->itemText(1), QStringLiteral("Lowest"));
    EXPECT_EQ(form_->cbUserList->count(), 3);
    QStringList menu;
    for (QAction* action : form_->PopupMenu1->actions()) {
        // Separators are written as "-" so the whole menu layout can be compared as one list.
        menu << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(menu, (QStringList{"Query - Name", "Query - Date", "Name and Date", "-", "Show all",
                                 "-", "Print"}));
    for (QLineEdit* edit : {form_->EditUserP1, form_->EditUserP2, form_->EditOldPassword,
                            form_->EditNewP1, form_->EditNewP2}) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << edit->objectName().toStdString();
    }
}

// The first append differs from an existing name only in case and is refused, with the name kept
// for correction. The second has passwords that differ only in case; it brings the re-input box
// and writes no row. The third succeeds as ID 4, stored as a "$y$" value that does not contain the
// typed text.
TEST_F(UserManageTest, AppendRefusesANameOfAnyCaseAndStoresOnlyAHash) {
    Append("General", "bob", "pw", "pw");
    EXPECT_EQ(boxes_.boxes, QStringList{kExists});
    EXPECT_EQ(form_->EditUserName->text(), QStringLiteral("bob"));  // kept to correct
    Append("Lowest", "Ann", "pw", "pW");
    EXPECT_EQ(boxes_.boxes.last(), QStringLiteral("Please input password angin !"));
    EXPECT_EQ(Users().size(), 3);
    Append("Lowest", "Ann", "secret", "secret");
    EXPECT_EQ(Users().last(), QStringLiteral("4|Ann|Lowest"));
    EXPECT_TRUE(PasswordOf(QStringLiteral("Ann")).startsWith(QLatin1String("$y$")));
    EXPECT_FALSE(PasswordOf(QStringLiteral("Ann")).contains(QLatin1String("secret")));
    // The tab is reset and the list refilled.
    EXPECT_TRUE(form_->EditUserName->text().isEmpty());
    EXPECT_FALSE(form_->btnOK->isEnabled());
    // Index 3 means the new user was appended after the three seeded ones.
    EXPECT_EQ(form_->cbUserList->findText(QStringLiteral("Ann")), 3);
}

// After the check, EditNewP1 is prefilled with the checked password. Changing only the case of the
// user's own name counts as another name and is refused; the exact own name passes.
TEST_F(UserManageTest, ModifyRefusesBobToBobButKeepsTheOwnName) {
    StartModify(QStringLiteral("Bob"), QStringLiteral("bobpw"));
    ASSERT_TRUE(ChangeFieldsEnabled());
    EXPECT_EQ(form_->EditNewP1->text(), QStringLiteral("bobpw"));
    form_->EditNewName->setText(QStringLiteral("bob"));
    form_->btnOK->click();
    EXPECT_EQ(boxes_.boxes, QStringList{kExists});
    form_->EditNewName->setText(QStringLiteral("Bob"));
    form_->EditNewP1->setText(QStringLiteral("newpw"));
    form_->EditNewP2->setText(QStringLiteral("newpw"));
    form_->btnOK->click();
    // Still one box, so the second click showed nothing new. Afterwards the fields shut, and
    // reopening them needs a fresh check with the new password.
    EXPECT_EQ(boxes_.boxes.size(), 1);
    EXPECT_EQ(Users()[2], QStringLiteral("3|Bob|General"));
    EXPECT_TRUE(PasswordOf(QStringLiteral("Bob")).startsWith(QLatin1String("$y$")));
    EXPECT_TRUE(ChangeFieldsDisabled());
    StartModify(QStringLiteral("Bob"), QStringLiteral("newpw"));
    EXPECT_TRUE(ChangeFieldsEnabled());
}

TEST_F(UserManageTest, APickNeedsItsOwnPasswordCheck) {
    StartModify(QStringLiteral("Bob"), QStringLiteral("bobpw"));
    ASSERT_TRUE(ChangeFieldsEnabled());
    // Another user picked after Bob's check: nothing of it may be changed.
    Pick(form_->cbUserList, QStringLiteral("Chief"));
    EXPECT_TRUE(ChangeFieldsDisabled());
    EXPECT_TRUE(form_->EditOldPassword->isEnabled());
    form_->btnOKClick();  // even a click that reaches it changes nothing
    EXPECT_EQ(PasswordOf(QStringLiteral("Chief")), QStringLiteral("boss"));
    // A wrong password keeps them shut, without a box.
    form_->EditOldPassword->setText(QStringLiteral("bobpw"));
    QTest::keyClick(form_->EditOldPassword, Qt::Key_Return);
    EXPECT_TRUE(ChangeFieldsDisabled());
    // "Lowest" is kept by the system.
    Pick(form_->cbUserList, QStringLiteral("Lowest"));
    EXPECT_FALSE(form_->EditOldPassword->isEnabled());
    EXPECT_TRUE(ChangeFieldsDisabled());
    EXPECT_EQ(boxes_.boxes, QStringList{kKept});
}

// The second record is inserted after SetUp, so LoadUserList has to refill the list. nth = 1 then
// picks the second entry of that name.
TEST_F(UserManageTest, ModifyChecksAndChangesThePickedRecord) {
    // Two records of one name: the second one's password opens the second
    // one, and only it changes.
    ASSERT_TRUE(RunSql(UsersFile(), {QStringLiteral("insert into Users (ID, Name, Password, Type) "
                                                    "values (4, 'Bob', 'second', 'Lowest')")}));
    form_->LoadUserList();
    StartModify(QStringLiteral("Bob"), QStringLiteral("bobpw"), 1);
    // The first record's password does not open the second record, even though both share a name.
    EXPECT_TRUE(ChangeFieldsDisabled());
    StartModify(QStringLiteral("Bob"), QStringLiteral("second"), 1);
    ASSERT_TRUE(ChangeFieldsEnabled());
    form_->EditNewName->setText(QStringLiteral("Robert"));
    form_->btnOK->click();
    EXPECT_EQ(Users(), (QStringList{"1|Chief|Manager", "2|Lowest|Lowest", "3|Bob|General",
                                    "4|Robert|Lowest"}));
    // The first record of that name keeps its plain seeded password, which shows that only the
    // picked row was written.
    EXPECT_EQ(PasswordOf(QStringLiteral("Bob")), QStringLiteral("bobpw"));
}

// boxes_ is cleared for each row. Clicking a row kept by the system shows kKept and leaves Delete
// disabled; Bob's row shows no box and can be deleted.
TEST_F(UserManageTest, ManagerAndLowestRowsCannotBeDeleted) {
    struct Row {
        const char* name;
        bool deletable;
    };
    for (const Row& row : {Row{"Chief", false}, Row{"Lowest", false}, Row{"Bob", true}}) {
        boxes_.boxes.clear();
        ClickUserRow(QString::fromLatin1(row.name));
        EXPECT_EQ(form_->btnOK->text(), QStringLiteral("Delete"));
        EXPECT_EQ(form_->btnOK->isEnabled(), row.deletable) << row.name;
        EXPECT_EQ(boxes_.boxes, row.deletable ? QStringList{} : QStringList{kKept}) << row.name;
    }
}

TEST_F(UserManageTest, DeletingTheSecondOfThreeLeavesIdsOneAndTwo) {
    // Make Lowest an ordinary user so that the second row can go.
    ASSERT_TRUE(
        RunSql(UsersFile(), {QStringLiteral("update Users set Name = 'Ann', Type = 'General' "
                                            "where Name = 'Lowest'")}));
    ClickUserRow(QStringLiteral("Ann"));
    // The first click is answered No and keeps all three rows. The second is answered Yes and
    // deletes.
    boxes_.answers = {mrNo};
    form_->btnOK->click();
    EXPECT_EQ(Users().size(), 3);
    boxes_.answers = {mrYes};
    form_->btnOK->click();
    EXPECT_EQ(boxes_.boxes, (QStringList{"Delete this user ?", "Delete this user ?"}));
    // The last row, seeded as ID 3, now reads ID 2. IDs stay consecutive after a delete in the
    // middle.
    EXPECT_EQ(Users(), (QStringList{"1|Chief|Manager", "2|Bob|General"}));
    EXPECT_EQ(form_->dbgUser->model()->rowCount(), 2);
    EXPECT_FALSE(form_->btnOK->isEnabled());
    // The grid and the Modify list are both refilled, and Delete is disabled again until another
    // row is clicked.
    EXPECT_EQ(form_->cbUserList->count(), 2);
}

TEST_F(UserManageTest, ClearUnderANameFilterDeletesOnlyThoseEvents) {
    form_->PageControl->setCurrentIndex(dialogs::users::TFormUserManage::kEvent);
    EXPECT_EQ(form_->btnOK->text(), QStringLiteral("Clear"));
    EXPECT_TRUE(form_->btnOK->isEnabled());
    EXPECT_EQ(form_->DBEdit1->text(), QStringLiteral("Login"));
    // Query1 asks for a name through an input box. Its title and label are recorded as
    // "title|label".
    boxes_.inputs = {QStringLiteral("Bob")};
    form_->Query1->trigger();
    EXPECT_EQ(boxes_.inputBoxes, QStringList{"Please input user name ...|Name :"});
    EXPECT_EQ(EventsShown(), (QStringList{"Bob/2024-02-09", "Bob/2024-02-10"}));
    boxes_.answers = {mrYes};
    // With the name filter active, Clear deletes only the filtered events; the event of the other
    // user remains.
    form_->btnOK->click();
    EXPECT_EQ(boxes_.boxes, QStringList{"Delete all information ?"});
    EXPECT_TRUE(EventsShown().isEmpty());
    EXPECT_FALSE(form_->btnOK->isEnabled());
    // Print2 then lists the remaining events without the name filter, showing the unfiltered event
    // survived.
    form_->Print2->trigger();
    EXPECT_EQ(EventsShown(), QStringList{"Ann/2024-02-09"});
}

TEST_F(UserManageTest, DateFilters) {
    form_->PageControl->setCurrentIndex(dialogs::users::TFormUserManage::kEvent);
    // A date typed without zero padding is accepted, and the filter then holds the padded form.
    boxes_.inputs = {QStringLiteral("2024-2-9")};
    form_->QueryDate1->trigger();
    EXPECT_EQ(EventsShown(), (QStringList{"Bob/2024-02-09", "Ann/2024-02-09"}));
    // A date that cannot be read warns and leaves the filter as it was.
    boxes_.inputs = {QStringLiteral("9.2.2024")};
    form_->QueryDate1->trigger();
    EXPECT_EQ(boxes_.boxes, QStringList{"Date is wrong,Please input as 2001-01-01 !"});
    EXPECT_EQ(EventsShown(), (QStringList{"Bob/2024-02-09", "Ann/2024-02-09"}));
    EXPECT_EQ(form_->EventCondition().date, QStringLiteral("2024-02-09"));
    // Name and Date; Cancel in the second box changes nothing.
    boxes_.inputs = {QStringLiteral("Bob"), std::nullopt};
    form_->QueryClass1->trigger();
    EXPECT_EQ(EventsShown().size(), 2);
    boxes_.inputs = {QStringLiteral("Bob"), QStringLiteral("2024-02-10")};
    form_->QueryClass1->trigger();
    EXPECT_EQ(EventsShown(), QStringList{"Bob/2024-02-10"});
    // mid(1) skips the first date prompt. Each date-only prompt's title has a space before the bar
    // that the combined query's date prompt lacks, so each action's own wording is pinned.
    EXPECT_EQ(
        boxes_.inputBoxes.mid(1),
        (QStringList{
            "Please input date ... |Date(eg.2001-01-01):", "Please input user name ...|Name :",
            "Please input date ...|Date(eg.2001-01-01):", "Please input user name ...|Name :",
            "Please input date ...|Date(eg.2001-01-01):"}));
}

TEST_F(UserManageTest, AFailedWriteShowsTheDatabasesErrorAndKeepsWhatWasTyped) {
    // The held write lock makes each write to Users.DB fail. Each failure adds one entry to errors
    // carrying the database's own message, and the form keeps what was typed and leaves OK enabled
    // for a retry.
    WriteLockHolder usersLock(UsersFile());
    ASSERT_TRUE(usersLock.Held());
    Append("General", "Carl", "pw", "pw");
    ASSERT_EQ(boxes_.errors.size(), 1);
    EXPECT_TRUE(boxes_.errors[0].contains(QStringLiteral("locked")))
        << boxes_.errors[0].toStdString();
    EXPECT_EQ(form_->EditUserName->text(), QStringLiteral("Carl"));
    EXPECT_EQ(form_->EditUserP1->text(), QStringLiteral("pw"));
    EXPECT_TRUE(form_->btnOK->isEnabled());

    StartModify(QStringLiteral("Bob"), QStringLiteral("bobpw"));
    form_->EditNewName->setText(QStringLiteral("Robert"));
    form_->btnOK->click();
    ASSERT_EQ(boxes_.errors.size(), 2);
    EXPECT_EQ(form_->EditNewName->text(), QStringLiteral("Robert"));

    ClickUserRow(QStringLiteral("Bob"));
    boxes_.answers = {mrYes};
    form_->btnOK->click();
    ASSERT_EQ(boxes_.errors.size(), 3);
    EXPECT_TRUE(form_->btnOK->isEnabled());
    EXPECT_EQ(Users().size(), 3);

    // Events are locked only now, so the failures above come only from Users.DB. Clear then fails
    // as well and leaves all three events shown.
    WriteLockHolder eventsLock(EventsFile());
    form_->PageControl->setCurrentIndex(dialogs::users::TFormUserManage::kEvent);
    boxes_.answers = {mrYes};
    form_->btnOK->click();
    ASSERT_EQ(boxes_.errors.size(), 4);
    EXPECT_EQ(EventsShown().size(), 3);
    EXPECT_TRUE(form_->btnOK->isEnabled());
}

}  // namespace
}  // namespace users_test
