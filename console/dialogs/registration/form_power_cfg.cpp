/*
 * Lists the registered supplies in a read-only, coloured grid and handles adding, modifying,
 * deleting, filtering and printing them. Every button and the grid click run through Guard, so a
 * database error ends the action in an error box instead of leaving the handler. Each refresh goes
 * through RunQuery, which replaces the model's query, reads it to the end and sets the headers and
 * widths again; ButtonsAfter decides the button states after each event. Add and Modify open
 * TFrmcfgtable modally and reload the list only when it closes with mrOk. Only Quit lets the
 * window close.
 */
#include "dialogs/registration/form_power_cfg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <array>

#include "bridge/prompter.h"
#include "data/data_moddul_ado.h"
#include "dialogs/registration/form_cfgtable.h"
#include "dialogs/registration/power_cfg_report.h"
#include "dialogs/registration/power_cfg_rules.h"

namespace dialogs::registration {

namespace {

// One grid column: its header title, its background colour and its initial width in pixels.
struct GridColumn {
    const char* title;
    QColor colour;  // invalid: the system's tooltip background
    int width;
};

// The order must match the columns that select * from PowerCfg returns, because entry c styles
// result column c.
const std::array<GridColumn, 6> kGridColumns = {{
    {"Power ID", QColor(Qt::yellow), 62},
    {"Power Name", QColor(Qt::cyan), 99},
    {"PowerAddr", QColor(Qt::magenta), 70},
    {"Max Current", QColor(), 86},
    {"Max Voltage", QColor(), 80},
    {"Max Power", QColor(), 60},
}};

// The grid's query: read-only rows with each column in its colour.
class ColouredQueryModel : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;

    QVariant data(const QModelIndex& index, int role) const override {
        // Only the background is overridden. Columns beyond the table keep the model's default,
        // and an invalid colour falls back to the palette's tooltip base.
        if (role == Qt::BackgroundRole && index.isValid() &&
            index.column() < static_cast<int>(kGridColumns.size())) {
            const QColor colour = kGridColumns[static_cast<std::size_t>(index.column())].colour;
            return colour.isValid() ? colour : QApplication::palette().color(QPalette::ToolTipBase);
        }
        return QSqlQueryModel::data(index, role);
    }
};

// An empty optional leaves its button as it was; only the states that are set are applied.
void ApplyButtons(const registration::ListButtons& b, QPushButton* add, QPushButton* del,
                  QPushButton* modify, QPushButton* query) {
    const std::pair<const std::optional<bool>&, QPushButton*> pairs[] = {
        {b.add, add}, {b.del, del}, {b.modify, modify}, {b.query, query}};
    for (const auto& [state, button] : pairs) {
        if (state) {
            button->setEnabled(*state);
        }
    }
}

}  // namespace

TFrmPowerCfg::TFrmPowerCfg(TDataModdulADO& db, TPrompter& prompter, QString programFolder,
                           QWidget* parent)
    : QDialog(parent), db_(db), prompter_(prompter), programFolder_(std::move(programFolder)) {
    setObjectName(QStringLiteral("FrmPowerCfg"));
    setWindowTitle(QStringLiteral("Power Setting"));
    BuildLayout();
    FormCreate();
}

TFrmPowerCfg::~TFrmPowerCfg() {
    // The grid's statement goes before the connection it runs on can.
    ASQLite3Query1->clear();
}

void TFrmPowerCfg::BuildLayout() {
    resize(620, 398);
    auto* outer = new QVBoxLayout(this);

    Label1 = new QLabel(QStringLiteral("Power Registration Parameters Records"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    QFont headerFont(QStringLiteral("Liberation Serif"));
    headerFont.setPixelSize(24);
    Label1->setFont(headerFont);
    Label1->setStyleSheet(QStringLiteral("color: black"));
    outer->addWidget(Label1);

    ASQLite3Query1 = new ColouredQueryModel(this);
    ASQLite3Query1->setObjectName(QStringLiteral("ASQLite3Query1"));
    GridPowerCfg = new QTableView(this);
    GridPowerCfg->setObjectName(QStringLiteral("GridPowerCfg"));
    GridPowerCfg->setModel(ASQLite3Query1);
    GridPowerCfg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridPowerCfg->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridPowerCfg->setSelectionMode(QAbstractItemView::SingleSelection);
    GridPowerCfg->setShowGrid(true);
    GridPowerCfg->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    GridPowerCfg->verticalHeader()->setVisible(true);  // the row indicator
    outer->addWidget(GridPowerCfg, 1);

    struct ButtonSpec {
        QPushButton** button;
        const char* name;
        const char* caption;
        const char* hint;
        QStyle::StandardPixmap glyph;
        void (TFrmPowerCfg::*handler)();
    };
    // Each entry ties a button member to its caption, icon, tooltip and handler. The loop creates
    // each button and stores it through the pointer, so those members are set only once
    // BuildLayout has run.
    const ButtonSpec specs[] = {
        {&BtnAdd, "BtnAdd", "Add", "Add  a  new Power ", QStyle::SP_FileDialogNewFolder,
         &TFrmPowerCfg::BtnAddClick},
        {&btnModify, "btnModify", "Modify", "Modify current config",
         QStyle::SP_FileDialogDetailedView, &TFrmPowerCfg::btnModifyClick},
        {&btnDelete, "btnDelete", "Delete", "Delete a old Power", QStyle::SP_TrashIcon,
         &TFrmPowerCfg::btnDeleteClick},
        {&btnQuery, "btnQuery", "Query", "Query  the  Power ", QStyle::SP_FileDialogContentsView,
         &TFrmPowerCfg::btnQueryClick},
        {&btnReset, "btnReset", "Show All", "Show all powers", QStyle::SP_BrowserReload,
         &TFrmPowerCfg::btnResetClick},
        {&btnPrint, "btnPrint", "Print", "Print Current Data", QStyle::SP_FileIcon,
         &TFrmPowerCfg::btnPrintClick},
        {&btnClose, "btnClose", "&Quit", "Close Window", QStyle::SP_DialogCloseButton,
         &TFrmPowerCfg::btnCloseClick},
    };
    auto* row = new QHBoxLayout;
    for (const ButtonSpec& s : specs) {
        auto* button =
            new QPushButton(style()->standardIcon(s.glyph), QString::fromLatin1(s.caption), this);
        button->setObjectName(QString::fromLatin1(s.name));
        button->setToolTip(QString::fromLatin1(s.hint));
        // With autoDefault off, no button becomes the dialog's default when it gets focus.
        button->setAutoDefault(false);
        *s.button = button;
        // The handler is captured by value, and Guard calls it inside the catch for database
        // errors.
        connect(button, &QPushButton::clicked, this, [this, h = s.handler] { Guard(h); });
        row->addWidget(button);
    }
    outer->addLayout(row);

    connect(GridPowerCfg, &QTableView::clicked, this,
            [this] { Guard(&TFrmPowerCfg::GridPowerCfgCellClick); });
}

void TFrmPowerCfg::FormCreate() {
    // No close button: the window is left through Quit only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMaximizeButtonHint);
    // The window opens maximized, and the maximize button stays so it can be restored.
    setWindowState(Qt::WindowMaximized);
}

void TFrmPowerCfg::Guard(void (TFrmPowerCfg::*handler)()) {
    try {
        (this->*handler)();
    } catch (const data::DatabaseError& e) {
        prompter_.ShowError(e.text());
    }
}

void TFrmPowerCfg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // The list is filled on the first show only, inside Guard. A failed query shows the error
        // box and leaves the list and the buttons as they were.
        Guard(&TFrmPowerCfg::FormShow);
    }
}

void TFrmPowerCfg::closeEvent(QCloseEvent* event) {
    // Close requests are refused until btnCloseClick has set quitting_.
    if (!quitting_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFrmPowerCfg::reject() {
    // Escape does nothing; Quit closes through done().
}

void TFrmPowerCfg::FormShow() {
    ShowAll();
    ApplyButtons(registration::ButtonsAfter(registration::ListEvent::Opening, HasRows()), BtnAdd,
                 btnDelete, btnModify, btnQuery);
}

void TFrmPowerCfg::RunQuery(const QString& sql, const QString& name, bool bound) {
    // Runs on the database object's connection. A failed prepare or exec throws DatabaseError,
    // which leaves the grid's previous rows in place.
    QSqlQuery query(db_.ASQLite3DB1());
    if (!query.prepare(sql)) {
        throw data::DatabaseError(query.lastError().text());
    }
    if (bound) {
        // Only the name filter binds a value; the name goes in as a parameter, not into the SQL
        // text.
        query.addBindValue(name);
    }
    if (!query.exec()) {
        throw data::DatabaseError(query.lastError().text());
    }
    // setQuery takes the query already executed, so the model shows its rows without running it
    // again.
    ASQLite3Query1->setQuery(std::move(query));
    // A short list: read it to its end, so no statement stays pending on the
    // connection that the measurement rows are written through.
    while (ASQLite3Query1->canFetchMore()) {
        ASQLite3Query1->fetchMore();
    }
    for (std::size_t c = 0; c < kGridColumns.size(); ++c) {
        const int column = static_cast<int>(c);
        ASQLite3Query1->setHeaderData(column, Qt::Horizontal,
                                      QString::fromLatin1(kGridColumns[c].title));
        GridPowerCfg->setColumnWidth(column, kGridColumns[c].width);
    }
    // The first row becomes current and selected, so Modify and Delete act on it without a click;
    // an empty result leaves no current row.
    if (HasRows()) {
        GridPowerCfg->setCurrentIndex(ASQLite3Query1->index(0, 0));
        GridPowerCfg->selectRow(0);
    }
}

void TFrmPowerCfg::ShowAll() {
    RunQuery(QStringLiteral("select * from PowerCfg "), {}, false);
}

void TFrmPowerCfg::FilterByName(const QString& name) {
    RunQuery(QStringLiteral("select * from PowerCfg where PowerName = ?"), name, true);
}

bool TFrmPowerCfg::HasRows() const {
    return ASQLite3Query1->rowCount() > 0;
}

void TFrmPowerCfg::SetButtons(bool add, bool del, bool modify, bool query) {
    BtnAdd->setEnabled(add);
    btnDelete->setEnabled(del);
    btnModify->setEnabled(modify);
    btnQuery->setEnabled(query);
}

bool TFrmPowerCfg::ReadCurrentRow(TPowerCfgRow& row) const {
    // No current row (-1), or a row past the model's end, counts as no selection, and the callers
    // then do nothing.
    const int current = GridPowerCfg->currentIndex().row();
    if (current < 0 || current >= ASQLite3Query1->rowCount()) {
        return false;
    }
    return TDataModdulADO::ReadPowerCfgRow(ASQLite3Query1->record(current), row);
}

void TFrmPowerCfg::BtnAddClick() {
    // The form exists only for this modal run, and the list reloads only when the form wrote a
    // row. SetAddMode can throw on the free-address lookup; Guard then reports the error before
    // the form is shown.
    TFrmcfgtable form(db_, prompter_, programFolder_, this);
    form.SetAddMode(true);
    if (prompter_.ShowModal(form) == mrOk) {
        ShowAll();
    }
}

void TFrmPowerCfg::btnModifyClick() {
    TPowerCfgRow row;
    if (!ReadCurrentRow(row)) {
        return;
    }
    TFrmcfgtable form(db_, prompter_, programFolder_, this);
    form.SetAddMode(false);
    form.ShowRecord(row);
    if (prompter_.ShowModal(form) == mrOk) {
        ShowAll();
    }
}

void TFrmPowerCfg::btnDeleteClick() {
    TPowerCfgRow row;
    if (!ReadCurrentRow(row)) {
        return;
    }
    if (prompter_.MessageDlg(QStringLiteral("Delete this power ?"), TMsgDlgType::Confirmation,
                             mbYes | mbNo) != mrYes) {
        return;
    }
    // The buttons are set once for the running delete and again from the reloaded list, so an
    // empty list after the delete gets ButtonsAfter's states for no rows.
    ApplyButtons(registration::ButtonsAfter(registration::ListEvent::DeleteRunning, HasRows()),
                 BtnAdd, btnDelete, btnModify, btnQuery);
    // The row is deleted by its address, not by its ID.
    db_.DeletePowerCfg(row.PowerAdd);
    ShowAll();
    ApplyButtons(registration::ButtonsAfter(registration::ListEvent::AfterDelete, HasRows()),
                 BtnAdd, btnDelete, btnModify, btnQuery);
}

void TFrmPowerCfg::btnQueryClick() {
    QString name;
    if (!prompter_.InputQuery(QStringLiteral("Please Input Power name ..."),
                              QStringLiteral("Power Name :"), name)) {
        return;
    }
    // An empty answer shows the whole list instead of filtering by an empty name.
    if (name.isEmpty()) {
        ShowAll();
    } else {
        FilterByName(name);
    }
    const bool found = HasRows();
    if (!found) {
        prompter_.MessageDlg(QStringLiteral("Failed to find the Power: ") + name,
                             TMsgDlgType::Warning, mbYes);
    }
    ApplyButtons(registration::ButtonsAfter(registration::ListEvent::Find, found), BtnAdd,
                 btnDelete, btnModify, btnQuery);
}

void TFrmPowerCfg::btnResetClick() {
    ShowAll();
}

void TFrmPowerCfg::GridPowerCfgCellClick() {
    ApplyButtons(registration::ButtonsAfter(registration::ListEvent::CellClick, HasRows()), BtnAdd,
                 btnDelete, btnModify, btnQuery);
}

void TFrmPowerCfg::btnCloseClick() {
    // From here on, closeEvent no longer refuses the close.
    quitting_ = true;
    done(mrOk);
}

std::vector<TPowerCfgRow> TFrmPowerCfg::ShownRows() const {
    std::vector<TPowerCfgRow> rows;
    for (int i = 0; i < ASQLite3Query1->rowCount(); ++i) {
        TPowerCfgRow row;
        // Rows the reader cannot convert are skipped, so the report can list fewer rows than the
        // grid.
        if (TDataModdulADO::ReadPowerCfgRow(ASQLite3Query1->record(i), row)) {
            rows.push_back(row);
        }
    }
    return rows;
}

void TFrmPowerCfg::PrintReport(QPrinter& printer) const {
    // The report covers the rows the grid shows, filtered or not, stamped with the current time.
    registration::PrintPowerCfgReport(printer, ShownRows(), QDateTime::currentDateTime());
}

void TFrmPowerCfg::btnPrintClick() {
    QPrinter printer(QPrinter::HighResolution);
    registration::SetUpReportPrinter(printer);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Report"));
    // The preview asks for painting whenever it needs its pages again, so PrintReport can run more
    // than once per preview.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { PrintReport(*target); });
    prompter_.ShowModal(preview);
}

}  // namespace dialogs::registration
