// CSerialPort and its worker against a pseudo-terminal, with an owner window
// on a thread of its own that records what the worker hands over.
#include "serial_port.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/messages.h"
#include "pty_peer.h"

namespace {

using namespace std::chrono_literals;
using plat::DWORD;
using pty_peer::Bytes;
using Step = plat::serial_faults::Step;

constexpr DWORD kMask = EV_RXCHAR | EV_RXFLAG;
constexpr DWORD kBufferSize = 2156;

struct Received {
    plat::UINT message;
    Bytes bytes;  // WM_LINK_BYTES only
    plat::LPARAM lParam;
};

struct Box {
    std::string text;
    std::string caption;
    plat::UINT flags;
};

Bytes Frame(std::uint8_t address) {
    Bytes frame(26, 0);
    frame[0] = 0xAA;
    frame[1] = address;
    frame[2] = 0x81;
    std::uint8_t sum = 0;
    for (int i = 0; i < 25; ++i) {
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    }
    frame[25] = sum;
    return frame;
}

// The host's GUI thread in miniature: a message loop, the owner window, and
// calls run on that thread while the test thread waits.
class OwnerThread {
public:
    OwnerThread() {
        std::promise<void> ready;
        thread_ = std::thread([this, &ready] { Main(ready); });
        ready.get_future().wait();
    }
    ~OwnerThread() {
        plat::PostMessage(control_, plat::WM_CLOSE, 0, 0);
        thread_.join();
    }

    plat::HWND owner() const { return owner_; }

    void Run(std::function<void()> fn) {
        plat::SendMessage(control_, kRun, reinterpret_cast<plat::WPARAM>(&fn), 0);
    }

    std::vector<Received> received() const {
        std::lock_guard lock(mu_);
        return received_;
    }
    size_t Count(plat::UINT message) const {
        std::lock_guard lock(mu_);
        size_t n = 0;
        for (const Received& r : received_) {
            n += r.message == message;
        }
        return n;
    }
    Bytes BytesReceived() const {
        std::lock_guard lock(mu_);
        Bytes all;
        for (const Received& r : received_) {
            all.insert(all.end(), r.bytes.begin(), r.bytes.end());
        }
        return all;
    }
    // Wakes WaitFor for a change that is not a message (a box).
    void Notify() {
        std::lock_guard lock(mu_);
        changed_.notify_all();
    }
    // Waits in real time until `done` holds.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mu_);
        return changed_.wait_for(lock, timeout, [&] {
            lock.unlock();
            const bool result = done();
            lock.lock();
            return result;
        });
    }

private:
    static constexpr plat::UINT kRun = plat::WM_USER + 100;

    void Main(std::promise<void>& ready) {
        control_ = plat::CreateMessageWindow(
            "control", [](plat::HWND h, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
                if (msg == kRun) {
                    (*reinterpret_cast<std::function<void()>*>(w))();
                    return plat::LRESULT{0};
                }
                if (msg == plat::WM_CLOSE) {
                    plat::PostQuitMessage(0);
                    return plat::LRESULT{0};
                }
                return plat::DefWindowProc(h, msg, w, l);
            });
        owner_ = plat::CreateMessageWindow(
            "owner", [this](plat::HWND h, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
                if (msg < WM_LINK_BREAK || msg > WM_LINK_WAIT_FAILED) {
                    return plat::DefWindowProc(h, msg, w, l);
                }
                Received r{msg, {}, l};
                if (msg == WM_LINK_BYTES) {
                    const auto* bytes = reinterpret_cast<const std::uint8_t*>(w);
                    r.bytes.assign(bytes, bytes + l);
                }
                std::lock_guard lock(mu_);
                received_.push_back(std::move(r));
                changed_.notify_all();
                return plat::LRESULT{0};
            });
        ready.set_value();
        plat::MSG msg;
        while (plat::GetMessage(&msg, nullptr, 0, 0)) {
            plat::DispatchMessage(&msg);
        }
        plat::DestroyWindow(owner_);
        plat::DestroyWindow(control_);
    }

    std::thread thread_;
    plat::HWND control_ = nullptr;
    plat::HWND owner_ = nullptr;
    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::vector<Received> received_;
};

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ =
            plat::SetMessageBoxPresenter([this](plat::HWND, const std::string& text,
                                                const std::string& caption, plat::UINT flags) {
                if (beforeBox) {
                    beforeBox();
                }
                // Shown on the owner's thread, as the console shows every box: a box
                // of the worker is a blocking send that the owner's thread must serve.
                host.Run([&] {
                    std::lock_guard lock(boxMu_);
                    boxes_.push_back({text, caption, flags});
                });
                host.Notify();
                return plat::IDOK;
            });
        ports.Link(1, peer->SlavePath());
        host.Run([this] { port = std::make_unique<CSerialPort>(); });
    }
    void TearDown() override {
        host.Run([this] { port.reset(); });
        plat::serial_faults::ClearAll();
        plat::SetMessageBoxPresenter(std::move(previous_));
    }

    int Open(plat::UINT number = 1, char parity = 'N', int baud = 9600) {
        int result = -1;
        host.Run([&] {
            result =
                port->OpenSerialPort(host.owner(), number, baud, parity, 8, 1, kMask, kBufferSize);
        });
        return result;
    }
    void OpenAndStart() {
        ASSERT_EQ(Open(), 1);
        host.Run([this] { port->StartWorker(); });
    }
    // Also waits until the worker has passed its start, whose purge would
    // discard what the far end sends before.
    void OpenAndSettle() {
        OpenAndStart();
        Queue(Frame(0));
        ASSERT_TRUE(peer->WaitForReceived(26, 5s));
        peer->ClearReceived();
    }
    void Queue(const Bytes& bytes) {
        host.Run([&] { port->QueueWrite(bytes.data(), static_cast<DWORD>(bytes.size())); });
    }
    void Close() {
        host.Run([this] { port->CloseSerialPort(); });
    }
    std::vector<Box> boxes() {
        std::lock_guard lock(boxMu_);
        return boxes_;
    }
    size_t BoxCount(const std::string& caption) {
        size_t n = 0;
        for (const Box& b : boxes()) {
            n += b.caption == caption;
        }
        return n;
    }

    std::unique_ptr<pty_peer::PtyPeer> peer = std::make_unique<pty_peer::PtyPeer>();
    pty_peer::PortsFolder ports;
    OwnerThread host;
    std::unique_ptr<CSerialPort> port;
    // Run by the presenter, on the showing thread, before the box goes to the owner's thread.
    std::function<void()> beforeBox;

private:
    plat::MessageBoxPresenter previous_;
    std::mutex boxMu_;
    std::vector<Box> boxes_;
};

TEST_F(SerialPortTest, OpenSetsTheLineFromItsArguments) {
    struct Case {
        char parity;
        tcflag_t bits;
    };
    // A pseudo-terminal shows PARODD but clears PARENB: 'E' looks like 'N' there.
    for (const Case c : {Case{'N', 0}, Case{'O', PARODD}, Case{'E', 0}}) {
        SCOPED_TRACE(c.parity);
        ASSERT_EQ(Open(1, c.parity), 1);
        const termios t = peer->LineSettings();
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & PARODD, c.bits);
        EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    }
    for (const Box& b : boxes()) {
        ADD_FAILURE() << b.caption << ": " << b.text;
    }
}

TEST_F(SerialPortTest, PortNumbersFromTenOpenByTheDevicePath) {
    struct Case {
        plat::UINT number;
        const char* name;
        bool exists;
    };
    const Case cases[] = {
        {9, "COM9", true},
        {10, "\\\\.\\COM10", true},
        {0, "COM0", false},
        {11, "\\\\.\\COM11", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ports.Link(c.number, c.exists ? peer->SlavePath() : "/nowhere");
        EXPECT_EQ(Open(c.number), c.exists ? 1 : 0);
        EXPECT_EQ(plat::serial_faults::LastCreateFileName(), c.name);
        Close();
    }
    EXPECT_TRUE(boxes().empty()) << "a port that does not open shows no box";
}

TEST_F(SerialPortTest, FailedSetupStepShowsItsBoxAndStillOpens) {
    struct Case {
        Step step;
        const char* name;
    };
    const Case cases[] = {
        {Step::SetCommTimeouts, "SetCommTimeouts()"}, {Step::SetCommMask, "SetCommMask()"},
        {Step::GetCommState, "GetCommState()"},       {Step::BuildCommDCB, "BuildCommDCB()"},
        {Step::SetCommState, "SetCommState()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = boxes().size();
        plat::serial_faults::FailNext(c.step, plat::ERROR_ACCESS_DENIED);
        // 19200 shows whether the steps after the failed one were skipped.
        ASSERT_EQ(Open(1, 'N', 19200), 1);
        const auto shown = boxes();
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown.back().caption, "Application Error");
        EXPECT_EQ(shown.back().text, std::string("WARNING:  ") + c.name +
                                         " Failed with the following error: \n"
                                         "Access is denied.\nPort: 1\n");
        EXPECT_EQ(shown.back().flags, plat::MB_ICONERROR);
        const termios t = peer->LineSettings();
        EXPECT_NE(cfgetospeed(&t), static_cast<speed_t>(B19200));
        Close();
        ASSERT_EQ(Open(1, 'N', 9600), 1);  // back to a known line
    }
    // An unsupported rate: the system refuses the settings.
    ASSERT_EQ(Open(1, 'N', 12345), 1);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().text,
              "WARNING:  SetCommState() Failed with the following error: \n"
              "The parameter is incorrect.\nPort: 1\n");
}

TEST_F(SerialPortTest, WrittenFrameArrivesByteExactAndTheLatestQueuedWriteWins) {
    ASSERT_EQ(Open(), 1);
    const Bytes first = Frame(1);
    const Bytes second = Frame(2);
    Queue(first);
    Queue(second);
    host.Run([this] { port->StartWorker(); });
    ASSERT_TRUE(peer->WaitForReceived(26, 5s));
    const Bytes third = Frame(3);
    Queue(third);
    ASSERT_TRUE(peer->WaitForReceived(52, 5s));
    Bytes expected = second;
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_EQ(peer->Received(), expected);
}

TEST_F(SerialPortTest, ReplyInPiecesArrivesAsChunksEachAfterAnEventChar) {
    OpenAndSettle();
    const Bytes reply = Frame(7);
    const size_t pieces[] = {10};
    ASSERT_TRUE(peer->WriteInPieces(reply, pieces, [this] {
        ASSERT_TRUE(host.WaitFor([this] { return host.BytesReceived().size() >= 10; }));
    }));
    ASSERT_TRUE(host.WaitFor([this] { return host.BytesReceived().size() >= 26; }));
    EXPECT_EQ(host.BytesReceived(), reply);

    // Each wake sends WM_LINK_EVENT_CHAR and then drains: one chunk, or more
    // when bytes keep arriving during the drain.
    const auto got = host.received();
    size_t chunks = 0;
    size_t wakes = 0;
    for (const Received& r : got) {
        if (r.message == WM_LINK_EVENT_CHAR) {
            EXPECT_EQ(r.lParam, 1);
            ++wakes;
        } else if (r.message == WM_LINK_BYTES) {
            ++chunks;
            EXPECT_GT(wakes, 0u) << "bytes before the first event char";
            EXPECT_EQ(static_cast<size_t>(r.lParam), r.bytes.size());
        } else {
            ADD_FAILURE() << "unexpected message " << r.message;
        }
    }
    EXPECT_EQ(chunks, 2u);
    EXPECT_GE(wakes, 1u);
    EXPECT_EQ(got.front().message, WM_LINK_EVENT_CHAR);
}

TEST_F(SerialPortTest, HangUpBreaksThePortOnceAndItNeverSpins) {
    OpenAndStart();
    const Bytes frame = Frame(1);
    Queue(frame);
    ASSERT_TRUE(peer->WaitForReceived(26, 5s));

    peer->HangUp();
    // The worker notices the hang-up in its event wait; after that every wake
    // of the broken port (one per write) ends in a failed event wait.
    ASSERT_TRUE(host.WaitFor([&] { return host.Count(WM_LINK_WAIT_FAILED) >= 1; }));
    for (size_t i = 1; i <= 3; ++i) {
        Queue(frame);
        ASSERT_TRUE(host.WaitFor([&] { return host.Count(WM_LINK_WAIT_FAILED) >= 1 + i; }));
    }
    const size_t failedWaits = host.Count(WM_LINK_WAIT_FAILED);
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(host.Count(WM_LINK_WAIT_FAILED), failedWaits + 1) << "the worker spins";

    // The one box is the write's; the failed event waits of the gone device show none.
    const std::vector<Box> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "COM WriteFile Error");
    EXPECT_EQ(shown[0].text, "COM1 ERROR_BAD_COMMAND\xEF\xBC\x8CWriteFile() Error Code:22");
    EXPECT_EQ(shown[0].flags, plat::MB_ICONSTOP);

    Close();
    peer = std::make_unique<pty_peer::PtyPeer>();
    ports.Link(1, peer->SlavePath());
    OpenAndStart();
    Queue(frame);
    ASSERT_TRUE(peer->WaitForReceived(26, 5s));
    EXPECT_EQ(peer->Received(), frame);
}

// A failed event wait of a live port shows its box once per open; one that
// reports the device gone (22) shows none. Either way the owner hears of each
// failure, the worker sleeps until the next write, and the port still works.
TEST_F(SerialPortTest, EventWaitFailuresByCode) {
    struct Case {
        DWORD code;
        const char* text;
    };
    const Case cases[] = {
        {22, nullptr},
        {31,
         "WARNING:  WaitCommEvent() Failed with the following error: \n"
         "A device attached to the system is not functioning.\nPort: 1\n"},
    };
    const Bytes frame = Frame(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        OpenAndSettle();
        const size_t boxesBefore = boxes().size();
        const size_t failedBefore = host.Count(WM_LINK_WAIT_FAILED);
        plat::serial_faults::FailNext(Step::WaitCommEvent, c.code, 3);
        for (size_t i = 1; i <= 3; ++i) {
            Queue(frame);
            ASSERT_TRUE(peer->WaitForReceived(26 * i, 5s));
            ASSERT_TRUE(
                host.WaitFor([&] { return host.Count(WM_LINK_WAIT_FAILED) >= failedBefore + i; }));
        }
        const std::vector<Box> shown = boxes();
        ASSERT_EQ(shown.size(), boxesBefore + (c.text ? 1 : 0));
        if (c.text != nullptr) {
            EXPECT_EQ(shown.back().caption, "Application Error");
            EXPECT_EQ(shown.back().text, c.text);
        }
        Close();
        peer->ClearReceived();
    }
}

TEST_F(SerialPortTest, WriteErrorsByCode) {
    struct Case {
        DWORD code;
        const char* caption;
        std::string text;
        bool breaks;
    };
    const Case cases[] = {
        {5, "COM WriteFile Error", "COM1 ERROR_ACCESS_DENIED\xEF\xBC\x8CWriteFile() Error Code:5",
         true},
        {6, nullptr, "", true},
        {31, "Application Error",
         "WARNING:  WriteFile() Failed with the following error: \n"
         "A device attached to the system is not functioning.\nPort: 1\n",
         false},
    };
    const Bytes frame = Frame(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        OpenAndStart();
        peer->ClearReceived();
        const size_t boxesBefore = boxes().size();
        const size_t failedBefore = host.Count(WM_LINK_WAIT_FAILED);
        plat::serial_faults::FailNext(Step::WriteFile, c.code);
        Queue(frame);
        if (c.caption != nullptr) {
            ASSERT_TRUE(host.WaitFor([&] { return boxes().size() > boxesBefore; }));
            EXPECT_EQ(boxes()[boxesBefore].caption, c.caption);
            EXPECT_EQ(boxes()[boxesBefore].text, c.text);
        }
        if (c.breaks) {
            // Every later write is dropped without a box; the failed event waits
            // of the broken port show one box in all.
            for (size_t i = 1; i <= 3; ++i) {
                ASSERT_TRUE(host.WaitFor(
                    [&] { return host.Count(WM_LINK_WAIT_FAILED) >= failedBefore + i; }));
                Queue(frame);
            }
            ASSERT_TRUE(
                host.WaitFor([&] { return host.Count(WM_LINK_WAIT_FAILED) >= failedBefore + 4; }));
            EXPECT_EQ(boxes().size(), boxesBefore + (c.caption ? 1 : 0) + 1);
            EXPECT_TRUE(peer->Received().empty());
        } else {
            Queue(frame);
            ASSERT_TRUE(peer->WaitForReceived(26, 5s));
            EXPECT_EQ(peer->Received(), frame);
        }
        Close();
    }
}

TEST_F(SerialPortTest, FailedReadShowsItsBoxAndTheDrainGoesOn) {
    OpenAndSettle();
    plat::serial_faults::FailNext(Step::ReadFile, 31);
    const Bytes reply = Frame(9);
    ASSERT_TRUE(peer->Write(reply));
    EXPECT_TRUE(host.WaitFor([&] { return host.BytesReceived().size() >= 26; }));
    EXPECT_EQ(host.BytesReceived(), reply);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].text.find("WARNING:  ReadFile() Failed"), std::string::npos);
}

TEST_F(SerialPortTest, CloseAndDestroyEndTheWorkerWhileTheLineFloods) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "close");
        OpenAndSettle();
        peer->StartFlood(Frame(5));
        ASSERT_TRUE(host.WaitFor([this] { return host.BytesReceived().size() > 1000; }));
        if (destroy) {
            host.Run([this] { port = std::make_unique<CSerialPort>(); });
        } else {
            Close();
        }
        peer->StopFlood();
        EXPECT_TRUE(boxes().empty());
    }
}

// Without an owner window the close still serves what other threads send to its thread (here
// the worker's box, shown on that thread) and sleeps while it waits, though a message of the
// host's own sits in the queue all the while; that message is left for the host.
TEST_F(SerialPortTest, CloseWithoutOwnerServesSentMessagesAndSleeps) {
    int opened = -1;
    host.Run([&] {
        opened = port->OpenSerialPort(nullptr, 1, 9600, 'N', 8, 1, kMask, kBufferSize);
        port->StartWorker();
    });
    ASSERT_EQ(opened, 1);

    // The next write fails; the worker holds its box back until released, so that the box
    // reaches the owner's thread while the close waits there.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    beforeBox = [&entered, released] {
        entered.set_value();
        released.wait();
    };
    plat::serial_faults::FailNext(Step::WriteFile, 31);
    Queue(Frame(1));
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
    std::thread releaser([&release] {
        std::this_thread::sleep_for(100ms);  // room for a busy wait to show
        release.set_value();
    });

    constexpr plat::UINT kHostMessage = plat::WM_USER + 7;
    bool leftQueued = false;
    plat::serial_faults::ClearAll();
    host.Run([&] {
        plat::PostMessage(nullptr, kHostMessage, 0, 0);
        port->CloseSerialPort();
        plat::MSG msg;
        leftQueued = plat::PeekMessage(&msg, nullptr, kHostMessage, kHostMessage, plat::PM_REMOVE);
    });
    releaser.join();
    beforeBox = nullptr;
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].text.find("WriteFile()"), std::string::npos);
    // The close clears the event mask at every turn of its wait.
    EXPECT_LE(plat::serial_faults::CallCount(Step::SetCommMask), 10u) << "the close spins";
    EXPECT_TRUE(leftQueued);
}

TEST_F(SerialPortTest, CloseWithoutOpenAndLineControlOnAClosedPortDoNothing) {
    Close();
    Close();
    host.Run([this] {
        EXPECT_EQ(port->RaiseRts(), 0);
        EXPECT_EQ(port->ClearDtr(), 0);
        EXPECT_EQ(port->WorkerStarted, 0);
    });
    OpenAndStart();
    Close();
    Close();
    host.Run([this] {
        EXPECT_EQ(port->WorkerStarted, 0);
        EXPECT_EQ(port->RaiseDtr(), 0);
    });
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
