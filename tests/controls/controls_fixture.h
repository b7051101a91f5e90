// The main window on a program folder of its own (Config.ini and a fresh
// database), with the console's boxes recorded, and the helpers the controls'
// tests share: waiting while serving events, and mouse input sent straight to
// a control.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QStringList>
#include <QtMath>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "data/data_moddul_ado.h"
#include "device/portix_binding.h"
#include "form_power_mian.h"
#include "program.h"
#include "prompter.h"
#include "recording_prompter.h"
#include "qt_bridge.h"
#include "widgets/led_panel.h"

namespace controls_test {

class ControlsFixture : public ::testing::Test {
protected:
    void MakeProgramFolder(const std::string& config) {
        char tmpl[] = "/tmp/voltiq_controls_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ / "Table");
        std::filesystem::copy_file(EMPTY_DATABASE, dir_ / "Table" / "orvane2020.sdb");
        std::ofstream(dir_ / "Config.ini", std::ios::trunc) << config;
        SetProgramFolder(QString::fromStdString(dir_.string()));
        data_ = std::make_unique<TDataModdulADO>(QString::fromStdString(dir_.string()));
        data_->DataModuleCreate();
        DataModdulADO = data_.get();
    }
    void CreateForm(const std::string& linkPath) {
        SetPortDllPath(linkPath);
        form_ = std::make_unique<TFormPowerMian>(QStringList{QStringLiteral("voltiq")});
    }
    void TearDown() override {
        if (form_) {
            form_->close();
            Serve();
            form_.reset();
        }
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
    // Serves events (real time) until `done` holds or `deadlineMs` passed.
    static bool WaitUntil(const std::function<bool()>& done, int deadlineMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return done();
            }
            bridge::WaitServingMessages(10);
        }
        return true;
    }
    // What a read-out pair shows, as "whole|thousandths".
    static QString Pair(QWidget* whole, QWidget* thousandths) {
        const auto text = [](QWidget* w) {
            const auto* led = qobject_cast<voltiq::LedPanel*>(w);
            return led != nullptr ? led->Text() : QStringLiteral("?");
        };
        return text(whole) + QLatin1Char('|') + text(thousandths);
    }

    std::filesystem::path dir_;
    std::unique_ptr<TDataModdulADO> data_;
    std::unique_ptr<TFormPowerMian> form_;
    RecordingPrompter boxes_;
};

// Mouse input delivered to `target` as the window system would, also at
// points outside it (a drag keeps the mouse grabbed).
inline void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A point on the knob's ray for `position`: a dial runs from 240 degrees at
// its minimum clockwise to -60 degrees at its maximum. By default far out
// along the ray, so the pixel grid cannot move the position it maps to (a
// drag keeps the mouse grabbed); positions below the minimum lie in the dead
// zone at the bottom, which maps to the minimum.
inline QPoint KnobPoint(const QAbstractSlider* knob, double position, double reach = 4000) {
    const double span = std::max(1, knob->maximum() - knob->minimum());
    const double a = M_PI * 4 / 3 - (position - knob->minimum()) / span * (M_PI * 10 / 6);
    return {static_cast<int>(std::lround(knob->width() / 2.0 + reach * std::cos(a))),
            static_cast<int>(std::lround(knob->height() / 2.0 - reach * std::sin(a)))};
}

// Presses the left button on the knob just below its minimum mark, drags
// through `positions` and releases at the last of them.
inline void DragKnob(QAbstractSlider* knob, std::initializer_list<int> positions,
                     const std::function<void(int)>& afterMove = {}) {
    const double belowMinimum = knob->minimum() - (knob->maximum() - knob->minimum()) / 30.0;
    SendMouse(knob, QEvent::MouseButtonPress, KnobPoint(knob, belowMinimum, knob->width() / 3.0),
              Qt::LeftButton, Qt::LeftButton);
    QPoint at;
    for (int p : positions) {
        at = KnobPoint(knob, p);
        SendMouse(knob, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        if (afterMove) {
            afterMove(p);
        }
    }
    SendMouse(knob, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

}  // namespace controls_test
