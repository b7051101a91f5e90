// Platform messages, window timers and message boxes on Qt's event loop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "box_watcher.h"
#include "bridge/qt_bridge.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "serve.h"
#include "window_timer.h"

namespace {

constexpr plat::UINT WM_FIRST = plat::WM_USER + 10;
constexpr plat::UINT WM_SECOND = plat::WM_USER + 11;

class VirtualClock {
public:
    VirtualClock() { plat::virtual_clock::Use(); }
    ~VirtualClock() { plat::virtual_clock::UseReal(); }
};

using console_window::VisibleBox;

TEST(QtBridge, PlatformMessagesAreServedFromQtsLoopAlsoInsideAHandler) {
    bridge::Install();
    std::vector<plat::UINT> order;
    bool secondInsideFirst = false;
    plat::HWND window = plat::CreateMessageWindow(
        "test", [&](plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
            if (msg == WM_FIRST) {
                order.push_back(msg);
                // Another thread sends while this handler is still running;
                // the nested loop must serve it.
                std::thread sender([hwnd] { plat::SendMessage(hwnd, WM_SECOND, 0, 0); });
                secondInsideFirst = ServeUntil([&] { return order.size() == 2; });
                sender.join();
                return plat::LRESULT{0};
            }
            if (msg == WM_SECOND) {
                order.push_back(msg);
                return plat::LRESULT{0};
            }
            return plat::DefWindowProc(hwnd, msg, wParam, lParam);
        });
    ASSERT_TRUE(plat::PostMessage(window, WM_FIRST, 0, 0));
    ASSERT_TRUE(ServeUntil([&] { return order.size() == 2; }));
    EXPECT_TRUE(secondInsideFirst);
    EXPECT_EQ(order, (std::vector<plat::UINT>{WM_FIRST, WM_SECOND}));
    plat::DestroyWindow(window);
}

// A window timer armed by a Qt handler (not from inside the pump) falls due
// on the real clock without any other message to wake the loop.
TEST(QtBridge, ATimerArmedOutsideThePumpFires) {
    bridge::Install();
    bool fired = false;
    plat::HWND window = plat::CreateMessageWindow(
        "timer", [&](plat::HWND hwnd, plat::UINT msg, plat::WPARAM, plat::LPARAM) {
            if (msg == plat::WM_TIMER) {
                fired = true;
                plat::KillTimer(hwnd, 1);
            }
            return plat::LRESULT{0};
        });
    QTimer::singleShot(0, [window] { plat::SetTimer(window, 1, 1); });
    EXPECT_TRUE(ServeUntil([&] { return fired; }));
    plat::DestroyWindow(window);
}

TEST(QtBridge, ATimedWaitEndsByThePlatformClock) {
    VirtualClock clock;
    bridge::Install();
    const plat::DWORD start = plat::GetTickCount();
    bool inside = false;
    QTimer::singleShot(0, [&] {
        inside = bridge::NestedDepth() == 1;
        plat::virtual_clock::Advance(99);
        QTimer::singleShot(0, [] { plat::virtual_clock::Advance(1); });
    });
    bridge::WaitServingMessages(100);
    EXPECT_TRUE(inside);
    EXPECT_EQ(plat::GetTickCount() - start, 100u);
    EXPECT_EQ(bridge::NestedDepth(), 0);
}

TEST(QtBridge, WorkIsDeferredUntilTheOutermostWaitEnds) {
    VirtualClock clock;
    bridge::Install();
    int ran = 0;
    int depthWhenRun = -1;
    QTimer::singleShot(0, [&] {
        bridge::AfterNestedWaits([&] {
            ++ran;
            depthWhenRun = bridge::NestedDepth();
        });
        plat::virtual_clock::Advance(50);
    });
    bridge::WaitServingMessages(50);
    EXPECT_EQ(ran, 0);
    // Another wait begins before the loop gets to the work: it waits for
    // that one as well.
    QTimer::singleShot(0, [] { plat::virtual_clock::Advance(50); });
    bridge::WaitServingMessages(50);
    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(ServeUntil([&] { return ran == 1; }));
    EXPECT_EQ(depthWhenRun, 0);
}

// Enabling a running timer keeps its period; a new interval restarts it;
// a frozen timer cannot be started again.
TEST(WindowTimer, FollowsTheTimerComponentsRules) {
    VirtualClock clock;
    bridge::Install();
    int ticks = 0;
    TWindowTimer* timer = nullptr;
    plat::HWND window = plat::CreateMessageWindow(
        "timers", [&](plat::HWND, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM) {
            if (msg == plat::WM_TIMER && timer != nullptr && wParam == timer->Id()) {
                timer->Fire();
            }
            return plat::LRESULT{0};
        });
    TWindowTimer periodic(window, 7, 400, [&] { ++ticks; });
    timer = &periodic;
    const auto advance = [](plat::DWORD ms) {
        plat::virtual_clock::Advance(ms);
        ServeUntil([] { return false; }, 3);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        plat::DWORD advanceMs;
        int ticksAfter;
    };
    const Step steps[] = {
        {"enabled", [&] { periodic.SetEnabled(true); }, 300, 0},
        {"enabled again keeps the period", [&] { periodic.SetEnabled(true); }, 100, 1},
        {"new interval restarts", [&] { periodic.SetInterval(200); }, 150, 1},
        {"falls due at the new interval", [] {}, 50, 2},
        {"held, disabling keeps it firing",
         [&] {
             periodic.Hold();
             periodic.SetEnabled(false);
         },
         200, 3},
        {"released, off as last asked", [&] { periodic.Release(); }, 400, 3},
        {"held while off fires", [&] { periodic.Hold(); }, 200, 4},
        {"mid-period", [] {}, 100, 4},
        {"enabled while held keeps the period, and stays on",
         [&] {
             periodic.SetEnabled(true);
             periodic.Release();
         },
         100, 5},
        {"disabled", [&] { periodic.SetEnabled(false); }, 1000, 5},
        {"frozen", [&] { periodic.Freeze(); }, 0, 5},
        {"frozen refuses enabling", [&] { periodic.SetEnabled(true); }, 1000, 5},
    };
    for (const Step& step : steps) {
        step.act();
        advance(step.advanceMs);
        EXPECT_EQ(ticks, step.ticksAfter) << step.what;
    }
    EXPECT_FALSE(periodic.Enabled());
    plat::DestroyWindow(window);
}

// A box raised on a link thread is shown by the GUI thread, keeps that
// thread waiting, and leaves the main window usable. The box runs a nested
// loop on the GUI thread, so the test looks at it from a timer.
TEST(QtBridge, ABoxFromAnotherThreadIsShownWithoutBlockingTheGuiThread) {
    bridge::Install();
    bool served = false;
    plat::HWND probe = plat::CreateMessageWindow(
        "probe", [&](plat::HWND, plat::UINT msg, plat::WPARAM, plat::LPARAM) {
            if (msg == WM_FIRST) {
                served = true;
            }
            return plat::LRESULT{0};
        });
    struct Seen {
        QString title;
        Qt::TextFormat format = Qt::AutoText;
        Qt::WindowModality modality = Qt::ApplicationModal;
        bool modalWidget = true;
        int answerWhileShown = -1;
        bool servedWhileShown = false;
    } seen;
    std::atomic<int> answer{0};
    bool probing = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QMessageBox* box = VisibleBox(QStringLiteral("The device is gone"));
        if (box == nullptr) {
            return;
        }
        if (!probing) {
            seen.title = box->windowTitle();
            seen.format = box->textFormat();
            seen.modality = box->windowModality();
            seen.modalWidget = QApplication::activeModalWidget() != nullptr;
            seen.answerWhileShown = answer.load();
            // Platform messages keep flowing while the box is up.
            plat::PostMessage(probe, WM_FIRST, 0, 0);
            probing = true;
        } else if (served) {
            seen.servedWhileShown = true;
            box->button(QMessageBox::Ok)->click();
        }
    });
    watcher.start(5);
    std::thread link([&] {
        answer = plat::MessageBox(nullptr, "The device is gone", "Application Error",
                                  plat::MB_OK | plat::MB_ICONERROR);
    });
    ASSERT_TRUE(ServeUntil([&] { return answer.load() != 0; }));
    link.join();
    watcher.stop();
    EXPECT_EQ(answer.load(), plat::IDOK);
    EXPECT_EQ(seen.title, QStringLiteral("Application Error"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.modality, Qt::NonModal);
    EXPECT_FALSE(seen.modalWidget);
    EXPECT_EQ(seen.answerWhileShown, 0);
    EXPECT_TRUE(seen.servedWhileShown);
    plat::DestroyWindow(probe);
}

// The link's worker waits for its box while the GUI thread, inside that
// box's loop, goes into a call that waits for the worker (closing the link).
// Dismissing the box first must let the worker go on at once, although the
// box's handler cannot return before the call has.
TEST(QtBridge, DismissingAForeignBoxReleasesItsThreadBeforeTheBoxLoopEnds) {
    bridge::Install();
    std::atomic<int> answer{0};
    bool dismissed = false;
    bool releasedInsideTheBox = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (dismissed || VisibleBox(QStringLiteral("Port gone")) == nullptr) {
            return;
        }
        dismissed = true;
        bridge::DismissForeignBoxes();
        // Still inside the box's loop, holding the GUI thread as the link's
        // close does (bounded, so a fault fails the test instead of hanging it).
        for (int i = 0; i < 1000 && answer.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        releasedInsideTheBox = answer.load() != 0;
        if (QMessageBox* left = VisibleBox(QStringLiteral("Port gone"))) {
            left->done(0);  // a fault left it up: end it, so the test ends
        }
    });
    watcher.start(5);
    std::thread link([&] {
        answer = plat::MessageBox(nullptr, "Port gone", "Application Error", plat::MB_ICONERROR);
    });
    const bool answered = ServeUntil([&] { return answer.load() != 0; });
    link.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(releasedInsideTheBox);
    EXPECT_EQ(answer.load(), plat::IDOK);
    EXPECT_EQ(VisibleBox(QStringLiteral("Port gone")), nullptr);
}

TEST(QtBridge, ClosingDismissesOpenBoxesWithTheirDefaultAnswer) {
    bridge::Install();
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [] {
        if (VisibleBox(QStringLiteral("Write failed")) != nullptr) {
            bridge::DismissBoxes();
        }
    });
    watcher.start(5);
    std::atomic<int> answer{0};
    std::thread link([&] {
        answer = plat::MessageBox(nullptr, "Write failed", "COM WriteFile Error", plat::MB_YESNO);
    });
    ASSERT_TRUE(ServeUntil([&] { return answer.load() != 0; }));
    link.join();
    EXPECT_EQ(answer.load(), plat::IDNO);
}

}  // namespace
