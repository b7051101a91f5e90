// Serial ports on termios, with the calls and semantics of the Windows comm
// functions: open by the Windows port name, device control block, time-outs,
// event mask and overlapped event wait, reads, writes, purge, RTS/DTR.
//
// Handles: a port handle is opaque and never reused; a closed or unknown
// handle (also INVALID_HANDLE_VALUE) fails every call with
// ERROR_INVALID_HANDLE (6). Calls on one handle may come from several threads.
//
// Errors: every failing call returns FALSE (CreateFile INVALID_HANDLE_VALUE)
// and records a Windows code with the system's text (GetLastError,
// LastErrorText): EACCES/EPERM and a port in use 5, EBADF 6, EIO/ENXIO/ENODEV
// and a hang-up of the line (adapter unplugged, pseudo-terminal master closed)
// 22, a write that misses its deadline 121, a bad argument 87.
//
// Overlapped I/O: reads and writes always complete before they return (TRUE,
// or FALSE with the error); they never touch the OVERLAPPED's event, so an
// event wait pending on the same record is not disturbed. Only WaitCommEvent
// stays pending (ERROR_IO_PENDING): its event is signalled when bytes arrive,
// when the line hangs up, or when SetCommMask completes it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/events.h"
#include "platform/types.h"

namespace plat {

struct CommPortTag;
using HANDLE = CommPortTag*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

constexpr DWORD ERROR_IO_INCOMPLETE = 996;

// CreateFile
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;

// Comm events (SetCommMask, WaitCommEvent)
constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD EV_RXFLAG = 0x0002;
constexpr DWORD EV_TXEMPTY = 0x0004;
constexpr DWORD EV_CTS = 0x0008;
constexpr DWORD EV_DSR = 0x0010;
constexpr DWORD EV_RLSD = 0x0020;
constexpr DWORD EV_BREAK = 0x0040;
constexpr DWORD EV_ERR = 0x0080;
constexpr DWORD EV_RING = 0x0100;

// PurgeComm
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

// EscapeCommFunction
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;

// DCB values
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// Device control block, laid out as on Windows. SetCommState applies
// BaudRate, ByteSize, Parity, StopBits and the DTR/RTS "enable"/"disable"
// levels; the line always runs raw with no flow control, so the handshake
// and character fields are kept (GetCommState returns them) but not applied.
struct DCB {
    DWORD DCBlength = sizeof(DCB);
    DWORD BaudRate = 0;
    DWORD fBinary : 1 = 1;
    DWORD fParity : 1 = 0;
    DWORD fOutxCtsFlow : 1 = 0;
    DWORD fOutxDsrFlow : 1 = 0;
    DWORD fDtrControl : 2 = DTR_CONTROL_ENABLE;
    DWORD fDsrSensitivity : 1 = 0;
    DWORD fTXContinueOnXoff : 1 = 0;
    DWORD fOutX : 1 = 0;
    DWORD fInX : 1 = 0;
    DWORD fErrorChar : 1 = 0;
    DWORD fNull : 1 = 0;
    DWORD fRtsControl : 2 = RTS_CONTROL_ENABLE;
    DWORD fAbortOnError : 1 = 0;
    DWORD fDummy2 : 17 = 0;
    WORD wReserved = 0;
    WORD XonLim = 0;
    WORD XoffLim = 0;
    BYTE ByteSize = 8;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    WORD wReserved1 = 0;
};

// Milliseconds. Reads: the interval limits the gap between two bytes (0:
// none); the total is multiplier * bytes + constant (both 0: none); interval
// MAXDWORD with both totals 0 returns at once with what is queued. A read that
// runs out of time succeeds with the bytes it got. Writes: multiplier * bytes
// + constant (both 0: none); a write not transmitted by then fails with 121.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};
constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

struct COMSTAT {
    DWORD fCtsHold : 1 = 0;
    DWORD fDsrHold : 1 = 0;
    DWORD fRlsdHold : 1 = 0;
    DWORD fXoffHold : 1 = 0;
    DWORD fXoffSent : 1 = 0;
    DWORD fEof : 1 = 0;
    DWORD fTxim : 1 = 0;
    DWORD fReserved : 25 = 0;
    DWORD cbInQue = 0;   // bytes received and not yet read
    DWORD cbOutQue = 0;  // bytes written and not yet transmitted
};

// Internal: the error code of the last operation on the record (0 success);
// InternalHigh: the bytes it transferred. hEvent is the caller's event.
struct OVERLAPPED {
    std::uintptr_t Internal = 0;
    std::uintptr_t InternalHigh = 0;
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
    Event* hEvent = nullptr;
};

// The ports folder: $PORTIX_PORTS_DIR when set, else ports/ in the program's
// folder. Its entries COM1, COM2, ... are symlinks to devices.
std::string CommPortsDirectory();

// The device path for a Windows port name ("COM3", "com3", "\\.\COM12"):
// the ports folder's entry for it when there is one (even a dangling link),
// else /dev/ttyS(n-1). Empty when the name is no COMn with n >= 1.
std::string ResolveCommPortPath(const std::string& name);

// Opens a serial port by its Windows name (other names fail with 2). Access,
// share mode, creation and flags are accepted as Windows takes them; the port
// is always opened for exclusive read and write (a port held by anyone else
// fails with 5) and set to raw 8-bit mode. Result: the handle, or
// INVALID_HANDLE_VALUE.
HANDLE CreateFile(const char* name, DWORD access, DWORD shareMode, void* security, DWORD creation,
                  DWORD flags, HANDLE templateFile);
// Cancels a pending event wait (its event is left as it is) and closes the
// port. The device is released at once, or when calls still running on other
// threads with this handle have returned.
BOOL CloseHandle(HANDLE port);

BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);

// Sets the events a wait watches. A wait pending on the port completes at
// once: its event is signalled.
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, DWORD* mask);

BOOL GetCommState(HANDLE port, DCB* dcb);
// Fails with 87 for an unsupported baud rate, byte size, parity or stop bits
// (1.5 stop bits is unsupported); the line keeps its settings then.
BOOL SetCommState(HANDLE port, const DCB* dcb);
// Applies a settings text such as "baud=9600 parity=N data=8 stop=1" to `dcb`,
// changing only what the text names. Words: baud=<rate> (two-digit forms 11,
// 15, 30, 60, 12, 24, 48, 96, 19 stand for 110 ... 19200), parity=n|o|e|m|s,
// data=5..8, stop=1|1.5|2, case-insensitive, separated by blanks. Any other
// word or value makes the text unreadable: FALSE with 87, `dcb` unchanged.
BOOL BuildCommDCB(const char* text, DCB* dcb);

// Waits for one of the mask's events (bytes received for EV_RXCHAR and
// EV_RXFLAG); `overlapped` must carry an event (else 87). Bytes already queued complete it at once:
// TRUE, *events set, the record's event signalled. Otherwise FALSE with ERROR_IO_PENDING: the
// record's event is reset now and signalled when bytes arrive, the line hangs
// up or SetCommMask is called; *events is 0 then and is not written later
// (the caller's variable may be gone by then). FALSE with 87 while an earlier
// wait is still pending or when the mask is empty; 22 once the line has hung
// up (a hung-up port is never watched again, so no wait can spin on it).
BOOL WaitCommEvent(HANDLE port, DWORD* events, OVERLAPPED* overlapped);

// Clears and reports line errors (none are tracked: *errors is 0) and the
// queue sizes. Fails with 22 once the line has hung up and nothing is queued.
BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* stat);

// Reads up to `length` bytes within the read time-outs (see COMMTIMEOUTS).
BOOL ReadFile(HANDLE port, void* buffer, DWORD length, DWORD* read, OVERLAPPED* overlapped);
// Writes `length` bytes and returns once they have been transmitted, or fails
// with 121 at the write deadline (*written: the bytes handed to the line).
BOOL WriteFile(HANDLE port, const void* buffer, DWORD length, DWORD* written,
               OVERLAPPED* overlapped);
// For an event wait: TRUE once it has completed (with `wait`, sleeps until
// then), else FALSE with ERROR_IO_INCOMPLETE. For a read or write: its
// outcome as recorded in the record.
BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);

// PURGE_RXCLEAR and PURGE_TXCLEAR discard the queues (tcflush); the abort
// flags have nothing to abort, as reads and writes never stay pending.
BOOL PurgeComm(HANDLE port, DWORD flags);
// SETRTS, CLRRTS, SETDTR, CLRDTR; fails with 87 for other functions and with
// the system's error where the device has no modem lines (a pseudo-terminal).
BOOL EscapeCommFunction(HANDLE port, DWORD function);

// Fault injection for tests: the next `times` calls of `step`, from any
// thread, fail with `code` (its generic text) before touching the port.
namespace serial_faults {
enum class Step {
    CreateFile,
    SetCommTimeouts,
    SetCommMask,
    GetCommMask,
    GetCommState,
    SetCommState,
    BuildCommDCB,
    WaitCommEvent,
    ClearCommError,
    ReadFile,
    WriteFile,
    GetOverlappedResult,
    PurgeComm,
    EscapeCommFunction,
};
void FailNext(Step step, DWORD code, unsigned times = 1);
// Disarms every fault and sets every call count to 0.
void ClearAll();
// How often `step` was called since the last ClearAll, from any thread,
// failed ones included: shows that a loop making the call sleeps.
unsigned long CallCount(Step step);
// The name the latest CreateFile call was given, from any thread, also when
// it failed ("" before the first): which Windows name a caller asked for.
std::string LastCreateFileName();
}  // namespace serial_faults

}  // namespace plat
