// The binding to the link library: loading by full path, the eight names,
// wrappers that stay harmless without the library or a name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "device/portix_binding.h"
#include "fake_portix.h"
#include "platform/modules.h"

namespace {

// Finds the fake's own export through the binding's DllHandle, so the fake must be loaded. The
// record it returns is the one the fake's functions write into.
const FakePortixCalls& FakeCalls() {
    using Getter = const void* (*)();
    auto getter = reinterpret_cast<Getter>(plat::GetProcAddress(DllHandle, "FakePortixCalls"));
    return *static_cast<const FakePortixCalls*>(getter());
}

bool StillLoaded(const char* path) {
    // RTLD_NOLOAD returns a handle only for a library already loaded and never loads one. A found
    // handle is one more reference, so it is given back at once.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

class PortixBinding : public ::testing::Test {
protected:
    // Drops the library and returns to the default path, so each test starts with nothing loaded.
    void TearDown() override {
        UnloadPortDll();
        SetPortDllPath({});
    }
};

TEST_F(PortixBinding, DefaultPathIsTheLibraryInTheProgramFolder) {
    SetPortDllPath({});
    EXPECT_EQ(PortDllPath(), plat::ProgramDirectory() + "/libportix.so");
}

TEST_F(PortixBinding, WithoutTheLibraryEveryWrapperDoesNothingAndReturnsZero) {
    SetPortDllPath("/nonexistent/libportix.so");
    EXPECT_FALSE(LoadPortDll());
    EXPECT_EQ(DllHandle, nullptr);
    EXPECT_EQ(DllVersion, 0);

    std::int32_t version = -1;
    // Without the library the wrapper never writes through the pointer, so the -1 stays.
    DllGetComDllVer(&version);
    EXPECT_EQ(version, -1);
    DllSetWinHandle(nullptr);
    // Only the first byte is 0xAA; the rest are zero.
    const std::array<std::uint8_t, 26> frame{0xAA};
    EXPECT_EQ(DllOpenComm(1, 9600, 0, 8, 1), 0);
    EXPECT_EQ(DllWriteBuffToPort(frame.data(), 26), 0);
    EXPECT_EQ(DllCloseComm(), 0);
    UnloadPortDll();
    EXPECT_EQ(DllHandle, nullptr);
}

TEST_F(PortixBinding, ALibraryWithoutCtrlpinrtsServesEveryCallTheConsoleMakes) {
    SetPortDllPath(FAKE_PORTIX_PATH);
    ASSERT_TRUE(LoadPortDll());
    // 99 is what the fake's GetComDllVer writes.
    EXPECT_EQ(DllVersion, 99);
    for (const char* name : {"GetComDllVer", "SetWinHandle", "OpenComm", "CloseComm", "InitData",
                             "WriteBuffToPort", "ctrlpindtr"}) {
        EXPECT_TRUE(PortDllExportBound(name)) << name;
    }
    EXPECT_FALSE(PortDllExportBound("ctrlpinrts"));

    int token = 0;
    // Only the address matters: the fake stores the handle and the test compares it.
    const auto window = reinterpret_cast<plat::HWND>(&token);
    DllSetWinHandle(window);
    EXPECT_EQ(FakeCalls().window, static_cast<void*>(window));

    // 7 here and 1 below are the fake's fixed answers to OpenComm and CloseComm.
    EXPECT_EQ(DllOpenComm(3, 9600, 0, 8, 1), 7);
    const int expectedArgs[5] = {3, 9600, 0, 8, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(FakeCalls().openArgs[i], expectedArgs[i]) << "argument " << i;
    }

    std::array<std::uint8_t, 26> frame{};
    for (size_t i = 0; i < frame.size(); ++i) {
        // Distinct bytes 0xAA, 0xAB and so on, so matching the last of the 26 shows the whole
        // length was copied.
        frame[i] = static_cast<std::uint8_t>(0xAA + i);
    }
    EXPECT_EQ(DllWriteBuffToPort(frame.data(), 26), 26);
    EXPECT_EQ(FakeCalls().lastWriteLength, 26);
    EXPECT_EQ(FakeCalls().lastWrite[25], frame[25]);

    EXPECT_EQ(DllCloseComm(), 1);
    EXPECT_EQ(FakeCalls().closes, 1);
}

TEST_F(PortixBinding, UnloadingTwiceReleasesTheLibraryOnce) {
    // An extra reference of our own shows whether a second release happened.
    void* own = dlopen(FAKE_PORTIX_PATH, RTLD_NOW | RTLD_LOCAL);
    // Own reference plus the binding's makes two. One release leaves the library loaded; a second
    // release by the binding would reach zero and StillLoaded would fail.
    ASSERT_NE(own, nullptr);
    SetPortDllPath(FAKE_PORTIX_PATH);
    ASSERT_TRUE(LoadPortDll());
    UnloadPortDll();
    UnloadPortDll();
    EXPECT_EQ(DllHandle, nullptr);
    EXPECT_TRUE(StillLoaded(FAKE_PORTIX_PATH));
    // Nothing calls into a library the console has let go of.
    EXPECT_EQ(DllOpenComm(1, 9600, 0, 8, 1), 0);
    dlclose(own);
    // Our reference was the last, so the binding holds none.
    EXPECT_FALSE(StillLoaded(FAKE_PORTIX_PATH));
}

TEST_F(PortixBinding, LoadingTwiceIsReleasedByOneUnload) {
    SetPortDllPath(FAKE_PORTIX_PATH);
    ASSERT_TRUE(LoadPortDll());
    const plat::HMODULE first = DllHandle;
    // A second load keeps the same handle and takes no extra reference, so one unload leaves
    // nothing loaded.
    EXPECT_TRUE(LoadPortDll());
    EXPECT_EQ(DllHandle, first);
    EXPECT_EQ(DllVersion, 99);
    UnloadPortDll();
    EXPECT_FALSE(StillLoaded(FAKE_PORTIX_PATH));
}

TEST_F(PortixBinding, TheLinkLibraryReportsVersion105) {
    // The real link library, which also exports ctrlpinrts.
    SetPortDllPath(PORTIX_PATH);
    ASSERT_TRUE(LoadPortDll());
    EXPECT_EQ(DllVersion, 105);
    for (const char* name : {"GetComDllVer", "SetWinHandle", "OpenComm", "CloseComm", "InitData",
                             "WriteBuffToPort", "ctrlpinrts", "ctrlpindtr"}) {
        EXPECT_TRUE(PortDllExportBound(name)) << name;
    }
}

}  // namespace
