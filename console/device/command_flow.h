// How commands share the line with polling: the set-mode command queued for
// three display ticks, the set-values/set-mode command repeated three times,
// and the poll timer state each of them returns to. A view over the main
// window's command fields, so every handler sees one state.
#pragma once

#include <cstdint>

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

class CommandFlow {
public:
    CommandFlow(std::int32_t& commandCode, std::uint8_t& modeByte, bool& modeCommandPending,
                std::uint8_t& modeCommandCount, bool& pollWanted)
        : code_(commandCode),
          mode_(modeByte),
          pending_(modeCommandPending),
          count_(modeCommandCount),
          pollWanted_(pollWanted) {}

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
    // repeated send has set meanwhile.
    Tick DisplayTick(bool pollTimerOn);

    // A command sent three times with polling paused. Its code is fixed when
    // it begins, so a mode change made during its waits cannot turn its
    // remaining frames into set-mode frames, nor the other way round.
    std::int32_t BeginRepeated(std::int32_t commandCode);
    // The poll timer's state once a repeated command has gone out: what is
    // wanted now, unless a mode command still holds polling off.
    bool PollAfterRepeated() const { return pollWanted_ && !pending_; }

private:
    std::int32_t& code_;
    std::uint8_t& mode_;
    bool& pending_;
    std::uint8_t& count_;
    bool& pollWanted_;
};

}  // namespace device
