// A tiny loadable module that registers window messages through the
// platform library it links.
#include "platform/messages.h"

extern "C" __attribute__((visibility("default"))) unsigned register_name(const char* name) {
    return plat::RegisterWindowMessage(name);
}
