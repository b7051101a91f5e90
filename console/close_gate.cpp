/*
 * Moves the gate through Open, Deferred, Closing and Closed. Ask lets the caller close at once,
 * or, inside a nested wait, starts dismissal and queues runClose_ for when the waits end. Enter
 * ends the dismissal and admits the close sequence only once.
 */
#include "close_gate.h"

#include <utility>

#include "bridge/qt_bridge.h"

namespace console {

CloseGate::CloseGate(std::function<void()> runClose) : runClose_(std::move(runClose)) {}

CloseGate::~CloseGate() {
    if (stage_ == Stage::Deferred) {
        bridge::EndDismissing();
    }
}

CloseGate::Asked CloseGate::Ask() {
    if (stage_ != Stage::Open) {
        return Asked::Ignored;
    }
    if (bridge::NestedDepth() == 0) {
        return Asked::RunNow;
    }
    stage_ = Stage::Deferred;
    bridge::BeginDismissing();
    // The weak pointer to self_ lets the queued action skip a gate that was destroyed before the
    // action ran.
    bridge::AfterNestedWaits([gate = std::weak_ptr<CloseGate*>(self_)] {
        if (const auto alive = gate.lock()) {
            (*alive)->runClose_();
        }
    });
    return Asked::Deferred;
}

bool CloseGate::Enter() {
    if (stage_ == Stage::Closing || stage_ == Stage::Closed) {
        return false;
    }
    stage_ = Stage::Closing;
    bridge::EndDismissing();
    return true;
}

void CloseGate::Leave() {
    stage_ = Stage::Closed;
}

}  // namespace console
