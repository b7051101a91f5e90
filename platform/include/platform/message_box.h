// Message boxes through one replaceable, process-wide presenter.
#pragma once

#include <functional>
#include <string>

#include "platform/types.h"

namespace plat {

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;  // also MB_ICONSTOP
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

using MessageBoxPresenter =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT flags)>;

// Installs a presenter and returns the previous one. An empty function
// restores the default (prints to stderr, answers IDOK).
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// Shows a box through the presenter on the calling thread and returns its
// answer. Texts are UTF-8.
int MessageBox(HWND owner, const char* text, const char* caption, UINT flags);

}  // namespace plat
