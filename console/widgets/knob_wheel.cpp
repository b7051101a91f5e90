/*
 * A QDial that turns only under the left button yet records every button pressed on it, so mouseUp
 * fires on the release of any of them. The silent setters block signals while changing range or
 * position.
 */
#include "widgets/knob_wheel.h"

#include <QMouseEvent>
#include <QSignalBlocker>

namespace voltiq {

KnobWheel::KnobWheel(QWidget* parent) : QDial(parent) {
    setNotchesVisible(true);
    setWrapping(false);
    setPageStep(1);
    setSingleStep(1);
}

void KnobWheel::SetRangeSilently(int min, int max) {
    const QSignalBlocker block(this);
    setRange(min, max);
}

void KnobWheel::SetPositionSilently(int position) {
    const QSignalBlocker block(this);
    setValue(position);
}

void KnobWheel::mousePressEvent(QMouseEvent* event) {
    pressed_ |= event->button();
    if (event->button() == Qt::LeftButton) {
        QDial::mousePressEvent(event);
    }
    // Other buttons do not turn the knob, but their release still counts.
    event->accept();
}

void KnobWheel::mouseReleaseEvent(QMouseEvent* event) {
    // Tested before clearing, so releasing a button that was pressed elsewhere emits nothing.
    const bool ours = pressed_.testFlag(event->button());
    pressed_ &= ~Qt::MouseButtons(event->button());
    if (event->button() == Qt::LeftButton) {
        QDial::mouseReleaseEvent(event);
    }
    event->accept();
    if (ours) {
        emit mouseUp();
    }
}

}  // namespace voltiq
