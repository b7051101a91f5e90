/*
 * Portix: the serial link library (libportix.so).
 *
 * A host program loads the library at run time (dlopen) and finds these functions by their
 * plain names. Loading it creates the library's frame link window on the loading thread;
 * unloading it destroys that window, closes the port and ends every thread of the library
 * before the unload call returns.
 *
 * Threads: call every function on the thread that loaded the library, and keep that thread
 * retrieving platform messages while the link is open. The library's timers, the frame
 * assembler and every notice to the owner window run on that thread, and only while it
 * retrieves messages. No function takes a lock; none may be called once the unload has begun.
 *
 * Pointers: no function checks its pointer arguments. A pointer that a function reads or
 * writes must be valid for the stated number of bytes; the library keeps no pointer it was
 * given past the call.
 *
 * Notices: the library sends or posts the registered window message PORTIX_NOTICE_MESSAGE
 * ("CommDLLPORTIX") to the owner window (see SetWinHandle):
 *   wParam PORTIX_NOTICE_FRAME (26)       a complete frame; sent, so the library waits until
 *               the owner has handled it; lParam points at the library's copy of the frame,
 *               valid until the owner's handler returns (copy what you need; free nothing).
 *   wParam PORTIX_NOTICE_NO_REPLY (21)    no reply after the resends; posted; lParam 1.
 *               Without an owner window it is posted to the loading thread's own queue.
 *   wParam PORTIX_NOTICE_NETWORK (5000)   network link state; sent; lParam
 *               PORTIX_NETWORK_CONNECTED (0) connected, PORTIX_NETWORK_LOST (2) lost.
 *
 * Frames: device frames are PORTIX_FRAME_LENGTH (26) bytes: PORTIX_FRAME_START (0xAA),
 * address, command, 22 payload bytes, and the check byte: the low byte of the sum of bytes 0
 * to 24. The library keeps at most PORTIX_FRAME_BUFFER_SIZE (128) bytes of any frame.
 * link/frame_format.h computes and checks the check byte for either side of the link.
 *
 * Network link: instead of a serial port the library can reach the devices through a
 * serial-to-network converter (see OpenComm). The converter's IPv4 address is the setting
 * PORTIX_NET_ADDRESS, an environment variable in dotted-decimal form ("192.168.0.7") read at
 * every open; unset or unreadable, it is 127.0.0.1. The TCP port is PORTIX_NET_PORT (4196).
 * The library connects by itself and keeps a connection standing: after a failed attempt it
 * tries again about every 5 s, after a loss at once. On each connect it sends notice 5000/0
 * and starts its own polling as order type 9 does (see sendorderframe): an address poll
 * every 500 ms, going on at the address and count where that polling last stopped (after
 * type 9 or an earlier connect), so with setplccountmax above 1 the first polls need not go
 * to address 1; any sendorderframe other than type 9 stops it. On a loss it sends 5000/2.
 * Frames written while no connection stands are stored but not sent. Unloading the library
 * ends the connection and its threads.
 */
#ifndef PORTIX_PORTIX_H
#define PORTIX_PORTIX_H

#ifdef __cplusplus
#include "platform/types.h"
typedef plat::HWND PortixWindow;
extern "C" {
#else
typedef struct WindowTag* PortixWindow;
#endif

#define PORTIX_API __attribute__((visibility("default")))

/* Version of this library. */
#define PORTIX_VERSION 105

/* ---- Wire contract ------------------------------------------------------------------- */

/* Name of the registered window message that carries every notice. */
#define PORTIX_NOTICE_MESSAGE "CommDLLPORTIX"
/* wParam of the notices. */
#define PORTIX_NOTICE_FRAME 26
#define PORTIX_NOTICE_NO_REPLY 21
#define PORTIX_NOTICE_NETWORK 5000
/* lParam of PORTIX_NOTICE_NETWORK. */
#define PORTIX_NETWORK_CONNECTED 0
#define PORTIX_NETWORK_LOST 2

/* The network link's converter: the setting (environment variable) with its IPv4 address,
 * its address when the setting is unset or unreadable, and its TCP port. */
#define PORTIX_NET_ADDRESS "PORTIX_NET_ADDRESS"
#define PORTIX_NET_DEFAULT_ADDRESS "127.0.0.1"
#define PORTIX_NET_PORT 4196

/* Device frames. */
#define PORTIX_FRAME_LENGTH 26
#define PORTIX_FRAME_START 0xAA
#define PORTIX_FRAME_BUFFER_SIZE 128

/* ---- Link ---------------------------------------------------------------------------- */

/*
 * Opens the serial port COM<port> at `baud`, 8 data bits, 1 stop bit; `parity` 0 none,
 * 1 odd, anything else even. A `linkSelect` of 255 or more selects the network link for
 * this and every later open until the library is unloaded. `reserved` is not read.
 * An open serial link is closed and opened again. In network mode the open starts connecting
 * to the converter at PORTIX_NET_ADDRESS (a running connection is kept) and returns at once;
 * notice 5000 tells when the link stands.
 * Result: 1 when the serial port was opened; 0 when it could not be opened, and always in
 * network mode.
 */
PORTIX_API int OpenComm(int port, int baud, int parity, int linkSelect, int reserved);

/* OpenComm with narrow arguments in another order; linkSelect 255 selects the network link. */
PORTIX_API int Commopen(unsigned char port, unsigned short baud, unsigned char linkSelect,
                        unsigned char reserved, unsigned char parity);

/* Closes the link (a closed link stays closed); in network mode it also stops connecting.
 * Result: always 1. */
PORTIX_API int CloseComm(void);

/* CloseComm without a result. */
PORTIX_API void CommClose(void);

/* ---- Sending ------------------------------------------------------------------------- */

/*
 * Stores `length` bytes of `buffer` as the frame to resend, writes them to the open link and
 * supervises the reply: 1000 ms after the last write without a complete frame the stored
 * frame is written again, 5 times, then notice 21 is posted. Any write drops a partly
 * received frame. A null `buffer` or a `length` below 2 or above 128 is refused (nothing is
 * stored or written, supervision stops). On a closed link the frame is stored but not written.
 * The bytes are copied before the call returns. Result: always 0.
 * Pacing: the serial port keeps a single frame waiting to be written, and a frame written
 * before the port has taken the previous one replaces it; only the latest goes out. A host
 * therefore paces its frames (one, then the next after its reply or after a pause), also
 * against the library's own frames while the own polling or an automatic off order is due.
 */
PORTIX_API int WriteBuffToPort(const unsigned char* buffer, int length);

/* WriteBuffToPort(frame, 26). Result: always 0. */
PORTIX_API int SendData(const unsigned char* frame);

/* ---- Owner window -------------------------------------------------------------------- */

/* Makes `window` the receiver of every later notice (null: nobody). */
PORTIX_API void SetWinHandle(PortixWindow window);

/* SetWinHandle with a result. Result: always 1. */
PORTIX_API int SetHandle(PortixWindow window);

/* ---- Received data and buffers ------------------------------------------------------- */

/* Copies the last complete frame into `buffer` (room for 128 bytes). Result: its length, 0
 * before the first frame. */
PORTIX_API int ReceiveData(unsigned char* buffer);

/*
 * `select` 0 copies the stored frame (the last one written), 1 the partly received frame,
 * into `buffer` (room for 128 bytes) and writes the count to `*length`. Any other `select`
 * copies nothing and leaves `*length` as it was. Result: the count; 0 for other `select`.
 */
PORTIX_API int GetDebugDataBuff(int select, unsigned char* buffer, int* length);

/* Drops the partly received frame. Result: always 0. */
PORTIX_API int ClearDebugDataBuff(void);

/* Drops the partly received frame; `unused` is not read. Result: always 1. */
PORTIX_API int InitData(int unused);

/* Hands `count` bytes to the frame assembler as one received chunk, as if they had come from
 * the line; a completed frame is noticed to the owner before the call returns. */
PORTIX_API void debugrxchar(const unsigned char* bytes, int count);

/* As debugrxchar, one byte per chunk. */
PORTIX_API void SelfPortSendbuff(const unsigned char* bytes, int count);

/* ---- Line control -------------------------------------------------------------------- */

/* `on` 1 raises RTS, anything else clears it; no effect without an open port. Result: 1. */
PORTIX_API int ctrlpinrts(int on);

/* `on` 1 raises DTR, anything else clears it; no effect without an open port. Result: 1. */
PORTIX_API int ctrlpindtr(int on);

/* ---- Orders and polling -------------------------------------------------------------- */

/*
 * The library's own frames. An order frame is 0xAA, the address, 0x13, a command byte, a data
 * byte, zeros and the check byte; an address poll is 0xAA, the address, 9, zeros and the check
 * byte. Both are written like WriteBuffToPort frames: they replace the stored frame, are
 * supervised and resent, and are dropped (with everything else below still done) while the
 * link is closed. An address poll stays supervised until something answers it.
 *
 * Automatic off order: an order with a non-zero data byte to an address marks it, and the
 * library checks the marks every 5 s: 501 to 505 s after the order, addresses 1 to 15 get
 * the order 255 with data 0 (address 4 and the addresses of setrengqplcs excepted). An order
 * with data 0 to an address takes its mark away; an OpenComm takes all marks away. No other
 * frame of the library's replaces an off order before the port has taken it: each check
 * sends at most one, to the lowest address that is due, and the others follow at the next
 * checks, 5 s apart. A lone order thus gets its off order 505 s later; of n addresses due at
 * one check, the last gets its off order 5 * (n - 1) s after the first (505 + 5 * (n - 1) s
 * after orders given at once).
 *
 * Own polling: every 500 ms an address poll, 11 in a row to each address from 1 to the
 * highest (setplccountmax), then round again from 1 (10 to address 1 in the first round
 * after loading). A close does not stop it. After an automatic off order the next poll
 * follows 500 ms later.
 */

/*
 * One order by type code, to the current address (1 until types 28 to 31 change it); `value`
 * is not read. Every call first stops the own polling and resets the resend count.
 *   1: command 255, data 1
 *   2: command 15, data 0; 3: command 2, data 0; both stop the automatic off checks for every
 *      address (the marks stay) until the next order with data starts them again
 *   4: command 2, data 2
 *   5, 6, 7, 8: command 28 with data 0, 4, 8, 16
 *   9: starts the own polling (no frame)
 *   10 to 17: command and data both 1 << (type - 10)
 *   20 to 27: command 1 << (type - 20), data 0
 *   28 to 31: the current address becomes 1 to 4 (no frame)
 *   0xff0000: an address poll of the current address
 *   other values above 255: command (type >> 8) & 0xff, data type & 0xff
 *   0 or less, 18, 19, 32 to 255: command 0, data 0
 */
PORTIX_API void sendorderframe(int type, float value);

/* Highest address of the own polling; above 255 counts as 255, 0 or less as 1. */
PORTIX_API void setplccountmax(int highest);

/* Addresses that get no automatic off order: the first `count` ints of `addresses` (at most
 * 255 are kept); a `count` of 0 or less exempts none. `unused` is not read. */
PORTIX_API void setrengqplcs(int unused, int count, const int* addresses);

/* ---- Version ------------------------------------------------------------------------- */

/* Writes PORTIX_VERSION to `*version`. */
PORTIX_API void GetComDllVer(int* version);

/* Result: PORTIX_VERSION. */
PORTIX_API int ReadVer(void);

/* ---- Fixed results ------------------------------------------------------------------- */

/* Result: always 1. */
PORTIX_API int CheckRece(void);

/* Result: 1 when `b` is not 0, else 0. */
PORTIX_API int DataExe2Dll(int a, int b, int c, int d);

/* Result: -1 when `b` is 0 (`out` is not used); else 0 is written to `*out` and 0 returned. */
PORTIX_API int DataDll2Exe(int a, int b, int* out, int d);

/* Result: always 0. */
PORTIX_API int GetDllBuff(int a, int b, int c);

/* Result: always 0. */
PORTIX_API int modbusorder(void);

/* No effect; the three names are one function. */
PORTIX_API void CreateResource(void);
PORTIX_API void DestroyResource(void);
PORTIX_API void ShowDebugForm(void);

#ifdef __cplusplus
}

/* The same contract typed for C++, and the type of every export, for hosts that bind the
 * functions by name (GetProcAddress) and for stand-ins that define them. */
namespace portix {

inline constexpr const char* kNoticeMessage = PORTIX_NOTICE_MESSAGE;
inline constexpr plat::WPARAM kNoticeFrame = PORTIX_NOTICE_FRAME;
inline constexpr plat::WPARAM kNoticeNoReply = PORTIX_NOTICE_NO_REPLY;
inline constexpr plat::WPARAM kNoticeNetwork = PORTIX_NOTICE_NETWORK;
inline constexpr plat::LPARAM kNetworkConnected = PORTIX_NETWORK_CONNECTED;
inline constexpr plat::LPARAM kNetworkLost = PORTIX_NETWORK_LOST;

inline constexpr int kFrameLength = PORTIX_FRAME_LENGTH;
inline constexpr unsigned char kFrameStart = PORTIX_FRAME_START;
inline constexpr int kFrameBufferSize = PORTIX_FRAME_BUFFER_SIZE;

using OpenCommFn = decltype(&::OpenComm);
using CommopenFn = decltype(&::Commopen);
using CloseCommFn = decltype(&::CloseComm);
using CommCloseFn = decltype(&::CommClose);
using WriteBuffToPortFn = decltype(&::WriteBuffToPort);
using SendDataFn = decltype(&::SendData);
using SetWinHandleFn = decltype(&::SetWinHandle);
using SetHandleFn = decltype(&::SetHandle);
using ReceiveDataFn = decltype(&::ReceiveData);
using GetDebugDataBuffFn = decltype(&::GetDebugDataBuff);
using ClearDebugDataBuffFn = decltype(&::ClearDebugDataBuff);
using InitDataFn = decltype(&::InitData);
using debugrxcharFn = decltype(&::debugrxchar);
using SelfPortSendbuffFn = decltype(&::SelfPortSendbuff);
using ctrlpinrtsFn = decltype(&::ctrlpinrts);
using ctrlpindtrFn = decltype(&::ctrlpindtr);
using sendorderframeFn = decltype(&::sendorderframe);
using setplccountmaxFn = decltype(&::setplccountmax);
using setrengqplcsFn = decltype(&::setrengqplcs);
using GetComDllVerFn = decltype(&::GetComDllVer);
using ReadVerFn = decltype(&::ReadVer);

}  // namespace portix
#endif

#endif /* PORTIX_PORTIX_H */
