// Loading, using and unloading the library again and again in one process: each unload
// really unmaps it and leaves no thread behind (run under AddressSanitizer for leaks).
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "link_host.h"

namespace {

namespace fs = std::filesystem;

std::size_t ThreadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

bool LibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libportix.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A pseudo-terminal entered as COM1 in a ports folder of our own, so an open has a line to
// open (and a worker to start) wherever the serial port is implemented.
class PtyPort {
public:
    PtyPort() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            return;
        }
        char pattern[] = "/tmp/portix-ports-XXXXXX";
        dir_ = mkdtemp(pattern);
        fs::create_symlink(name, dir_ / "COM1");
        setenv("PORTIX_PORTS_DIR", dir_.c_str(), 1);
    }
    ~PtyPort() {
        unsetenv("PORTIX_PORTS_DIR");
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
        close(slave_);
        close(master_);
    }
    bool ok() const { return !dir_.empty(); }

private:
    int master_ = -1;
    int slave_ = -1;
    fs::path dir_;
};

TEST(UnloadTest, HundredLoadsLeaveNothingBehind) {
    PtyPort port;
    ASSERT_TRUE(port.ok());
    ASSERT_FALSE(LibraryMapped());
    // Taken after the first round: the platform layer may keep a thread of its own.
    std::size_t threads = 0;
    const auto frame = link_host::MakeFrame(1, 0x81, {1, 2});
    for (int round = 0; round < 100; ++round) {
        {
            link_host::LinkHost host;
            ASSERT_TRUE(host.loaded()) << host.loadError();
            const auto result = host.Run([&] {
                int version = 0;
                host.x().GetComDllVer(&version);
                host.x().OpenComm(1, 9600, 0, 8, 1);
                host.x().WriteBuffToPort(frame.data(), 26);
                host.x().debugrxchar(frame.data(), 26);
                // Left open: the unload has to close the port and end its worker.
                return version;
            });
            EXPECT_EQ(result, 105);
            EXPECT_EQ(host.notices().size(), 1u);
        }
        ASSERT_FALSE(LibraryMapped()) << "round " << round;
        if (round == 0) {
            threads = ThreadCount();
        }
        ASSERT_EQ(ThreadCount(), threads) << "round " << round;
    }
}

}  // namespace
