// A stand-in for the link library that exports seven of the eight names
// the console binds (no ctrlpinrts) and records the calls it gets.
#include "fake_portix.h"

#include <cstring>

namespace {

FakePortixCalls calls;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void GetComDllVer(int* version) {
    *version = 99;
}

__attribute__((visibility("default"))) void SetWinHandle(void* window) {
    calls.window = window;
}

__attribute__((visibility("default"))) int OpenComm(int port, int baud, int parity, int linkSelect,
                                                    int reserved) {
    const int args[5] = {port, baud, parity, linkSelect, reserved};
    std::memcpy(calls.openArgs, args, sizeof args);
    ++calls.opens;
    return 7;
}

__attribute__((visibility("default"))) int CloseComm() {
    ++calls.closes;
    return 1;
}

__attribute__((visibility("default"))) int InitData(int) {
    return 1;
}

__attribute__((visibility("default"))) int WriteBuffToPort(const unsigned char* buffer,
                                                           int length) {
    ++calls.writes;
    calls.lastWriteLength = length;
    if (length > 0 && length <= static_cast<int>(sizeof calls.lastWrite)) {
        std::memcpy(calls.lastWrite, buffer, static_cast<size_t>(length));
    }
    return length;
}

__attribute__((visibility("default"))) int ctrlpindtr(int) {
    return 1;
}

// For the tests: what the library was called with.
__attribute__((visibility("default"))) const void* FakePortixCalls() {
    return &calls;
}

}  // extern "C"
