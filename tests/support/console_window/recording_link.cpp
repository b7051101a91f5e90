// A stand-in for the link library that records every open, close and write,
// so the main window's frames and their order can be checked on the virtual
// clock without a port.
#include "recording_link.h"

#include "link/portix.h"
#include "platform/clock.h"

namespace {

RecordingLink link;

void Record(RecordedCall::Kind kind, std::vector<std::uint8_t> bytes) {
    link.calls.push_back({kind, plat::GetTickCount(), std::move(bytes)});
}

}  // namespace

// Declared by the library's header, so each definition has its export's type
// and visibility.
extern "C" {

void GetComDllVer(int* version) {
    *version = 105;
}
void SetWinHandle(PortixWindow window) {
    link.window = window;
}

int OpenComm(int port, int baud, int parity, int linkSelect, int reserved) {
    Record(RecordedCall::Kind::Open,
           {static_cast<std::uint8_t>(port), static_cast<std::uint8_t>(baud / 100),
            static_cast<std::uint8_t>(parity), static_cast<std::uint8_t>(linkSelect),
            static_cast<std::uint8_t>(reserved)});
    return link.openResult;
}

int CloseComm(void) {
    Record(RecordedCall::Kind::Close, {});
    return 1;
}

int WriteBuffToPort(const unsigned char* buffer, int length) {
    Record(RecordedCall::Kind::Write, std::vector<std::uint8_t>(buffer, buffer + length));
    return 0;
}

int InitData(int) {
    return 1;
}
int ctrlpinrts(int) {
    return 1;
}
int ctrlpindtr(int) {
    return 1;
}

__attribute__((visibility("default"))) RecordingLink* RecordingLinkState() {
    return &link;
}

}  // extern "C"
