// The console's only way to the link library: the library is loaded at run
// time by its full path, eight exports are bound by name, and each call goes
// through a wrapper that does nothing and returns 0 while the library or
// that export is missing. Everything here belongs to the GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/modules.h"
#include "platform/types.h"

// Module handle of the loaded library; null while it is not loaded.
extern plat::HMODULE DllHandle;
// Version the library reported after loading; 0 before and after a failed load.
extern std::int32_t DllVersion;

// Full path LoadPortDll loads: "<program folder>/libportix.so" unless a test
// has set another one. Never a bare name, so no search path can substitute
// another library.
std::string PortDllPath();
// Empty restores the default.
void SetPortDllPath(std::string fullPath);

// Loads the library (its start-up runs inside this call) and binds the
// eight names; true when the library was loaded. While it is loaded already,
// changes nothing and returns true.
bool LoadPortDll();
// Releases the library once; every wrapper then returns 0.
void UnloadPortDll();

void DllGetComDllVer(std::int32_t* version);
void DllSetWinHandle(plat::HWND window);
int DllOpenComm(int port, int baud, int parity, int linkSelect, int reserved);
int DllCloseComm();
int DllWriteBuffToPort(const std::uint8_t* buffer, std::uint16_t length);

// Which of the eight names the loaded library provides (for diagnostics and
// tests): "GetComDllVer", "SetWinHandle", "OpenComm", "CloseComm",
// "InitData", "WriteBuffToPort", "ctrlpinrts", "ctrlpindtr".
bool PortDllExportBound(const char* name);
