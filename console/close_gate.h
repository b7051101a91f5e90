// The main window's close goes through one gate. A close asked for while a
// handler waits nested (a repeated command, a box) is put off until the
// outermost wait has ended, and until then every box and modal window
// answers at once, so none can hold it up; the close sequence runs once; a
// window that goes away with its close still put off ends the dismissal.
//
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>

namespace console {

class CloseGate {
public:
    enum class Stage { Open, Deferred, Closing, Closed };
    enum class Asked { RunNow, Deferred, Ignored };

    // `runClose` is what a put-off close runs once the waits have ended.
    explicit CloseGate(std::function<void()> runClose);
    ~CloseGate();
    CloseGate(const CloseGate&) = delete;
    CloseGate& operator=(const CloseGate&) = delete;

    // A close asked for: RunNow when the caller is to run the close sequence
    // now; Deferred when it was put off; Ignored while one is on its way.
    Asked Ask();
    // The close sequence begins: false when it ran or runs already.
    bool Enter();
    // The close sequence has ended.
    void Leave();

    Stage Current() const { return stage_; }
    // True once the close sequence has begun, and once it has ended.
    bool Closing() const { return stage_ == Stage::Closing || stage_ == Stage::Closed; }
    bool Closed() const { return stage_ == Stage::Closed; }

private:
    std::function<void()> runClose_;
    Stage stage_ = Stage::Open;
    // A put-off close finds the gate only while it exists.
    std::shared_ptr<CloseGate*> self_ = std::make_shared<CloseGate*>(this);
};

}  // namespace console
