#include "device/command_flow.h"

#include <algorithm>

namespace device {

void CommandFlow::QueueMode(std::uint8_t modeByte) {
    mode_ = modeByte;
    code_ = CMD_SET_MODE;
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
    const std::uint32_t since = now - *lastCommandFrame_;
    return since >= REPEATED_COMMAND_GAP_MS ? 0 : REPEATED_COMMAND_GAP_MS - since;
}

bool CommandFlow::Defer(Asked entry) {
    if (std::find(deferred_.begin(), deferred_.end(), entry) != deferred_.end()) {
        return false;
    }
    deferred_.push_back(entry);
    return true;
}

std::optional<Asked> CommandFlow::TakeDeferred() {
    if (deferred_.empty()) {
        return std::nullopt;
    }
    const Asked first = deferred_.front();
    deferred_.pop_front();
    return first;
}

CommandFlow::FrameCommand CommandFlow::DueFrame() const {
    return repeating_ ? repeated_ : FrameCommand{CMD_SET_MODE, mode_};
}

}  // namespace device
