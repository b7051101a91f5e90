#include "device/command_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace device {
namespace {

// The main window's two timers, its nested waits and the line, on a virtual
// millisecond clock: what goes out when, and when polling runs.
class Rig {
public:
    struct Sent {
        std::uint32_t at;
        std::uint8_t command;
        std::uint8_t mode;
    };

    std::uint32_t now = 100000;
    // The flow and the main window's names for its fields.
    CommandFlow flow;
    std::uint8_t& modeByte = flow.ModeByte();
    bool& modeCommandPending = flow.ModeCommandPending();
    std::vector<Sent> line;
    bool pollOn = false;

    void At(std::uint32_t t, std::function<void()> action) {
        actions_.emplace(t, std::move(action));
    }

    // Serves timers and actions in time order until `end`; nests like WaitMs.
    void RunUntil(std::uint32_t end) {
        for (;;) {
            const std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
            const std::uint32_t action = actions_.empty() ? none : actions_.begin()->first;
            const std::uint32_t poll = pollOn ? nextPoll_ : none;
            const std::uint32_t t = std::min({action, nextDisplay_, poll});
            if (t > end) {
                break;
            }
            now = t;
            if (t == action) {
                auto fn = std::move(actions_.begin()->second);
                actions_.erase(actions_.begin());
                fn();
            } else if (t == nextDisplay_) {
                nextDisplay_ += DISPLAY_TICK_MS;
                DisplayTick();
            } else {
                nextPoll_ += kPollMs;
                line.push_back({now, CMD_POLL, 0});
            }
        }
        now = std::max(now, end);
    }
    void WaitMs(std::uint32_t ms) { RunUntil(now + ms); }

    // Enabling a running timer does not restart it; enabling a stopped one does.
    void SetPoll(bool on) {
        if (on && !pollOn) {
            nextPoll_ = now + kPollMs;
        }
        pollOn = on;
    }

    void DisplayTick() {
        const CommandFlow::Tick t = flow.DisplayTick(pollOn);
        if (t.sendModeFrame) {
            SetPoll(false);
            line.push_back({now, CMD_SET_MODE, modeByte});
        }
        SetPoll(t.pollTimer);
    }

    void Start(bool portOpens = true) {
        SetPoll(false);
        SetPoll(portOpens);
        flow.Start();
    }
    void Stop() {
        SetPoll(false);
        flow.Stop();
    }
    void SendCommandRepeated(std::int32_t code) {
        const std::int32_t c = flow.BeginRepeated(code);
        SetPoll(false);
        for (int i = 0; i < REPEATED_COMMAND_FRAMES; ++i) {
            line.push_back({now, static_cast<std::uint8_t>(c), modeByte});
            WaitMs(REPEATED_COMMAND_GAP_MS);
        }
        flow.EndRepeated();
        SetPoll(flow.PollAfterRepeated());
    }

    std::vector<Sent> After(std::uint32_t t) const {
        std::vector<Sent> out;
        for (const Sent& s : line) {
            if (s.at >= t) {
                out.push_back(s);
            }
        }
        return out;
    }
    static int Count(const std::vector<Sent>& sent, std::uint8_t command) {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                              [&](const Sent& s) { return s.command == command; }));
    }

private:
    static constexpr std::uint32_t kPollMs = 400;
    std::uint32_t nextDisplay_ = now + DISPLAY_TICK_MS;
    std::uint32_t nextPoll_ = 0;
    std::multimap<std::uint32_t, std::function<void()>> actions_;
};

TEST(CommandFlow, ModeCommandGoesOutOnThreeTicksWithPollingHeld) {
    Rig rig;
    rig.Start();
    rig.RunUntil(101000);
    rig.flow.QueueMode(MODE_PC_OUTPUT_OFF);
    rig.RunUntil(104000);

    const auto sent = rig.After(101000);
    std::vector<std::uint32_t> modeTimes;
    for (const auto& s : sent) {
        if (s.command == CMD_SET_MODE) {
            EXPECT_EQ(s.mode, MODE_PC_OUTPUT_OFF);
            modeTimes.push_back(s.at);
        }
    }
    ASSERT_EQ(modeTimes.size(), 3u);
    EXPECT_EQ(modeTimes[1] - modeTimes[0], DISPLAY_TICK_MS);
    EXPECT_EQ(modeTimes[2] - modeTimes[1], DISPLAY_TICK_MS);
    for (const auto& s : sent) {
        if (s.command == CMD_POLL) {
            EXPECT_TRUE(s.at < modeTimes[0] || s.at > modeTimes[2]) << s.at;
        }
    }
    EXPECT_GT(Rig::Count(rig.After(modeTimes[2] + 1), CMD_POLL), 0);
    EXPECT_FALSE(rig.modeCommandPending);
}

TEST(CommandFlow, SetValuesDuringAModeCommandKeepsBoth) {
    Rig rig;
    rig.Start();
    rig.RunUntil(101000);
    rig.flow.QueueMode(MODE_PC_OUTPUT_ON);
    rig.At(101450, [&] { rig.SendCommandRepeated(CMD_SET_VALUES); });
    rig.RunUntil(105000);

    const auto sent = rig.After(101000);
    EXPECT_EQ(Rig::Count(sent, CMD_SET_MODE), 3);
    EXPECT_EQ(Rig::Count(sent, CMD_SET_VALUES), 3);
    for (const auto& s : sent) {
        if (s.command == CMD_SET_MODE) {
            EXPECT_EQ(s.mode, MODE_PC_OUTPUT_ON);
        }
    }
    // Start is still in force: polling comes back once both are out.
    EXPECT_TRUE(rig.pollOn);
    EXPECT_GT(Rig::Count(rig.After(103000), CMD_POLL), 0);
}

TEST(CommandFlow, StopPressedDuringARepeatedCommandWins) {
    Rig rig;
    rig.Start();
    rig.RunUntil(101000);
    rig.At(101050, [&] { rig.Stop(); });
    rig.SendCommandRepeated(CMD_SET_VALUES);
    rig.RunUntil(104000);

    EXPECT_FALSE(rig.pollOn);
    EXPECT_EQ(Rig::Count(rig.After(101050), CMD_POLL), 0);
    EXPECT_EQ(Rig::Count(rig.After(101000), CMD_SET_VALUES), 3);
}

TEST(CommandFlow, ModeCodeIsNotTakenOverByARepeatedCommand) {
    Rig rig;
    // A mode change made during a set-values wait sends set-mode frames, and
    // the set-values command keeps sending its own code.
    rig.At(100150, [&] { rig.flow.QueueMode(MODE_FRONT_PANEL); });
    rig.At(100050, [&] { rig.SendCommandRepeated(CMD_SET_VALUES); });
    rig.RunUntil(102000);
    const auto sent = rig.After(0);
    EXPECT_EQ(Rig::Count(sent, CMD_SET_VALUES), 3);
    EXPECT_EQ(Rig::Count(sent, CMD_SET_MODE), 3);
    EXPECT_EQ(Rig::Count(sent, CMD_POLL), 0);  // never started
}

// A mode chosen while a repeated command's frames go out changes neither
// their code nor their mode byte; its own frames carry it afterwards.
TEST(CommandFlow, RepeatedFramesKeepTheirCodeAndModeByte) {
    const struct {
        const char* what;
        std::uint8_t repeated;
    } cases[] = {{"hand-back", CMD_SET_MODE}, {"set-values", CMD_SET_VALUES}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommandFlow flow;
        flow.ModeByte() = MODE_FRONT_PANEL;
        flow.BeginRepeated(c.repeated);
        flow.QueueMode(MODE_PC_OUTPUT_ON);
        EXPECT_EQ(flow.DueFrame().code, c.repeated);
        EXPECT_EQ(flow.DueFrame().modeByte, MODE_FRONT_PANEL);
        EXPECT_FALSE(flow.DisplayTick(false).sendModeFrame);
        flow.EndRepeated();
        EXPECT_EQ(flow.DueFrame().code, CMD_SET_MODE);
        EXPECT_EQ(flow.DueFrame().modeByte, MODE_PC_OUTPUT_ON);
        EXPECT_TRUE(flow.DisplayTick(false).sendModeFrame);
    }
}

TEST(CommandFlow, SecondChoiceWhilePendingChangesTheRemainingFrames) {
    Rig rig;
    rig.flow.QueueMode(MODE_PC_OUTPUT_OFF);
    rig.RunUntil(100400);  // first frame
    rig.flow.QueueMode(MODE_PC_OUTPUT_ON);
    rig.RunUntil(102000);
    const auto sent = rig.After(0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].mode, MODE_PC_OUTPUT_OFF);
    EXPECT_EQ(sent[1].mode, MODE_PC_OUTPUT_ON);
    EXPECT_EQ(sent[2].mode, MODE_PC_OUTPUT_ON);
}

TEST(CommandFlow, StartOnAClosedPortPollsFromTheNextTick) {
    Rig rig;
    rig.RunUntil(100100);
    rig.Start(/*portOpens=*/false);
    EXPECT_FALSE(rig.pollOn);
    rig.RunUntil(100400);
    EXPECT_TRUE(rig.pollOn);
}

// The port keeps one waiting frame: a repeated command's first frame is held
// until the gap after the command frame before it has passed.
TEST(CommandFlow, RepeatedCommandHoldsItsFirstFrameForTheGap) {
    const struct {
        const char* what;
        std::optional<std::uint32_t> lastFrame;
        std::uint32_t now;
        std::uint32_t hold;
    } cases[] = {
        {"no command frame yet", std::nullopt, 5000, 0},
        {"same instant", 5000, 5000, 100},
        {"40 ms after", 5000, 5040, 60},
        {"the gap passed", 5000, 5100, 0},
        {"long after", 5000, 9000, 0},
        {"across the tick counter's wrap", 0xFFFFFFF0u, 0x10, 68},
    };
    for (const auto& c : cases) {
        CommandFlow flow;
        if (c.lastFrame) {
            flow.NoteCommandFrame(*c.lastFrame);
        }
        EXPECT_EQ(flow.HoldForGap(c.now), c.hold) << c.what;
    }
}

// What waits for the line comes back in the order asked, each entry once,
// and an entry taken may be asked for again.
TEST(CommandFlow, DeferredEntriesRunInTheOrderAskedEachOnce) {
    CommandFlow flow;
    EXPECT_TRUE(flow.Defer(Asked::SettingWindow));
    EXPECT_TRUE(flow.Defer(Asked::Start));
    EXPECT_FALSE(flow.Defer(Asked::SettingWindow));
    EXPECT_TRUE(flow.Defer(Asked::Stop));
    EXPECT_FALSE(flow.Defer(Asked::Start));
    std::vector<Asked> order;
    while (const std::optional<Asked> next = flow.TakeDeferred()) {
        order.push_back(*next);
        if (*next == Asked::Start && order.size() == 2) {
            // Asked again while the Start taken runs: it waits once more.
            EXPECT_TRUE(flow.Defer(Asked::Start));
        }
    }
    EXPECT_EQ(order,
              (std::vector<Asked>{Asked::SettingWindow, Asked::Start, Asked::Stop, Asked::Start}));
}

// A holder takes the front entry only when it was asked for since the
// holder's mark: older entries come first, and they belong to the run of the
// queue still under way below it, so the order asked is kept.
TEST(CommandFlow, DeferredEntriesAreTakenFromAMarkInOrder) {
    CommandFlow flow;
    flow.Defer(Asked::PowerSettingWindow);
    flow.Defer(Asked::Start);
    const std::uint64_t mark = flow.AskedSoFar();
    flow.Defer(Asked::AboutBox);
    EXPECT_EQ(flow.TakeDeferred(mark), std::nullopt);
    EXPECT_EQ(flow.TakeDeferred(), Asked::PowerSettingWindow);
    EXPECT_EQ(flow.TakeDeferred(mark), std::nullopt);
    EXPECT_EQ(flow.TakeDeferred(), Asked::Start);
    EXPECT_EQ(flow.TakeDeferred(mark), Asked::AboutBox);
    EXPECT_EQ(flow.TakeDeferred(), std::nullopt);
}

TEST(CommandFlow, LinkLostAfterMoreThan3000ms) {
    EXPECT_FALSE(LinkLostAt(103000, 100000));
    EXPECT_TRUE(LinkLostAt(103001, 100000));
    EXPECT_TRUE(LinkLostAt(2000, 0xFFFFF000u));
}

}  // namespace
}  // namespace device
