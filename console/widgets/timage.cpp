/*
 * Makes a label show one stretched picture and emit clicked when a left press and its release both
 * happen inside the control.
 */
#include "widgets/timage.h"

#include <QMouseEvent>

#include "widgets/artwork.h"

TImage::TImage(QWidget* parent) : QLabel(parent) {
    setScaledContents(true);
    setTextFormat(Qt::PlainText);
}

void TImage::LoadArtwork(const QString& name) {
    setPixmap(RenderArtwork(name, size()));
}

void TImage::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the control, or of another button, emits nothing.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        emit clicked();
    }
}
