/*
 * A data report window over stored power readings. It has a group of optional filters (name,
 * current, voltage, power, address and a date-time range), a read-only grid, and buttons to
 * search, design the report template, preview and print, and delete rows. Filter reads the widgets
 * into a ReportFilter, and the report module turns it into a where clause with bound values.
 * OpenPowerQuery loads the grid with that clause and keeps it in shown_, so Print reports the rows
 * the search selected. FormShow must run before the window is shown, because it loads the names,
 * today's rows and the template.
 */
#include "dialogs/report/frm_power_event.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyle>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "bridge/prompter.h"
#include "data/database_error.h"
#include "data/date_time_text.h"
#include "data/whole_number.h"
#include "dialogs/report/report_designer.h"
#include "dialogs/report/report_page.h"
#include "dialogs/report/report_preview.h"
#include "dialogs/report/report_rows.h"

namespace dialogs::report {

namespace {

// The grid's rows with each column's colour and the date column's title.
class PowerDataGridModel : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;

    // Colours the cell background by column index, for the columns that have a colour; every other
    // role and column falls through to the query model.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::BackgroundRole && index.column() < kColours.size()) {
            return kColours[index.column()];
        }
        return QSqlQueryModel::data(index, role);
    }
    // indexOf gives −1 when the field is absent, and no section is −1, so only a present uDateTime
    // column is renamed.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole &&
            section == report::kGridFields.indexOf(QStringLiteral("uDateTime"))) {
            return QStringLiteral("DateTime");
        }
        return QSqlQueryModel::headerData(section, orientation, role);
    }

private:
    // In the order of report::kGridFields.
    inline static const QList<QColor> kColours = {
        QColor(255, 0, 255), QColor(0, 255, 255), QColor(0, 255, 255), QColor(0, 255, 0),
        QColor(0, 255, 255), QColor(255, 255, 0), QColor(0, 255, 0)};
};

// The range always starts at 0, and only the top differs per edit.
QSpinBox* SpinEdit(QWidget* parent, const char* name, int max, int value, const QString& hint) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(0, max);
    spin->setValue(value);
    spin->setToolTip(hint);
    return spin;
}

// A spin edit whose text is not a whole number reads as 0.
int SpinValue(const QSpinBox* spin) {
    return data::ParseWholeNumber(spin->cleanText()).value_or(0);
}

QCheckBox* FilterBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLabel* ToLabel(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("To"), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The first rows the grid holds, for the designer's sample page.
QList<QSqlRecord> FirstRows(QSqlQueryModel& model, int count) {
    QList<QSqlRecord> rows;
    // An empty grid gives an empty list, and a grid with fewer rows than `count` gives all of
    // them.
    for (int r = 0; r < std::min(count, model.rowCount()); ++r) {
        rows << model.record(r);
    }
    return rows;
}

}  // namespace

// The query group, grid and buttons are built before the layouts, because the layouts place the
// widgets those steps create.
TFrmPowerEvent::TFrmPowerEvent(QSqlDatabase db, QString templatePath, QWidget* parent)
    : QDialog(parent), db_(std::move(db)), templatePath_(std::move(templatePath)) {
    setObjectName(QStringLiteral("FrmPowerEvent"));
    setWindowTitle(QStringLiteral("Data Report"));
    resize(713, 498);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    auto* group = new QGroupBox(QStringLiteral("Query"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    BuildQueryGroup(*group);
    BuildGrid();
    auto* gridPanel = new QFrame(this);
    gridPanel->setObjectName(QStringLiteral("Panel1"));
    gridPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* gridBox = new QVBoxLayout(gridPanel);
    gridBox->setContentsMargins(2, 2, 2, 2);
    gridBox->addWidget(DBGrid1);
    BuildButtons();

    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {btnSearch, btnReport, btnPrint, btnDelete, btnRefresh}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* box = new QVBoxLayout(this);
    box->addWidget(group);
    box->addWidget(gridPanel, 1);
    box->addLayout(buttons);
}

TFrmPowerEvent::~TFrmPowerEvent() {
    // The model's statement goes before the connection's last user does.
    model_->clear();
}

void TFrmPowerEvent::BuildQueryGroup(QGroupBox& g) {
    auto* grid = new QGridLayout(&g);
    CheckName = FilterBox(&g, "CheckName", QStringLiteral("Name"));
    ComName = new QComboBox(&g);
    ComName->setObjectName(QStringLiteral("ComName"));
    ComName->setEditable(true);
    ComName->setInsertPolicy(QComboBox::NoInsert);
    ComName->setMinimumWidth(160);
    // `activated` fires when the user picks an item, so pickedName_ remembers it. Editing the text
    // clears it, so Filter then binds the typed text.
    connect(ComName, &QComboBox::activated, this, [this](int index) { pickedName_ = index; });
    connect(ComName->lineEdit(), &QLineEdit::textEdited, this, [this] { pickedName_ = -1; });
    connect(CheckName, &QCheckBox::clicked, this, [this] { CheckNameClick(); });
    grid->addWidget(CheckName, 0, 0);
    grid->addWidget(ComName, 0, 1, 1, 3);

    struct Range {
        QCheckBox** check;
        const char* checkName;
        QString caption;
        QSpinBox** start;
        const char* startName;
        int startMax;
        int startValue;
        QSpinBox** end;
        const char* endName;
        int endMax;
        int endValue;
        QString hint;
    };
    // Each entry names a check box and its start and end edits, with each edit's top and starting
    // value.
    const Range ranges[] = {
        {&CheckCur, "CheckCur", QStringLiteral("Current"), &CurStart, "CurStart", 3, 1, &CurEnd,
         "CurEnd", 100, 1, QStringLiteral("0 ~ 3")},
        {&CheckVol, "CheckVol", QStringLiteral("Voltage"), &VolStart, "VolStart", 36, 1, &VolEnd,
         "VolEnd", 1000, 1, QStringLiteral("0 ~ 36")},
        {&CheckPower, "CheckPower", QStringLiteral("Power "), &PowerStart, "PowerStart", 108, 1,
         &PowerEnd, "PowerEnd", 1000, 1, QStringLiteral("0 ~ 108")},
        {&CheckAdd, "CheckAdd", QStringLiteral("Address"), &AddStart, "AddStart", 255, 0, &AddEnd,
         "AddEnd", 255, 1, QStringLiteral("0 ~ 255")},
    };
    int row = 1;
    for (const Range& r : ranges) {
        *r.check = FilterBox(&g, r.checkName, r.caption);
        *r.start = SpinEdit(&g, r.startName, r.startMax, r.startValue, r.hint);
        *r.end = SpinEdit(&g, r.endName, r.endMax, r.endValue, r.hint);
        // Two ranges a line, beside the name on the first.
        const int line = (row + 1) / 2;
        const int column = (row % 2 == 1) ? 0 : 4;
        grid->addWidget(*r.check, line, column);
        grid->addWidget(*r.start, line, column + 1);
        grid->addWidget(ToLabel(&g), line, column + 2);
        grid->addWidget(*r.end, line, column + 3);
        ++row;
    }

    CheckDate = FilterBox(&g, "CheckDate", QStringLiteral("DateTime"));
    const auto dateEdit = [&g](const char* name) {
        auto* e = new QDateEdit(&g);
        e->setObjectName(QString::fromLatin1(name));
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return e;
    };
    const auto timeEdit = [&g](const char* name, QTime value) {
        auto* e = new QTimeEdit(value, &g);
        e->setObjectName(QString::fromLatin1(name));
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return e;
    };
    DateStart = dateEdit("DateStart");
    // From the day's first second: a search day after day leaves no row out.
    TimeStart = timeEdit("TimeStart", QTime(0, 0, 0));
    DateEnd = dateEdit("DateEnd");
    TimeEnd = timeEdit("TimeEnd", QTime(23, 59, 59));
    auto* start = new QHBoxLayout;
    start->addWidget(DateStart);
    start->addWidget(TimeStart);
    auto* end = new QHBoxLayout;
    end->addWidget(DateEnd);
    end->addWidget(TimeEnd);
    const int line = 3;
    grid->addWidget(CheckDate, line, 0);
    grid->addLayout(start, line, 1, 1, 3);
    grid->addWidget(ToLabel(&g), line, 4);
    grid->addLayout(end, line, 5, 1, 3);
}

void TFrmPowerEvent::BuildGrid() {
    model_ = new PowerDataGridModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(model_);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setShowGrid(true);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Each row is the font height plus 4 pixels.
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 4);
}

void TFrmPowerEvent::BuildButtons() {
    const auto button = [this](const char* name, const QString& caption, const QString& hint,
                               QStyle::StandardPixmap icon, void (TFrmPowerEvent::*handler)()) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        // The handler is a member pointer, so each button calls its own method on this window.
        connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    btnSearch =
        button("btnSearch", QStringLiteral("Search"), QStringLiteral("Search For Current Query "),
               QStyle::SP_FileDialogContentsView, &TFrmPowerEvent::btnSearchClick);
    btnReport = button("btnReport", QStringLiteral("Report"), QStringLiteral("Design Reprot"),
                       QStyle::SP_FileDialogDetailedView, &TFrmPowerEvent::btnReportClick);
    btnPrint = button("btnPrint", QStringLiteral("Print"), QStringLiteral("Print Current Data"),
                      QStyle::SP_FileIcon, &TFrmPowerEvent::btnPrintClick);
    btnDelete = button("btnDelete", QStringLiteral("Delete"), QStringLiteral("Delete Old Data"),
                       QStyle::SP_TrashIcon, &TFrmPowerEvent::btnDeleteClick);
    btnClose = button("btnClose", QStringLiteral("Quit"), QStringLiteral("Close"),
                      QStyle::SP_DialogCloseButton, &TFrmPowerEvent::btnCloseClick);
    btnRefresh = button("btnRefresh", QStringLiteral("Total"),
                        QStringLiteral("Total Max Value For All Powers"), QStyle::SP_BrowserReload,
                        &TFrmPowerEvent::btnRefreshClick);
    btnRefresh->setVisible(false);
}

// A DatabaseError shows its own text, and any other std::exception shows its message as UTF-8.
// Other exception types are not caught here.
template <typename F>
void TFrmPowerEvent::Guarded(F&& handler) {
    try {
        handler();
    } catch (const data::DatabaseError& error) {
        Prompter().ShowError(error.text());
    } catch (const std::exception& error) {
        Prompter().ShowError(QString::fromUtf8(error.what()));
    }
}

// The names and today's rows each run under their own guard, so a failure in one still lets the
// other run. A template that cannot be read shows its error and returns false, and RunDataReport
// then never shows the window.
bool TFrmPowerEvent::FormShow() {
    const QDate today = QDate::currentDate();
    DateStart->setDate(today);
    DateEnd->setDate(today);
    Guarded([this] { LoadPowerNames(*ComName); });
    Guarded([this] { QueryToday(); });
    const report::TemplateResult read = report::ReadTemplate(templatePath_);
    if (!read.layout) {
        Prompter().ShowError(read.error);
        return false;
    }
    layout_ = *read.layout;
    return true;
}

void TFrmPowerEvent::LoadPowerNames(QComboBox& list) {
    // The text stays as it was, and a name picked before stays picked.
    const QString text = list.currentText();
    const QVariant picked =
        &list == ComName && pickedName_ >= 0 ? list.itemData(pickedName_) : QVariant();
    // Clearing invalidates every index, so the picked index is dropped until it is found again
    // below.
    list.clear();
    pickedName_ = -1;
    QSqlQuery q = report::RunStatement(db_, QStringLiteral("select * from PowerCfg"), {});
    while (q.next()) {
        const QString stored = q.value(QStringLiteral("PowerName")).toString();
        const QString shown = stored.trimmed();
        // Names that are empty after trimming are left out of the list.
        if (!shown.isEmpty()) {
            // The item shows the trimmed name and keeps the stored one to bind.
            list.addItem(shown, stored);
        }
    }
    // The earlier pick is restored only if its stored name is still listed and its shown text
    // still equals the edit text. For example, a stored "Pump " is shown as "Pump" and is found
    // again by its stored value.
    const int again = picked.isValid() ? list.findData(picked) : -1;
    list.setCurrentIndex(again >= 0 && list.itemText(again) == text ? again : -1);
    // setCurrentIndex replaces the edit text, so the text the user saw is put back afterwards.
    list.setEditText(text);
    if (&list == ComName && list.currentIndex() >= 0) {
        pickedName_ = list.currentIndex();
    }
}

void TFrmPowerEvent::OpenPowerQuery(const QString& sql, const report::WhereClause& where) {
    // Closed first: after an error the grid stays empty until the next search.
    model_->clear();
    // The clause is forgotten until a query succeeds, so Print never uses the clause of a failed
    // search.
    shown_.reset();
    QSqlQuery q = report::RunStatement(db_, sql, where.values, false);
    model_->setQuery(std::move(q));
    // The error is read from the model after setQuery. The model is cleared again and the error is
    // thrown, for Guarded to show.
    if (model_->lastError().isValid()) {
        const QString text = model_->lastError().text();
        model_->clear();
        throw data::DatabaseError(text);
    }
    shown_ = where;
    // The first column is 120 wide, each middle column 80, and the last column 160.
    DBGrid1->setColumnWidth(0, 120);
    for (int c = 1; c < report::kGridFields.size() - 1; ++c) {
        DBGrid1->setColumnWidth(c, 80);
    }
    DBGrid1->setColumnWidth(static_cast<int>(report::kGridFields.size()) - 1, 160);
}

report::ReportFilter TFrmPowerEvent::Filter() const {
    report::ReportFilter f;
    f.byName = CheckName->isChecked();
    // The stored, untrimmed name binds only while the picked index is in range and the edit text
    // still equals that item's text. Otherwise the typed text is used as the name.
    const bool picked = pickedName_ >= 0 && pickedName_ < ComName->count() &&
                        ComName->currentText() == ComName->itemText(pickedName_);
    f.name = picked ? ComName->itemData(pickedName_).toString() : ComName->currentText();
    f.byCurrent = CheckCur->isChecked();
    // Every bound is read whether or not its box is checked. BuildWhereClause decides which ones
    // apply.
    f.curStart = SpinValue(CurStart);
    f.curEnd = SpinValue(CurEnd);
    f.byVoltage = CheckVol->isChecked();
    f.volStart = SpinValue(VolStart);
    f.volEnd = SpinValue(VolEnd);
    f.byPower = CheckPower->isChecked();
    f.powerStart = SpinValue(PowerStart);
    f.powerEnd = SpinValue(PowerEnd);
    f.byAddress = CheckAdd->isChecked();
    f.addStart = SpinValue(AddStart);
    f.addEnd = SpinValue(AddEnd);
    f.byDateTime = CheckDate->isChecked();
    f.dateStart = DateStart->date();
    f.timeStart = TimeStart->time();
    f.dateEnd = DateEnd->date();
    f.timeEnd = TimeEnd->time();
    return f;
}

report::WhereClause TFrmPowerEvent::BuildWhereClause() const {
    return report::BuildWhereClause(Filter());
}

// Today's rows use SelectStatement, while a search uses SelectInTimeOrder.
void TFrmPowerEvent::QueryToday() {
    const report::WhereClause today = report::DayClause(QDate::currentDate());
    OpenPowerQuery(report::SelectStatement(today), today);
}

void TFrmPowerEvent::CheckNameClick() {
    // Checking the box enables the list and reloads the names. Unchecking only disables it, and
    // the names stay.
    if (CheckName->isChecked()) {
        ComName->setEnabled(true);
        Guarded([this] { LoadPowerNames(*ComName); });
    } else {
        ComName->setEnabled(false);
    }
}

void TFrmPowerEvent::Search() {
    const report::WhereClause where = BuildWhereClause();
    OpenPowerQuery(report::SelectInTimeOrder(where), where);
}

void TFrmPowerEvent::btnSearchClick() {
    Guarded([this] { Search(); });
}

void TFrmPowerEvent::btnReportClick() {
    // The designer gets the current layout and as many grid rows as one page of that layout holds.
    // The layout is replaced only when the designer saved one.
    report::ReportDesigner designer(layout_, templatePath_,
                                    FirstRows(*model_, report::LayOut(layout_).rowsPerPage), this);
    Prompter().ShowModal(designer);
    if (designer.Saved()) {
        layout_ = *designer.Saved();
    }
}

void TFrmPowerEvent::btnPrintClick() {
    // The preview reads its rows through ReportRows with shown_, the clause of the last successful
    // query, rather than from the grid's model.
    report::ReportPreview preview(layout_, report::ReportRows(db_, shown_), this);
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    if (preview.Open()) {
        Prompter().ShowModal(preview);
    }
}

void TFrmPowerEvent::btnDeleteClick() {
    // A delete needs the date range checked, so it is always bounded by time.
    if (!CheckDate->isChecked()) {
        Prompter().MessageDlg(QStringLiteral("Please choose date range !"), TMsgDlgType::Warning,
                              mbYes);
        return;
    }
    Guarded([this] {
        Search();  // the grid shows the rows about to go
        const report::ReportFilter f = Filter();
        const report::WhereClause where = report::BuildWhereClause(f);
        // The count uses the same filter as the search above. Zero matching rows ends the delete
        // without asking.
        const qint64 rows = report::ReportRows(db_, where).Count();
        if (rows == 0) {
            return;
        }
        // One row reads "Delete 1 row from … to … ?", and any other count uses "rows".
        const QString question =
            QStringLiteral("Delete %1 %2 from %3 to %4 ?")
                .arg(rows)
                .arg(rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
                .arg(data::DateTimeText(f.dateStart, f.timeStart),
                     data::DateTimeText(f.dateEnd, f.timeEnd));
        if (Prompter().MessageDlg(question, TMsgDlgType::Confirmation, mbYes | mbNo) != mrYes) {
            return;
        }
        // The grid lets go of its statement before the rows it reads go.
        model_->clear();
        // The delete binds the same values as the count, so it removes the rows that were counted.
        // The search after it shows what is left of the range.
        report::RunStatement(db_, report::DeleteStatement(where), where.values);
        Search();
    });
}

void TFrmPowerEvent::btnCloseClick() {
    close();
}

void TFrmPowerEvent::btnOKClick() {
    close();
}

void TFrmPowerEvent::btnRefreshClick() {}

// FormShow runs first. If it fails, the window is never shown; otherwise it opens maximized and
// modal.
void RunDataReport(QSqlDatabase db) {
    TFrmPowerEvent form(std::move(db));
    if (!form.FormShow()) {
        return;
    }
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    Prompter().ShowModal(form);
}

}  // namespace dialogs::report
