// The main window on a program folder of its own: Config.ini, a fresh
// database, and a link library chosen by the test.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/data_moddul_ado.h"
#include "device/portix_binding.h"
#include "form_power_mian.h"
#include "program.h"
#include "prompter.h"
#include "recording_prompter.h"

// Builds a throwaway program folder under /tmp with a copied empty database and a Config.ini, and
// points the program and the global DataModdulADO at it. It then lets a test create the main
// window on a link library of its choice. The folder and data module must exist before CreateForm
// makes the window. TearDown undoes the window, data module and link path in turn, then deletes
// the folder.
class FormFixture : public ::testing::Test {
protected:
    // Call first in SetUp of the suite: the link library and the settings.
    void MakeProgramFolder(const std::string& config) {
        // mkdtemp replaces the six X's with a unique name and creates the folder, so concurrent
        // runs never share one.
        char tmpl[] = "/tmp/voltiq_device_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ / "Table");
        std::filesystem::copy_file(EMPTY_DATABASE, dir_ / "Table" / "orvane2020.sdb");
        WriteConfig(config);
        SetProgramFolder(QString::fromStdString(dir_.string()));
        data_ = std::make_unique<TDataModdulADO>(QString::fromStdString(dir_.string()));
        data_->DataModuleCreate();
        DataModdulADO = data_.get();
    }
    void WriteConfig(const std::string& text) {
        std::ofstream(dir_ / "Config.ini", std::ios::trunc) << text;
    }
    void CreateForm(const std::string& linkPath) {
        SetPortDllPath(linkPath);
        form_ = std::make_unique<TFormPowerMian>(QStringList{QStringLiteral("voltiq")});
    }
    void TearDown() override {
        if (form_) {
            // The window is closed and events served before it is destroyed, so work posted by the
            // close still finds it alive.
            form_->close();
            Serve();
            form_.reset();
        }
        // The global pointer is cleared before the data module it points to is destroyed.
        DataModdulADO = nullptr;
        data_.reset();
        SetPortDllPath({});
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }
    static void Serve() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    int PowerDataRows() {
        QSqlQuery q(data_->ASQLite3DB1());
        q.exec(QStringLiteral("select count(*) from PowerData"));
        // -1 when the count query yields no row.
        return q.next() ? q.value(0).toInt() : -1;
    }

    std::filesystem::path dir_;
    std::unique_ptr<TDataModdulADO> data_;
    std::unique_ptr<TFormPowerMian> form_;
    RecordingPrompter boxes_;
};
