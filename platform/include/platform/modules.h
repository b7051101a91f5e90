// Loading shared libraries and locating the program's files.
#pragma once

#include <string>

#include "platform/types.h"

namespace plat {

using HMODULE = void*;

// dlopen(RTLD_NOW | RTLD_LOCAL); null on failure (LastLoadError tells why).
HMODULE LoadLibrary(const char* path);
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
std::string LastLoadError();

// The running program's executable (/proc/self/exe) and its folder (the path
// cut before the last '/'; empty when there is none).
std::string ProgramPath();
std::string ProgramDirectory();

// True when a file or folder matches `pattern` (wildcards * and ?; relative
// patterns are taken from the current folder).
bool FileExists(const std::string& pattern);

}  // namespace plat
