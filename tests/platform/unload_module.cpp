// A loadable module that calls back into its host from its destructor, that
// is while the dynamic loader unloads it and holds its lock, as a library
// does when it ends its own threads on unload.
namespace {

using UnloadHook = void (*)();
UnloadHook gHook = nullptr;

__attribute__((destructor)) void RunUnloadHook() {
    if (gHook != nullptr) {
        gHook();
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void set_unload_hook(UnloadHook hook) {
    gHook = hook;
}
