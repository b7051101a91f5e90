// A FIFO where the program expects a file, and a watch that tells whether
// the program blocked on it. Opening a FIFO for reading waits for a writer;
// when the code under test is still busy after `patience`, the watch marks
// it blocked and plays the writer (opens the FIFO and closes it again) until
// Done(), so a test of code that blocks fails instead of hanging.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace fifo_watch {

// Makes a FIFO at `path`; false when it cannot.
bool MakeFifo(const std::string& path);

class BlockWatch {
public:
    BlockWatch(std::string fifo, std::chrono::milliseconds patience);
    ~BlockWatch();
    BlockWatch(const BlockWatch&) = delete;
    BlockWatch& operator=(const BlockWatch&) = delete;

    // The code under test has returned.
    void Done();
    bool Blocked() const { return blocked_; }

private:
    void Watch(std::chrono::milliseconds patience);

    std::string fifo_;
    std::atomic<bool> blocked_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace fifo_watch
