/*
 * Shows the report in a dialog one page at a time. Open counts the rows to fix the page total.
 * ShowPage fetches only that page's rows through ReportRows::Page, and Render paints them with
 * PaintPage onto a QImage sized for the chosen zoom. The arrow buttons and the spin box all lead
 * into ShowPage, while zoom changes and viewport resizes lead into Render. A page_ of 0 marks that
 * Open has not run, and Render draws nothing until it has. Printing uses printer_, set to the
 * template's paper at construction, and PrintReport, which reads the rows afresh.
 */
#include "dialogs/report/report_preview.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "bridge/prompter.h"
#include "data/database_error.h"
#include "data/date_time_text.h"
#include "dialogs/report/report_page.h"
#include "dialogs/report/report_print.h"

namespace dialogs::report {

namespace {

QToolButton* Button(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// These values must follow the order of the items added to Zoom, because they are compared with
// currentIndex.
enum ZoomChoice { kWholePage, kPageWidth, kActualSize };

}  // namespace

ReportPreview::ReportPreview(ReportTemplate layout, ReportRows rows, QWidget* parent)
    : QDialog(parent), layout_(std::move(layout)), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    resize(800, 600);

    auto* bar = new QHBoxLayout;
    btnPrint =
        Button(this, "btnPrint", QStringLiteral("Print..."), QStringLiteral("Print the report"));
    btnFirst = Button(this, "btnFirst", QStringLiteral("|<"), QStringLiteral("First page"));
    btnPrior = Button(this, "btnPrior", QStringLiteral("<"), QStringLiteral("Previous page"));
    PageNumber = new QSpinBox(this);
    PageNumber->setObjectName(QStringLiteral("PageNumber"));
    // With keyboard tracking off, valueChanged fires only once a typed number is committed, so
    // typing "12" does not fetch page 1 first.
    PageNumber->setKeyboardTracking(false);
    PageOf = new QLabel(this);
    PageOf->setObjectName(QStringLiteral("PageOf"));
    PageOf->setTextFormat(Qt::PlainText);
    btnNext = Button(this, "btnNext", QStringLiteral(">"), QStringLiteral("Next page"));
    btnLast = Button(this, "btnLast", QStringLiteral(">|"), QStringLiteral("Last page"));
    Zoom = new QComboBox(this);
    Zoom->setObjectName(QStringLiteral("Zoom"));
    Zoom->addItems(
        {QStringLiteral("Whole Page"), QStringLiteral("Page Width"), QStringLiteral("100%")});
    Zoom->setCurrentIndex(kPageWidth);
    btnClose =
        Button(this, "btnClose", QStringLiteral("Close"), QStringLiteral("Close the preview"));
    for (QWidget* w : std::initializer_list<QWidget*>{btnPrint, btnFirst, btnPrior, PageNumber,
                                                      PageOf, btnNext, btnLast, Zoom}) {
        bar->addWidget(w);
    }
    bar->addStretch(1);
    bar->addWidget(btnClose);

    // Created without a parent; Scroll->setWidget takes ownership of it.
    PageView = new QLabel;
    PageView->setObjectName(QStringLiteral("PageView"));
    PageView->setAlignment(Qt::AlignCenter);
    Scroll = new QScrollArea(this);
    Scroll->setObjectName(QStringLiteral("Scroll"));
    Scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Scroll->setBackgroundRole(QPalette::Dark);
    Scroll->setWidget(PageView);
    // The viewport's resizes are watched so that the fitted zoom choices can be drawn again at the
    // new size.
    Scroll->viewport()->installEventFilter(this);

    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->addLayout(bar);
    layoutBox->addWidget(Scroll, 1);

    connect(btnFirst, &QToolButton::clicked, this, [this] { ShowPage(1); });
    connect(btnPrior, &QToolButton::clicked, this, [this] { ShowPage(page_ - 1); });
    connect(btnNext, &QToolButton::clicked, this, [this] { ShowPage(page_ + 1); });
    connect(btnLast, &QToolButton::clicked, this, [this] { ShowPage(pages_); });
    // ShowPage blocks this spin box's signals while it sets the value; a committed number equal to
    // the current page does nothing.
    connect(PageNumber, &QSpinBox::valueChanged, this, [this](int n) {
        if (n != page_) {
            ShowPage(n);
        }
    });
    connect(Zoom, &QComboBox::currentIndexChanged, this, [this] { Render(); });
    connect(btnPrint, &QToolButton::clicked, this, &ReportPreview::btnPrintClick);
    connect(btnClose, &QToolButton::clicked, this, &QDialog::accept);
    // Runs once here, so settings the user picks in the print dialog stay on printer_ for later
    // prints.
    PreparePrinter(printer_, layout_);
}

bool ReportPreview::Open() {
    // Taken once, so every page shown carries the same printed time while the user pages back and
    // forth.
    openedAt_ = data::NowTexts().dateTime;
    try {
        pages_ = PageCount(rows_.Count(), LayOut(layout_).rowsPerPage);
    } catch (const data::DatabaseError& error) {
        Prompter().ShowError(error.text());
        return false;
    }
    // A spin box holds an int; more pages than that are out of reach by number only.
    PageNumber->setRange(1, static_cast<int>(std::min<qint64>(pages_, INT_MAX)));
    // The label shows the full qint64 total even when the spin box's range is capped.
    PageOf->setText(QStringLiteral("of %1").arg(pages_));
    // Resetting page_ to 0 stops ShowPage's equality check from skipping page 1, so a repeated
    // Open fetches the rows again.
    page_ = 0;
    ShowPage(1);
    return true;
}

void ReportPreview::ShowPage(qint64 number) {
    // With pages_ = 3, ShowPage(0) becomes page 1 and ShowPage(5) becomes page 3; a clamped
    // request for the page already shown returns at once.
    number = std::clamp<qint64>(number, 1, pages_);
    if (number == page_) {
        return;
    }
    page_ = number;
    {
        // The blocker keeps setValue from firing valueChanged back into ShowPage.
        const QSignalBlocker block(PageNumber);
        PageNumber->setValue(static_cast<int>(std::min<qint64>(page_, INT_MAX)));
    }
    btnFirst->setEnabled(page_ > 1);
    btnPrior->setEnabled(page_ > 1);
    btnNext->setEnabled(page_ < pages_);
    btnLast->setEnabled(page_ < pages_);
    try {
        // ReportRows::Page counts pages from 0. Stepping forward one page lets it continue after
        // the key it kept from the page before.
        pageRows_ = rows_.Page(page_ - 1, LayOut(layout_).rowsPerPage);
    } catch (const data::DatabaseError& error) {
        // On a database error the page is still drawn, with its number and footer but an empty
        // body.
        pageRows_.clear();
        Prompter().ShowError(error.text());
    }
    Render();
}

// Works out the dpi at which the paper fits the viewport, less 16 pixels each way. For example,
// 784 pixels of width over A4's 8.27 inches gives about 94.8 dpi.
double ReportPreview::ZoomDpi() const {
    const double screenDpi = logicalDpiX();
    const QSize room = Scroll->viewport()->size() - QSize(16, 16);
    const double byWidth = room.width() / (layout_.paperWidth / 25.4);
    const double byHeight = room.height() / (layout_.paperHeight / 25.4);
    switch (Zoom->currentIndex()) {
        case kWholePage:
            // The 24 dpi floor keeps the image drawable when the viewport is tiny, where `room`
            // can even be negative.
            return std::max(24.0, std::min(byWidth, byHeight));
        case kPageWidth:
            return std::max(24.0, byWidth);
        default:
            // At 100% the page uses the screen's own logical dpi.
            return screenDpi;
    }
}

void ReportPreview::Render() {
    if (page_ < 1) {
        return;
    }
    const double dpi = ZoomDpi();
    // A4 at 96 dpi gives a 794 × 1123 image.
    const QSize size(qRound(layout_.paperWidth / 25.4 * dpi),
                     qRound(layout_.paperHeight / 25.4 * dpi));
    image_ = QImage(size, QImage::Format_RGB32);
    // The dots per metre give the image a logical dpi equal to `dpi`, which Scale and PageFont
    // read; otherwise millimetres would map at the image's default resolution.
    image_.setDotsPerMeterX(qRound(dpi / 0.0254));
    image_.setDotsPerMeterY(qRound(dpi / 0.0254));
    // The white fill is needed because a new Format_RGB32 image has undefined contents.
    image_.fill(Qt::white);
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintPage(painter, layout_, pageRows_, {page_, pages_, openedAt_});
    // The painter is ended so the drawing is finished before the image is converted.
    painter.end();
    PageView->setPixmap(QPixmap::fromImage(image_));
    // The label takes the image's size, so the scroll area can scroll over the whole page.
    PageView->resize(image_.size());
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    // The 100% zoom does not depend on the viewport, so only the fitted choices are drawn again.
    if (watched == Scroll->viewport() && event->type() == QEvent::Resize &&
        Zoom->currentIndex() != kActualSize) {
        Render();
    }
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::btnPrintClick() {
    QPrintDialog dialog(&printer_, this);
    dialog.setWindowTitle(QStringLiteral("Print"));
    // Nothing prints unless the dialog's result is mrOk.
    if (Prompter().ShowModal(dialog) != mrOk) {
        return;
    }
    try {
        // PrintReport counts and reads the rows again and stamps the time of printing, not
        // openedAt_, so the printout can include rows stored after the preview opened.
        PrintReport(printer_, layout_, rows_, data::NowTexts().dateTime);
    } catch (const PrintError& error) {
        // Errors are shown to the user, and the preview stays open.
        Prompter().ShowError(error.message);
    } catch (const data::DatabaseError& error) {
        Prompter().ShowError(error.text());
    }
}

}  // namespace dialogs::report
