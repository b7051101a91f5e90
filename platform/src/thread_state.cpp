// Per-thread state under a pthread key: setting a key's value takes no loader
// lock, so a thread may make its state at any moment, also while another
// thread unloads a library and waits for it.
#include "thread_state.h"

#include <pthread.h>

#include <cstdlib>

namespace plat::detail {
namespace {

pthread_key_t Key();

void Destroy(void* value) {
    auto* state = static_cast<ThreadState*>(value);
    // Still the thread's own while its queue ends, so clean-up code that sets
    // a last error finds this state instead of making another.
    pthread_setspecific(Key(), state);
    if (state->queue) {
        EndThreadQueue(state->queue);
    }
    pthread_setspecific(Key(), nullptr);
    delete state;
}

pthread_key_t Key() {
    static const pthread_key_t key = [] {
        pthread_key_t made{};
        if (pthread_key_create(&made, &Destroy) != 0) {
            std::abort();  // nothing of the layer can work without it
        }
        return made;
    }();
    return key;
}

// The thread that loads the library (the main thread) ends through exit(),
// which runs no key destructors. This thread_local ends its state as exit()
// begins, before the static destructors of libraries that may still wait on
// its windows. It is registered here, at load, where nobody waits for the
// loader.
struct LoadingThreadGuard {
    bool armed = false;
    ~LoadingThreadGuard() {
        if (void* value = pthread_getspecific(Key())) {
            Destroy(value);
        }
    }
};

thread_local LoadingThreadGuard tLoadingThreadGuard;

[[maybe_unused]] const bool kKeyMadeAtLoad = [] {
    Key();
    tLoadingThreadGuard.armed = true;
    return true;
}();

}  // namespace

ThreadState& ThisThread() {
    if (auto* state = static_cast<ThreadState*>(pthread_getspecific(Key()))) {
        return *state;
    }
    auto* state = new ThreadState;
    if (pthread_setspecific(Key(), state) != 0) {
        delete state;
        std::abort();
    }
    return *state;
}

ThreadState* ThisThreadIfAny() {
    return static_cast<ThreadState*>(pthread_getspecific(Key()));
}

}  // namespace plat::detail
