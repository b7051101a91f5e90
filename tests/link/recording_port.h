// What the library asked of its serial port, recorded by the port double that
// libportix_recording.so is built around.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

namespace recording {

enum class Call {
    Open,
    StartWorker,
    QueueWrite,
    CloseBegin,
    CloseEnd,
    RaiseRts,
    ClearRts,
    RaiseDtr,
    ClearDtr,
};

struct PortCall {
    Call call = Call::Open;
    plat::DWORD tick = 0;
    std::vector<std::uint8_t> bytes;  // QueueWrite
    // Open
    plat::HWND owner = nullptr;
    plat::UINT port = 0;
    int baud = 0;
    char parity = 0;
    int dataBits = 0;
    int stopBits = 0;
    plat::DWORD eventMask = 0;
    plat::DWORD bufferSize = 0;
};

struct PortLog {
    std::vector<PortCall> calls;
    int openResult = 1;  // what the next opens answer
    // Run inside a close before it serves the owner window's messages, with that window:
    // stands for a worker's last hand-over while the close waits for it.
    std::function<void(plat::HWND owner)> duringClose;
};

}  // namespace recording

// The log of the loaded library; found with GetProcAddress.
extern "C" recording::PortLog* recording_port_log();
