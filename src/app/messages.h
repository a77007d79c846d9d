// Application messages (WM_APP + n). Each payload pointer in lParam is a heap
// object owned by the receiving window once the post succeeded.
#pragma once

constexpr unsigned kAppMessageBase = 0x8000;  // WM_APP

constexpr unsigned WM_NEIGHBORS_CHANGED = kAppMessageBase + 1;  // wParam 1: discovery unavailable
constexpr unsigned WM_TERMINAL_OUTPUT = kAppMessageBase + 2;
constexpr unsigned WM_TERMINAL_CLOSED = kAppMessageBase + 3;
constexpr unsigned WM_STATUS_REPORT = kAppMessageBase + 4;
constexpr unsigned WM_UPDATE_INFO = kAppMessageBase + 5;
constexpr unsigned WM_SIGNIN_RESULT = kAppMessageBase + 6;
