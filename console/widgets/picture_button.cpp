/*
 * A button that cannot take focus and paints its SVG artwork when that file exists, otherwise a
 * rounded gradient face with its text bold and centred; a grey veil covers it while disabled.
 */
#include "widgets/picture_button.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace voltiq {

PictureButton::PictureButton(const QString& face, const QString& artwork, QWidget* parent)
    : QAbstractButton(parent), artwork_(artwork) {
    setText(face);
    setFocusPolicy(Qt::NoFocus);
    // Checked once here, so a file that appears or vanishes later does not change the look.
    has_picture_ = !artwork_.isEmpty() && QFile::exists(artwork_);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (has_picture_) {
        QSvgRenderer renderer(artwork_);
        renderer.render(&p, r);
    } else {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        // Pressed, the gradient turns from light over dark to dark over lighter.
        g.setColorAt(0, isDown() ? QColor(0x50, 0x58, 0x68) : QColor(0x9a, 0xa4, 0xb4));
        g.setColorAt(1, isDown() ? QColor(0x78, 0x80, 0x90) : QColor(0x48, 0x50, 0x60));
        p.setBrush(g);
        p.setPen(QColor(0x20, 0x24, 0x2c));
        p.drawRoundedRect(r, 5, 5);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text());
    }
    if (!isEnabled()) {
        // Translucent, over the whole widget, picture included.
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80, 0x90));
    }
}

}  // namespace voltiq
