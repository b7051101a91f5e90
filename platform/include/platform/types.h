// Windows-style scalar types and shared constants of the platform layer.
#pragma once

#include <cstdint>

namespace plat {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = int;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;  // pointer-sized: messages carry pointers
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Opaque, generation-checked window handle. A stale handle never aliases a
// newer window: it simply fails IsWindow().
struct WindowTag;
using HWND = WindowTag*;

constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Windows error codes used across the layer.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_BAD_COMMAND = 22;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_IO_PENDING = 997;

}  // namespace plat
