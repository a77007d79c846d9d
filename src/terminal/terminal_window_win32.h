// A terminal window: an MDI child of the view class with its own state, a live session on the
// router's terminal service or, without unencrypted services, the command console.
#pragma once
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "app/utf8.h"
#include "terminal/command_history.h"
#include "terminal/terminal_text.h"

#include "terminal/ws_client_win32.h"
#include "views/mdi_child_win32.h"

struct AppSession;

// Output of a live session on its way to the window. The session's thread appends and posts one
// notice when none is pending; the window takes everything at once. Only a transcript's worth is
// kept, so a peer that floods the session can neither grow memory nor the message queue.
struct TerminalFeed {
    std::mutex lock;
    std::string pending;
    bool noticePending = false;
    bool closed = false;
};

struct TerminalState : MdiChildState {
    TerminalState() : MdiChildState(ChildKind::Terminal) {}
    AppSession* session = nullptr;
    HWND window = nullptr;
    HWND output = nullptr;  // the pane; in a live session it also takes the keys
    HWND input = nullptr;   // the console's command line, or none
    WNDPROC previousOutputProc = nullptr;
    std::unique_ptr<WsTerminalClient> link;  // live mode only (kept after a failed connect)
    std::string transcript;
    Utf8StreamDecoder decoder;             // a character cut between payloads
    TypedTextJoiner typed;                 // a surrogate pair typed in two WM_CHARs
    std::shared_ptr<TerminalFeed> feed;    // live mode
    bool closedShown = false;
    WPARAM connection = 0;     // live mode: the number the session's messages carry
    WPARAM commandTicket = 0;  // console: the command out now (0: none)
    CommandHistory history;    // console: Up and Down recall the commands run
};

// The terminal state of a window, or null (another kind of window, or one going away).
TerminalState* terminalState(HWND window);

// WM_CREATE of a terminal window, and its procedure afterwards (the MDI child class hands them over).
LRESULT createTerminalWindow(HWND window, AppSession* session);
LRESULT terminalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
