#include "portix_app.h"

#include "comm_wnd.h"
#include "platform/messages.h"
#include "platform/modules.h"
#include "portix.h"

// Everything below is set up in this order when the library is loaded and torn down in the
// reverse order when it is unloaded; keeping it in one unit fixes that order.
plat::UINT WM_LINK_NOTIFY = plat::RegisterWindowMessage(PORTIX_NOTICE_MESSAGE);

namespace {

CPortixApp theApp;

// Start-up after the static objects exist, shut-down before they go: the frame link window
// must be gone (its timers, its port and the port's worker) before the unload returns.
struct ModuleAttach {
    ModuleAttach() { theApp.InitInstance(); }
    ~ModuleAttach() { theApp.ExitInstance(); }
    ModuleAttach(const ModuleAttach&) = delete;
    ModuleAttach& operator=(const ModuleAttach&) = delete;
};

ModuleAttach attach;

}  // namespace

CPortixApp& PortixApp() {
    return theApp;
}

CPortixApp::CPortixApp() : Version(kVersion) {}

CPortixApp::~CPortixApp() = default;

plat::BOOL CPortixApp::InitInstance() {
    CommWindow = new CommWnd();
    CommWindow->CreateSerialPort();
    // Without the window no timers run and no bytes arrive; the load still succeeds.
    CommWindow->CreateHiddenWindow();
    return 1;
}

int CPortixApp::ExitInstance() {
    if (CommWindow != nullptr) {
        CommWindow->DestroyHiddenWindow();
        delete CommWindow;
        CommWindow = nullptr;
    }
    return 0;
}

int CPortixApp::FileExists(const std::string& path) {
    return plat::FileExists(path) ? 1 : 0;
}

std::string CPortixApp::GetModuleDirectory() {
    return plat::ProgramDirectory();
}
