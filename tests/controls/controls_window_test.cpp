// The main window's read-outs, knobs and keypad on the virtual clock, with a
// link library that records what it is asked to write.
#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <climits>

#include "console_window.h"
#include "controls_helpers.h"
#include "device/frames.h"
#include "supply_sim.h"
#include "widgets/status_bar.h"

namespace controls_test {
namespace {

constexpr char kConfig[] = "[Config]\nSpeed=400\nPort=Com1\nPower_Add=0\n";

// A line edit lays its text out in its contents less the text margins and a
// 2 px inner margin each side, and scrolls it once text and 1 px cursor are wider.
bool ShowsWhole(const QLineEdit* edit) {
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->contentsRect();
    opt.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.state |= QStyle::State_Sunken;
    if (edit->isReadOnly()) {
        opt.state |= QStyle::State_ReadOnly;
    }
    const QRect contents = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &opt, edit)
                               .marginsRemoved(edit->textMargins());
    const int advance = QFontMetrics(edit->font()).horizontalAdvance(edit->text());
    return advance + 1 <= contents.width() - 2 * 2;
}

bool ShowsWhole(const TStatusBar* bar, int panel) {
    return QFontMetrics(bar->font()).horizontalAdvance(bar->PanelText(panel)) <=
           bar->PanelTextRect(panel).width();
}

class ControlsWindow : public console_window::RecordingWindowFixture {
protected:
    // The window after its first show, with the hand-back frames gone out.
    // `prepare` runs on the program folder before the window is created.
    void Open(const std::string& config = kConfig, const std::function<void()>& prepare = {}) {
        MakeProgramFolder(config);
        if (prepare) {
            prepare();
        }
        CreateOnRecordingLink();
        ShowAndSettle();
    }
    std::size_t SetValuesWritten() const {
        std::size_t n = 0;
        for (const RecordedCall& c : link_->calls) {
            n += c.kind == RecordedCall::Kind::Write && c.bytes.size() == 26 &&
                 c.bytes[2] == device::CMD_SET_VALUES;
        }
        return n;
    }
    // The frames of `command` written so far.
    std::vector<std::vector<std::uint8_t>> Frames(std::uint8_t command) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const RecordedCall& c : link_->calls) {
            if (c.kind == RecordedCall::Kind::Write && c.bytes.size() == 26 &&
                c.bytes[2] == command) {
                out.push_back(c.bytes);
            }
        }
        return out;
    }
    void PickSupply(const QString& name) {
        const int index = form_->ListBoxPower->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        form_->ListBoxPower->setCurrentIndex(index);
        form_->ListBoxPowerClick();
    }
    void Register(const char* name, std::uint8_t address, double amps, double volts, double watts) {
        TPowerCfgRow row;
        row.PowerName = QString::fromLatin1(name);
        row.PowerAdd = address;
        row.CurUp = amps;
        row.VolCfg = volts;
        row.PowerUp = watts;
        ASSERT_TRUE(data_->InsertPowerCfg(row));
    }
};

// Each reply after the one before: an overflow right after a value with
// thousandths must not leave them standing.
TEST_F(ControlsWindow, ReplyReadoutsKeepTheirSignAndNeverShowStaleDigits) {
    Open();
    form_->btnRunClick();
    struct Row {
        std::int32_t mv;
        std::uint16_t ma;
        std::uint16_t p10mW;
        const char* vol;
        const char* cur;
        const char* pow;
    };
    const Row rows[] = {
        {12345, 1234, 1523, "12|345", "1|234", "15|230"},
        {1234567, 0, 0, "OL|", "0|000", "0|000"},
        {-500, 65535, 65535, "-0|500", "65|535", "655|350"},
        {-99999, 7, 1, "-99|999", "0|007", "0|010"},
        {-100000, 7, 1, "OL|", "0|007", "0|010"},
        {999999, 0, 0, "999|999", "0|000", "0|000"},
        {INT_MIN, 0, 0, "OL|", "0|000", "0|000"},
        {INT_MAX, 0, 0, "OL|", "0|000", "0|000"},
        {0, 0, 0, "0|000", "0|000", "0|000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mv);
        Reply(0, {r.ma, r.mv, r.p10mW, 0});
        EXPECT_EQ(Pair(form_->LedVolReadH, form_->LedVolReadL), r.vol);
        EXPECT_EQ(Pair(form_->LedCurReadH, form_->LedCurReadL), r.cur);
        EXPECT_EQ(Pair(form_->LedPowerReadH, form_->LedPowerReadL), r.pow);
    }
}

TEST_F(ControlsWindow, SetpointReadoutsFromTheSettingsAndASupplyChoice) {
    Open("[Config]\nPort=Com1\nPower_Add=0\nLast_Vol=-500\nLast_Cur=1500\nLast_Pow=2500\n",
         [&] { Register("QRM-HUGE", 2, 3, 36, 1500); });
    EXPECT_EQ(Pair(form_->LedVolSettingH, form_->LedVolSettingL), "-0|500");
    EXPECT_EQ(Pair(form_->LedCurSettingH, form_->LedCurSettingL), "1|500");
    EXPECT_EQ(Pair(form_->LedPowerWriteH, form_->LedPowerWriteL), "2|500");
    // 1500 W goes out as the largest power the frames carry.
    PickSupply("QRM-HUGE");
    EXPECT_EQ(Pair(form_->LedPowerWriteH, form_->LedPowerWriteL), "655|350");
}

// With a 1 V or 0.5 A limit the two guards of a knob can each move it onto
// the other's ground; every change must still end where the rules put it.
TEST_F(ControlsWindow, KnobGuardsEndAtLowLimits) {
    Open(kConfig, [&] { Register("QRM-TINY", 2, 0.5, 1, 1); });
    PickSupply("QRM-TINY");
    ASSERT_EQ(form_->KnobVol->maximum(), 10);
    ASSERT_EQ(form_->KnobCur->maximum(), 5);
    // Showing 0.1 V, the pick's move to 0.1 V already counts as the top volt.
    ASSERT_EQ(form_->KnobVol->value(), 10);
    struct Move {
        QAbstractSlider* knob;
        int to;
        int lands;
        QLineEdit* field;
        const char* text;
    };
    const QString dot = form_->DecimalSep;
    const Move moves[] = {
        {form_->KnobVol, 8, 8, form_->VolValue, "   0.8"},
        {form_->KnobVol, 6, 0, form_->VolValue, "   0.1"},   // held at the bottom
        {form_->KnobVol, 3, 10, form_->VolValue, "   1.0"},  // held at the top
        {form_->KnobCur, 4, 0, form_->CurValue, "      0"},
        {form_->KnobCur, 1, 5, form_->CurValue, "   0.5"},
        {form_->KnobCur, 4, 4, form_->CurValue, "   0.4"},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.to);
        m.knob->setValue(m.to);
        EXPECT_EQ(m.knob->value(), m.lands);
        EXPECT_EQ(m.field->text(), QString::fromLatin1(m.text).replace('.', dot));
    }
    EXPECT_EQ(form_->VolSetting, 1000);
    EXPECT_EQ(form_->CurSetting, 400);
    EXPECT_EQ(SetValuesWritten(), 0u);
}

// The setpoint fields and the limit panels show every value the registration
// window allows whole, in the fonts the window is drawn with.
TEST_F(ControlsWindow, SetpointsAndLimitsShowWhole) {
    struct Supply {
        const char* name;
        std::uint8_t address;
        double amps;
        double volts;
        double watts;
        const char* panels[4];  // address, voltage, current and power limit
    };
    const Supply supplies[] = {
        {"LIM-LOW", 2, 0.5, 0.1, 0.5, {"Add: 2", "V:   0", "A:  0.5", "W:  0.5"}},
        {"LIM-36", 36, 36, 36.0, 1000, {"Add: 36", "V:  36", "A: 36.0", "W:1000.0"}},
        {"LIM-999", 254, 999.9, 999.9, 999.9, {"Add: 254", "V: 1000", "A:999.9", "W:999.9"}},
        {"LIM-TOP", 255, 1000, 1000.0, 1000, {"Add: 255", "V: 1000", "A:1000.0", "W:1000.0"}},
    };
    Open(kConfig, [&] {
        for (const Supply& s : supplies) {
            Register(s.name, s.address, s.amps, s.volts, s.watts);
        }
    });
    const QString dot = form_->DecimalSep;
    const auto text = [&](const char* t) { return QString::fromLatin1(t).replace('.', dot); };
    const TStatusBar* bar = form_->StatusBar1;
    const int panels[] = {PANEL_ADDRESS, PANEL_VOL_LIMIT, PANEL_CUR_LIMIT, PANEL_POW_LIMIT};
    for (const Supply& s : supplies) {
        SCOPED_TRACE(s.name);
        PickSupply(s.name);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bar->PanelText(panels[i]), text(s.panels[i]));
            EXPECT_TRUE(ShowsWhole(bar, panels[i])) << s.panels[i];
        }
    }

    // On LIM-TOP: 1000 V and 1000 A, of which the current knob reaches 65.5 A.
    struct Setpoint {
        QAbstractSlider* knob;
        int position;
        QLineEdit* field;
        const char* text;
    };
    const Setpoint setpoints[] = {
        {form_->KnobVol, 1, form_->VolValue, "   0.1"},
        {form_->KnobVol, 360, form_->VolValue, " 36.0"},
        {form_->KnobVol, 9999, form_->VolValue, "999.9"},
        {form_->KnobVol, 10000, form_->VolValue, "1000.0"},
        {form_->KnobCur, 5, form_->CurValue, "   0.5"},
        {form_->KnobCur, 360, form_->CurValue, "    36"},
        {form_->KnobCur, 10000, form_->CurValue, "65.5"},  // as far as the frames carry
    };
    for (const Setpoint& p : setpoints) {
        SCOPED_TRACE(p.text);
        p.knob->setValue(p.position);
        ASSERT_EQ(p.field->text(), text(p.text));
        EXPECT_TRUE(ShowsWhole(p.field));
    }
    // OK on the keypad's maximum, with the knob there already, keeps its own text.
    QTest::mouseClick(form_->btnKMaxA, Qt::LeftButton);
    QTest::mouseClick(form_->btnKOk, Qt::LeftButton);
    ASSERT_EQ(form_->CurValue->text(), text("65.5"));
    EXPECT_TRUE(ShowsWhole(form_->CurValue));
}

// A little-endian field of a frame.
std::uint32_t Field(const std::vector<std::uint8_t>& frame, std::size_t at, std::size_t bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = bytes; i-- > 0;) {
        v = v << 8 | frame[at + i];
    }
    return v;
}

// The frames carry current in 16-bit mA and power in 16-bit units of 10 mW,
// while supplies register up to 1000 A and 1000 W. The keypad and the current
// knob stop at what the frame carries, a larger power limit goes out at the
// field's largest value, and what the window shows as set is what goes out:
// nothing wraps (70 A would otherwise go out as 4.464 A).
TEST_F(ControlsWindow, SetpointsAtTheFrameEdgesGoOutAsShown) {
    // After the keys A, 7, 0 and OK.
    struct Keyed {
        const char* maxA;  // the keypad's "Max" in A and in mA
        const char* maxmA;
        const char* entry;
        const char* led;   // LedCurSetting
        std::uint32_t ma;  // the set-values frames' current
    };
    // With the power limit applied.
    struct Power {
        const char* led;      // LedPowerWrite
        std::uint32_t field;  // the set-values frames' power, 10 mW
    };
    struct Supply {
        const char* name;
        double amps;
        double volts;
        double watts;
        const char* curPanel;  // the registered limits in the status bar
        const char* powPanel;
        Keyed keyed;
        Power power;
        // With both knobs at their tops.
        const char* volText;
        std::uint32_t mv;
        std::uint32_t pollPow;  // the poll's power, 10 mW
    };
    // A limit of 65.5 A lies below what the frames carry; higher ones are held at 65.535 A.
    const Keyed below{"Max 65.5", "Max 65500", "65.5", "65|500", 65500};
    const Keyed held{"Max 65.535", "Max 65535", "65.535", "65|535", 65535};
    const Power heldPower{"655|350", 65535};
    const Power hundred{"100|000", 10000};
    const Supply supplies[] = {
        {"EDGE-65.535", 65.535, 5, 655.35, "A: 65.5", "W:655.4", below, heldPower, "   5.0", 5000,
         32750},
        {"EDGE-65.536", 65.536, 10, 1000, "A: 65.5", "W:1000.0", below, heldPower, " 10.0", 10000,
         65500},
        {"EDGE-65.6", 65.6, 36, 100, "A: 65.6", "W:100.0", held, hundred, " 36.0", 36000, 65535},
        {"EDGE-70", 70, 36, 655.35, "A: 70.0", "W:655.4", held, heldPower, " 36.0", 36000, 65535},
        {"EDGE-100", 100, 36, 1000, "A:100.0", "W:1000.0", held, heldPower, " 36.0", 36000, 65535},
        {"EDGE-TOP", 1000, 1000, 1000, "A:1000.0", "W:1000.0", held, heldPower, "1000.0", 1000000,
         65535},
    };
    Open(kConfig, [&] {
        std::uint8_t address = 10;
        for (const Supply& s : supplies) {
            Register(s.name, address++, s.amps, s.volts, s.watts);
        }
    });
    const QString dot = form_->DecimalSep;
    const auto text = [&](const char* t) { return QString::fromLatin1(t).replace('.', dot); };
    const auto lastPoll = [&] {
        const auto polls = Frames(device::CMD_POLL);
        return polls.empty() ? std::vector<std::uint8_t>(26) : polls.back();
    };
    for (const Supply& s : supplies) {
        SCOPED_TRACE(s.name);
        PickSupply(s.name);
        form_->btnRunClick();
        Run(3200);  // past the knobs' quiet time
        EXPECT_EQ(form_->StatusBar1->PanelText(PANEL_CUR_LIMIT), text(s.curPanel));
        EXPECT_EQ(form_->StatusBar1->PanelText(PANEL_POW_LIMIT), text(s.powPanel));
        // The current knob's scale ends where the knob does, at 65.5 A.
        EXPECT_EQ(form_->LabelCur[4]->text(), text("65."));

        // Keypad: mA, then A, 7, 0, OK.
        QTest::mouseClick(form_->btnmA, Qt::LeftButton);
        EXPECT_EQ(form_->LabelMax->text(), text(s.keyed.maxmA));
        QTest::mouseClick(form_->BtnCur, Qt::LeftButton);
        EXPECT_EQ(form_->LabelMax->text(), text(s.keyed.maxA));
        link_->calls.clear();
        QTest::mouseClick(form_->btnK[7], Qt::LeftButton);
        QTest::mouseClick(form_->btnK[0], Qt::LeftButton);
        EXPECT_EQ(form_->LabelValue->text(), text(s.keyed.entry));
        QTest::mouseClick(form_->btnKOk, Qt::LeftButton);
        Run(500);
        EXPECT_EQ(form_->CurValue->text(), text("65.5"));
        EXPECT_EQ(form_->KnobCur->value(), 655);
        EXPECT_EQ(Pair(form_->LedCurSettingH, form_->LedCurSettingL), s.keyed.led);
        EXPECT_EQ(Pair(form_->LedPowerWriteH, form_->LedPowerWriteL), s.power.led);
        auto sent = Frames(device::CMD_SET_VALUES);
        ASSERT_EQ(sent.size(), 3u);
        for (const auto& f : sent) {
            EXPECT_EQ(Field(f, 3, 2), s.keyed.ma);
            EXPECT_EQ(Field(f, 9, 2), s.power.field);
        }
        EXPECT_EQ(Field(lastPoll(), 3, 2), 65500u);

        // Both knobs to their tops; the current knob's release sends.
        const auto toTop = [](QAbstractSlider* knob) {
            const int top = knob->maximum();
            DragKnob(knob, {top / 4, top / 2, top / 4 * 3, top});
        };
        toTop(form_->KnobVol);
        Run(3200);
        link_->calls.clear();
        toTop(form_->KnobCur);
        Run(500);
        EXPECT_EQ(form_->KnobCur->maximum(), 655);
        EXPECT_EQ(form_->KnobCur->value(), 655);
        EXPECT_EQ(form_->CurValue->text(), text("65.5"));
        EXPECT_EQ(Pair(form_->LedCurSettingH, form_->LedCurSettingL), "65|500");
        EXPECT_EQ(form_->VolValue->text(), text(s.volText));
        sent = Frames(device::CMD_SET_VALUES);
        ASSERT_EQ(sent.size(), 3u);
        for (const auto& f : sent) {
            EXPECT_EQ(Field(f, 3, 2), 65500u);
            EXPECT_EQ(Field(f, 5, 4), static_cast<std::uint32_t>(s.volts) * 1000);
            EXPECT_EQ(Field(f, 9, 2), s.power.field);
            EXPECT_EQ(Field(f, 11, 4), s.mv);
        }
        const auto poll = lastPoll();
        EXPECT_EQ(Field(poll, 3, 2), 65500u);
        EXPECT_EQ(Field(poll, 5, 4), s.mv);
        EXPECT_EQ(Field(poll, 9, 2), s.pollPow);
    }
}

// A set-values command waits between its three frames while serving events:
// neither OK (enabled again by a key) nor a knob release may start another one
// inside it, and a change made during the wait is not undone afterwards.
TEST_F(ControlsWindow, NoSecondSetValuesCommandWhileOneIsSent) {
    Open();
    form_->btnRunClick();
    Run(3200);  // past the knobs' quiet time after creation
    QAbstractSlider* knobs[] = {form_->KnobVol, form_->KnobCur};
    const auto releaseKnob = [](QAbstractSlider* knob) {
        // The right button does not turn a knob, but its release counts.
        const QPoint centre = knob->rect().center();
        SendMouse(knob, QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::RightButton);
        SendMouse(knob, QEvent::MouseButtonRelease, centre, Qt::RightButton, Qt::NoButton);
    };
    const struct {
        const char* what;
        std::function<void()> start;
    } cases[] = {
        {"keypad OK", [&] { QTest::mouseClick(form_->btnKOk, Qt::LeftButton); }},
        {"voltage knob release", [&] { releaseKnob(form_->KnobVol); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mouseClick(form_->btnK[1], Qt::LeftButton);  // enables OK
        ASSERT_TRUE(form_->btnKOk->isEnabled());
        link_->calls.clear();
        // Once the first frame is out, the operator tries again.
        bool tried = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (tried || SetValuesWritten() == 0) {
                return;
            }
            tried = true;
            QTest::mouseClick(form_->btnK[1], Qt::LeftButton);
            QTest::mouseClick(form_->btnKOk, Qt::LeftButton);
            for (QAbstractSlider* knob : knobs) {
                releaseKnob(knob);
            }
            form_->KnobCur->setEnabled(false);  // as a change of role would
        });
        probe.start(0);
        c.start();
        probe.stop();
        EXPECT_TRUE(tried);
        EXPECT_EQ(SetValuesWritten(), 3u);
        // The key pressed during the wait asked for OK; the disabled knob stays so.
        EXPECT_TRUE(form_->btnKOk->isEnabled());
        EXPECT_TRUE(form_->KnobVol->isEnabled());
        EXPECT_FALSE(form_->KnobCur->isEnabled());
        form_->KnobCur->setEnabled(true);
        QTest::mouseClick(form_->btnKClear, Qt::LeftButton);
        Run(3200);
    }
}

}  // namespace
}  // namespace controls_test
