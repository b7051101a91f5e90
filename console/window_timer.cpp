/*
 * Tracks three things: what was asked for (enabled_), outstanding holds (holds_), and whether a
 * platform timer is set (armed_). Arm sets the timer while either of the first two wants ticks,
 * and Disarm kills it once neither does. Freeze clears all three and blocks further arming.
 */
#include "window_timer.h"

#include <utility>

#include "platform/messages.h"

TWindowTimer::TWindowTimer(plat::HWND window, plat::UINT_PTR id, plat::UINT intervalMs,
                           std::function<void()> onTimer)
    : window_(window), id_(id), interval_(intervalMs), onTimer_(std::move(onTimer)) {}

TWindowTimer::~TWindowTimer() {
    Disarm();
}

void TWindowTimer::SetEnabled(bool enabled) {
    if (frozen_ || enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled_) {
        // A held timer runs already; arming it again would restart its period.
        if (!armed_) {
            Arm();
        }
    } else if (holds_ == 0) {
        Disarm();
    }
}

void TWindowTimer::Hold() {
    if (frozen_) {
        return;
    }
    // Only the first hold arms; later ones just count, so three Holds need three Releases before a
    // disabled timer stops.
    if (holds_++ == 0 && !armed_) {
        Arm();
    }
}

void TWindowTimer::Release() {
    if (holds_ == 0) {
        return;
    }
    if (--holds_ == 0 && !enabled_) {
        Disarm();
    }
}

void TWindowTimer::SetInterval(plat::UINT intervalMs) {
    if (intervalMs == interval_) {
        return;
    }
    interval_ = intervalMs;
    // A changed interval always kills and re-sets the timer, so even a merely held timer restarts
    // its period.
    Disarm();
    if (enabled_ || holds_ > 0) {
        Arm();
    }
}

void TWindowTimer::Freeze() {
    enabled_ = false;
    frozen_ = true;
    holds_ = 0;
    Disarm();
}

void TWindowTimer::Fire() {
    if ((enabled_ || holds_ > 0) && armed_ && onTimer_) {
        onTimer_();
    }
}

void TWindowTimer::Arm() {
    if (interval_ == 0 || window_ == nullptr) {
        return;
    }
    armed_ = plat::SetTimer(window_, id_, interval_) != 0;
}

void TWindowTimer::Disarm() {
    if (armed_) {
        plat::KillTimer(window_, id_);
        armed_ = false;
    }
}
