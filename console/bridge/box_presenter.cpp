#include "bridge/box_presenter.h"

#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/nested_wait.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/messages.h"

namespace bridge {
namespace {

// The message that carries a request to the presenter's window.
constexpr plat::UINT WM_SHOW_BOX = plat::WM_USER + 1;

// A box asked for by another thread. That thread waits for `answered`, not
// for the GUI thread's handler to return: the box may be closed (dismissed)
// while its handler is still further down the GUI thread's stack.
struct BoxRequest {
    BoxRequest(std::string t, std::string c, plat::UINT f)
        : text(std::move(t)), caption(std::move(c)), flags(f) {}

    // The first answer counts.
    void Answer(int value) {
        if (!given.exchange(true)) {
            answer = value;
            answered.Set();
        }
    }

    const std::string text;
    const std::string caption;
    const plat::UINT flags;
    std::atomic<bool> given{false};
    std::atomic<int> answer{plat::IDOK};
    plat::Event answered;
};

// Read by any thread that raises a box; written by the install and uninstall.
std::atomic<std::thread::id> guiThread{};
std::atomic<plat::HWND> boxWindow{nullptr};

// The rest belongs to the GUI thread.
bool dismissing = false;

// An open box or modal window, with how to dismiss it.
struct OpenDialog {
    QPointer<QDialog> dialog;
    int dismissResult = 0;  // below 0: the box's own default answer
    bool foreign = false;   // raised by another thread
};
std::vector<OpenDialog> openDialogs;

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
// did under the system the library was written for. `foreign` (the request
// of another thread) is answered as soon as the box closes.
int ShowBoxOnGuiThread(const std::string& text, const std::string& caption, plat::UINT flags,
                       BoxRequest* foreign) {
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
    if (dismissing) {
        if (foreign != nullptr) {
            foreign->Answer(dismissAnswer);
        }
        return dismissAnswer;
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
        if (foreign != nullptr) {
            foreign->Answer(answer);
        }
        loop.quit();
    });
    NestedScope nested;
    openDialogs.push_back({&box, -1, foreign != nullptr});
    box.show();
    loop.exec();
    std::erase_if(openDialogs, [&](const OpenDialog& open) { return open.dialog == &box; });
    return answer;
}

// Threads that carry a box request to the GUI thread. A carrier sends the
// request (so every wait of the GUI thread that serves sent messages shows
// the box) and stays blocked until the box's handler returns; the thread that
// asked waits only for the answer. Never destroyed: a carrier may still be
// finishing while the process exits.
struct Carriers {
    struct Carrier {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex mutex;
    std::vector<Carrier> running;
};

Carriers& TheCarriers() {
    static auto* carriers = new Carriers;
    return *carriers;
}

void StartCarrier(plat::HWND window, const std::shared_ptr<BoxRequest>& request) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([window, request, finished] {
        plat::SendMessage(window, WM_SHOW_BOX, reinterpret_cast<plat::WPARAM>(request.get()), 0);
        // A box that was never shown (the window went away) answers OK.
        request->Answer(plat::IDOK);
        *finished = true;
    });
    Carriers& carriers = TheCarriers();
    std::lock_guard lock(carriers.mutex);
    std::erase_if(carriers.running, [](Carriers::Carrier& carrier) {
        if (!*carrier.finished) {
            return false;
        }
        carrier.thread.join();
        return true;
    });
    carriers.running.push_back({std::move(thread), std::move(finished)});
}

void JoinCarriers() {
    std::vector<Carriers::Carrier> carriers;
    {
        std::lock_guard lock(TheCarriers().mutex);
        carriers.swap(TheCarriers().running);
    }
    for (Carriers::Carrier& carrier : carriers) {
        carrier.thread.join();
    }
}

// Waits for the answer as a box's own loop would: the thread's messages
// keep being served meanwhile.
void WaitForAnswer(BoxRequest& request) {
    plat::Event* answered[] = {&request.answered};
    bool quit = false;
    int quitCode = 0;
    while (plat::MsgWaitForMultipleObjects(answered, plat::INFINITE) == 1) {
        plat::MSG msg;
        while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
            if (msg.message == plat::WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                continue;
            }
            plat::DispatchMessage(&msg);
        }
    }
    if (quit) {
        plat::PostQuitMessage(quitCode);  // not ours to take
    }
}

int Present(plat::HWND, const std::string& text, const std::string& caption, plat::UINT flags) {
    if (std::this_thread::get_id() == guiThread.load()) {
        return ShowBoxOnGuiThread(text, caption, flags, nullptr);
    }
    const plat::HWND window = boxWindow.load();
    if (window == nullptr) {
        return plat::IDOK;
    }
    auto request = std::make_shared<BoxRequest>(text, caption, flags);
    StartCarrier(window, request);
    WaitForAnswer(*request);
    return request->answer;
}

plat::LRESULT BoxWindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
                            plat::LPARAM lParam) {
    if (msg == WM_SHOW_BOX) {
        auto* request = reinterpret_cast<BoxRequest*>(wParam);
        ShowBoxOnGuiThread(request->text, request->caption, request->flags, request);
        return 1;
    }
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void InstallPresenter() {
    if (boxWindow.load() != nullptr) {
        return;
    }
    guiThread = std::this_thread::get_id();
    boxWindow = plat::CreateMessageWindow("VoltiqBoxes", &BoxWindowProc);
    plat::SetMessageBoxPresenter(&Present);
}

void UninstallPresenter() {
    const plat::HWND window = boxWindow.exchange(nullptr);
    if (window == nullptr) {
        return;
    }
    plat::SetMessageBoxPresenter({});
    guiThread = std::thread::id{};
    // Destroying the window answers the requests it has not served.
    plat::DestroyWindow(window);
    JoinCarriers();
    dismissing = false;
}

void DismissBoxes() {
    for (const OpenDialog& open : std::vector(openDialogs)) {
        if (open.dialog.isNull()) {
            continue;
        }
        // A box ends with result 0, which it answers with its default.
        open.dialog->done(open.dismissResult < 0 ? 0 : open.dismissResult);
    }
}

void DismissForeignBoxes() {
    for (const OpenDialog& open : std::vector(openDialogs)) {
        if (open.foreign && !open.dialog.isNull()) {
            open.dialog->done(0);
        }
    }
}

void BeginDismissing() {
    dismissing = true;
    DismissBoxes();
}

void EndDismissing() {
    dismissing = false;
}

bool Dismissing() {
    return dismissing;
}

void RegisterOpenDialog(QDialog* dialog, int dismissResult) {
    openDialogs.push_back({dialog, dismissResult, false});
}

void UnregisterOpenDialog(QDialog* dialog) {
    std::erase_if(openDialogs, [&](const OpenDialog& open) { return open.dialog == dialog; });
}

}  // namespace bridge
