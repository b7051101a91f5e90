// Message boxes through one process-wide, replaceable presenter.
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace plat {
namespace {

struct Presenter {
    std::mutex mu;
    MessageBoxPresenter current;  // empty: the default
};

Presenter& P() {
    static Presenter* presenter = new Presenter;
    return *presenter;
}

int DefaultPresenter(HWND, const std::string& text, const std::string& caption, UINT) {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return IDOK;
}

}  // namespace

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard lock(P().mu);
    std::swap(P().current, presenter);
    return presenter;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    MessageBoxPresenter presenter;
    {
        // A copy, so a presenter swapped meanwhile stays alive for this box
        // and no lock is held while the box is up.
        std::lock_guard lock(P().mu);
        presenter = P().current;
    }
    const std::string t = text != nullptr ? text : "";
    const std::string c = caption != nullptr ? caption : "";
    return presenter ? presenter(owner, t, c, flags) : DefaultPresenter(owner, t, c, flags);
}

}  // namespace plat
