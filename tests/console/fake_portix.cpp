// A stand-in for the link library that exports seven of the eight names
// the console binds (no ctrlpinrts) and records the calls it gets.
#include "fake_portix.h"

#include <cstring>

#include "link/portix.h"

namespace {

FakePortixCalls calls;

}  // namespace

// Declared by the library's header, so each definition has its export's type
// and visibility.
extern "C" {

void GetComDllVer(int* version) {
    *version = 99;
}

void SetWinHandle(PortixWindow window) {
    calls.window = window;
}

int OpenComm(int port, int baud, int parity, int linkSelect, int reserved) {
    const int args[5] = {port, baud, parity, linkSelect, reserved};
    std::memcpy(calls.openArgs, args, sizeof args);
    ++calls.opens;
    return 7;
}

int CloseComm(void) {
    ++calls.closes;
    return 1;
}

int InitData(int) {
    return 1;
}

int WriteBuffToPort(const unsigned char* buffer, int length) {
    ++calls.writes;
    calls.lastWriteLength = length;
    if (length > 0 && length <= static_cast<int>(sizeof calls.lastWrite)) {
        std::memcpy(calls.lastWrite, buffer, static_cast<size_t>(length));
    }
    return length;
}

int ctrlpindtr(int) {
    return 1;
}

// For the tests: what the library was called with.
__attribute__((visibility("default"))) const void* FakePortixCalls() {
    return &calls;
}

}  // extern "C"
