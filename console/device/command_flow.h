// How commands share the line with polling: the set-mode command queued for
// three display ticks, the set-values/set-mode command repeated three times,
// the poll timer state each of them returns to, and the one owner of the
// line. The main window's command fields live here; the window's names for
// them refer to these, so every handler sees one state.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "device/frames.h"

namespace device {

// Display-timer period and the silence after which the link counts as lost.
constexpr std::uint32_t DISPLAY_TICK_MS = 400;
constexpr std::uint32_t LINK_LOST_AFTER_MS = 3000;
constexpr int MODE_COMMAND_FRAMES = 3;
constexpr int REPEATED_COMMAND_FRAMES = 3;
constexpr std::uint32_t REPEATED_COMMAND_GAP_MS = 100;

// True while more than 3000 ms passed since the last accepted reply.
constexpr bool LinkLostAt(std::uint32_t now, std::uint32_t lastReplyTick) {
    return static_cast<std::uint32_t>(now - lastReplyTick) > LINK_LOST_AFTER_MS;
}

// The commands that write to the line, or change who may, and wait while
// they do. One of them holds the line at a time.
enum class LineCommand : std::uint8_t {
    None,
    SetValues,      // keypad OK, knob release
    SupplyPick,     // the previous supply's hand-back and the new supply's start
    Start,          // the link opened, polling on
    Stop,           // output off and front panel back, then the link closed
    CloseHandBack,  // the main window's close hands the supply back
    SupplyReload,   // the configured supply applied: port test, then stop
    SettingWindow,  // Stop, the settings window and its reload, held whole
};

// What the operator may ask for while a command holds the line, and that
// then waits for it: Start, Stop and every window the operator opens (a
// modal window's loop inside the holder's wait would hold the holder).
enum class Asked : std::uint8_t {
    Start,
    TrayStart,  // offered by the tray's item, which asks for a passed port test
    Stop,
    SettingWindow,
    PowerSettingWindow,
    AboutBox,
    ReportWindow,
    UserLogin,
    UserManage,
};

class CommandFlow {
public:
    CommandFlow() = default;
    CommandFlow(const CommandFlow&) = delete;
    CommandFlow& operator=(const CommandFlow&) = delete;

    // The fields the window names CommandCode, ModeByte, ModeCommandPending,
    // ModeCommandCount and PollWanted.
    std::int32_t& CommandCode() { return code_; }
    std::uint8_t& ModeByte() { return mode_; }
    bool& ModeCommandPending() { return pending_; }
    std::uint8_t& ModeCommandCount() { return count_; }
    bool& PollWanted() { return pollWanted_; }

    // Start and Stop are the only writers of the wanted poll state, so a
    // command that ends later cannot undo them.
    void Start() { pollWanted_ = true; }
    void Stop() { pollWanted_ = false; }

    // A control-mode choice. The set-mode frames still to come carry the new
    // mode byte; a new three-frame command starts only when none is pending.
    void QueueMode(std::uint8_t modeByte);

    struct Tick {
        bool sendModeFrame = false;  // poll timer off, then one set-mode frame
        bool pollTimer = false;      // the poll timer's state at the end of the tick
    };
    // The display tick's mode step and poll restore, given the poll timer now.
    // The frame it asks for is always a set-mode frame, whatever command a
    // repeated send has set meanwhile; while a repeated command's frames go
    // out, the queued frame waits for a later tick.
    Tick DisplayTick(bool pollTimerOn);

    // A command sent three times with polling paused. Its code is fixed when
    // it begins, so a mode change made during its waits cannot turn its
    // remaining frames into set-mode frames, nor the other way round.
    // Its mode byte too: a mode chosen meanwhile goes out after it.
    std::int32_t BeginRepeated(std::int32_t commandCode);
    void EndRepeated() { repeating_ = false; }
    // A command frame (set-mode or repeated) went out at `now`.
    void NoteCommandFrame(std::uint32_t now) { lastCommandFrame_ = now; }
    // How long what comes next on the line is held at `now`: the first frame
    // of a repeated command, or the close. The port keeps one waiting frame,
    // so neither comes sooner than the gap after the last command frame (a
    // queued set-mode frame the command or Stop waited for).
    std::uint32_t HoldForGap(std::uint32_t now) const;
    struct FrameCommand {
        std::int32_t code = 0;
        std::uint8_t modeByte = 0;
    };
    // The command frame due now: the repeated command's own while its frames
    // go out, else the queued set-mode command's.
    FrameCommand DueFrame() const;
    // The poll timer's state once a repeated command has gone out: what is
    // wanted now, unless a mode command still holds polling off.
    bool PollAfterRepeated() const { return pollWanted_ && !pending_; }

    // ---- The line's owner ----
    // True while a command holds the line.
    bool Busy() const { return holder_ != LineCommand::None; }
    LineCommand Holder() const { return holder_; }

    // The line for `command` until Release. Callers check Busy() first:
    // commands never nest.
    void Take(LineCommand command) { holder_ = command; }
    void Release() { holder_ = LineCommand::None; }

    // Asked for while the line is held: kept in the order asked, to run one
    // at a time once the holder has ended. An entry asked again while it
    // waits is kept once; false then.
    bool Defer(Asked entry);
    // True while entries wait: a run of the queue is under way.
    bool AnyDeferred() const { return !deferred_.empty(); }
    // How many entries were asked for so far: the mark of a holder's start.
    std::uint64_t AskedSoFar() const { return asked_; }
    // The entry at the front, taken off the queue when it was asked for at
    // or after the mark `since`; none when the queue is empty or its front
    // is older than the mark.
    std::optional<Asked> TakeDeferred(std::uint64_t since = 0);

private:
    std::int32_t code_ = 0;
    std::uint8_t mode_ = 0;
    bool pending_ = false;
    std::uint8_t count_ = 0;
    bool pollWanted_ = false;
    bool repeating_ = false;
    FrameCommand repeated_;
    std::optional<std::uint32_t> lastCommandFrame_;
    LineCommand holder_ = LineCommand::None;
    struct Waiting {
        std::uint64_t asked;  // its place among all entries asked for
        Asked entry;
    };
    std::deque<Waiting> deferred_;
    std::uint64_t asked_ = 0;
};

}  // namespace device
