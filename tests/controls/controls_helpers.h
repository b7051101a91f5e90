// What the controls' tests share besides the window itself: a read-out
// pair's text, and mouse input sent straight to a control.
#pragma once

#include <QAbstractSlider>
#include <QApplication>
#include <QMouseEvent>
#include <QString>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "widgets/led_panel.h"

namespace controls_test {

// What a read-out pair shows, as "whole|thousandths".
inline QString Pair(QWidget* whole, QWidget* thousandths) {
    const auto text = [](QWidget* w) {
        const auto* led = qobject_cast<voltiq::LedPanel*>(w);
        return led != nullptr ? led->Text() : QStringLiteral("?");
    };
    return text(whole) + QLatin1Char('|') + text(thousandths);
}

// Mouse input delivered to `target` as the window system would, also at
// points outside it (a drag keeps the mouse grabbed).
inline void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A point on the knob's ray for `position`: a dial runs from 240 degrees at
// its minimum clockwise to -60 degrees at its maximum. By default far out
// along the ray, so the pixel grid cannot move the position it maps to (a
// drag keeps the mouse grabbed); positions below the minimum lie in the dead
// zone at the bottom, which maps to the minimum.
inline QPoint KnobPoint(const QAbstractSlider* knob, double position, double reach = 4000) {
    const double span = std::max(1, knob->maximum() - knob->minimum());
    const double a = M_PI * 4 / 3 - (position - knob->minimum()) / span * (M_PI * 10 / 6);
    return {static_cast<int>(std::lround(knob->width() / 2.0 + reach * std::cos(a))),
            static_cast<int>(std::lround(knob->height() / 2.0 - reach * std::sin(a)))};
}

// Presses the left button on the knob just below its minimum mark, drags
// through `positions` and releases at the last of them.
inline void DragKnob(QAbstractSlider* knob, std::initializer_list<int> positions,
                     const std::function<void(int)>& afterMove = {}) {
    const double belowMinimum = knob->minimum() - (knob->maximum() - knob->minimum()) / 30.0;
    SendMouse(knob, QEvent::MouseButtonPress, KnobPoint(knob, belowMinimum, knob->width() / 3.0),
              Qt::LeftButton, Qt::LeftButton);
    QPoint at;
    for (int p : positions) {
        at = KnobPoint(knob, p);
        SendMouse(knob, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        if (afterMove) {
            afterMove(p);
        }
    }
    SendMouse(knob, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

}  // namespace controls_test
