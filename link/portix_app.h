// The library's application object: created when the library is loaded, it builds the frame
// link window on the loading thread and tears it down again when the library is unloaded.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"
#include "portix.h"

class CommWnd;

// Id of the registered message PORTIX_NOTICE_MESSAGE, through which the owner window hears from us.
extern plat::UINT WM_LINK_NOTIFY;

class CPortixApp {
public:
    static constexpr std::int32_t kVersion = PORTIX_VERSION;

    CPortixApp();
    virtual ~CPortixApp();
    CPortixApp(const CPortixApp&) = delete;
    CPortixApp& operator=(const CPortixApp&) = delete;

    // Run by the library's start-up and shut-down, on the loading and unloading thread.
    virtual plat::BOOL InitInstance();
    virtual int ExitInstance();

    // 1 when a file or folder matches `path` (relative paths: the current folder), else 0.
    static int FileExists(const std::string& path);
    // The folder of the host program's executable (not of this library); empty when unknown.
    static std::string GetModuleDirectory();

    CommWnd* CommWindow = nullptr;
    std::int32_t Version = 0;
};

// The one application object of the library.
CPortixApp& PortixApp();
