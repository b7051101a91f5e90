// The main window on a program folder of its own, for the suites that drive
// it: the folder (the empty database, Config.ini), the data module, the
// window's creation and close with the console's boxes recorded, and the
// ways to serve its events on the real or the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "data/data_moddul_ado.h"
#include "form_power_mian.h"
#include "recording_link.h"
#include "recording_prompter.h"
#include "supply_sim.h"

namespace console_window {

// A fresh folder, the program's own for the object's life.
class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    bool Ok() const { return dir_.isValid(); }
    QString Path() const { return dir_.path(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    std::filesystem::path FsPath() const { return dir_.path().toStdString(); }
    // Table/orvane2020.sdb, a copy of the empty database.
    bool PlaceDatabase() const;
    void WriteConfig(const std::string& text) const;
    // Config.ini as it stands; empty when there is none.
    QString ConfigText() const;

private:
    QTemporaryDir dir_;
};

// The main window on a program folder with the database in place, created by
// the test on the link library of its choice, closed after the test.
class MainWindowFixture : public ::testing::Test {
protected:
    // The database, `config` as Config.ini, and the data module.
    void MakeProgramFolder(const std::string& config);
    void CreateForm(const std::string& linkPath,
                    const QStringList& arguments = {QStringLiteral("voltiq")});
    void TearDown() override;
    // Serves the GUI thread's pending events a few rounds.
    static void Serve();
    // Serves events (real time) until `done` holds or `deadlineMs` passed.
    static bool WaitUntil(const std::function<bool()>& done, int deadlineMs = 5000);

    TempProgramFolder folder_;
    std::unique_ptr<TDataModdulADO> data_;
    std::unique_ptr<TFormPowerMian> form_;
    RecordingPrompter boxes_;
};

// The window on the real link library with the simulated supply on the port
// COM1 of the folder's own port directory, in real time. A box from the link
// fails the test: nothing on this road should raise one.
class SupplySimWindowFixture : public MainWindowFixture {
protected:
    // Starts the supply; `options.linkPath` is set here.
    void StartSupplySim(supply_sim::Options options);
    void TearDown() override;

    std::unique_ptr<supply_sim::SupplySim> sim_;
};

// The window on the recording link library and the virtual clock, which
// moves on whenever the GUI thread would block, so that nested waits end
// without real time passing.
class RecordingWindowFixture : public MainWindowFixture {
protected:
    RecordingWindowFixture();
    ~RecordingWindowFixture() override;

    // The window on the recording link, with nothing recorded yet.
    void CreateOnRecordingLink(int openResult = 1,
                               const QStringList& arguments = {QStringLiteral("voltiq")});
    // First show, and the three set-mode frames it queues.
    void ShowAndSettle();
    // Moves the clock `ms` on in 10 ms steps, serving events after each.
    static void Run(std::uint32_t ms);
    // The supply's reply as the link library hands it to the window.
    void Reply(std::uint8_t address, const supply_sim::Reading& r);

    RecordingLink* link_ = nullptr;

private:
    QMetaObject::Connection stepper_;
};

}  // namespace console_window
