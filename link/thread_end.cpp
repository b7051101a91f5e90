#include "thread_end.h"

#include "platform/messages.h"

namespace {

constexpr plat::UINT WM_THREAD_ENDED = plat::WM_USER;
constexpr plat::UINT_PTR kStandInTimer = 1;
constexpr plat::UINT kStandInMs = 10;

// The wait retrieves WM_THREAD_ENDED itself and never dispatches it. When a nested loop of the
// host, run inside the wait by a message sent from another thread, takes it instead, a timer
// stands in for it, so the wait still wakes once that loop is done.
plat::LRESULT WakeWindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
                             plat::LPARAM lParam) {
    if (msg == WM_THREAD_ENDED) {
        plat::SetTimer(hwnd, kStandInTimer, kStandInMs);
        return 0;
    }
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void ThreadEnd::Begin() {
    ended_.Reset();
    finished_ = false;
}

void ThreadEnd::Finish() {
    // The flag before the window is read, and the window published before the flag is read
    // (AwaitServingSent): one of the two sides always sees the other.
    finished_ = true;
    ended_.Set();
    if (const plat::HWND wake = waiter_.load()) {
        plat::PostMessage(wake, WM_THREAD_ENDED, 0, 0);
    }
}

void ThreadEnd::AwaitServingSent(const std::function<void()>& eachTurn) {
    bool quit = false;
    int quitCode = 0;
    plat::HWND wake = nullptr;
    for (;;) {
        if (eachTurn) {
            eachTurn();
        }
        if (Finished()) {
            break;
        }
        if (wake == nullptr) {
            wake = plat::CreateMessageWindow("ThreadEndWake", WakeWindowProc);
            waiter_ = wake;
            continue;
        }
        // GetMessage serves sent messages while it sleeps; only the wake window's messages
        // end the sleep.
        plat::MSG msg;
        if (!plat::GetMessage(&msg, wake, 0, 0)) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
        }
    }
    waiter_ = nullptr;
    if (wake != nullptr) {
        plat::DestroyWindow(wake);
    }
    if (quit) {
        plat::PostQuitMessage(quitCode);  // not ours to take
    }
}
