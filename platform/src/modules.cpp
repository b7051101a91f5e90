// Shared libraries over dlopen, and the program's own location.
#include "platform/modules.h"

#include <dlfcn.h>
#include <glob.h>
#include <limits.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/last_error.h"
#include "thread_state.h"

namespace plat {
namespace {

constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// Saves the message in the per-thread loadError that LastLoadError reads, then passes the code and
// text on to SetLastError; the copy has to come before the move, since a moved-from string may be
// empty.
void RecordLoadError(DWORD code, std::string text) {
    detail::ThisThread().loadError = text;
    SetLastError(code, std::move(text));
}

// dlerror() returns null when no error is pending, and a fixed message is used instead so
// loadError never ends up empty after a failure.
void RecordDlError(DWORD code) {
    const char* text = dlerror();
    RecordLoadError(code, text != nullptr ? text : "unknown dynamic loader error");
}

}  // namespace

// RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here rather than
// on a later call, and RTLD_LOCAL keeps this library's symbols from resolving libraries loaded
// afterwards.
HMODULE LoadLibrary(const char* path) {
    if (path == nullptr || *path == '\0') {
        RecordLoadError(ERROR_MOD_NOT_FOUND, "no library name");
        return nullptr;
    }
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        RecordDlError(ERROR_MOD_NOT_FOUND);
    }
    return handle;
}

// A null module or name sets only the last-error code and leaves the thread's loadError unchanged.
void* GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    dlerror();  // a null symbol is only an error when dlerror() says so
    void* symbol = dlsym(module, name);
    if (symbol == nullptr) {
        RecordDlError(ERROR_PROC_NOT_FOUND);
    }
    return symbol;
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kFalse;
    }
    if (dlclose(module) != 0) {
        RecordDlError(ERROR_INVALID_HANDLE);
        return kFalse;
    }
    return kTrue;
}

// When ThisThreadIfAny returns null, an empty string is returned.
std::string LastLoadError() {
    const detail::ThreadState* state = detail::ThisThreadIfAny();
    return state != nullptr ? state->loadError : std::string();
}

std::string ProgramPath() {
    char buffer[PATH_MAX];
    // readlink does not add a terminator, so the string is built from the returned length, and a
    // result that fills the whole buffer may be cut off, so it is treated as a failure.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(n));
}

// Keeps everything before the last slash, for example "/usr/bin/tool" gives "/usr/bin"; a failed
// ProgramPath gives an empty string.
std::string ProgramDirectory() {
    const std::string path = ProgramPath();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool FileExists(const std::string& pattern) {
    if (pattern.empty()) {
        return false;
    }
    // Only * and ? are wildcards here: brackets and backslashes are taken
    // literally, as they would be in a file name.
    std::string escaped;
    escaped.reserve(pattern.size());
    // For example "a[1].txt" becomes "a\[1\].txt".
    for (const char c : pattern) {
        if (c == '[' || c == ']' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    glob_t found{};
    // Only whether something matched is used, so GLOB_NOSORT skips the sorting.
    const int rc = glob(escaped.c_str(), GLOB_NOSORT, nullptr, &found);
    const bool any = rc == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

}  // namespace plat
