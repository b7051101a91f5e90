/*
 * Holds the window's command state: a queued set-mode command sent on display ticks, a repeated
 * command with a fixed code, the gap between command frames, the owner of the line, and a queue of
 * deferred requests.
 */
#include "device/command_flow.h"

#include <algorithm>

namespace device {

void CommandFlow::QueueMode(std::uint8_t modeByte) {
    mode_ = modeByte;
    code_ = CMD_SET_MODE;
    // While frames are still pending, only the byte changes, so three frames go out in all.
    if (!pending_) {
        pending_ = true;
        count_ = 0;
    }
}

CommandFlow::Tick CommandFlow::DisplayTick(bool pollTimerOn) {
    Tick t;
    t.pollTimer = pollTimerOn;
    if (pending_) {
        t.pollTimer = false;
        if (!repeating_) {
            t.sendModeFrame = true;
            // The third sending tick clears pending_, and the poll timer returns to pollWanted_.
            if (++count_ >= MODE_COMMAND_FRAMES) {
                pending_ = false;
                count_ = 0;
            }
        }
    }
    if (!pending_) {
        t.pollTimer = pollWanted_;
    }
    return t;
}

std::int32_t CommandFlow::BeginRepeated(std::int32_t commandCode) {
    code_ = commandCode;
    repeating_ = true;
    repeated_ = {commandCode, mode_};
    return commandCode;
}

std::uint32_t CommandFlow::HoldForGap(std::uint32_t now) const {
    if (!lastCommandFrame_) {
        return 0;
    }
    // The unsigned difference survives a wrap of the tick counter. With the last frame at 1000 and
    // now at 1040, the hold is 60 ms.
    const std::uint32_t since = now - *lastCommandFrame_;
    return since >= REPEATED_COMMAND_GAP_MS ? 0 : REPEATED_COMMAND_GAP_MS - since;
}

bool CommandFlow::Defer(Asked entry) {
    if (std::any_of(deferred_.begin(), deferred_.end(),
                    [entry](const Waiting& w) { return w.entry == entry; })) {
        return false;
    }
    deferred_.push_back({asked_++, entry});
    return true;
}

std::optional<Asked> CommandFlow::TakeDeferred(std::uint64_t since) {
    if (deferred_.empty() || deferred_.front().asked < since) {
        return std::nullopt;
    }
    const Asked entry = deferred_.front().entry;
    deferred_.pop_front();
    return entry;
}

CommandFlow::FrameCommand CommandFlow::DueFrame() const {
    return repeating_ ? repeated_ : FrameCommand{CMD_SET_MODE, mode_};
}

}  // namespace device
