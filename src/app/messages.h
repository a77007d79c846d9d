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
// The answers of router calls run on workers; wParam is the ticket the call was started with.
constexpr unsigned WM_VIEW_ROWS = kAppMessageBase + 7;     // a view load's table (ViewLoad)
constexpr unsigned WM_ROUTER_REPLY = kAppMessageBase + 8;  // an operation's, a command's or the console's answer (ApiReply)
// A live terminal's connection attempt ended: wParam 1 when the session started, 0 when it failed.
constexpr unsigned WM_TERMINAL_STARTED = kAppMessageBase + 9;
