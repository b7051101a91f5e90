/*
 * Loads the link library at run time from a full path and resolves eight named exports into a
 * file-local table. Each call goes through a wrapper that checks both the module handle and the
 * bound pointer. Before LoadPortDll, after UnloadPortDll, or when an export is absent, the
 * wrappers do nothing and return 0. UnloadPortDll clears the table before freeing the module, and
 * PortDllExportBound reports which names resolved in the current load.
 */
#include "device/portix_binding.h"

#include <cstring>
#include <utility>

#include "link/portix.h"

// Set by LoadPortDll and cleared by UnloadPortDll; Usable and PortDllExportBound test it before
// using the table.
plat::HMODULE DllHandle = nullptr;
std::int32_t DllVersion = 0;

namespace {

// Entry points in binding order, typed by the library's own header; null
// when not found.
struct EntryPoints {
    portix::GetComDllVerFn GetComDllVer = nullptr;
    portix::SetWinHandleFn SetWinHandle = nullptr;
    portix::OpenCommFn OpenComm = nullptr;
    portix::CloseCommFn CloseComm = nullptr;
    portix::InitDataFn InitData = nullptr;
    portix::WriteBuffToPortFn WriteBuffToPort = nullptr;
    portix::ctrlpinrtsFn ctrlpinrts = nullptr;
    portix::ctrlpindtrFn ctrlpindtr = nullptr;
};

// One table for the process, reset to all-null on unload so no pointer outlives its module.
EntryPoints entries;
// Empty selects the default path beside the program.
std::string pathOverride;

template <typename Fn>
void Bind(Fn& slot, const char* name) {
    // The raw symbol address is cast to the slot's own function type from the library header.
    slot = reinterpret_cast<Fn>(plat::GetProcAddress(DllHandle, name));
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
    // Reset before loading, so a failed load leaves the version at 0.
    DllVersion = 0;
    DllHandle = plat::LoadLibrary(PortDllPath().c_str());
    if (DllHandle == nullptr) {
        return false;
    }
    Bind(entries.GetComDllVer, "GetComDllVer");
    Bind(entries.SetWinHandle, "SetWinHandle");
    Bind(entries.OpenComm, "OpenComm");
    Bind(entries.CloseComm, "CloseComm");
    Bind(entries.InitData, "InitData");
    Bind(entries.WriteBuffToPort, "WriteBuffToPort");
    Bind(entries.ctrlpinrts, "ctrlpinrts");
    Bind(entries.ctrlpindtr, "ctrlpindtr");
    // Called through the wrapper, so a library without GetComDllVer leaves DllVersion at 0 while
    // the load still counts as success.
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
    // The handle is cleared before FreeLibrary, so Usable already treats the library as gone
    // during the release.
    plat::HMODULE handle = std::exchange(DllHandle, nullptr);
    plat::FreeLibrary(handle);
}

void DllGetComDllVer(std::int32_t* version) {
    // The library's entry takes int*, and the cast below holds only while int and int32_t have the
    // same size, which this checks at compile time.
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
        // length is at most 65535, so the conversion to int keeps its value.
        return fn(buffer, static_cast<int>(length));
    }
    return 0;
}

bool PortDllExportBound(const char* name) {
    if (DllHandle == nullptr || name == nullptr) {
        return false;
    }
    // Names paired with their current slots in binding order; a name not in this list gives false.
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
            // The first matching name decides: true only when that export resolved in the current
            // load.
            return fn != nullptr;
        }
    }
    return false;
}
