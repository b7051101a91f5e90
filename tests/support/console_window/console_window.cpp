/*
 * Implements the fixtures declared in console_window.h. A temporary directory is registered as the
 * program folder for its lifetime and receives a copy of the empty database and a Config.ini, and
 * MainWindowFixture builds the data module on it and then the window on a chosen link library.
 * SupplySimWindowFixture points the link at a port directory inside that folder and turns every
 * platform message box into a test failure. RecordingWindowFixture replaces real time with the
 * virtual clock and reaches the recording library's state through its exported accessor. TearDown
 * undoes all of this in reverse order of creation.
 */
#include "console_window.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "bridge/qt_bridge.h"
#include "device/portix_binding.h"
#include "link/portix.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/modules.h"
#include "program.h"

namespace console_window {

TempProgramFolder::TempProgramFolder() {
    // The folder stays registered only while this object lives; the destructor clears it.
    SetProgramFolder(dir_.path());
}

TempProgramFolder::~TempProgramFolder() {
    // The destructor body runs before the QTemporaryDir member is destroyed, so the folder is
    // unregistered before the directory is removed.
    SetProgramFolder({});
}

bool TempProgramFolder::PlaceDatabase() const {
    // The Table directory is made first because QFile::copy does not create directories and fails
    // if the target already exists.
    return QDir(dir_.path()).mkpath(QStringLiteral("Table")) &&
           QFile::copy(QStringLiteral(EMPTY_DATABASE),
                       dir_.filePath(QStringLiteral("Table/orvane2020.sdb")));
}

void TempProgramFolder::WriteConfig(const std::string& text) const {
    // std::ios::trunc replaces any earlier Config.ini. A failed write is not reported.
    std::ofstream(FsPath() / "Config.ini", std::ios::trunc) << text;
}

QString TempProgramFolder::ConfigText() const {
    QFile file(dir_.filePath(QStringLiteral("Config.ini")));
    // A missing or unreadable file gives an empty string, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// A fixed four rounds, so that events posted while one round is served are handled by the next
// round.
void MainWindowFixture::Serve() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// After the deadline, `done` is checked once more, so a condition met during the last 10 ms wait
// still counts as success.
bool MainWindowFixture::WaitUntil(const std::function<bool()>& done, int deadlineMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return done();
        }
        bridge::WaitServingMessages(10);
    }
    return true;
}

void MainWindowFixture::MakeProgramFolder(const std::string& config) {
    // ASSERT_TRUE returns only from this function. The caller goes on, and the test is already
    // marked failed.
    ASSERT_TRUE(folder_.Ok());
    ASSERT_TRUE(folder_.PlaceDatabase());
    folder_.WriteConfig(config);
    data_ = std::make_unique<TDataModdulADO>(folder_.Path());
    data_->DataModuleCreate();
    // A global raw pointer into data_. TearDown clears it before data_ is destroyed.
    DataModdulADO = data_.get();
}

void MainWindowFixture::CreateForm(const std::string& linkPath, const QStringList& arguments) {
    // The link library path is set before the window is built, and TearDown clears it.
    SetPortDllPath(linkPath);
    form_ = std::make_unique<TFormPowerMian>(arguments);
}

void MainWindowFixture::TearDown() {
    // Close, then serve, then destroy, so events queued by the close are handled while the window
    // still exists.
    if (form_) {
        form_->close();
        Serve();
        form_.reset();
    }
    DataModdulADO = nullptr;
    data_.reset();
    SetPortDllPath({});
}

void SupplySimWindowFixture::StartSupplySim(supply_sim::Options options) {
    const std::filesystem::path ports = folder_.FsPath() / "ports";
    std::filesystem::create_directories(ports);
    ::setenv("PORTIX_PORTS_DIR", ports.c_str(), 1);
    options.linkPath = (ports / "COM1").string();
    sim_ = std::make_unique<supply_sim::SupplySim>(options);
    ASSERT_TRUE(sim_->Ok()) << sim_->Error();
    // Every link box fails the test and answers IDOK, so the code that raised it carries on.
    plat::SetMessageBoxPresenter(
        [](plat::HWND, const std::string& text, const std::string& caption, plat::UINT) {
            ADD_FAILURE() << "link box " << caption << ": " << text;
            return plat::IDOK;
        });
}

void SupplySimWindowFixture::TearDown() {
    // The base TearDown runs first, so boxes raised while the window closes still meet the failing
    // presenter, and the port directory and the simulator outlive the window.
    MainWindowFixture::TearDown();
    plat::SetMessageBoxPresenter({});
    ::unsetenv("PORTIX_PORTS_DIR");
    sim_.reset();
}

RecordingWindowFixture::RecordingWindowFixture() {
    // The clock starts at 10'000'000 and advances 10 ms each time the GUI thread's dispatcher is
    // about to block.
    plat::virtual_clock::Use(10'000'000);
    stepper_ = QObject::connect(QAbstractEventDispatcher::instance(),
                                &QAbstractEventDispatcher::aboutToBlock,
                                [] { plat::virtual_clock::Advance(10); });
}

RecordingWindowFixture::~RecordingWindowFixture() {
    // Disconnected before returning to real time, so no later block advances a clock that is no
    // longer in use.
    QObject::disconnect(stepper_);
    plat::virtual_clock::UseReal();
}

void RecordingWindowFixture::CreateOnRecordingLink(int openResult, const QStringList& arguments) {
    CreateForm(RECORDING_LINK_PATH, arguments);
    using StateFn = RecordingLink* (*)();
    // The state object is reached through the library's exported function. Calls recorded while
    // the window was being built are then cleared.
    link_ = reinterpret_cast<StateFn>(plat::GetProcAddress(DllHandle, "RecordingLinkState"))();
    ASSERT_NE(link_, nullptr);
    link_->calls.clear();
    link_->openResult = openResult;
}

// Run(2000) takes 200 steps of 10 ms. The calls are then cleared, so a test sees only what
// follows.
void RecordingWindowFixture::ShowAndSettle() {
    form_->show();
    Serve();
    Run(2000);
    link_->calls.clear();
}

void RecordingWindowFixture::Run(std::uint32_t ms) {
    // A duration that is not a multiple of 10 rounds up: 15 ms gives steps at t = 0 and t = 10,
    // which is 20 ms.
    for (std::uint32_t t = 0; t < ms; t += 10) {
        plat::virtual_clock::Advance(10);
        Serve();
    }
}

void RecordingWindowFixture::Reply(std::uint8_t address, const supply_sim::Reading& r) {
    const supply_sim::Frame f = supply_sim::ReplyFrame(address, r);
    // The address of the local frame goes in lParam, with kNoticeFrame as wParam.
    plat::SendMessage(form_->Handle(), WM_LINK_NOTIFY, portix::kNoticeFrame,
                      reinterpret_cast<plat::LPARAM>(f.data()));
}

}  // namespace console_window
