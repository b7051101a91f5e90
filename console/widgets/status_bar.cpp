/*
 * Keeps an ordered list of panels, each with its own width, alignment, text, colour and
 * owner-drawn flag, and lays them out left to right from x = 0 in the order AddPanel appended
 * them. PanelRect is the one layout rule. Painting, the partial repaints after a text or colour
 * change, and the text area all go through it, so a layout change made there moves them together.
 * The setters and getters ignore indices that are out of range. For owner-drawn panels the bar
 * draws the bevel, and OnDrawPanel draws the contents, clipped to the panel.
 */
#include "widgets/status_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

namespace {
constexpr int kBarHeight = 20;
constexpr int kTextInset = 2;
}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kBarHeight);
    // paintEvent fills every damaged pixel with the window colour first, so Qt need not clear the
    // background beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int TStatusBar::AddPanel(int width, Qt::Alignment alignment, bool ownerDrawn) {
    // The text starts empty and the colour invalid, so the text paints in the palette's WindowText
    // colour until SetPanelColor is called.
    panels_.push_back(Panel{QString(), width, alignment, ownerDrawn, QColor()});
    update();
    return PanelCount() - 1;
}

QString TStatusBar::PanelText(int index) const {
    if (index < 0 || index >= PanelCount()) {
        return {};
    }
    return panels_[static_cast<size_t>(index)].text;
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (index < 0 || index >= PanelCount()) {
        return;
    }
    Panel& panel = panels_[static_cast<size_t>(index)];
    // An unchanged text triggers no repaint; otherwise only this panel's rectangle is invalidated.
    if (panel.text == text) {
        return;
    }
    panel.text = text;
    update(PanelRect(index));
}

void TStatusBar::SetPanelColor(int index, const QColor& color) {
    if (index < 0 || index >= PanelCount()) {
        return;
    }
    panels_[static_cast<size_t>(index)].color = color;
    update(PanelRect(index));
}

QColor TStatusBar::PanelColor(int index) const {
    if (index < 0 || index >= PanelCount()) {
        return {};
    }
    return panels_[static_cast<size_t>(index)].color;
}

QRect TStatusBar::PanelRect(int index) const {
    int left = 0;
    // Sums the widths of the earlier panels: widths 50, 80 and 100 give panel 2 a left edge of
    // 130.
    for (int i = 0; i < index && i < PanelCount(); ++i) {
        left += panels_[static_cast<size_t>(i)].width;
    }
    if (index < 0 || index >= PanelCount()) {
        return {};
    }
    int width = panels_[static_cast<size_t>(index)].width;
    // The last panel stretches to the right edge but never shrinks below its own width: widths 50
    // and 80 on a 300-pixel bar make panel 1 250 wide before the bevel is taken off.
    if (index == PanelCount() - 1) {
        width = std::max(width, this->width() - left);
    }
    // One pixel of bevel on each side, as the panels are drawn sunken.
    return QRect(left + 1, 1, width - 2, height() - 2);
}

QRect TStatusBar::PanelTextRect(int index) const {
    return PanelRect(index).adjusted(kTextInset, 0, -kTextInset, 0);
}

QSize TStatusBar::sizeHint() const {
    int width = 0;
    for (const Panel& panel : panels_) {
        // The stretch of the last panel is not counted; the hint is just the sum of the widths.
        width += panel.width;
    }
    return {width, kBarHeight};
}

void TStatusBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect rect = PanelRect(i);
        // Panels outside the damaged region are skipped, so a SetPanelText repaint redraws only
        // its own panel.
        if (!rect.intersects(event->rect())) {
            continue;
        }
        painter.save();
        painter.setPen(palette().color(QPalette::Mid));
        // The bevel lies one pixel outside the panel rectangle: Mid on the top and left edges and
        // Light on the bottom and right give the sunken look, and save/restore keeps that pen away
        // from the text.
        painter.drawLine(rect.topLeft() - QPoint(1, 1), rect.topRight() + QPoint(1, -1));
        painter.drawLine(rect.topLeft() - QPoint(1, 1), rect.bottomLeft() + QPoint(-1, 1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(rect.bottomLeft() + QPoint(-1, 1), rect.bottomRight() + QPoint(1, 1));
        painter.drawLine(rect.topRight() + QPoint(1, -1), rect.bottomRight() + QPoint(1, 1));
        painter.restore();
        const Panel& panel = panels_[static_cast<size_t>(i)];
        if (panel.ownerDrawn) {
            // An owner-drawn panel with no OnDrawPanel set shows only its bevel; the bar never
            // draws its text.
            if (OnDrawPanel) {
                painter.save();
                painter.setClipRect(rect);
                OnDrawPanel(this, painter, i, rect);
                painter.restore();
            }
            continue;
        }
        painter.setPen(panel.color.isValid() ? panel.color : palette().color(QPalette::WindowText));
        painter.drawText(PanelTextRect(i), panel.alignment | Qt::TextSingleLine, panel.text);
    }
}
