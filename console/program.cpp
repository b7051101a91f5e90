#include "program.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include "bridge/prompter.h"
#include "bridge/qt_bridge.h"
#include "data/data_moddul_ado.h"
#include "form_cover.h"
#include "form_power_mian.h"
#include "platform/modules.h"

namespace {

QString programFolder;
bool startingUp = true;
bool startupErrorShown = false;

// Written by the signal handler, read by the GUI thread.
int signalPipe[2] = {-1, -1};
// A close asked for before the main window existed; it closes the window as
// soon as the window runs.
bool closeBeforeWindow = false;

void OnCloseSignal(int) {
    const char byte = 1;
    // Nothing to do when the pipe is full: a close is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void CloseMainWindow() {
    if (FormPowerMian != nullptr) {
        FormPowerMian->close();
        return;
    }
    // Nothing to close yet, and no loop to quit: remember it. A start-up box
    // may hold the program meanwhile (the database would not open): it and
    // every box until the close runs answer at once, or the close would wait
    // for someone to press OK.
    closeBeforeWindow = true;
    bridge::BeginDismissing();
}

}  // namespace

QString ProgramFolder() {
    if (programFolder.isEmpty()) {
        return QString::fromStdString(plat::ProgramDirectory());
    }
    return programFolder;
}

void SetProgramFolder(const QString& folder) {
    programFolder = folder;
}

void ReportStartupError(const QString& text) {
    if (startingUp && startupErrorShown) {
        return;
    }
    startupErrorShown = startingUp;
    Prompter().ShowError(text);
}

void EndStartup() {
    startingUp = false;
}

TProgram::TProgram(QApplication& app, QStringList arguments)
    : app_(app), arguments_(std::move(arguments)) {}

TProgram::~TProgram() = default;

int TProgram::Run() {
    startingUp = true;
    startupErrorShown = false;
    QApplication::setApplicationName(QStringLiteral("Voltiq ..."));
    // The main window ends the program (RunClose): a box closing while the
    // window is hidden in the tray must not.
    QApplication::setQuitOnLastWindowClosed(false);
    bridge::Install();

    auto cover = std::make_unique<TFormCover>();
    cover->ShowPainted();
    // The splash holds the program still, as the original start-up does.
    std::this_thread::sleep_for(std::chrono::milliseconds(splashMs));

    CreateDataModule();
    std::unique_ptr<TFormPowerMian> window = CreateMainWindow();
    cover->hide();
    cover.reset();
    if (std::exchange(closeBeforeWindow, false)) {
        // Through the normal close, once the loop runs.
        QTimer::singleShot(0, window.get(), [w = window.get()] { w->close(); });
    }

    const int code = RunMessageLoop(*window);
    // A loop that ended without the window's close still closes it properly.
    window->close();
    window.reset();
    delete std::exchange(DataModdulADO, nullptr);
    bridge::Uninstall();
    return code;
}

void TProgram::CreateDataModule() {
    DataModdulADO = new TDataModdulADO(ProgramFolder());
    try {
        DataModdulADO->DataModuleCreate();
    } catch (const std::exception& error) {
        ReportStartupError(QString::fromUtf8(error.what()));
    }
}

std::unique_ptr<TFormPowerMian> TProgram::CreateMainWindow() {
    return std::make_unique<TFormPowerMian>(arguments_);
}

int TProgram::RunMessageLoop(TFormPowerMian& window) {
    window.show();
    return QApplication::exec();
}

void InstallCloseSignals(QApplication& app) {
    if (signalPipe[0] >= 0) {
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char bytes[16];
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], bytes, sizeof bytes);
        CloseMainWindow();
    });
    struct sigaction action {};
    action.sa_handler = &OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // The session is ending: close as the operator would, so the supply is
    // handed back and the settings are written.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) { CloseMainWindow(); });
}
