// The network link's private messages to the frame link window, apart from the window class
// so that the socket classes need not know it.
#pragma once

#include "platform/types.h"

// wParam a socket event code, lParam the CSocketManager that raised it.
constexpr plat::UINT WM_LINK_NET_EVENT = 0x1634;
// wParam the received bytes, lParam their count; the bytes are valid during the call only.
constexpr plat::UINT WM_LINK_NET_DATA = 0x1635;
