// A piece of work whose waits serve events (a repeated command, a supply
// change) and that must not start again inside itself. The handlers that can
// run inside those waits ask Busy() and refuse, or note what they wanted in
// Noted(); the work's release action sees the last note when it ends.
//
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <utility>

namespace console {

template <typename Note>
class ReentryGuard {
public:
    class [[nodiscard]] Hold {
    public:
        explicit Hold(ReentryGuard& guard) : guard_(&guard) {}
        Hold(Hold&& other) noexcept : guard_(std::exchange(other.guard_, nullptr)) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold() {
            if (guard_ != nullptr) {
                guard_->Release();
            }
        }

    private:
        ReentryGuard* guard_;
    };

    bool Busy() const { return busy_; }
    // What the work or a handler inside it noted; meaningful while busy.
    Note& Noted() { return note_; }
    const Note& Noted() const { return note_; }

    // Busy with `note` until the hold goes; then `onRelease`, if given, gets
    // the last note. Callers check Busy() first: the work never nests.
    Hold Enter(Note note, std::function<void(const Note&)> onRelease = {}) {
        busy_ = true;
        note_ = std::move(note);
        onRelease_ = std::move(onRelease);
        return Hold(*this);
    }

private:
    void Release() {
        busy_ = false;
        const Note last = std::exchange(note_, Note{});
        if (const auto done = std::exchange(onRelease_, {})) {
            done(last);
        }
    }

    bool busy_ = false;
    Note note_{};
    std::function<void(const Note&)> onRelease_;
};

}  // namespace console
