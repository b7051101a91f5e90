// Per-thread last error: a Windows error code together with the system's
// text for it, captured where the failure happened (never re-read from errno).
#pragma once

#include <string>

#include "platform/types.h"

namespace plat {

DWORD GetLastError();
// Sets the code; the text becomes the generic text of that code.
void SetLastError(DWORD code);
// Sets code and text together (text as the system gave it, e.g. strerror).
void SetLastError(DWORD code, std::string text);
// Maps errno to its Windows code (EACCES/EPERM 5, EBADF 6, EIO/ENXIO/ENODEV 22,
// EBUSY/EWOULDBLOCK 32, ENOENT 2, ...) and records strerror(err) as the text.
void SetLastErrorFromErrno(int err);
// The text recorded with the calling thread's last error.
std::string LastErrorText();

}  // namespace plat
