// Shared pieces of the serial port calls: the port object behind a handle,
// the handle table, error helpers and fault injection.
#pragma once

#include <termios.h>

#include <memory>
#include <mutex>

#include "platform/serial.h"

namespace plat {
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;
}  // namespace plat

namespace plat::serial_detail {

struct Port {
    explicit Port(int fd) : fd(fd) {}
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Owned; closed with the last reference, so a call still running on
    // another thread never sees the number reused by a newer open.
    const int fd;

    std::mutex mu;  // guards everything below
    bool hungUp = false;
    DWORD mask = 0;
    COMMTIMEOUTS timeouts{};
    DCB dcb{};  // as SetCommState last applied it
    bool dcbApplied = false;
    Event* pendingWait = nullptr;  // event of the event wait in progress
};

// The port behind a handle, or null with ERROR_INVALID_HANDLE recorded.
std::shared_ptr<Port> Lookup(HANDLE handle);
// How every comm call begins: a fault injected for `step` fails it, else the
// handle's port (null when the handle is not a port's).
std::shared_ptr<Port> Enter(serial_faults::Step step, HANDLE handle);
// The same for a call whose pointer argument is required: null fails it with
// ERROR_INVALID_PARAMETER (after the handle is checked).
std::shared_ptr<Port> Enter(serial_faults::Step step, HANDLE handle, const void* required);
HANDLE Register(std::shared_ptr<Port> port);
std::shared_ptr<Port> Unregister(HANDLE handle);

// Records `err` (an errno value) as the calling thread's last error.
void FailErrno(int err);
// Records the hang-up of the line (code 22).
void FailHungUp();
// Records a Windows code with its generic text.
void FailCode(DWORD code);

// Caller holds port.mu. Ends the port's pending event wait: drops its watch,
// and notes a hang-up that the watch saw.
void EndPendingWaitLocked(Port& port);

// Clears every flag that would make the line anything but raw 8-bit
// transparent: no echo, no signals, no canonical editing, no flow control,
// no translation of CR/NL, no stripping, no output processing.
void MakeRaw(termios& t);

// Baud table: the termios speed for a rate, or B0 when unsupported; and back.
speed_t SpeedFor(DWORD baud);
DWORD BaudFor(speed_t speed);

// True, with the injected error recorded, when a fault is armed for `step`.
bool InjectedFault(serial_faults::Step step);
// Keeps the name CreateFile was given, for serial_faults::LastCreateFileName.
void NoteCreateFileName(const char* name);

}  // namespace plat::serial_detail
