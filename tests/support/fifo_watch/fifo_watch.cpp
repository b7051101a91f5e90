/*
 * Starts a watcher thread that waits up to `patience` for Done(); if Done() comes first it returns
 * without touching the FIFO, otherwise it sets blocked_ and, every 20 ms until Done(), opens the
 * FIFO for writing and closes it again.
 */
#include "fifo_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fifo_watch {

bool MakeFifo(const std::string& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

BlockWatch::BlockWatch(std::string fifo, std::chrono::milliseconds patience)
    : fifo_(std::move(fifo)), thread_([this, patience] { Watch(patience); }) {}

BlockWatch::~BlockWatch() {
    Done();
    thread_.join();
}

void BlockWatch::Done() {
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

void BlockWatch::Watch(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, patience, [this] { return done_; })) {
        return;
    }
    blocked_ = true;
    // Every open that waits for a writer is let go, one after the other.
    while (!changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) {
        // O_NONBLOCK makes this open fail at once when no reader is waiting, so the loop never
        // stalls and keeps checking done_.
        const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

}  // namespace fifo_watch
