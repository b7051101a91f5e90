/*
 * Provides the user management dialog, a four-page tab widget over the legacy tables: append a
 * user, change a user's name or password, list and delete users, and browse or clear the event
 * log. Switching pages goes through PageControlChange, which empties both grid models and resets
 * the shared OK button, whose label and action depend on the page. btnOKClick then sends it to the
 * matching write. Row ids hold the selection state between clicks: modifyRowId_ and deleteRowId_,
 * with 0 meaning none. On the Modify page, oldPasswordChecked_ keeps the new-name fields and OK
 * closed until the old password has been checked for the chosen user. condition_ filters the event
 * grid and the clearing of events.
 */
#include "dialogs/users/form_user_manage.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "bridge/prompter.h"
#include "data/database_error.h"
#include "dialogs/users/event_grid_printer.h"
#include "dialogs/users/user_manage_rules.h"
#include "logic/user_rights.h"

namespace dialogs::users {

namespace {

const QString kKeptBySystem = QStringLiteral("Sorry ,This user is keep by system !");
const QString kDeleteUser = QStringLiteral("Delete this user ?");
const QString kDeleteEvents = QStringLiteral("Delete all information ?");
const QString kNameCaption = QStringLiteral("Please input user name ...");
const QString kNamePrompt = QStringLiteral("Name :");
const QString kDateCaption = QStringLiteral("Please input date ... ");
const QString kDateCaptionBoth = QStringLiteral("Please input date ...");
const QString kDatePrompt = QStringLiteral("Date(eg.2001-01-01):");
const QString kDateUnreadable = QStringLiteral("Date is wrong,Please input as 2001-01-01 !");

QLineEdit* Edit(const char* name, bool password, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

QComboBox* DropDownList(const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // A list only: a typed type or name could name something not offered.
    box->setEditable(false);
    return box;
}

QLabel* Caption(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QTableView* Grid(const char* name, QWidget* parent) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    return grid;
}

// Every row of a grid's model, so the grid's statement is done before the
// next write on the same connection.
void FetchAll(QSqlQueryModel& model) {
    while (model.canFetchMore()) {
        model.fetchMore();
    }
}

}  // namespace

TFormUserManage::TFormUserManage(data::PowerDb& tables, QWidget* parent)
    : QDialog(parent), tables_(tables) {
    setObjectName(QStringLiteral("FormUserManage"));
    setWindowTitle(QStringLiteral("UserManage"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    resize(345, 249);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    BuildAppendPage();
    BuildModifyPage();
    BuildUsersPage();
    BuildEventPage();

    btnOK = new QPushButton(QStringLiteral("Ok"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setEnabled(false);
    btnOK->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TFormUserManage::BuildAppendPage() {
    Page1 = new QWidget(PageControl);
    Page1->setObjectName(QStringLiteral("Page1"));
    cbUserType = DropDownList("cbUserType", Page1);
    cbUserType->addItems({voltiq::kRoleGeneral, voltiq::kRoleLowest});
    EditUserName = Edit("EditUserName", false, Page1);
    EditUserP1 = Edit("EditUserP1", true, Page1);
    EditUserP2 = Edit("EditUserP2", true, Page1);
    auto* form = new QFormLayout(Page1);
    form->addRow(Caption("UserType:", Page1), cbUserType);
    form->addRow(Caption("Name:", Page1), EditUserName);
    form->addRow(Caption("Password:", Page1), EditUserP1);
    form->addRow(Caption("Confirm:", Page1), EditUserP2);
    PageControl->addTab(Page1, QStringLiteral("Append"));
    connect(cbUserType, &QComboBox::activated, this, [this] { cbUserTypeClick(); });
    connect(EditUserName, &QLineEdit::textChanged, this, [this] { EditUserNameChange(); });
}

void TFormUserManage::BuildModifyPage() {
    Page2 = new QWidget(PageControl);
    Page2->setObjectName(QStringLiteral("Page2"));
    cbUserList = DropDownList("cbUserList", Page2);
    EditOldPassword = Edit("EditOldPassword", true, Page2);
    EditNewName = Edit("EditNewName", false, Page2);
    EditNewP1 = Edit("EditNewP1", true, Page2);
    EditNewP2 = Edit("EditNewP2", true, Page2);
    auto* form = new QFormLayout(Page2);
    form->setVerticalSpacing(4);
    form->addRow(Caption("UserName:", Page2), cbUserList);
    form->addRow(Caption("OldPassword:", Page2), EditOldPassword);
    form->addRow(Caption("NewName:", Page2), EditNewName);
    form->addRow(Caption("NewPassword:", Page2), EditNewP1);
    form->addRow(Caption("Confirm:", Page2), EditNewP2);
    PageControl->addTab(Page2, QStringLiteral("Modify"));
    connect(cbUserList, &QComboBox::activated, this, [this] { cbUserListClick(); });
    // A changed old password opens nothing until it has been checked again.
    connect(EditOldPassword, &QLineEdit::textEdited, this, [this] {
        oldPasswordChecked_ = false;
        SetChangeFieldsEnabled(false);
    });
    // The filter runs the old-password check when focus leaves the field or Enter is pressed.
    EditOldPassword->installEventFilter(this);
}

void TFormUserManage::BuildUsersPage() {
    Page3 = new QWidget(PageControl);
    Page3->setObjectName(QStringLiteral("Page3"));
    dbgUser = Grid("dbgUser", Page3);
    userModel_ = new QSqlQueryModel(this);
    dbgUser->setModel(userModel_);
    auto* layout = new QVBoxLayout(Page3);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dbgUser);
    PageControl->addTab(Page3, QStringLiteral("User(s)"));
    connect(dbgUser, &QTableView::clicked, this,
            [this](const QModelIndex& index) { dbgUserCellClick(index.row()); });
}

void TFormUserManage::BuildEventPage() {
    Page4 = new QWidget(PageControl);
    Page4->setObjectName(QStringLiteral("Page4"));
    DBGridEh1 = Grid("DBGridEh1", Page4);
    eventModel_ = new QSqlQueryModel(this);
    DBGridEh1->setModel(eventModel_);
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowCurrentEvent(); });
    DBEdit1 = Edit("DBEdit1", false, Page4);
    DBEdit1->setReadOnly(true);
    auto* layout = new QVBoxLayout(Page4);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(DBEdit1);
    PageControl->addTab(Page4, QStringLiteral("Event"));

    PopupMenu1 = new QMenu(DBGridEh1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Adds one menu entry bound to a member handler and stores the action in the given member
    // pointer.
    auto item = [this](QAction*& action, const char* name, const char* text,
                       void (TFormUserManage::*handler)()) {
        action = PopupMenu1->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    item(Query1, "Query1", "Query - Name", &TFormUserManage::Query1Click);
    item(QueryDate1, "QueryDate1", "Query - Date", &TFormUserManage::QueryDate1Click);
    item(QueryClass1, "QueryClass1", "Name and Date", &TFormUserManage::QueryClass1Click);
    PopupMenu1->addSeparator();
    item(Print2, "Print2", "Show all", &TFormUserManage::Print2Click);
    PopupMenu1->addSeparator();
    item(Print3, "Print3", "Print", &TFormUserManage::Print3Click);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(at));
    });
}

void TFormUserManage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

bool TFormUserManage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditOldPassword) {
        if (event->type() == QEvent::FocusOut) {
            EditOldPasswordExit();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Enter runs the check and is consumed here, so the key goes no further.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                EditOldPasswordExit();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormUserManage::Warn(const QString& text) {
    Prompter().MessageDlg(text, TMsgDlgType::Warning, mbYes);
}

// Runs one database step. A DatabaseError is shown to the operator and reported as false, so
// callers stop at once.
bool TFormUserManage::Looked(const std::function<void()>& lookup) {
    try {
        lookup();
        return true;
    } catch (const data::DatabaseError& error) {
        Prompter().ShowError(error.text());
        return false;
    }
}

void TFormUserManage::FormShow() {
    // setCurrentIndex raises currentChanged only when the page actually changes, so an already
    // current Append page is prepared by a direct call instead.
    if (PageControl->currentIndex() == kAppend) {
        PageControlChange();
    } else {
        PageControl->setCurrentIndex(kAppend);
    }
    LoadUserList();
}

void TFormUserManage::PageControlChange() {
    // Both grids are emptied on every switch, so a page shows fresh rows each time it is opened.
    userModel_->clear();
    eventModel_->clear();
    DBEdit1->clear();
    btnOK->setText(QStringLiteral("Ok"));
    switch (PageControl->currentIndex()) {
        case kAppend:
            Page1Show();
            break;
        case kModify:
            Page2Show();
            break;
        case kUsers:
            btnOK->setText(QStringLiteral("Delete"));
            btnOK->setEnabled(false);
            // No row is chosen on entry, so Delete stays disabled until a row is clicked.
            deleteRowId_ = 0;
            OpenUserGrid();
            break;
        case kEvent:
            btnOK->setText(QStringLiteral("Clear"));
            OpenEventGrid();
            break;
        default:
            break;
    }
}

void TFormUserManage::Page1Show() {
    cbUserType->setCurrentIndex(-1);
    for (QLineEdit* edit : {EditUserName, EditUserP1, EditUserP2}) {
        edit->clear();
        edit->setEnabled(false);
    }
    btnOK->setEnabled(false);
}

void TFormUserManage::Page2Show() {
    for (QLineEdit* edit : {EditOldPassword, EditNewName, EditNewP1, EditNewP2}) {
        edit->clear();
        edit->setEnabled(false);
    }
    btnOK->setEnabled(false);
    cbUserList->setCurrentIndex(-1);
    modifyRowId_ = 0;
    oldPasswordChecked_ = false;
}

void TFormUserManage::LoadUserList() {
    QList<data::LegacyUser> users;
    if (!Looked([&] { users = tables_.LoadUsers(); })) {
        return;
    }
    cbUserList->clear();
    for (const data::LegacyUser& user : users) {
        // The rowid is stored as item data. cbUserListClick reads it back as modifyRowId_, so the
        // name shown is not used to find the record.
        cbUserList->addItem(user.name, user.rowId);
    }
    cbUserList->setCurrentIndex(-1);
}

void TFormUserManage::cbUserTypeClick() {
    EditUserName->setEnabled(true);
    for (QLineEdit* edit : {EditUserName, EditUserP1, EditUserP2}) {
        edit->clear();
    }
    EditUserName->setFocus();
}

void TFormUserManage::EditUserNameChange() {
    const bool named = !EditUserName->text().isEmpty();
    EditUserP1->setEnabled(named);
    EditUserP2->setEnabled(named);
    btnOK->setEnabled(named);
}

void TFormUserManage::SetChangeFieldsEnabled(bool enabled) {
    // OK is included, so on the Modify page it opens only together with the new-name fields.
    for (QWidget* control :
         std::initializer_list<QWidget*>{EditNewName, EditNewP1, EditNewP2, btnOK}) {
        control->setEnabled(enabled);
    }
}

void TFormUserManage::cbUserListClick() {
    const int index = cbUserList->currentIndex();
    // Whatever a check passed for before, it was not for this pick.
    oldPasswordChecked_ = false;
    SetChangeFieldsEnabled(false);
    // A list with no choice gives index -1, and that maps to 0, meaning no record.
    modifyRowId_ = index >= 0 ? cbUserList->itemData(index).toLongLong() : 0;
    // The current name is put in as the new name, so changing only the password needs no retyping.
    EditNewName->setText(cbUserList->currentText());
    for (QLineEdit* edit : {EditOldPassword, EditNewP1, EditNewP2}) {
        edit->clear();
    }
    // A user kept by the system gets no old-password field, so nothing later on this page can open
    // for it.
    if (users::KeptFromModify(cbUserList->currentText())) {
        EditOldPassword->setEnabled(false);
        Warn(kKeptBySystem);
        return;
    }
    EditOldPassword->setEnabled(index >= 0);
    EditOldPassword->setFocus();
}

void TFormUserManage::EditOldPasswordExit() {
    // Both the focus loss and Enter can call this. Once a check has passed, it is not repeated,
    // and without a user or with the field closed there is nothing to check.
    if (oldPasswordChecked_ || modifyRowId_ == 0 || !EditOldPassword->isEnabled()) {
        return;
    }
    bool passed = false;
    if (!Looked([&] { passed = tables_.CheckPassword(modifyRowId_, EditOldPassword->text()); })) {
        return;
    }
    oldPasswordChecked_ = passed;
    SetChangeFieldsEnabled(passed);
    if (passed) {
        // The old password fills both new-password fields, so a change of name alone keeps the
        // same password and the confirmation matches.
        EditNewP1->setText(EditOldPassword->text());
        EditNewP2->setText(EditOldPassword->text());
        EditNewName->setFocus();
    }
}

void TFormUserManage::OpenUserGrid() {
    // rowid comes last and stays hidden: it is the record a click deletes.
    userModel_->setQuery(QStringLiteral("select ID, Name, Type, rowid from Users order by rowid"),
                         tables_.UsersConnection());
    FetchAll(*userModel_);
    // Column 3 is the rowid from the query, the value dbgUserCellClick reads by position.
    dbgUser->setColumnHidden(3, true);
    dbgUser->setColumnWidth(0, 40);
    dbgUser->setColumnWidth(1, 119);
    dbgUser->setColumnWidth(2, 60);
    dbgUser->setEnabled(userModel_->rowCount() > 0);
}

void TFormUserManage::OpenEventGrid() {
    eventModel_->setQuery(tables_.EventQuery(condition_));
    FetchAll(*eventModel_);
    btnOK->setEnabled(eventModel_->rowCount() > 0);
    // The first row is selected so that DBEdit1 shows an event as soon as the grid opens.
    if (eventModel_->rowCount() > 0) {
        DBGridEh1->selectRow(0);
    }
    ShowCurrentEvent();
}

void TFormUserManage::ShowCurrentEvent() {
    const int row = DBGridEh1->currentIndex().row();
    // With no current row the full-event field is emptied.
    DBEdit1->setText(row >= 0 ? eventModel_->record(row).value(QStringLiteral("Event")).toString()
                              : QString());
}

void TFormUserManage::dbgUserCellClick(int row) {
    const QSqlRecord record = userModel_->record(row);
    // An empty record means no row at that index.
    if (record.isEmpty()) {
        return;
    }
    // Index 3 is the hidden rowid column set up by OpenUserGrid.
    deleteRowId_ = record.value(3).toLongLong();
    const bool kept = users::KeptFromDelete(record.value(QStringLiteral("Name")).toString(),
                                            record.value(QStringLiteral("Type")).toString());
    btnOK->setEnabled(!kept);
    if (kept) {
        Warn(kKeptBySystem);
    }
}

void TFormUserManage::btnOKClick() {
    switch (PageControl->currentIndex()) {
        case kAppend:
            AppendUser();
            break;
        case kModify:
            ModifyUser();
            break;
        case kUsers:
            DeleteUser();
            break;
        case kEvent:
            ClearEvents();
            break;
        default:
            break;
    }
}

// The check is given a lookup for taken names. Any database failure during it is remembered, and
// later lookups are skipped, since the short-circuit in the && leaves taken false. The result is
// then discarded and false returned, with only the database error shown.
bool TFormUserManage::FieldsPass(const FieldCheck& check, QLineEdit* nameEdit,
                                 QLineEdit* passwordEdit) {
    bool lookedUp = true;
    const users::UserFieldCheck result = check([&](const QString& name) {
        bool taken = false;
        lookedUp = lookedUp && Looked([&] { taken = tables_.UserExists(name); });
        return taken;
    });
    if (!lookedUp) {
        return false;
    }
    if (result != users::UserFieldCheck::Ok) {
        // When the passwords differ, focus goes to the password field. For any other failed rule
        // it goes to the name field.
        Warn(users::CheckText(result));
        (result == users::UserFieldCheck::PasswordsDiffer ? passwordEdit : nameEdit)->setFocus();
        return false;
    }
    return true;
}

// An empty WriteError means the write succeeded.
bool TFormUserManage::Written(const data::WriteError& error) {
    if (error) {
        // What was typed stays, to be tried again.
        Prompter().ShowError(*error);
        return false;
    }
    return true;
}

void TFormUserManage::AppendUser() {
    const QString name = EditUserName->text();
    const QString password = EditUserP1->text();
    if (!FieldsPass(
            [&](const users::NameTaken& taken) {
                return users::CheckAppend(name, password, EditUserP2->text(), taken);
            },
            EditUserName, EditUserP1) ||
        !Written(tables_.AppendUser(name, password, cbUserType->currentText()))) {
        return;
    }
    Page1Show();
    LoadUserList();
}

void TFormUserManage::ModifyUser() {
    // Reached only through OK, which opens after a passed check. The guard keeps a write from
    // happening without one.
    if (!oldPasswordChecked_ || modifyRowId_ == 0) {
        return;
    }
    const QString name = EditNewName->text();
    const QString password = EditNewP1->text();
    if (!FieldsPass(
            [&](const users::NameTaken& taken) {
                return users::CheckModify(name, cbUserList->currentText(), password,
                                          EditNewP2->text(), taken);
            },
            EditNewName, EditNewP1) ||
        !Written(tables_.ModifyUser(modifyRowId_, name, password))) {
        return;
    }
    Page2Show();
    LoadUserList();
}

void TFormUserManage::DeleteUser() {
    // Nothing is deleted without a chosen row and a Yes answer.
    if (deleteRowId_ == 0 ||
        Prompter().MessageDlg(kDeleteUser, TMsgDlgType::Confirmation, mbYes | mbNo) != mrYes) {
        return;
    }
    if (!Written(tables_.DeleteUser(deleteRowId_))) {
        return;
    }
    deleteRowId_ = 0;
    // The Modify page's list and the grid are both reloaded, so neither offers the deleted user.
    LoadUserList();
    btnOK->setEnabled(false);
    OpenUserGrid();
}

void TFormUserManage::ClearEvents() {
    if (Prompter().MessageDlg(kDeleteEvents, TMsgDlgType::Confirmation, mbYes | mbNo) != mrYes) {
        return;
    }
    // The same filter as the grid is passed, so the clearing applies to the events under the
    // current query.
    if (!Written(tables_.ClearEvents(condition_))) {
        return;
    }
    OpenEventGrid();
    // OK is disabled after the reload, whatever rows the refreshed grid shows.
    btnOK->setEnabled(false);
}

void TFormUserManage::SetCondition(const data::EventFilter& condition) {
    condition_ = condition;
    // On other pages the filter is only stored, and it applies when the Event page is next opened.
    if (PageControl->currentIndex() == kEvent) {
        OpenEventGrid();
    }
}

void TFormUserManage::Query1Click() {
    QString name;
    if (Prompter().InputQuery(kNameCaption, kNamePrompt, name)) {
        // A name query drops any date filter.
        SetCondition({name, std::nullopt});
    }
}

void TFormUserManage::QueryDate1Click() {
    QString typed;
    if (!Prompter().InputQuery(kDateCaption, kDatePrompt, typed)) {
        return;
    }
    const std::optional<QString> date = users::ReadDateText(typed);
    if (!date) {
        Warn(kDateUnreadable);
        return;
    }
    SetCondition({std::nullopt, date});
}

void TFormUserManage::QueryClass1Click() {
    QString name;
    QString typed;
    if (!Prompter().InputQuery(kNameCaption, kNamePrompt, name) ||
        !Prompter().InputQuery(kDateCaptionBoth, kDatePrompt, typed)) {
        return;
    }
    const std::optional<QString> date = users::ReadDateText(typed);
    if (!date) {
        Warn(kDateUnreadable);
        return;
    }
    SetCondition({name, date});
}

void TFormUserManage::Print2Click() {
    // An empty filter lifts both the name and the date limits.
    SetCondition({});
}

void TFormUserManage::Print3Click() {
    QPrinter printer(QPrinter::HighResolution);
    if (QPrinterInfo::defaultPrinter().isNull()) {
        // No default printer: the operator picks one, or a file.
        QPrintDialog dialog(&printer, this);
        if (Prompter().ShowModal(dialog) != mrOk) {
            return;
        }
    }
    // Prints the rows the event grid currently holds under condition_, to the default printer or
    // to the one picked in the dialog.
    if (!users::PrintGrid(*eventModel_, printer)) {
        Prompter().ShowError(QStringLiteral("The event list could not be printed."));
    }
}

void TFormUserManage::btnCloseClick() {
    // Close accepts the dialog. Each write has already been made when its OK was clicked.
    accept();
}

}  // namespace dialogs::users
