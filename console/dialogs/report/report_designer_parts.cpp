/*
 * Supplies the designer's three helper widgets. FontEdit groups a family box, a point size, and
 * bold and italic boxes, and it calls its changed callback on any edit by the operator but not
 * while Set() fills it. ColourButton shows its colour's name and a swatch, and it calls its
 * callback only after a colour is chosen in its dialog. SamplePage holds a pointer to a template
 * it does not own, and on each paint it draws the first page of its rows scaled to fit the widget.
 */
#include "dialogs/report/report_designer_parts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <algorithm>

#include "bridge/prompter.h"
#include "data/date_time_text.h"
#include "dialogs/report/report_page.h"

namespace dialogs::report {

FontEdit::FontEdit(const QString& name, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)) {
    setObjectName(name);
    family_ = new QFontComboBox(this);
    family_->setObjectName(name + QStringLiteral("Family"));
    // Its width follows a short name, not the longest family installed, so
    // the editors leave the room beside them to the sample page.
    family_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    family_->setMinimumContentsLength(10);
    size_ = new QSpinBox(this);
    size_->setObjectName(name + QStringLiteral("Size"));
    size_->setRange(kMinFontSize, kMaxFontSize);
    bold_ = new QCheckBox(QStringLiteral("Bold"), this);
    bold_->setObjectName(name + QStringLiteral("Bold"));
    italic_ = new QCheckBox(QStringLiteral("Italic"), this);
    italic_->setObjectName(name + QStringLiteral("Italic"));
    // Two short lines rather than one long one: family and size, then the
    // styles.
    auto* lines = new QGridLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(family_, 0, 0);
    lines->addWidget(size_, 0, 1);
    auto* styles = new QHBoxLayout;
    styles->addWidget(bold_);
    styles->addWidget(italic_);
    styles->addStretch(1);
    lines->addLayout(styles, 1, 0, 1, 2);
    lines->setColumnStretch(0, 1);
    const auto notify = [this] {
        if (!filling_) {
            changed_();
        }
    };
    connect(family_, &QFontComboBox::currentFontChanged, this, notify);
    connect(size_, &QSpinBox::valueChanged, this, notify);
    connect(bold_, &QCheckBox::toggled, this, notify);
    connect(italic_, &QCheckBox::toggled, this, notify);
}

void FontEdit::Set(const FontSpec& f) {
    filling_ = true;
    family_->setCurrentFont(QFont(f.family));
    // setCurrentFont selects an installed family, and setting the edit text afterwards keeps the
    // stored name shown. Get reads that text, so a family that is not installed comes back
    // unchanged.
    family_->setEditText(f.family);
    size_->setValue(f.pointSize);
    bold_->setChecked(f.bold);
    italic_->setChecked(f.italic);
    filling_ = false;
}

FontSpec FontEdit::Get() const {
    const QString family = family_->currentText().trimmed();
    // An empty or blank family becomes Arial, and a longer one is cut to kMaxTextLength.
    return {family.isEmpty() ? QStringLiteral("Arial") : family.left(kMaxTextLength),
            size_->value(), bold_->isChecked(), italic_->isChecked()};
}

ColourButton::ColourButton(const QString& name, std::function<void()> changed, QWidget* parent)
    : QPushButton(parent), changed_(std::move(changed)) {
    setObjectName(name);
    connect(this, &QPushButton::clicked, this, [this] {
        QColorDialog dialog(colour_, this);
        // Cancelling leaves the colour as it was and calls no callback; Set on its own, as the
        // designer uses it when filling, never calls it.
        if (Prompter().ShowModal(dialog) == mrOk) {
            Set(dialog.selectedColor());
            changed_();
        }
    });
}

void ColourButton::Set(const QColor& c) {
    colour_ = c;
    setText(c.name());
    QPixmap swatch(16, 16);
    swatch.fill(c);
    setIcon(QIcon(swatch));
}

SamplePage::SamplePage(const ReportTemplate* layout, QList<QSqlRecord> rows, QWidget* parent)
    : QWidget(parent), layout_(layout), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("SamplePage"));
    setMinimumSize(200, 240);
    printedAt_ = data::NowTexts().dateTime;
}

void SamplePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().dark());
    // This is the pixels per inch at which the whole sheet fits. For A4 (8.27 x 11.69 in) in a 400
    // x 600 widget, min(48.4, 51.3) gives 48.4, so the image is 400 x 566 and is drawn 17 px down.
    // At 1 or less, only the dark background is drawn.
    const double dpi =
        std::min(width() / (layout_->paperWidth / 25.4), height() / (layout_->paperHeight / 25.4));
    if (dpi <= 1) {
        return;
    }
    QImage page(qRound(layout_->paperWidth / 25.4 * dpi), qRound(layout_->paperHeight / 25.4 * dpi),
                QImage::Format_RGB32);
    // The image's resolution tells a painter on it how large a point is, so text sized in points
    // comes out in scale with the page.
    page.setDotsPerMeterX(qRound(dpi / 0.0254));
    page.setDotsPerMeterY(qRound(dpi / 0.0254));
    page.fill(Qt::white);
    QPainter pp(&page);
    pp.setRenderHint(QPainter::TextAntialiasing);
    // Only as many rows as LayOut fits on one page are drawn; any further rows are left out of the
    // sample.
    const QList<QSqlRecord> shown = rows_.mid(0, LayOut(*layout_).rowsPerPage);
    // printedAt_ was fixed in the constructor, so the footer time stays the same from one repaint
    // to the next.
    PaintPage(pp, *layout_, shown, {1, 1, printedAt_});
    pp.end();
    p.drawImage((width() - page.width()) / 2, (height() - page.height()) / 2, page);
}

}  // namespace dialogs::report
