// A serial port double: records every request and answers opens as told. Its close serves
// the owner window's messages, as the real close does while it waits for the worker.
#include "platform/clock.h"
#include "platform/messages.h"
#include "recording_port.h"
#include "serial_port.h"

namespace {

// The one log shared by every CSerialPort in the loaded library; recording_port_log hands out its
// address, so a test reads the calls and sets openResult and duringClose on this same object.
recording::PortLog portLog;

// Every entry is stamped with plat::GetTickCount at the moment of the request, so under the
// virtual clock the tests can measure the gaps between writes.
recording::PortCall Stamped(recording::Call kind) {
    recording::PortCall call;
    call.call = kind;
    call.tick = plat::GetTickCount();
    return call;
}

void Note(recording::Call kind) {
    portLog.calls.push_back(Stamped(kind));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) recording::PortLog* recording_port_log() {
    return &portLog;
}

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() = default;

int CSerialPort::OpenSerialPort(plat::HWND owner, plat::UINT port, int baud, char parity,
                                int dataBits, int stopBits, plat::DWORD eventMask,
                                plat::DWORD bufferSize) {
    // Owner is kept so that a later close serves this window's messages and passes it to
    // duringClose.
    Owner = owner;
    recording::PortCall call = Stamped(recording::Call::Open);
    call.owner = owner;
    call.port = port;
    call.baud = baud;
    call.parity = parity;
    call.dataBits = dataBits;
    call.stopBits = stopBits;
    call.eventMask = eventMask;
    call.bufferSize = bufferSize;
    portLog.calls.push_back(call);
    // The answer is openResult as it stands at this call, so a test that sets it to 0 makes every
    // following open fail until it is set back.
    return portLog.openResult;
}

void CSerialPort::StartWorker() {
    Note(recording::Call::StartWorker);
    WorkerStarted = 1;
}

void CSerialPort::QueueWrite(const plat::BYTE* bytes, plat::DWORD length) {
    recording::PortCall call = Stamped(recording::Call::QueueWrite);
    // The bytes are copied at once, so the log keeps what was queued even after the caller's
    // buffer changes or goes away.
    call.bytes.assign(bytes, bytes + length);
    portLog.calls.push_back(call);
}

void CSerialPort::CloseSerialPort() {
    // WorkerStarted is cleared before duringClose and the message loop run, so anything they reach
    // sees a port without a worker; CloseBegin and CloseEnd bracket the close, so a close made
    // from inside shows as a nested pair.
    WorkerStarted = 0;
    Note(recording::Call::CloseBegin);
    if (portLog.duringClose) {
        portLog.duringClose(Owner);
    }
    plat::MSG msg;
    // PM_REMOVE takes each message off the queue, and messages posted while one is dispatched are
    // served in the same loop; it ends only when no message for Owner is left.
    while (plat::PeekMessage(&msg, Owner, 0, 0, plat::PM_REMOVE)) {
        plat::DispatchMessage(&msg);
    }
    Note(recording::Call::CloseEnd);
}

// Nothing is recorded, so stopping a worker leaves no trace in the log.
void CSerialPort::StopWorker() {}

// The line-control requests all succeed and are told apart only by their Call kind.
plat::BOOL CSerialPort::RaiseRts() {
    Note(recording::Call::RaiseRts);
    return 1;
}

plat::BOOL CSerialPort::ClearRts() {
    Note(recording::Call::ClearRts);
    return 1;
}

plat::BOOL CSerialPort::RaiseDtr() {
    Note(recording::Call::RaiseDtr);
    return 1;
}

plat::BOOL CSerialPort::ClearDtr() {
    Note(recording::Call::ClearDtr);
    return 1;
}
