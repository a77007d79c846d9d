// A terminal window: an MDI child of the view class with its own state, a live session on the
// router's terminal service or, without unencrypted services, the command console.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "terminal/ws_client_win32.h"
#include "views/mdi_child_win32.h"

struct AppSession;

struct TerminalState : MdiChildState {
    TerminalState() : MdiChildState(ChildKind::Terminal) {}
    AppSession* session = nullptr;
    HWND window = nullptr;
    HWND output = nullptr;  // the pane; in a live session it also takes the keys
    HWND input = nullptr;   // the console's command line, or none
    WNDPROC previousOutputProc = nullptr;
    std::unique_ptr<WsTerminalClient> link;  // live mode only (kept after a failed connect)
    std::string transcript;
    WPARAM connection = 0;     // live mode: the number the session's messages carry
    WPARAM commandTicket = 0;  // console: the command out now (0: none)
};

// The terminal state of a window, or null (another kind of window, or one going away).
TerminalState* terminalState(HWND window);

// WM_CREATE of a terminal window, and its procedure afterwards (the MDI child class hands them over).
LRESULT createTerminalWindow(HWND window, AppSession* session);
LRESULT terminalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
