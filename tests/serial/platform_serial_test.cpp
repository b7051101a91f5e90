// The platform's serial port calls against a pseudo-terminal whose master
// plays the far end of the line.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/last_error.h"
#include "platform/serial.h"
#include "pty_peer.h"

namespace {

using namespace std::chrono_literals;
using plat::DWORD;
using plat::HANDLE;
using pty_peer::Bytes;

// Opens a port by name for reading and writing, unshared, existing only and overlapped. On failure
// it returns INVALID_HANDLE_VALUE and leaves the reason in the last error.
HANDLE Open(const char* name) {
    return plat::CreateFile(name, plat::GENERIC_READ | plat::GENERIC_WRITE, 0, nullptr,
                            plat::OPEN_EXISTING, plat::FILE_FLAG_OVERLAPPED, nullptr);
}

// Fills 256 elements with 0 through 255 in order.
Bytes AllByteValues() {
    Bytes bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

// COM1 links to a fresh pseudo-terminal and is opened in SetUp. The slave's settings are captured
// before the open, so a test can see what the open changed. TearDown closes the port unless a test
// has already closed it and reset the handle.
class SerialLine : public ::testing::Test {
protected:
    void SetUp() override {
        ports.Link(1, peer.SlavePath());
        // Read before Open, so it shows the line as the pseudo-terminal driver made it.
        lineBeforeOpen = peer.LineSettings();
        port = Open("COM1");
        ASSERT_NE(port, plat::INVALID_HANDLE_VALUE) << plat::LastErrorText();
    }
    void TearDown() override {
        // Faults a test armed but did not use must not carry over into the next test.
        plat::serial_faults::ClearAll();
        if (port != plat::INVALID_HANDLE_VALUE) {
            plat::CloseHandle(port);
        }
    }

    // Changes settings the way a caller would: read the current state, let BuildCommDCB change
    // only the fields the text names, then write it back. Each step asserts and names the text on
    // failure.
    void Apply(const char* text) {
        plat::DCB dcb;
        ASSERT_TRUE(plat::GetCommState(port, &dcb));
        ASSERT_TRUE(plat::BuildCommDCB(text, &dcb)) << text;
        ASSERT_TRUE(plat::SetCommState(port, &dcb)) << text;
    }

    // Reads `count` bytes, allowing the line a few seconds to bring them.
    Bytes Read(DWORD count) {
        // Only the read total constant is set, to 5000 ms. The read ends when count bytes have
        // arrived or 5 s have passed, and the result is cut to what actually came.
        plat::COMMTIMEOUTS timeouts{0, 0, 5000, 0, 0};
        EXPECT_TRUE(plat::SetCommTimeouts(port, &timeouts));
        Bytes bytes(count);
        DWORD got = 0;
        EXPECT_TRUE(plat::ReadFile(port, bytes.data(), count, &got, nullptr));
        bytes.resize(got);
        return bytes;
    }

    // Returns the input queue length from ClearCommError's COMSTAT. The error flags it also
    // returns are ignored.
    DWORD Queued() {
        DWORD errors = 0;
        plat::COMSTAT stat{};
        EXPECT_TRUE(plat::ClearCommError(port, &errors, &stat));
        return stat.cbInQue;
    }

    pty_peer::PtyPeer peer;
    pty_peer::PortsFolder ports;
    termios lineBeforeOpen{};
    // INVALID_HANDLE_VALUE tells TearDown there is nothing to close.
    HANDLE port = plat::INVALID_HANDLE_VALUE;
};

TEST_F(SerialLine, EveryByteValuePassesBothWaysUnchanged) {
    // The line was a cooked terminal until the port opened it: the port made it raw.
    ASSERT_EQ(lineBeforeOpen.c_lflag & (ICANON | ECHO | ISIG),
              static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    ASSERT_EQ(lineBeforeOpen.c_iflag & (ICRNL | IXON), static_cast<tcflag_t>(ICRNL | IXON));
    ASSERT_NE(lineBeforeOpen.c_oflag & OPOST, 0u);
    Apply("baud=9600 parity=N data=8 stop=1");
    // Forwards and backwards, so CR is followed by LF as well as preceded by it.
    Bytes bytes = AllByteValues();
    // The result is 512 bytes. At the join 0xFF is followed by 0xFF, so a repeated byte is covered
    // too.
    bytes.insert(bytes.end(), bytes.rbegin(), bytes.rend());

    DWORD written = 0;
    ASSERT_TRUE(
        plat::WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    // All 512 bytes are taken in one call.
    EXPECT_EQ(written, bytes.size());
    ASSERT_TRUE(peer.WaitForReceived(bytes.size(), 5s));
    EXPECT_EQ(peer.Received(), bytes);

    ASSERT_TRUE(peer.Write(bytes));
    EXPECT_EQ(Read(static_cast<DWORD>(bytes.size())), bytes);
    // The far end's count is still 512 after it wrote to the port, so nothing it sent came back.
    EXPECT_EQ(peer.Received().size(), bytes.size()) << "the port echoed what it received";
}

TEST_F(SerialLine, SettingsTextIsWhatTheFarEndSees) {
    struct Case {
        const char* text;
        speed_t speed;
        tcflag_t parityBits;  // PARODD | CMSPAR as the far end sees them
        bool twoStops;
        DWORD baud;
        plat::BYTE parity;
        plat::BYTE size;
    };
    // Keys and values are read regardless of case, as BAUD=, n and s show. The rate 96 is expected
    // as 9600 on both the line and in the DCB.
    const Case cases[] = {
        {"baud=9600 parity=O data=8 stop=1", B9600, PARODD, false, 9600, plat::ODDPARITY, 8},
        {"baud=9600 parity=N data=8 stop=1", B9600, 0, false, 9600, plat::NOPARITY, 8},
        {"baud=19200 parity=E data=7 stop=2", B19200, 0, true, 19200, plat::EVENPARITY, 7},
        {"baud=96 parity=n data=5 stop=1", B9600, 0, false, 9600, plat::NOPARITY, 5},
        {"BAUD=115200 PARITY=M DATA=8 STOP=1", B115200, PARODD | CMSPAR, false, 115200,
         plat::MARKPARITY, 8},
        {"baud=300 parity=s data=6 stop=2", B300, CMSPAR, true, 300, plat::SPACEPARITY, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Apply(c.text);
        // A pseudo-terminal keeps speed, stop bits, PARODD and CMSPAR, but
        // its driver forces CS8 and clears PARENB; the port reports those two.
        const termios t = peer.LineSettings();
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parityBits);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
        // Raw: nothing echoed, edited, translated, stripped or flow-controlled.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT |
                               PARMRK | INPCK),
                  0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        // Both must be set: the receiver is enabled and the modem status lines are ignored.
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));

        plat::DCB dcb;
        ASSERT_TRUE(plat::GetCommState(port, &dcb));
        // The DCB read back keeps the requested data size and parity, even where the
        // pseudo-terminal shows otherwise.
        EXPECT_EQ(dcb.BaudRate, c.baud);
        EXPECT_EQ(dcb.Parity, c.parity);
        EXPECT_EQ(dcb.ByteSize, c.size);
        EXPECT_EQ(dcb.StopBits, c.twoStops ? plat::TWOSTOPBITS : plat::ONESTOPBIT);
    }
}

TEST_F(SerialLine, UnsupportedSettingsFailAndKeepTheLine) {
    Apply("baud=9600 parity=N data=8 stop=1");
    // Each change starts from a fresh copy of the working 9600 8N1 state, so only one field is out
    // of range at a time.
    const std::vector<std::function<void(plat::DCB&)>> changes = {
        [](plat::DCB& d) { d.BaudRate = 12345; },
        [](plat::DCB& d) { d.BaudRate = 14400; },  // a Windows rate termios lacks
        [](plat::DCB& d) { d.StopBits = plat::ONE5STOPBITS; },
        [](plat::DCB& d) { d.ByteSize = 9; },
        [](plat::DCB& d) { d.Parity = 7; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        plat::DCB dcb;
        ASSERT_TRUE(plat::GetCommState(port, &dcb));
        changes[i](dcb);
        // Each refused change must leave the far end at 9600 baud and CS8, so a rejected state is
        // not partly applied.
        EXPECT_FALSE(plat::SetCommState(port, &dcb));
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
        const termios t = peer.LineSettings();
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    }
}

// "  Baud=12\tSTOP=1.5 " shows that leading and trailing spaces and a tab separator are accepted,
// that 12 reads as 1200, and that 1.5 stop bits are allowed. "data=5 baud=12345" shows that keys
// come in any order and that BuildCommDCB takes a rate that SetCommState later refuses.
TEST(BuildCommDCB, ChangesOnlyWhatTheTextNames) {
    struct Case {
        const char* text;
        DWORD baud;
        plat::BYTE parity, size, stop;
    };
    // From 4800 baud, even parity, 7 data bits, 2 stop bits.
    const Case cases[] = {
        {"", 4800, plat::EVENPARITY, 7, plat::TWOSTOPBITS},
        {"parity=N", 4800, plat::NOPARITY, 7, plat::TWOSTOPBITS},
        {"baud=9600 parity=N data=8 stop=1", 9600, plat::NOPARITY, 8, plat::ONESTOPBIT},
        {"  Baud=12\tSTOP=1.5 ", 1200, plat::EVENPARITY, 7, plat::ONE5STOPBITS},
        {"data=5 baud=12345", 12345, plat::EVENPARITY, 5, plat::TWOSTOPBITS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        plat::DCB dcb;
        dcb.BaudRate = 4800;
        dcb.Parity = plat::EVENPARITY;
        dcb.ByteSize = 7;
        dcb.StopBits = plat::TWOSTOPBITS;
        dcb.fRtsControl = plat::RTS_CONTROL_ENABLE;
        // The empty text succeeds and changes nothing.
        ASSERT_TRUE(plat::BuildCommDCB(c.text, &dcb));
        EXPECT_EQ(dcb.BaudRate, c.baud);
        EXPECT_EQ(dcb.Parity, c.parity);
        EXPECT_EQ(dcb.ByteSize, c.size);
        EXPECT_EQ(dcb.StopBits, c.stop);
        // fRtsControl is not named by any text, so it must survive every parse.
        EXPECT_EQ(dcb.fRtsControl, plat::RTS_CONTROL_ENABLE);
    }
}

// Each text must fail as a whole. Commas and the bare positional form are not read, speed is not a
// key, and "=N" has no key. Data sizes 4 and 9 fail while 5 to 8 pass elsewhere, and stop=3 fails.
TEST(BuildCommDCB, UnreadableTextFailsAndLeavesTheBlock) {
    for (const char* text :
         {"baud=", "baud=fast", "baud=-1", "parity=X", "parity=no", "data=9", "data=4", "stop=3",
          "speed=9600", "baud=9600,parity=N", "9600,n,8,1", "baud=9600 =N"}) {
        SCOPED_TRACE(text);
        plat::DCB dcb;
        dcb.BaudRate = 4800;
        ASSERT_FALSE(plat::BuildCommDCB(text, &dcb));
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
        // The checks expect a default DCB to hold no parity and 8 data bits. A failed parse must
        // leave these and the 4800 rate untouched.
        EXPECT_EQ(dcb.BaudRate, 4800u);
        EXPECT_EQ(dcb.Parity, plat::NOPARITY);
        EXPECT_EQ(dcb.ByteSize, 8);
    }
}

TEST(SerialNames, ResolveThroughThePortsFolder) {
    pty_peer::PortsFolder ports;
    ports.Link(3, "/dev/null");
    ports.Link(12, "/nowhere");  // a dangling entry still names the port
    const std::string dir = ports.Path();
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"COM3", dir + "/COM3"},
        {"com3", dir + "/COM3"},
        {"\\\\.\\COM12", dir + "/COM12"},
        {"COM12", dir + "/COM12"},
        {"COM1", "/dev/ttyS0"},
        {"\\\\.\\COM10", "/dev/ttyS9"},
        {"COM0", ""},
        {"COM03", ""},
        {"COM", ""},
        {"COM1x", ""},
        {"COM/../x", ""},
        {"LPT1", ""},
        {"\\\\.\\", ""},
        {"COM1234567890", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::ResolveCommPortPath(c.name), c.path) << c.name;
    }
}

// COM7's link dangles, and COM0, LPT1 and the empty name do not resolve; each fails with
// ERROR_FILE_NOT_FOUND.
TEST(SerialOpen, MissingPortFails) {
    pty_peer::PortsFolder ports;
    ports.Link(7, "/nowhere/tty");
    for (const char* name : {"COM7", "COM0", "LPT1", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Open(name), plat::INVALID_HANDLE_VALUE);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
    }
    ports.Link(8, "/dev/null");  // exists, but is no serial device
    // /dev/null exists, so the open gets past resolution, but it must still fail. Only a nonzero
    // error code is required.
    EXPECT_EQ(Open("COM8"), plat::INVALID_HANDLE_VALUE);
    EXPECT_NE(plat::GetLastError(), plat::ERROR_SUCCESS);
}

TEST_F(SerialLine, SecondOpenIsRefusedUntilClosed) {
    // COM12 now names the same slave that SetUp opened as COM1, so both names meet the same
    // exclusive device.
    ports.Link(12, peer.SlavePath());
    EXPECT_TRUE(peer.SlaveExclusive());
    for (const char* name : {"COM1", "\\\\.\\COM12"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Open(name), plat::INVALID_HANDLE_VALUE);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_ACCESS_DENIED);
    }
    ASSERT_TRUE(plat::CloseHandle(port));
    // The far end still holds the line, so the tty outlives the close: the
    // exclusive flag must go with it, or only root could open the port again.
    EXPECT_FALSE(peer.SlaveExclusive());
    // The reopen goes through the other name, which shows the lock belongs to the device and not
    // to a name.
    port = Open("\\\\.\\COM12");
    EXPECT_NE(port, plat::INVALID_HANDLE_VALUE) << plat::LastErrorText();
}

TEST_F(SerialLine, EventWaitCompletesOnBytesAndOnMaskChange) {
    plat::Event event;
    plat::OVERLAPPED record{};
    record.hEvent = &event;
    DWORD events = 0;

    // Without a mask the wait is refused at once and nothing is left pending.
    EXPECT_FALSE(plat::WaitCommEvent(port, &events, &record));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER) << "no mask set";

    ASSERT_TRUE(plat::SetCommMask(port, plat::EV_RXCHAR | plat::EV_RXFLAG));
    EXPECT_FALSE(plat::WaitCommEvent(port, &events, &record));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_IO_PENDING);
    EXPECT_FALSE(plat::WaitCommEvent(port, &events, &record));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER) << "a wait is pending";
    // Neither the pending wait nor the refused second wait has signalled the event.
    EXPECT_FALSE(event.IsSet());

    const Bytes three = {0x11, 0x13, 0x03};
    // The bytes include 0x11 and 0x13, which a terminal not in raw mode would treat as flow
    // control. Here they must arrive as data.
    ASSERT_TRUE(peer.Write(three));
    EXPECT_EQ(plat::WaitForSingleObject(event, 5000), plat::WAIT_OBJECT_0);
    DWORD transferred = 0;
    EXPECT_TRUE(plat::GetOverlappedResult(port, &record, &transferred, 0));
    // Completing the wait consumed nothing: all three bytes are still queued.
    EXPECT_EQ(Queued(), 3u);

    // Bytes already queued complete the next wait at once.
    EXPECT_TRUE(plat::WaitCommEvent(port, &events, &record));
    EXPECT_EQ(events, plat::EV_RXCHAR | plat::EV_RXFLAG);
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(Read(3), three);

    // Read has emptied the queue, so a new wait goes pending, and polling its result without
    // waiting gives ERROR_IO_INCOMPLETE.
    EXPECT_FALSE(plat::WaitCommEvent(port, &events, &record));
    ASSERT_EQ(plat::GetLastError(), plat::ERROR_IO_PENDING);
    EXPECT_FALSE(plat::GetOverlappedResult(port, &record, &transferred, 0));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_IO_INCOMPLETE);
    // Changing the mask, even to zero, completes the pending wait: the event is set and the result
    // now succeeds.
    ASSERT_TRUE(plat::SetCommMask(port, 0));
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(plat::GetOverlappedResult(port, &record, &transferred, 0));
}

TEST_F(SerialLine, PurgeDiscardsQueuedInput) {
    ASSERT_TRUE(peer.Write(Bytes(10, 0x55)));
    ASSERT_TRUE(plat::SetCommMask(port, plat::EV_RXCHAR));
    plat::Event event;
    plat::OVERLAPPED record{};
    record.hEvent = &event;
    DWORD events = 0;
    // The bytes were written before the mask was set, so the wait may complete at once or go
    // pending. The branch accepts either order.
    if (!plat::WaitCommEvent(port, &events, &record)) {
        ASSERT_EQ(plat::GetLastError(), plat::ERROR_IO_PENDING);
        ASSERT_EQ(plat::WaitForSingleObject(event, 5000), plat::WAIT_OBJECT_0);
    }
    ASSERT_GT(Queued(), 0u);
    ASSERT_TRUE(plat::PurgeComm(port, plat::PURGE_RXABORT | plat::PURGE_RXCLEAR));
    EXPECT_EQ(Queued(), 0u);
    // 0x10 is not a flag combination PurgeComm accepts.
    EXPECT_FALSE(plat::PurgeComm(port, 0x10));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
}

TEST_F(SerialLine, ReadEndsAtItsTimeoutsWithWhatItGot) {
    ASSERT_TRUE(peer.Write(Bytes{1, 2, 3}));
    plat::COMMTIMEOUTS timeouts{0, 0, 300, 0, 0};
    ASSERT_TRUE(plat::SetCommTimeouts(port, &timeouts));
    Bytes buffer(10);
    DWORD got = 0;
    // Asked for 10 bytes with only 3 sent, the read ends at the 300 ms total and still succeeds
    // with 3.
    ASSERT_TRUE(plat::ReadFile(port, buffer.data(), 10, &got, nullptr));
    EXPECT_EQ(got, 3u);

    timeouts = {plat::MAXDWORD, 0, 0, 0, 0};  // return at once with what is there
    ASSERT_TRUE(plat::SetCommTimeouts(port, &timeouts));
    ASSERT_TRUE(plat::ReadFile(port, buffer.data(), 10, &got, nullptr));
    // Nothing is left after the first read, so the read returns at once with 0 and succeeds.
    EXPECT_EQ(got, 0u);
}

TEST(SerialWrite, FailsAtItsDeadlineWhenTheLineStalls) {
    // A far end that never reads: the write cannot finish.
    int master = -1;
    int slave = -1;
    char name[128] = {};
    // No PtyPeer here: the master is never read, so the pseudo-terminal's buffer fills. The slave
    // name is linked straight as COM2.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    pty_peer::PortsFolder ports;
    ports.Link(2, name);
    const HANDLE port = Open("COM2");
    ASSERT_NE(port, plat::INVALID_HANDLE_VALUE);
    // Only the write total constant is set, to 200 ms. The 1,048,576-byte write (1 << 20) must
    // stop there with ERROR_SEM_TIMEOUT and report a short count.
    plat::COMMTIMEOUTS timeouts{0, 0, 0, 0, 200};
    ASSERT_TRUE(plat::SetCommTimeouts(port, &timeouts));
    const Bytes big(1 << 20, 0x5A);
    DWORD written = 0;
    EXPECT_FALSE(
        plat::WriteFile(port, big.data(), static_cast<DWORD>(big.size()), &written, nullptr));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_SEM_TIMEOUT);
    EXPECT_LT(written, big.size());
    plat::CloseHandle(port);
    // Both descriptors from openpty are closed here, since no PtyPeer owns them.
    close(master);
    close(slave);
}

TEST_F(SerialLine, HangUpFailsWithCode22AndNoWaitSpins) {
    ASSERT_TRUE(plat::SetCommMask(port, plat::EV_RXCHAR));
    plat::Event event;
    plat::OVERLAPPED record{};
    record.hEvent = &event;
    DWORD events = 0;
    ASSERT_FALSE(plat::WaitCommEvent(port, &events, &record));
    ASSERT_EQ(plat::GetLastError(), plat::ERROR_IO_PENDING);

    peer.HangUp();
    // The pending wait reports the hang-up once.
    EXPECT_EQ(plat::WaitForSingleObject(event, 5000), plat::WAIT_OBJECT_0);

    // A 26-byte frame with 0xAA first and zeros after it.
    const plat::BYTE frame[26] = {0xAA};
    DWORD written = 0;
    EXPECT_FALSE(plat::WriteFile(port, frame, sizeof frame, &written, &record));
    // After the hang-up, writing, waiting and clearing errors each fail with ERROR_BAD_COMMAND,
    // the 22 of the test name, as the link test's box text pairs them.
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_BAD_COMMAND);
    EXPECT_FALSE(plat::WaitCommEvent(port, &events, &record));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_BAD_COMMAND);
    DWORD errors = 0;
    plat::COMSTAT stat{};
    EXPECT_FALSE(plat::ClearCommError(port, &errors, &stat));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_BAD_COMMAND);

    // The line is out of the poll set: a wait on the record's event sleeps.
    const auto before = plat::WaitPollPasses();
    EXPECT_EQ(plat::WaitForSingleObject(event, 100), plat::WAIT_TIMEOUT);
    // At most 3 poll passes in 100 ms: a hung-up descriptor kept in the poll set would wake the
    // wait over and over.
    EXPECT_LE(plat::WaitPollPasses() - before, 3u);
}

TEST_F(SerialLine, ClosedHandleFailsEveryCallWith6) {
    ASSERT_TRUE(plat::CloseHandle(port));
    const HANDLE closed = port;
    // Resetting port keeps TearDown from closing the handle a second time.
    port = plat::INVALID_HANDLE_VALUE;
    plat::Event event;
    plat::OVERLAPPED record{};
    record.hEvent = &event;
    plat::BYTE byte = 0;
    DWORD n = 0;
    plat::DCB dcb;
    plat::COMMTIMEOUTS timeouts;
    plat::COMSTAT stat{};
    const std::vector<std::pair<const char*, std::function<plat::BOOL(HANDLE)>>> calls = {
        {"CloseHandle", [](HANDLE h) { return plat::CloseHandle(h); }},
        {"SetCommTimeouts", [&](HANDLE h) { return plat::SetCommTimeouts(h, &timeouts); }},
        {"SetCommMask", [](HANDLE h) { return plat::SetCommMask(h, 1); }},
        {"GetCommMask", [&](HANDLE h) { return plat::GetCommMask(h, &n); }},
        {"GetCommState", [&](HANDLE h) { return plat::GetCommState(h, &dcb); }},
        {"SetCommState", [&](HANDLE h) { return plat::SetCommState(h, &dcb); }},
        {"WaitCommEvent", [&](HANDLE h) { return plat::WaitCommEvent(h, &n, &record); }},
        {"ClearCommError", [&](HANDLE h) { return plat::ClearCommError(h, &n, &stat); }},
        {"ReadFile", [&](HANDLE h) { return plat::ReadFile(h, &byte, 1, &n, &record); }},
        {"WriteFile", [&](HANDLE h) { return plat::WriteFile(h, &byte, 1, &n, &record); }},
        {"GetOverlappedResult",
         [&](HANDLE h) { return plat::GetOverlappedResult(h, &record, &n, 0); }},
        {"PurgeComm", [](HANDLE h) { return plat::PurgeComm(h, plat::PURGE_RXCLEAR); }},
        {"EscapeCommFunction", [](HANDLE h) { return plat::EscapeCommFunction(h, plat::SETRTS); }},
    };
    // All 13 calls must fail with ERROR_INVALID_HANDLE for a closed handle, for
    // INVALID_HANDLE_VALUE and for null. Clearing the last error first makes sure the code comes
    // from the call itself.
    for (const HANDLE handle : {closed, plat::INVALID_HANDLE_VALUE, HANDLE{nullptr}}) {
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            plat::SetLastError(0);
            EXPECT_FALSE(call(handle));
            EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);
        }
    }
}

TEST_F(SerialLine, InjectedFaultFailsTheNamedStepOnly) {
    using Step = plat::serial_faults::Step;
    plat::DCB dcb;
    ASSERT_TRUE(plat::GetCommState(port, &dcb));
    // A count of 2 fails exactly the next two SetCommState calls with code 31. The third succeeds,
    // and GetCommState is never affected.
    plat::serial_faults::FailNext(Step::SetCommState, 31, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(plat::SetCommState(port, &dcb));
        EXPECT_EQ(plat::GetLastError(), 31u);
    }
    EXPECT_TRUE(plat::GetCommState(port, &dcb));
    EXPECT_TRUE(plat::SetCommState(port, &dcb));

    plat::serial_faults::FailNext(Step::CreateFile, plat::ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open("COM1"), plat::INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_ACCESS_DENIED);

    plat::serial_faults::FailNext(Step::WriteFile, plat::ERROR_BAD_COMMAND);
    const plat::BYTE byte = 0x42;
    DWORD written = 0;
    // The armed WriteFile fault fails only this write; the next one goes through.
    EXPECT_FALSE(plat::WriteFile(port, &byte, 1, &written, nullptr));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_BAD_COMMAND);
    EXPECT_TRUE(plat::WriteFile(port, &byte, 1, &written, nullptr));
    ASSERT_TRUE(peer.WaitForReceived(1, 5s));
    // The far end holds only the second write's byte, so the failed write sent nothing.
    EXPECT_EQ(peer.Received(), Bytes{0x42});
}

TEST_F(SerialLine, ModemLinesNeedADeviceThatHasThem) {
    // 99 is not a function EscapeCommFunction accepts, so it fails before the device is touched.
    EXPECT_FALSE(plat::EscapeCommFunction(port, 99));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
    // A pseudo-terminal has no modem lines: the request fails with the system's reason.
    EXPECT_FALSE(plat::EscapeCommFunction(port, plat::SETRTS));
    EXPECT_NE(plat::GetLastError(), plat::ERROR_SUCCESS);
    EXPECT_FALSE(plat::LastErrorText().empty());
}

}  // namespace
