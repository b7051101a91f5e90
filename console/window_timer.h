// A timer of a window in the manner of the class library's timer component,
// on the platform's window timers, so that it runs on the same clock as the
// link library's timers (and on the virtual clock in tests).
#pragma once

#include <functional>

#include "platform/types.h"

class TWindowTimer {
public:
    // `window` must belong to the calling thread; the timer fires through
    // that window's WM_TIMER with `id`, which its procedure passes to Fire().
    TWindowTimer(plat::HWND window, plat::UINT_PTR id, plat::UINT intervalMs,
                 std::function<void()> onTimer);
    ~TWindowTimer();
    TWindowTimer(const TWindowTimer&) = delete;
    TWindowTimer& operator=(const TWindowTimer&) = delete;

    bool Enabled() const { return enabled_; }
    // Enabling a running timer does not restart its period.
    void SetEnabled(bool enabled);
    plat::UINT Interval() const { return interval_; }
    // A new interval restarts a running timer; 0 keeps it from firing.
    void SetInterval(plat::UINT intervalMs);
    // Keeps the timer firing until the matching Release, whatever SetEnabled
    // asks meanwhile; the state last asked for holds from then on. Enabled()
    // tells the state asked for. For a wait that needs the ticks while the
    // window may be hidden meanwhile.
    void Hold();
    void Release();
    // Off for good: once the window closes no handler may restart it.
    void Freeze();
    bool Frozen() const { return frozen_; }

    plat::UINT_PTR Id() const { return id_; }
    // Runs the handler when the timer is on (a WM_TIMER already queued for a
    // stopped timer is dropped).
    void Fire();

private:
    void Arm();
    void Disarm();

    plat::HWND window_;
    plat::UINT_PTR id_;
    plat::UINT interval_;
    std::function<void()> onTimer_;
    bool enabled_ = false;
    bool armed_ = false;
    bool frozen_ = false;
    int holds_ = 0;
};
