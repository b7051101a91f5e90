// Message windows, sent and posted messages, and window timers, owned by
// threads as on Windows.
#pragma once

#include <functional>

#include "platform/types.h"

namespace plat {

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
};

using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Same name, same id, process-wide; ids from 0xC000; names compare without
// regard to ASCII case, as on Windows. Null or empty name: 0.
UINT RegisterWindowMessage(const char* name);

// Creates a message-only window owned by the calling thread. WM_CREATE is
// sent during creation; a result of -1 fails it (null handle, after
// WM_DESTROY).
HWND CreateMessageWindow(const char* title, WNDPROC proc);
// Sends WM_DESTROY, kills the window's timers, drops its posted messages and
// invalidates the handle. Senders blocked on the window get 0. Only the
// owning thread may destroy it; a thread's windows die when it ends.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// On the owner thread a direct call. From another thread the message goes to
// the owner's inbox of sent messages and the caller blocks until it has been
// handled, serving its own inbox meanwhile. Dead or null handle: 0 at once.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message for the window's thread; a null handle posts to the
// calling thread's own queue (a thread message). False for a dead window.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Window timers (calling thread must own the window). Arming a running timer
// restarts its period. WM_TIMER is made when due, coalesced, after sent and
// posted messages; periods missed meanwhile collapse into that one WM_TIMER.
// Periods below 10 ms are raised to 10 ms, as on Windows. Returns the id (1
// for id 0), 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Serves sent messages first, then retrieves posted messages (optionally only
// those of `filter` and its range; 0,0 = all), then due timers.
BOOL PeekMessage(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, UINT removeFlag);
// Blocks until a message is retrieved; false on WM_QUIT.
BOOL GetMessage(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg);
LRESULT DispatchMessage(const MSG* msg);

// For event-loop bridges (Qt): a descriptor of the calling thread's queue
// that becomes readable whenever a sent or posted message arrives or the
// virtual clock moves. Reading it is not needed: PeekMessage clears it (a
// filtered PeekMessage that leaves messages queued signals it again).
int ThreadQueueFd();
// Milliseconds until the calling thread's next window timer falls due, 0 if
// one is due, INFINITE if none is armed. On the virtual clock nothing falls
// due by itself: INFINITE unless one is due (Advance() wakes ThreadQueueFd).
DWORD MillisecondsToNextTimer();

}  // namespace plat
