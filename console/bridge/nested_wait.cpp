/*
 * Keeps the GUI thread's count of nested waits and the actions put off until that count is back to
 * zero, and runs a timed wait that serves messages. NestedScope raises the count for as long as it
 * lives. When the last scope ends, the queued actions are posted to the event loop, and
 * AfterNestedWaits checks the depth again there, queuing an action once more if a new wait has
 * begun. WaitServingMessages is one such wait: the timer of a message window ends a local
 * QEventLoop.
 */
#include "bridge/nested_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <utility>
#include <vector>

#include "bridge/qt_bridge.h"
#include "platform/clock.h"
#include "platform/messages.h"

namespace bridge {
namespace {

// Both are GUI-thread state. Actions stay in the order they were queued, and that order is kept
// when they are posted.
int nestedDepth = 0;
std::vector<std::function<void()>> afterNested;

}  // namespace

NestedScope::NestedScope() {
    ++nestedDepth;
}

NestedScope::~NestedScope() {
    // Only the scope that brings the depth back to 0 releases the queue. For example, going from 2
    // to 1 returns early, and going from 1 to 0 posts the actions.
    if (--nestedDepth > 0 || afterNested.empty()) {
        return;
    }
    for (auto& action : std::exchange(afterNested, {})) {
        // By the time the loop runs it, another wait may have begun.
        QTimer::singleShot(0, qApp, [action = std::move(action)]() mutable {
            AfterNestedWaits(std::move(action));
        });
    }
}

int NestedDepth() {
    return nestedDepth;
}

void AfterNestedWaits(std::function<void()> action) {
    if (nestedDepth == 0) {
        action();
        return;
    }
    afterNested.push_back(std::move(action));
}

void WaitServingMessages(int ms) {
    if (ms <= 0) {
        return;
    }
    Install();
    const plat::DWORD start = plat::GetTickCount();
    // The unsigned subtraction, cast to int32, stays right across the tick counter's wraparound: a
    // start of 0xFFFFFFF0 and a now of 0x10 give 32.
    const auto elapsed = [start] {
        return static_cast<std::int32_t>(plat::GetTickCount() - start);
    };
    QEventLoop loop;
    plat::HWND timerWindow =
        plat::CreateMessageWindow("VoltiqWait",
                                  [&](plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
                                      plat::LPARAM lParam) -> plat::LRESULT {
                                      // A timer tick that comes before ms have passed is left to
                                      // DefWindowProc, so a 1000 ms wait keeps running through a
                                      // tick at 990.
                                      if (msg == plat::WM_TIMER && elapsed() >= ms) {
                                          loop.quit();
                                          return 0;
                                      }
                                      return plat::DefWindowProc(hwnd, msg, wParam, lParam);
                                  });
    // This scope is destroyed after DestroyWindow, so any actions released when it ends are posted
    // once the timer window is gone.
    NestedScope nested;
    plat::SetTimer(timerWindow, 1, static_cast<plat::UINT>(ms));
    loop.exec();
    plat::DestroyWindow(timerWindow);
}

}  // namespace bridge
