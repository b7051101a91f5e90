// Per-thread last error: code and text captured together.
#include "platform/last_error.h"

#include <cerrno>
#include <cstring>

#include "thread_state.h"

namespace plat {
namespace {

// Codes used only by this file's tables.
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;

// Returns fixed text only for the codes listed and null for any other. SetLastError(code) then
// writes "Error <code>.", e.g. "Error 996.".
const char* GenericText(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS:
            return "The operation completed successfully.";
        case ERROR_INVALID_FUNCTION:
            return "Incorrect function.";
        case ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified.";
        case ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_INVALID_HANDLE:
            return "The handle is invalid.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough memory resources are available to process this command.";
        case ERROR_BAD_COMMAND:
            return "The device does not recognize the command.";
        case ERROR_GEN_FAILURE:
            return "A device attached to the system is not functioning.";
        case ERROR_SHARING_VIOLATION:
            return "The process cannot access the file because it is being used by another "
                   "process.";
        case ERROR_FILE_EXISTS:
            return "The file exists.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case ERROR_SEM_TIMEOUT:
            return "The semaphore timeout period has expired.";
        case ERROR_OPERATION_ABORTED:
            return "The I/O operation has been aborted because of either a thread exit or an "
                   "application request.";
        case ERROR_IO_PENDING:
            return "Overlapped I/O operation is in progress.";
        default:
            return nullptr;
    }
}

// Any errno not listed becomes 31. EBUSY and EWOULDBLOCK both give 32, and ETIMEDOUT gives 121.
DWORD CodeOfErrno(int err) {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        // An unplugged adapter or a hung-up pseudo-terminal.
        case EIO:
        case ENXIO:
        case ENODEV:
            return ERROR_BAD_COMMAND;
        case EBUSY:
        case EWOULDBLOCK:
            return ERROR_SHARING_VIOLATION;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ETIMEDOUT:
            return ERROR_SEM_TIMEOUT;
        case ENOTTY:
            return ERROR_INVALID_FUNCTION;
        case ECANCELED:
            return ERROR_OPERATION_ABORTED;
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace

DWORD GetLastError() {
    // A thread that has never set an error reads 0 here without any per-thread state being created
    // for it.
    const detail::ThreadState* state = detail::ThisThreadIfAny();
    return state != nullptr ? state->lastError : ERROR_SUCCESS;
}

void SetLastError(DWORD code) {
    const char* text = GenericText(code);
    // Both branches build a std::string, so the text is owned by the thread state and not
    // borrowed.
    SetLastError(code, text != nullptr ? std::string(text) : "Error " + std::to_string(code) + ".");
}

void SetLastError(DWORD code, std::string text) {
    detail::ThreadState& state = detail::ThisThread();
    state.lastError = code;
    // Code and text are stored together, so LastErrorText always describes the same failure that
    // GetLastError reports on this thread.
    state.lastErrorText = std::move(text);
}

void SetLastErrorFromErrno(int err) {
    char buffer[256];
    // GNU strerror_r: thread-safe, returns the text (maybe not in buffer).
    const char* text = strerror_r(err, buffer, sizeof buffer);
    // The code comes from the mapping table but the text is the system's errno text, e.g. EBUSY
    // records 32 with the system's own wording.
    SetLastError(CodeOfErrno(err), text);
}

std::string LastErrorText() {
    // Returns an empty string for a thread that has never recorded an error.
    const detail::ThreadState* state = detail::ThisThreadIfAny();
    return state != nullptr ? state->lastErrorText : std::string();
}

}  // namespace plat
