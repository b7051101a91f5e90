// The per-thread state of this layer: the last error, the last loader error
// and the thread's message queue.
//
// It lives under a pthread key, not in thread_local objects: the first use of
// a thread_local with a destructor registers that destructor under the
// dynamic loader's lock, and a library being unloaded holds that lock while
// it waits for its own threads, which may touch this state for the first
// time just then.
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"

namespace plat::detail {

struct ThreadQueue;

struct ThreadState {
    DWORD lastError = ERROR_SUCCESS;
    std::string lastErrorText;
    std::string loadError;
    std::shared_ptr<ThreadQueue> queue;
};

// The calling thread's state, made on first use and torn down when the
// thread ends.
ThreadState& ThisThread();
// Null while the calling thread has none.
ThreadState* ThisThreadIfAny();

// Defined with the message queues: ends the queue of a thread that is
// ending (its windows die, senders blocked on them get 0) and releases it.
void EndThreadQueue(std::shared_ptr<ThreadQueue>& queue);

}  // namespace plat::detail
