/*
 * Edits a report template in a tabbed window beside a SamplePage that paints from layout_ through
 * a pointer, so each edit shows by changing layout_ and calling Sample->update(). The page, title,
 * caption, detail and footer editors all feed Changed(), which copies every one of those editors
 * into layout_ at once. The column editors instead write only the current column, through
 * ColumnChanged(). The filling_ flag is raised whenever code rather than the operator sets
 * editors, so their signals do not write half-filled values back; Save writes layout_ to path_ and
 * keeps a copy as saved_.
 */
#include "dialogs/report/report_designer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlField>
#include <QTabWidget>
#include <QVBoxLayout>

#include "bridge/prompter.h"
#include "data/date_time_text.h"
#include "dialogs/report/report_designer_parts.h"

namespace dialogs::report {

namespace {

// A named paper size in millimetres, offered in PaperSize and matched against the template's size
// when the window opens.
struct Paper {
    const char* name;
    double width;
    double height;
};
// Letter, 8.5 x 11 in, is 215.9 x 279.4 mm; this order is the order of the PaperSize items, which
// end with Custom.
constexpr Paper kPapers[] = {{"Letter", 215.9, 279.4}, {"A4", 210, 297}, {"Legal", 215.9, 355.6}};
// Chosen when the width and height match no entry of kPapers, or when the operator edits either by
// hand.
const QString kCustomPaper = QStringLiteral("Custom");

// A millimetre editor with two decimals; QDoubleSpinBox clamps values set outside low..high, so
// the template's ranges hold at the editors.
QDoubleSpinBox* MmBox(QWidget* parent, const QString& name, double low, double high) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(low, high);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}

// A row of made-up values, for a sample page with no rows to show.
QSqlRecord ExampleRow() {
    QSqlRecord r;
    const QVariant values[] = {QStringLiteral("QRM-3603"), 1, 1, 1.5, 18.0, 12.0,
                               data::NowTexts().dateTime};
    // Fields and values pair by index, so this needs no more fields than the seven values; each
    // field takes its type from its value, e.g. 1.5 gives a double field.
    for (int i = 0; i < kPowerDataFields.size(); ++i) {
        QSqlField f(kPowerDataFields[i], values[i].metaType());
        f.setValue(values[i]);
        r.append(f);
    }
    return r;
}

}  // namespace

ReportDesigner::ReportDesigner(ReportTemplate layout, QString path, QList<QSqlRecord> sample,
                               QWidget* parent)
    : QDialog(parent), layout_(std::move(layout)), path_(std::move(path)) {
    setObjectName(QStringLiteral("ppDesigner1"));
    setWindowTitle(QStringLiteral("PowerRepor"));
    resize(600, 400);
    // With no rows given, one ExampleRow gives the sample page a detail line to lay out.
    if (sample.isEmpty()) {
        sample << ExampleRow();
    }

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("DesignTabs"));
    tabs->addTab(PageTab(), QStringLiteral("Page"));
    tabs->addTab(TitleTab(), QStringLiteral("Title"));
    tabs->addTab(CaptionTab(), QStringLiteral("Captions"));
    tabs->addTab(ColumnTab(), QStringLiteral("Columns"));
    tabs->addTab(DetailTab(), QStringLiteral("Detail"));
    tabs->addTab(FooterTab(), QStringLiteral("Footer"));
    // Built after the tabs and given &layout_ rather than a copy, so every repaint draws whatever
    // the editors have written; as a child of this window it lives no longer than layout_.
    Sample = new SamplePage(&layout_, std::move(sample), this);

    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setToolTip(QStringLiteral("Save the layout to ") + path_);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    // Close accepts without saving: unsaved edits stay in Layout(), and Saved() is left as it was.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* body = new QHBoxLayout;
    // The editors keep the least width they need; the sample page takes the
    // rest, and all that the window gains.
    tabs->setMaximumWidth(tabs->minimumSizeHint().width());
    body->addWidget(tabs, 0);
    body->addWidget(Sample, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto* box = new QVBoxLayout(this);
    box->addLayout(body, 1);
    box->addLayout(buttons);

    // Filling the editors emits their change signals; with filling_ raised, Changed() and the
    // PaperSize handler return early, so layout_ is not rebuilt from editors of which only some
    // are set yet.
    filling_ = true;
    PaperWidth->setValue(layout_.paperWidth);
    PaperHeight->setValue(layout_.paperHeight);
    // Custom is set first, then any kPapers entry whose size matches overrides it: 210 x 297 ends
    // on A4, while 200 x 300 stays Custom. qFuzzyCompare treats values as equal within a relative
    // tolerance.
    PaperSize->setCurrentText(kCustomPaper);
    for (const Paper& p : kPapers) {
        if (qFuzzyCompare(p.width, layout_.paperWidth) &&
            qFuzzyCompare(p.height, layout_.paperHeight)) {
            PaperSize->setCurrentText(QString::fromLatin1(p.name));
        }
    }
    MarginLeft->setValue(layout_.marginLeft);
    MarginTop->setValue(layout_.marginTop);
    MarginRight->setValue(layout_.marginRight);
    MarginBottom->setValue(layout_.marginBottom);
    TitleText->setText(layout_.title);
    TitleFont->Set(layout_.titleFont);
    TitleColour->Set(layout_.titleColor);
    BarColour->Set(layout_.captionBarColor);
    CaptionColour->Set(layout_.captionTextColor);
    CaptionFont->Set(layout_.captionFont);
    DetailFont->Set(layout_.detailFont);
    FooterLine->setChecked(layout_.footerLine);
    FooterPrintedAt->setChecked(layout_.footerPrintedAt);
    FooterPages->setChecked(layout_.footerPageNumbers);
    FooterFont->Set(layout_.footerFont);
    filling_ = false;
    // Runs after filling_ is lowered: with no current row the clamp picks row 0, and selecting it
    // lets ShowColumn fill the column editors from the first column.
    FillColumnList();
}

QWidget* ReportDesigner::PageTab() {
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    PaperSize = new QComboBox(tab);
    PaperSize->setObjectName(QStringLiteral("PaperSize"));
    for (const Paper& p : kPapers) {
        PaperSize->addItem(QString::fromLatin1(p.name));
    }
    PaperSize->addItem(kCustomPaper);
    PaperWidth = MmBox(tab, QStringLiteral("PaperWidth"), kMinPaper, kMaxPaper);
    PaperHeight = MmBox(tab, QStringLiteral("PaperHeight"), kMinPaper, kMaxPaper);
    MarginLeft = MmBox(tab, QStringLiteral("MarginLeft"), 0, kMaxMargin);
    MarginTop = MmBox(tab, QStringLiteral("MarginTop"), 0, kMaxMargin);
    MarginRight = MmBox(tab, QStringLiteral("MarginRight"), 0, kMaxMargin);
    MarginBottom = MmBox(tab, QStringLiteral("MarginBottom"), 0, kMaxMargin);
    form->addRow(QStringLiteral("Paper"), PaperSize);
    form->addRow(QStringLiteral("Width"), PaperWidth);
    form->addRow(QStringLiteral("Height"), PaperHeight);
    form->addRow(QStringLiteral("Left margin"), MarginLeft);
    form->addRow(QStringLiteral("Top margin"), MarginTop);
    form->addRow(QStringLiteral("Right margin"), MarginRight);
    form->addRow(QStringLiteral("Bottom margin"), MarginBottom);
    // A named size writes its width and height under filling_, so the spin-box handler below does
    // not flip the choice back to Custom, then stores the result once through Changed(). Custom
    // matches no entry and changes nothing.
    connect(PaperSize, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        for (const Paper& p : kPapers) {
            if (name == QLatin1String(p.name) && !filling_) {
                filling_ = true;
                PaperWidth->setValue(p.width);
                PaperHeight->setValue(p.height);
                filling_ = false;
                Changed();
            }
        }
    });
    // Editing width or height by hand selects Custom, and filling_ keeps the PaperSize handler
    // from reacting to that. While a named size is being applied, these handlers see filling_ and
    // do nothing.
    for (QDoubleSpinBox* box : {PaperWidth, PaperHeight}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            if (!filling_) {
                filling_ = true;
                PaperSize->setCurrentText(kCustomPaper);
                filling_ = false;
                Changed();
            }
        });
    }
    for (QDoubleSpinBox* box : {MarginLeft, MarginTop, MarginRight, MarginBottom}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { Changed(); });
    }
    return tab;
}

QWidget* ReportDesigner::TitleTab() {
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    TitleText = new QLineEdit(tab);
    TitleText->setObjectName(QStringLiteral("TitleText"));
    // kMaxTextLength caps what the operator can type here; FontEdit::Get cuts font family names to
    // the same length.
    TitleText->setMaxLength(kMaxTextLength);
    TitleFont = new FontEdit(
        QStringLiteral("TitleFont"), [this] { Changed(); }, tab);
    TitleColour = new ColourButton(
        QStringLiteral("TitleColour"), [this] { Changed(); }, tab);
    form->addRow(QStringLiteral("Text"), TitleText);
    form->addRow(QStringLiteral("Font"), TitleFont);
    form->addRow(QStringLiteral("Colour"), TitleColour);
    connect(TitleText, &QLineEdit::textChanged, this, [this] { Changed(); });
    return tab;
}

QWidget* ReportDesigner::CaptionTab() {
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    BarColour = new ColourButton(
        QStringLiteral("BarColour"), [this] { Changed(); }, tab);
    CaptionColour = new ColourButton(
        QStringLiteral("CaptionColour"), [this] { Changed(); }, tab);
    CaptionFont = new FontEdit(
        QStringLiteral("CaptionFont"), [this] { Changed(); }, tab);
    form->addRow(QStringLiteral("Bar colour"), BarColour);
    form->addRow(QStringLiteral("Text colour"), CaptionColour);
    form->addRow(QStringLiteral("Font"), CaptionFont);
    return tab;
}

QWidget* ReportDesigner::ColumnTab() {
    auto* tab = new QWidget;
    ColumnList = new QListWidget(tab);
    ColumnList->setObjectName(QStringLiteral("ColumnList"));
    auto* add = new QPushButton(QStringLiteral("Add"), tab);
    add->setObjectName(QStringLiteral("btnAddColumn"));
    auto* remove = new QPushButton(QStringLiteral("Remove"), tab);
    remove->setObjectName(QStringLiteral("btnRemoveColumn"));
    auto* up = new QPushButton(QStringLiteral("Up"), tab);
    up->setObjectName(QStringLiteral("btnColumnUp"));
    auto* down = new QPushButton(QStringLiteral("Down"), tab);
    down->setObjectName(QStringLiteral("btnColumnDown"));
    ColumnCaption = new QLineEdit(tab);
    ColumnCaption->setObjectName(QStringLiteral("ColumnCaption"));
    ColumnCaption->setMaxLength(kMaxTextLength);
    ColumnField = new QComboBox(tab);
    ColumnField->setObjectName(QStringLiteral("ColumnField"));
    ColumnField->addItems(kPowerDataFields);
    ColumnWidth = MmBox(tab, QStringLiteral("ColumnWidth"), kMinColumnWidth, kMaxPaper);
    // The column font reports to ColumnChanged, not Changed, so it edits the current column only.
    ColumnFont = new FontEdit(
        QStringLiteral("ColumnFont"), [this] { ColumnChanged(); }, tab);

    auto* listButtons = new QVBoxLayout;
    for (QPushButton* b : {add, remove, up, down}) {
        listButtons->addWidget(b);
    }
    listButtons->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(ColumnList, 1);
    top->addLayout(listButtons);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Caption"), ColumnCaption);
    form->addRow(QStringLiteral("Field"), ColumnField);
    form->addRow(QStringLiteral("Width"), ColumnWidth);
    form->addRow(QStringLiteral("Font"), ColumnFont);
    auto* box = new QVBoxLayout(tab);
    box->addLayout(top, 1);
    box->addLayout(form);

    // Selecting a column loads its values into the editors; their own signals then reach
    // ColumnChanged, which ignores them because ShowColumn holds filling_.
    connect(ColumnList, &QListWidget::currentRowChanged, this,
            [this](int row) { ShowColumn(row); });
    connect(ColumnCaption, &QLineEdit::textChanged, this, [this] { ColumnChanged(); });
    connect(ColumnField, &QComboBox::currentIndexChanged, this, [this] { ColumnChanged(); });
    connect(ColumnWidth, &QDoubleSpinBox::valueChanged, this, [this] { ColumnChanged(); });
    // A new column is appended, up to kMaxColumns, with the first field, a width of 20 mm and the
    // detail font, then selected so the editors show it.
    connect(add, &QPushButton::clicked, this, [this] {
        if (layout_.columns.size() >= kMaxColumns) {
            return;
        }
        layout_.columns << ReportColumn{QStringLiteral("Column"), kPowerDataFields.first(), 20,
                                        layout_.detailFont};
        FillColumnList();
        ColumnList->setCurrentRow(ColumnList->count() - 1);
        Changed();
    });
    // The selection stays at the same position, or moves to the new last one: removing row 2 of 3
    // leaves two columns and selects row 1.
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = ColumnList->currentRow();
        if (row < 0 || layout_.columns.size() <= 1) {
            return;  // a report keeps one column at least
        }
        layout_.columns.removeAt(row);
        FillColumnList();
        ColumnList->setCurrentRow(std::min(row, ColumnList->count() - 1));
        Changed();
    });
    // Each moves the current column one place; MoveColumn ignores a move past either end.
    connect(up, &QPushButton::clicked, this, [this] { MoveColumn(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveColumn(1); });
    return tab;
}

QWidget* ReportDesigner::DetailTab() {
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    DetailFont = new FontEdit(
        QStringLiteral("DetailFont"), [this] { Changed(); }, tab);
    form->addRow(QStringLiteral("Font"), DetailFont);
    return tab;
}

QWidget* ReportDesigner::FooterTab() {
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    FooterLine = new QCheckBox(QStringLiteral("Line across the page"), tab);
    FooterLine->setObjectName(QStringLiteral("FooterLine"));
    FooterPrintedAt = new QCheckBox(QStringLiteral("Printing date and time"), tab);
    FooterPrintedAt->setObjectName(QStringLiteral("FooterPrintedAt"));
    FooterPages = new QCheckBox(QStringLiteral("Page n of m"), tab);
    FooterPages->setObjectName(QStringLiteral("FooterPages"));
    FooterFont = new FontEdit(
        QStringLiteral("FooterFont"), [this] { Changed(); }, tab);
    form->addRow(FooterLine);
    form->addRow(FooterPrintedAt);
    form->addRow(FooterPages);
    form->addRow(QStringLiteral("Font"), FooterFont);
    for (QCheckBox* c : {FooterLine, FooterPrintedAt, FooterPages}) {
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    }
    return tab;
}

// Rebuilds every setting of layout_ except the columns from the editors, whichever one changed, so
// one handler serves all the other tabs. Columns are left to ColumnChanged and the Columns tab
// buttons.
void ReportDesigner::Changed() {
    if (filling_) {
        return;
    }
    layout_.paperWidth = PaperWidth->value();
    layout_.paperHeight = PaperHeight->value();
    layout_.marginLeft = MarginLeft->value();
    layout_.marginTop = MarginTop->value();
    layout_.marginRight = MarginRight->value();
    layout_.marginBottom = MarginBottom->value();
    layout_.title = TitleText->text();
    layout_.titleFont = TitleFont->Get();
    layout_.titleColor = TitleColour->Get();
    layout_.captionBarColor = BarColour->Get();
    layout_.captionTextColor = CaptionColour->Get();
    layout_.captionFont = CaptionFont->Get();
    layout_.detailFont = DetailFont->Get();
    layout_.footerLine = FooterLine->isChecked();
    layout_.footerPrintedAt = FooterPrintedAt->isChecked();
    layout_.footerPageNumbers = FooterPages->isChecked();
    layout_.footerFont = FooterFont->Get();
    Sample->update();
}

// Rebuilds the list from layout_.columns, each item as its caption then its field in brackets.
// clear() and addItem can move the current row, and filling_ keeps ShowColumn from acting on those
// moves. The old row is then reselected, clamped into the new list (row 5 in a list now of 3
// becomes row 2), and that selection loads its column into the editors.
void ReportDesigner::FillColumnList() {
    filling_ = true;
    const int row = ColumnList->currentRow();
    ColumnList->clear();
    for (const ReportColumn& c : layout_.columns) {
        ColumnList->addItem(c.caption + QStringLiteral("  [") + c.field + u']');
    }
    filling_ = false;
    ColumnList->setCurrentRow(std::clamp(row, 0, static_cast<int>(ColumnList->count()) - 1));
}

void ReportDesigner::ShowColumn(int index) {
    // An index outside layout_.columns is ignored, including -1 when the list has no current row.
    if (filling_ || index < 0 || index >= layout_.columns.size()) {
        return;
    }
    const ReportColumn& c = layout_.columns.at(index);
    // filling_ keeps the four editors' change signals from writing a partly loaded column back
    // through ColumnChanged.
    filling_ = true;
    ColumnCaption->setText(c.caption);
    ColumnField->setCurrentText(c.field);
    ColumnWidth->setValue(c.width);
    ColumnFont->Set(c.font);
    filling_ = false;
}

// Writes all four column editors into the current column and retitles its list item in place,
// without rebuilding the list, so the selection stays where it is.
void ReportDesigner::ColumnChanged() {
    const int index = ColumnList->currentRow();
    if (filling_ || index < 0 || index >= layout_.columns.size()) {
        return;
    }
    ReportColumn& c = layout_.columns[index];
    c.caption = ColumnCaption->text();
    c.field = ColumnField->currentText();
    c.width = ColumnWidth->value();
    c.font = ColumnFont->Get();
    ColumnList->item(index)->setText(c.caption + QStringLiteral("  [") + c.field + u']');
    Sample->update();
}

// From row 0 with step -1, to is -1 and the move is ignored; from the last row with step 1, to
// equals the count and it is ignored too. FillColumnList first reselects the old position, which
// now holds the neighbour, so setCurrentRow(to) then follows the moved column and reloads its
// values.
void ReportDesigner::MoveColumn(int step) {
    const int from = ColumnList->currentRow();
    const int to = from + step;
    if (from < 0 || to < 0 || to >= layout_.columns.size()) {
        return;
    }
    layout_.columns.move(from, to);
    FillColumnList();
    ColumnList->setCurrentRow(to);
    Sample->update();
}

// WriteTemplate reports failure as a non-empty message. saved_ is updated only after a successful
// write, so Saved() never holds a layout that failed to reach the file.
bool ReportDesigner::btnSaveClick() {
    const QString error = WriteTemplate(path_, layout_);
    if (!error.isEmpty()) {
        Prompter().ShowError(error);
        return false;
    }
    saved_ = layout_;
    return true;
}

}  // namespace dialogs::report
