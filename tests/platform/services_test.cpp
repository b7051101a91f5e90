// Tick clock, last error, message boxes, modules and program files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/modules.h"

using namespace plat;
namespace fs = std::filesystem;

TEST(Clock, VirtualClockMovesOnlyWhenAdvancedAndWraps) {
    // Use(5000) makes GetTickCount return a virtual value that stays put until Advance moves it,
    // so the Sleep(5) just below must leave it at 5000.
    virtual_clock::Use(5000);
    EXPECT_TRUE(virtual_clock::InUse());
    EXPECT_EQ(GetTickCount(), 5000u);
    Sleep(5);
    EXPECT_EQ(GetTickCount(), 5000u);
    virtual_clock::Advance(250);
    EXPECT_EQ(GetTickCount(), 5250u);
    // The count wraps like a 32-bit value: 0xFFFFFF00 + 0x200 is 0x1_0000_0100, which keeps only
    // its low 32 bits, 0x100.
    virtual_clock::Use(0xFFFFFF00u);
    virtual_clock::Advance(0x200);
    EXPECT_EQ(GetTickCount(), 0x100u);
    virtual_clock::UseReal();
    EXPECT_FALSE(virtual_clock::InUse());
    const DWORD a = GetTickCount();
    Sleep(2);
    // Unsigned subtraction gives the elapsed time even if the real count wrapped between the two
    // reads.
    EXPECT_GE(GetTickCount() - a, 2u);
}

TEST(Clock, SwitchingClocksKeepsTimersRemainingTime) {
    const HWND h = CreateMessageWindow("timer", nullptr);
    SetTimer(h, 1, 10000);  // armed on the real clock
    virtual_clock::Use(123);
    // The timer keeps its 10000 ms remaining across the switch to the virtual clock. 9000 ms
    // leaves it 1000 short, so no WM_TIMER is queued yet, and the next 1000 makes it due.
    virtual_clock::Advance(9000);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, h, WM_TIMER, WM_TIMER, PM_REMOVE));
    virtual_clock::Advance(1000);
    EXPECT_TRUE(PeekMessage(&m, h, WM_TIMER, WM_TIMER, PM_REMOVE));
    virtual_clock::UseReal();
    DestroyWindow(h);
}

TEST(LastError, ErrnoMapsToWindowsCodeWithSystemText) {
    const struct {
        int err;
        DWORD code;
    } cases[] = {
        {EACCES, ERROR_ACCESS_DENIED},    {EPERM, ERROR_ACCESS_DENIED},
        {EBADF, ERROR_INVALID_HANDLE},    {EIO, ERROR_BAD_COMMAND},
        {ENXIO, ERROR_BAD_COMMAND},       {ENODEV, ERROR_BAD_COMMAND},
        {EBUSY, ERROR_SHARING_VIOLATION}, {EAGAIN, ERROR_SHARING_VIOLATION},
        {ENOENT, ERROR_FILE_NOT_FOUND},   {EINVAL, ERROR_INVALID_PARAMETER},
    };
    // Each errno maps to a code, but the text stays the system's strerror text. EIO, ENXIO and
    // ENODEV therefore share ERROR_BAD_COMMAND yet keep three different texts.
    for (const auto& c : cases) {
        SetLastErrorFromErrno(c.err);
        EXPECT_EQ(GetLastError(), c.code) << strerror(c.err);
        EXPECT_EQ(LastErrorText(), strerror(c.err));
    }
    // A code set without a text gets its stock message.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(LastErrorText(), "Access is denied.");
    // A text given with the code replaces the stock message for that code.
    SetLastError(22, "custom");
    EXPECT_EQ(GetLastError(), 22u);
    EXPECT_EQ(LastErrorText(), "custom");
    // Per thread: another thread starts clean.
    std::thread([] { EXPECT_EQ(GetLastError(), ERROR_SUCCESS); }).join();
}

TEST(MessageBoxes, PresenterSwapIsProcessWide) {
    struct Shown {
        HWND owner;
        std::string text, caption;
        UINT flags;
    } shown{};
    // SetMessageBoxPresenter returns the presenter it replaces, and an empty function there means
    // the default was in use.
    auto previous = SetMessageBoxPresenter(
        [&](HWND owner, const std::string& text, const std::string& caption, UINT flags) {
            shown = {owner, text, caption, flags};
            return IDYES;
        });
    EXPECT_FALSE(previous);  // the default

    int answer = 0;
    // The box is shown from another thread to prove the presenter is process-wide. join() makes
    // answer and shown safe to read afterwards.
    std::thread([&] {
        answer = MessageBox(nullptr, "Failed to Open :COM3", "Application Error", MB_ICONERROR);
    }).join();
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(shown.text, "Failed to Open :COM3");
    EXPECT_EQ(shown.caption, "Application Error");
    EXPECT_EQ(shown.flags, MB_ICONERROR);

    EXPECT_TRUE(SetMessageBoxPresenter(nullptr));  // hands back the recorder
    // With the default back in place, an MB_OK box answers IDOK.
    EXPECT_EQ(MessageBox(nullptr, "default", "box", MB_OK), IDOK);
}

TEST(MessageBoxes, SwappingWhileBoxesShowIsSafe) {
    std::atomic<bool> stop{false};
    // One thread shows boxes in a loop while this thread replaces the presenter 200 times. A box
    // must never run a presenter while it is being swapped out.
    std::thread shower([&] {
        while (!stop) {
            MessageBox(nullptr, "t", "c", MB_OK);
        }
    });
    for (int i = 0; i < 200; ++i) {
        SetMessageBoxPresenter(
            [](HWND, const std::string&, const std::string&, UINT) { return IDNO; });
    }
    stop = true;
    shower.join();
    // Puts the default back so later tests do not reach this lambda.
    SetMessageBoxPresenter(nullptr);
}

TEST(Modules, TwoLoadedLibrariesShareOneMessageTable) {
    using RegisterFn = unsigned (*)(const char*);
    HMODULE a = LoadLibrary(NAMES_MODULE_A);
    HMODULE b = LoadLibrary(NAMES_MODULE_B);
    ASSERT_NE(a, nullptr) << LastLoadError();
    ASSERT_NE(b, nullptr) << LastLoadError();
    auto registerA = reinterpret_cast<RegisterFn>(GetProcAddress(a, "register_name"));
    auto registerB = reinterpret_cast<RegisterFn>(GetProcAddress(b, "register_name"));
    ASSERT_NE(registerA, nullptr);
    ASSERT_NE(registerB, nullptr);

    // Registering the same name through either module, or through the host below, gives one id, so
    // all three reach one table. The id is checked to lie at or above 0xC000.
    const unsigned id = registerA("SharedAcrossModules");
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(registerB("SharedAcrossModules"), id);
    EXPECT_EQ(RegisterWindowMessage("SharedAcrossModules"), id);

    // A missing export returns null and sets the last error, checked here as 127.
    EXPECT_EQ(GetProcAddress(a, "no_such_export"), nullptr);
    EXPECT_EQ(GetLastError(), 127u);
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(b));
}

TEST(Modules, MissingLibraryFailsWithReason) {
    EXPECT_EQ(LoadLibrary("/nonexistent/libportix.so"), nullptr);
    EXPECT_NE(LastLoadError().find("libportix.so"), std::string::npos);
    // Null input is refused: LoadLibrary returns null and FreeLibrary returns false.
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

namespace {

// What the unload module runs while it is being unloaded.
std::function<void()> gAtUnload;

// A plain function, so its address fits the module's C hook; the per-case work lives in gAtUnload.
void RunAtUnload() {
    if (gAtUnload) {
        gAtUnload();
    }
}

}  // namespace

// A library that ends its threads on unload waits for them while the loader's
// lock is held. A thread that uses the layer for the first time just then
// (its first error, send or loader error) must not need that lock.
TEST(Modules, FirstUseOfTheLayerByAThreadAnUnloadWaitsForFinishes) {
    // Only turns a deadlock into a failure instead of a hung suite.
    constexpr DWORD kHangGuardMs = 30000;
    // The window answers WM_USER with 7, so the sent-message case can tell that its send was
    // served.
    const HWND host = CreateMessageWindow(
        "unload host",
        [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_USER ? 7 : 0; });
    ASSERT_NE(host, nullptr);
    const struct {
        const char* name;
        bool (*firstUse)(HWND host);
    } cases[] = {
        {"last error",
         [](HWND) {
             SetLastError(ERROR_ACCESS_DENIED);
             return GetLastError() == ERROR_ACCESS_DENIED;
         }},
        {"sent message", [](HWND target) { return SendMessage(target, WM_USER, 0, 0) == 7; }},
        {"loader error",
         [](HWND) { return LoadLibrary(nullptr) == nullptr && !LastLoadError().empty(); }},
    };
    for (const auto& c : cases) {
        // Shared with the thread, which may outlive this round if it hangs.
        struct Run {
            Event done;
            std::atomic<bool> ok{false};
        };
        // Held by shared_ptr so that a worker which outlives the guard can still write to run
        // after this round ends.
        auto run = std::make_shared<Run>();
        DWORD waited = WAIT_FAILED;
        // This runs inside the module's destructor, under the loader's lock. It starts a worker
        // whose first call into the layer is c.firstUse, then waits for the worker while pumping
        // messages.
        gAtUnload = [&, use = c.firstUse] {
            std::thread worker([run, use, host] {
                run->ok = use(host);
                run->done.Set();
            });
            // Serves the thread's send to our window meanwhile.
            Event* until[] = {&run->done};
            // Waits at most kHangGuardMs; WAIT_OBJECT_0 means done was set.
            waited = MsgWaitForMultipleObjects(until, kHangGuardMs);
            if (waited == WAIT_OBJECT_0) {
                worker.join();
            } else {
                // A worker that timed out is detached, because joining it would hang. Its copy of
                // run keeps the shared state alive.
                worker.detach();
            }
        };
        HMODULE module = LoadLibrary(UNLOAD_MODULE);
        ASSERT_NE(module, nullptr) << LastLoadError();
        auto setHook =
            reinterpret_cast<void (*)(void (*)())>(GetProcAddress(module, "set_unload_hook"));
        ASSERT_NE(setHook, nullptr);
        // The hook must be set before FreeLibrary, since the module's destructor calls it during
        // the unload.
        setHook(&RunAtUnload);
        EXPECT_TRUE(FreeLibrary(module));
        // Cleared because the lambda captures this round's locals by reference.
        gAtUnload = nullptr;
        // waited stays WAIT_FAILED if the hook never ran.
        EXPECT_EQ(waited, WAIT_OBJECT_0) << c.name << ": the thread did not finish";
        EXPECT_TRUE(run->ok) << c.name;
    }
    DestroyWindow(host);
}

TEST(ProgramFiles, ProgramDirectoryIsTheExecutablesFolder) {
    // canonical resolves links and relative parts, so two spellings of one folder compare equal.
    EXPECT_EQ(fs::canonical(ProgramDirectory()), fs::canonical(TEST_BIN_DIR));
    EXPECT_EQ(fs::path(ProgramPath()).filename(), "platform_services_test");
}

TEST(ProgramFiles, FileExistsWithWildcards) {
    // The pid keeps concurrent runs out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("plat-files-" + std::to_string(getpid()));
    fs::create_directories(dir / "Table");
    for (const char* name : {"Config.ini", "a[1].txt", "Table/orvane2020.sdb"}) {
        std::ofstream(dir / name) << "x";
    }
    const std::string base = dir.string() + "/";
    const struct {
        std::string pattern;
        bool exists;
    } cases[] = {
        {base + "Config.ini", true},
        {base + "*.ini", true},
        {base + "Conf?g.ini", true},
        {base + "Config.in?x", false},
        {base + "*.sdb", false},  // only in the subfolder
        {base + "Table/*.sdb", true},
        {base + "Table", true},
        {base + "a[1].txt", true},  // brackets are literal
        {base + "a1.txt", false},
        {base + "missing.ini", false},
        {"", false},
    };
    // As the cases show, * and ? match inside the last path part only, brackets are literal, a
    // folder name counts, and an empty pattern never matches.
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.pattern), c.exists) << c.pattern;
    }

    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    // A relative pattern is matched against the current directory.
    EXPECT_TRUE(FileExists("*.ini"));
    EXPECT_FALSE(FileExists("*.rtm"));
    // The old directory is restored before the folder is removed.
    fs::current_path(cwd);
    fs::remove_all(dir);
}
