// A stand-in for the link library that records every open, close and write,
// so the main window's frames and their order can be checked on the virtual
// clock without a port.
#include "recording_link.h"

#include "platform/clock.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

RecordingLink link;

void Record(RecordedCall::Kind kind, std::vector<std::uint8_t> bytes) {
    link.calls.push_back({kind, plat::GetTickCount(), std::move(bytes)});
}

}  // namespace

EXPORT void GetComDllVer(int* version) {
    *version = 105;
}
EXPORT void SetWinHandle(void* window) {
    link.window = window;
}

EXPORT int OpenComm(int port, int baud, int parity, int linkSelect, int reserved) {
    Record(RecordedCall::Kind::Open,
           {static_cast<std::uint8_t>(port), static_cast<std::uint8_t>(baud / 100),
            static_cast<std::uint8_t>(parity), static_cast<std::uint8_t>(linkSelect),
            static_cast<std::uint8_t>(reserved)});
    return link.openResult;
}

EXPORT int CloseComm() {
    Record(RecordedCall::Kind::Close, {});
    return 1;
}

EXPORT int WriteBuffToPort(const unsigned char* buffer, int length) {
    Record(RecordedCall::Kind::Write, std::vector<std::uint8_t>(buffer, buffer + length));
    return 0;
}

EXPORT int InitData(int) {
    return 1;
}
EXPORT int ctrlpinrts(int) {
    return 1;
}
EXPORT int ctrlpindtr(int) {
    return 1;
}

EXPORT RecordingLink* RecordingLinkState() {
    return &link;
}
