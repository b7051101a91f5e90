/*
 * Checks ControlMode's answer to each of six actions from three states, comparing the control and
 * output labels, the chosen item, the mode byte written and whether anything is queued. The states
 * are reached through clicks on a default-constructed mode, and the actions either choose a menu
 * item or click one of the two pictures. A second test checks the picture effects the actions
 * return.
 */
#include <gtest/gtest.h>

#include "logic/control_mode.h"

namespace voltiq {
namespace {

enum class Start { SelfOff, PcOff, PcOn };
enum class Action { ChooseOff, ChooseOn, ChoosePc, ChooseSelf, ClickSwitch, ClickControl };

constexpr int kUnchanged = -2;
constexpr std::uint8_t kSentinel = 0xEE;  // a ModeByte no action writes

// The default mode is taken as SelfOff; one ClickControl gives PcOff, and a ClickSwitch after it
// gives PcOn.
ControlMode Reach(Start s) {
    ControlMode m;
    if (s != Start::SelfOff) {
        m.ClickControl();
    }
    if (s == Start::PcOn) {
        m.ClickSwitch();
    }
    return m;
}

// Under front-panel control ChooseOff, ChooseOn and ClickSwitch change nothing. Under PC control
// output Off writes mode 2 and On writes 3, Self writes 0, and choosing PC writes 2 while keeping
// the output label as it was.
TEST(ControlMode, TransitionTable) {
    const struct {
        Action action;
        Start before;
        const char* control;
        const char* output;
        int item;
        int mode;  // kUnchanged: ModeByte keeps its value
        bool queued;
    } rows[] = {
        // Refused under front-panel control: nothing changes, the mode byte
        // included.
        {Action::ChooseOff, Start::SelfOff, "Self", "Off", 0, kUnchanged, false},
        {Action::ChooseOff, Start::PcOff, "PC", "Off", 0, 2, true},
        {Action::ChooseOff, Start::PcOn, "PC", "Off", 0, 2, true},
        {Action::ChooseOn, Start::SelfOff, "Self", "Off", 0, kUnchanged, false},
        {Action::ChooseOn, Start::PcOff, "PC", "On", 1, 3, true},
        {Action::ChooseOn, Start::PcOn, "PC", "On", 1, 3, true},
        {Action::ChoosePc, Start::SelfOff, "PC", "Off", 2, 2, true},
        {Action::ChoosePc, Start::PcOff, "PC", "Off", 2, 2, true},
        {Action::ChoosePc, Start::PcOn, "PC", "On", 2, 2, true},
        {Action::ChooseSelf, Start::SelfOff, "Self", "Off", 3, 0, true},
        {Action::ChooseSelf, Start::PcOff, "Self", "Off", 3, 0, true},
        {Action::ChooseSelf, Start::PcOn, "Self", "Off", 3, 0, true},
        {Action::ClickSwitch, Start::SelfOff, "Self", "Off", kUnchanged, kUnchanged, false},
        {Action::ClickSwitch, Start::PcOff, "PC", "On", 1, 3, true},
        {Action::ClickSwitch, Start::PcOn, "PC", "Off", 0, 2, true},
        {Action::ClickControl, Start::SelfOff, "PC", "Off", 2, 2, true},
        {Action::ClickControl, Start::PcOff, "Self", "Off", 3, 0, true},
        {Action::ClickControl, Start::PcOn, "Self", "Off", 3, 0, true},
    };
    int row = 0;
    // The row count starts at 1, so failure messages count rows from the top of the table.
    for (const auto& r : rows) {
        ++row;
        ControlMode m = Reach(r.before);
        // The item is saved before the action so that rows marked kUnchanged can be checked
        // against it.
        const int item_before = m.Item();
        ControlEffects fx;
        switch (r.action) {
            case Action::ChooseOff:
                fx = m.Choose(kItemOutputOff);
                break;
            case Action::ChooseOn:
                fx = m.Choose(kItemOutputOn);
                break;
            case Action::ChoosePc:
                fx = m.Choose(kItemPcControl);
                break;
            case Action::ChooseSelf:
                fx = m.Choose(kItemPowerSelf);
                break;
            case Action::ClickSwitch:
                fx = m.ClickSwitch();
                break;
            case Action::ClickControl:
                fx = m.ClickControl();
                break;
        }
        // An action that writes no mode byte yields kSentinel here, which is why the sentinel must
        // be a value no action writes; a kUnchanged row then expects exactly the sentinel.
        const std::uint8_t mode = fx.mode_byte.value_or(kSentinel);
        EXPECT_EQ(m.Control(), QString::fromLatin1(r.control)) << "row " << row;
        EXPECT_EQ(m.Output(), QString::fromLatin1(r.output)) << "row " << row;
        EXPECT_EQ(m.Item(), r.item == kUnchanged ? item_before : r.item) << "row " << row;
        EXPECT_EQ(mode, r.mode == kUnchanged ? kSentinel : r.mode) << "row " << row;
        EXPECT_EQ(fx.queued, r.queued) << "row " << row;
    }
}

// Choosing Self from PcOn shows both pictures off and drops the hand cursor over the switch
// picture.
TEST(ControlMode, PicturesFollowTheLabels) {
    ControlMode m = Reach(Start::PcOn);
    const ControlEffects fx = m.Choose(kItemPowerSelf);
    EXPECT_EQ(fx.switch_shown_on, false);
    EXPECT_EQ(fx.control_shown_on, false);
    EXPECT_EQ(fx.switch_hand_cursor, false);

    ControlMode pc = Reach(Start::PcOn);
    const ControlEffects keep = pc.Choose(kItemPcControl);  // the output label stays "On"
    // Choosing PC from PcOn leaves switch_shown_on empty, since the picture already shows On,
    // while the hand cursor is set.
    EXPECT_FALSE(keep.switch_shown_on.has_value());
    EXPECT_EQ(keep.switch_hand_cursor, true);
}

}  // namespace
}  // namespace voltiq
