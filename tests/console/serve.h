// Runs the GUI thread's events until a condition holds (bounded, so a
// fault fails the test instead of hanging it).
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

template <typename Condition>
bool ServeUntil(Condition done, int rounds = 2500) {
    // Wakes the wait below now and then, for conditions that other threads
    // change without an event.
    QTimer tick;
    tick.start(2);
    for (int i = 0; i < rounds && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}
