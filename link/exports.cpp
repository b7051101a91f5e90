// The exported functions: each reaches the one frame link window through the application
// object and forwards to it, or answers with a fixed value.
#include "comm_wnd.h"
#include "portix.h"
#include "portix_app.h"

namespace {

// Every export reaches the window through this reference, so each call needs the application
// object's CommWindow to be set, which holds from the library's load until its unload.
CommWnd& Link() {
    return *PortixApp().CommWindow;
}

}  // namespace

int OpenComm(int port, int baud, int parity, int linkSelect, int reserved) {
    return Link().OpenLink(port, baud, parity, linkSelect, reserved);
}

// The same open as OpenComm: parity comes last here but goes third to OpenLink, and the unsigned
// char linkSelect reaches 255 at most, which selects the network link.
int Commopen(unsigned char port, unsigned short baud, unsigned char linkSelect,
             unsigned char reserved, unsigned char parity) {
    return Link().OpenLink(port, baud, parity, linkSelect, reserved);
}

int CloseComm(void) {
    return Link().CloseLink();
}

// CloseLink's result, always 1, is dropped.
void CommClose(void) {
    Link().CloseLink();
}

int WriteBuffToPort(const unsigned char* buffer, int length) {
    return Link().TransmitFrame(buffer, length);
}

// Always 26 bytes, so `frame` must hold a whole frame.
int SendData(const unsigned char* frame) {
    return Link().TransmitFrame(frame, CommWnd::FRAME_LENGTH);
}

void SetWinHandle(PortixWindow window) {
    Link().SetOwnerWindow(window);
}

int SetHandle(PortixWindow window) {
    Link().SetOwnerWindow(window);
    return 1;
}

// `buffer` needs room for FRAME_BUFFER_SIZE (128) bytes, the most a stored frame can be.
int ReceiveData(unsigned char* buffer) {
    return Link().CopyLastFrame(buffer);
}

int GetDebugDataBuff(int select, unsigned char* buffer, int* length) {
    return Link().CopyDebugData(select, buffer, length);
}

int ClearDebugDataBuff(void) {
    return Link().ClearReceiveBuffer();
}

int InitData(int /*unused*/) {
    return Link().ResetReceiveState();
}

void debugrxchar(const unsigned char* bytes, int count) {
    Link().InjectReceivedBytes(bytes, count);
}

void SelfPortSendbuff(const unsigned char* bytes, int count) {
    Link().InjectBytesOneByOne(bytes, count);
}

int ctrlpinrts(int on) {
    return Link().SetRts(on);
}

int ctrlpindtr(int on) {
    return Link().SetDtr(on);
}

// Only the type code matters; `value` never reaches the window.
void sendorderframe(int type, float /*value*/) {
    Link().DispatchOrder(type);
}

void setplccountmax(int highest) {
    Link().SetMaxPollAddress(highest);
}

// A count of 0 or less leaves `addresses` unread and turns the exclusions off.
void setrengqplcs(int /*unused*/, int count, const int* addresses) {
    Link().SetAutoOffExclusions(count, addresses);
}

void GetComDllVer(int* version) {
    *version = PortixApp().Version;
}

int ReadVer(void) {
    return PortixApp().Version;
}

int CheckRece(void) {
    return 1;
}

int DataExe2Dll(int /*a*/, int b, int /*c*/, int /*d*/) {
    return b != 0 ? 1 : 0;
}

// `*out` is written only when `b` is non-zero; with `b` 0 it may be null.
int DataDll2Exe(int /*a*/, int b, int* out, int /*d*/) {
    if (b == 0) {
        return -1;
    }
    *out = 0;
    return 0;
}

int GetDllBuff(int /*a*/, int /*b*/, int /*c*/) {
    return 0;
}

int modbusorder(void) {
    return 0;
}

void CreateResource(void) {}

// The alias makes this the very function CreateResource is, so both do nothing.
void DestroyResource(void) __attribute__((alias("CreateResource")));

void ShowDebugForm(void) __attribute__((alias("CreateResource")));
