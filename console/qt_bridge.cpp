#include "qt_bridge.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "prompter.h"

namespace bridge {
namespace {

// Messages of the pump's own window.
constexpr plat::UINT WM_SHOW_BOX = plat::WM_USER + 1;

// A box asked for by another thread; the GUI thread fills `answer`.
struct BoxRequest {
    plat::HWND owner = nullptr;
    std::string text;
    std::string caption;
    plat::UINT flags = 0;
    int answer = plat::IDOK;
};

// More messages than this in one go wait for the next round, so Qt's own
// events are not starved by a flood of platform messages.
constexpr int kMessagesPerRound = 64;

class Pump;
Pump* pump = nullptr;
int nestedDepth = 0;
std::vector<std::function<void()>> afterNested;
// Open boxes and modal windows, with how to dismiss each.
std::vector<std::pair<QPointer<QDialog>, int>> openDialogs;

int ShowBoxOnGuiThread(plat::HWND owner, const std::string& text, const std::string& caption,
                       plat::UINT flags);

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
        boxWindow_ = plat::CreateMessageWindow(
            "VoltiqBoxes",
            [](plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
               plat::LPARAM lParam) -> plat::LRESULT {
                if (msg == WM_SHOW_BOX) {
                    auto* request = reinterpret_cast<BoxRequest*>(wParam);
                    request->answer = ShowBoxOnGuiThread(request->owner, request->text,
                                                         request->caption, request->flags);
                    return 1;
                }
                return plat::DefWindowProc(hwnd, msg, wParam, lParam);
            });
        // Anything already queued is served from the first turn of the loop.
        QTimer::singleShot(0, this, [this] { Serve(); });
    }

    ~Pump() override {
        if (boxWindow_ != nullptr) {
            plat::DestroyWindow(boxWindow_);
        }
    }

    plat::HWND BoxWindow() const { return boxWindow_; }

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
    plat::HWND boxWindow_ = nullptr;
};

QMessageBox::Icon IconOf(plat::UINT flags) {
    switch (flags & 0xF0u) {
        case plat::MB_ICONERROR:
            return QMessageBox::Critical;
        case plat::MB_ICONQUESTION:
            return QMessageBox::Question;
        case plat::MB_ICONWARNING:
            return QMessageBox::Warning;
        case plat::MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// The boxes of the link library are owned by no window of the console: they
// keep the calling thread waiting, but the main window stays usable, as it
// did under the system the library was written for.
int ShowBoxOnGuiThread(plat::HWND, const std::string& text, const std::string& caption,
                       plat::UINT flags) {
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    int dismissAnswer = plat::IDOK;
    switch (flags & 0x0Fu) {
        case plat::MB_OKCANCEL:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            dismissAnswer = plat::IDCANCEL;
            break;
        case plat::MB_YESNO:
            buttons = QMessageBox::Yes | QMessageBox::No;
            dismissAnswer = plat::IDNO;
            break;
        default:
            break;
    }
    QMessageBox box(IconOf(flags), QString::fromUtf8(caption), QString::fromUtf8(text), buttons);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    int answer = dismissAnswer;
    QObject::connect(&box, &QMessageBox::finished, &loop, [&](int result) {
        switch (result) {
            case QMessageBox::Ok:
                answer = plat::IDOK;
                break;
            case QMessageBox::Cancel:
                answer = plat::IDCANCEL;
                break;
            case QMessageBox::Yes:
                answer = plat::IDYES;
                break;
            case QMessageBox::No:
                answer = plat::IDNO;
                break;
            default:
                answer = dismissAnswer;
                break;
        }
        loop.quit();
    });
    NestedScope nested;
    openDialogs.emplace_back(&box, -1);
    box.show();
    loop.exec();
    std::erase_if(openDialogs, [&](const auto& entry) { return entry.first == &box; });
    return answer;
}

int Present(plat::HWND owner, const std::string& text, const std::string& caption,
            plat::UINT flags) {
    if (pump != nullptr && QThread::currentThread() == pump->thread()) {
        return ShowBoxOnGuiThread(owner, text, caption, flags);
    }
    // Another thread: the GUI thread shows the box when it serves sent
    // messages, which every wait of it does.
    BoxRequest request{owner, text, caption, flags, plat::IDOK};
    const plat::HWND window = pump != nullptr ? pump->BoxWindow() : nullptr;
    if (plat::SendMessage(window, WM_SHOW_BOX, reinterpret_cast<plat::WPARAM>(&request), 0) == 0) {
        return plat::IDOK;
    }
    return request.answer;
}

}  // namespace

void Install() {
    if (pump != nullptr) {
        return;
    }
    pump = new Pump();
    plat::SetMessageBoxPresenter(&Present);
}

void Uninstall() {
    if (pump == nullptr) {
        return;
    }
    plat::SetMessageBoxPresenter({});
    delete std::exchange(pump, nullptr);
}

bool Installed() {
    return pump != nullptr;
}

void WaitServingMessages(int ms) {
    if (ms <= 0) {
        return;
    }
    Install();
    const plat::DWORD start = plat::GetTickCount();
    const auto elapsed = [start] {
        return static_cast<std::int32_t>(plat::GetTickCount() - start);
    };
    QEventLoop loop;
    plat::HWND timerWindow =
        plat::CreateMessageWindow("VoltiqWait",
                                  [&](plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
                                      plat::LPARAM lParam) -> plat::LRESULT {
                                      if (msg == plat::WM_TIMER && elapsed() >= ms) {
                                          loop.quit();
                                          return 0;
                                      }
                                      return plat::DefWindowProc(hwnd, msg, wParam, lParam);
                                  });
    NestedScope nested;
    plat::SetTimer(timerWindow, 1, static_cast<plat::UINT>(ms));
    loop.exec();
    plat::DestroyWindow(timerWindow);
}

NestedScope::NestedScope() {
    ++nestedDepth;
}

NestedScope::~NestedScope() {
    if (--nestedDepth > 0 || afterNested.empty()) {
        return;
    }
    for (auto& action : std::exchange(afterNested, {})) {
        QTimer::singleShot(0, qApp, std::move(action));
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

void DismissBoxes() {
    for (const auto& [dialog, result] : std::vector(openDialogs)) {
        if (dialog.isNull()) {
            continue;
        }
        // A box ends with result 0, which it answers with its default.
        dialog->done(result < 0 ? 0 : result);
    }
}

void RegisterOpenDialog(QDialog* dialog, int dismissResult) {
    openDialogs.emplace_back(dialog, dismissResult);
}

void UnregisterOpenDialog(QDialog* dialog) {
    std::erase_if(openDialogs, [&](const auto& entry) { return entry.first == dialog; });
}

}  // namespace bridge
