#include "bridge/message_pump.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "bridge/prompter.h"
#include "platform/clock.h"
#include "platform/messages.h"

namespace bridge {
namespace {

// More messages than this in one go wait for the next round, so Qt's own
// events are not starved by a flood of platform messages.
constexpr int kMessagesPerRound = 64;

class Pump : public QObject {
public:
    Pump() {
        notifier_ = new QSocketNotifier(plat::ThreadQueueFd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { Serve(); });
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, [this] { Serve(); });
        // A window timer armed from a Qt handler does not wake the queue, so
        // the next due time is looked at whenever the loop is about to sleep.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { Arm(); });
        // Anything already queued is served from the first turn of the loop.
        QTimer::singleShot(0, this, [this] { Serve(); });
    }

    // Dispatches what the platform has for this thread, then arms the
    // timer for the next window timer. Re-entrant: a handler that opens a
    // nested loop is served again from inside it.
    void Serve() {
        plat::MSG msg;
        int served = 0;
        while (served < kMessagesPerRound &&
               plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
            ++served;
            if (msg.message == plat::WM_QUIT) {
                continue;
            }
            try {
                plat::DispatchMessage(&msg);
            } catch (const std::exception& error) {
                Prompter().ShowError(QString::fromUtf8(error.what()));
            }
        }
        if (served == kMessagesPerRound) {
            timer_->start(0);
            return;
        }
        Arm();
    }

private:
    void Arm() {
        const plat::DWORD wait = plat::MillisecondsToNextTimer();
        if (wait == plat::INFINITE) {
            timer_->stop();
        } else if (wait == 0) {
            timer_->start(0);
        } else if (plat::virtual_clock::InUse()) {
            // The virtual clock wakes the queue descriptor when it moves.
            timer_->stop();
        } else {
            const int ms = static_cast<int>(std::min<plat::DWORD>(wait, INT32_MAX));
            if (!timer_->isActive() || timer_->remainingTime() > ms) {
                timer_->start(ms);
            }
        }
    }

    QSocketNotifier* notifier_ = nullptr;
    QTimer* timer_ = nullptr;
};

Pump* pump = nullptr;

}  // namespace

void InstallPump() {
    if (pump == nullptr) {
        pump = new Pump();
    }
}

void UninstallPump() {
    delete std::exchange(pump, nullptr);
}

bool PumpInstalled() {
    return pump != nullptr;
}

}  // namespace bridge
