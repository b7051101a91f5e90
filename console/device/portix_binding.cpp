#include "device/portix_binding.h"

#include <cstring>
#include <utility>

plat::HMODULE DllHandle = nullptr;
std::int32_t DllVersion = 0;

namespace {

// The exports as the console declares them (C calling convention).
using GetComDllVerFn = void (*)(int* version);
using SetWinHandleFn = void (*)(plat::HWND window);
using OpenCommFn = int (*)(int port, int baud, int parity, int linkSelect, int reserved);
using CloseCommFn = int (*)();
using InitDataFn = int (*)(int unused);
using WriteBuffToPortFn = int (*)(const unsigned char* buffer, int length);
using CtrlPinFn = int (*)(int on);

// Entry points in binding order; null when not found.
struct EntryPoints {
    GetComDllVerFn GetComDllVer = nullptr;
    SetWinHandleFn SetWinHandle = nullptr;
    OpenCommFn OpenComm = nullptr;
    CloseCommFn CloseComm = nullptr;
    InitDataFn InitData = nullptr;
    WriteBuffToPortFn WriteBuffToPort = nullptr;
    CtrlPinFn ctrlpinrts = nullptr;
    CtrlPinFn ctrlpindtr = nullptr;
};

EntryPoints entries;
std::string pathOverride;

template <typename Fn>
Fn Bind(const char* name) {
    return reinterpret_cast<Fn>(plat::GetProcAddress(DllHandle, name));
}

// An entry point may be used only while the library that holds it is loaded.
template <typename Fn>
Fn Usable(Fn fn) {
    return DllHandle != nullptr ? fn : nullptr;
}

}  // namespace

std::string PortDllPath() {
    if (!pathOverride.empty()) {
        return pathOverride;
    }
    return plat::ProgramDirectory() + "/libportix.so";
}

void SetPortDllPath(std::string fullPath) {
    pathOverride = std::move(fullPath);
}

bool LoadPortDll() {
    if (DllHandle != nullptr) {
        // Loaded once, released once: a second load would hold a second
        // reference that UnloadPortDll never gives back.
        return true;
    }
    DllVersion = 0;
    DllHandle = plat::LoadLibrary(PortDllPath().c_str());
    if (DllHandle == nullptr) {
        return false;
    }
    entries.GetComDllVer = Bind<GetComDllVerFn>("GetComDllVer");
    entries.SetWinHandle = Bind<SetWinHandleFn>("SetWinHandle");
    entries.OpenComm = Bind<OpenCommFn>("OpenComm");
    entries.CloseComm = Bind<CloseCommFn>("CloseComm");
    entries.InitData = Bind<InitDataFn>("InitData");
    entries.WriteBuffToPort = Bind<WriteBuffToPortFn>("WriteBuffToPort");
    entries.ctrlpinrts = Bind<CtrlPinFn>("ctrlpinrts");
    entries.ctrlpindtr = Bind<CtrlPinFn>("ctrlpindtr");
    DllGetComDllVer(&DllVersion);
    return true;
}

void UnloadPortDll() {
    if (DllHandle == nullptr) {
        return;
    }
    // Forget the entry points first: nothing may call into the library
    // while it is being unloaded or after.
    entries = EntryPoints{};
    plat::HMODULE handle = std::exchange(DllHandle, nullptr);
    plat::FreeLibrary(handle);
}

void DllGetComDllVer(std::int32_t* version) {
    static_assert(sizeof(int) == sizeof(std::int32_t));
    if (auto fn = Usable(entries.GetComDllVer)) {
        fn(reinterpret_cast<int*>(version));
    }
}

void DllSetWinHandle(plat::HWND window) {
    if (auto fn = Usable(entries.SetWinHandle)) {
        fn(window);
    }
}

int DllOpenComm(int port, int baud, int parity, int linkSelect, int reserved) {
    if (auto fn = Usable(entries.OpenComm)) {
        return fn(port, baud, parity, linkSelect, reserved);
    }
    return 0;
}

int DllCloseComm() {
    if (auto fn = Usable(entries.CloseComm)) {
        return fn();
    }
    return 0;
}

int DllWriteBuffToPort(const std::uint8_t* buffer, std::uint16_t length) {
    if (auto fn = Usable(entries.WriteBuffToPort)) {
        return fn(buffer, static_cast<int>(length));
    }
    return 0;
}

bool PortDllExportBound(const char* name) {
    if (DllHandle == nullptr || name == nullptr) {
        return false;
    }
    const std::pair<const char*, const void*> bound[] = {
        {"GetComDllVer", reinterpret_cast<const void*>(entries.GetComDllVer)},
        {"SetWinHandle", reinterpret_cast<const void*>(entries.SetWinHandle)},
        {"OpenComm", reinterpret_cast<const void*>(entries.OpenComm)},
        {"CloseComm", reinterpret_cast<const void*>(entries.CloseComm)},
        {"InitData", reinterpret_cast<const void*>(entries.InitData)},
        {"WriteBuffToPort", reinterpret_cast<const void*>(entries.WriteBuffToPort)},
        {"ctrlpinrts", reinterpret_cast<const void*>(entries.ctrlpinrts)},
        {"ctrlpindtr", reinterpret_cast<const void*>(entries.ctrlpindtr)},
    };
    for (const auto& [export_name, fn] : bound) {
        if (std::strcmp(export_name, name) == 0) {
            return fn != nullptr;
        }
    }
    return false;
}
