// The debug marker file: with "VelmoraPort.DLL" in the current folder at load time, every
// open leaves one empty file named after the local time in the folder temp beside the host
// program (this test's executable, not the library's folder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "link_host.h"
#include "platform/modules.h"

namespace {

namespace fs = std::filesystem;

std::set<fs::path> Files(const fs::path& dir) {
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        files.insert(entry.path());
    }
    return files;
}

// "yyyymmddhhmmss.txt"
bool IsTimeStampName(const std::string& name) {
    return name.size() == 18 && name.substr(14) == ".txt" &&
           std::all_of(name.begin(), name.begin() + 14,
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool OpenInThisProcess(const fs::path& file) {
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec) == file) {
            return true;
        }
    }
    return false;
}

// Both cases in one test: they share the temp folder beside the test program.
class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir_ = fs::current_path();
        char pattern[] = "/tmp/portix-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDir_ = pattern;
        fs::current_path(workDir_);
        tempDir_ = fs::path(plat::ProgramDirectory()) / "temp";
        fs::create_directories(tempDir_);
        before_ = Files(tempDir_);
    }

    void TearDown() override {
        for (const auto& file : NewFiles()) {
            fs::remove(file);
        }
        fs::current_path(previousDir_);
        fs::remove_all(workDir_);
    }

    std::set<fs::path> NewFiles() const {
        std::set<fs::path> added;
        for (const auto& file : Files(tempDir_)) {
            if (before_.count(file) == 0) {
                added.insert(file);
            }
        }
        return added;
    }

    fs::path previousDir_;
    fs::path workDir_;
    fs::path tempDir_;
    std::set<fs::path> before_;
};

TEST_F(DebugLogTest, EachOpenLeavesOneEmptyFile) {
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker ? "marker present" : "marker absent");
        if (marker) {
            std::ofstream(workDir_ / "VelmoraPort.DLL") << "";
        }
        // The marker is looked for when the library is loaded.
        link_host::LinkHost host;
        ASSERT_TRUE(host.loaded()) << host.loadError();
        for (int open = 0; open < 2; ++open) {
            // No such port: the log is made before the port is tried.
            host.Run([&] { return host.x().OpenComm(99, 9600, 0, 8, 1); });
            const auto added = NewFiles();
            if (!marker) {
                EXPECT_TRUE(added.empty());
                continue;
            }
            ASSERT_EQ(added.size(), 1u) << "open " << open;
            const fs::path log = *added.begin();
            EXPECT_TRUE(IsTimeStampName(log.filename().string())) << log;
            EXPECT_EQ(fs::file_size(log), 0u);
            EXPECT_TRUE(OpenInThisProcess(log));
            host.Run([&] { return host.x().CloseComm(); });
            EXPECT_FALSE(OpenInThisProcess(log));
            fs::remove(log);
        }
    }
}

}  // namespace
