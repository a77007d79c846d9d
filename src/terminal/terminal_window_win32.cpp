/*
 * Runs a terminal MDI child in one of two modes, picked when the window is created: a live session
 * if the router session allows unencrypted services, otherwise a command console with an input
 * line and a Run button. In live mode the session's thread fills a shared feed and posts a notice;
 * the window's thread empties the feed into the transcript and updates the pane, while typed keys
 * go back as text frames. In console mode a worker sends the command and its reply returns as a
 * message. Session and reply messages carry a number, and one that doesn't match the current
 * number is ignored.
 */
#include "terminal/terminal_window_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/app_session.h"
#include "app/gui_win32.h"
#include "app/messages.h"
#include "app/post_result_win32.h"
#include "app/utf8.h"
#include "app/worker_win32.h"
#include "net/api.h"
#include "terminal/terminal_text.h"
#include "terminal/ws_frame.h"
#include "views/view_ids.h"

namespace {

constexpr const char* kConsoleBanner = "Router command console. Enter /help for supported commands.\r\n";
constexpr const char* kConnecting = "Connecting...";
constexpr const char* kCannotConnect =
    "Cannot connect to live PTY engine (port 8291).\r\nVerify port 8291 is reachable on your router.\r\n";
// Counted in UTF-16 units, as the edit control counts; 1023 units can become up to 3069 bytes of
// UTF-8.
constexpr int kCommandLength = 1023;
constexpr UINT_PTR kCommandLineSubclass = 1;

// Room beyond kTranscriptLimit before the feed is trimmed, so a flood doesn't shift the buffer on
// each payload: past 68096 bytes it is cut back to 64000.
constexpr size_t kFeedTailSlack = 4096;

// Wide controls: router text and typed characters stay exactly what they are.
HWND createControl(HWND parent, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int id,
                   HFONT font) {
    // Created with no size; layoutTerminal places it later. For a child window the menu argument
    // carries the control id that GetDlgItem and WM_COMMAND use.
    HWND control =
        CreateWindowExW(exStyle, className, text, style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void setText(HWND control, std::string_view utf8) {
    SetWindowTextW(control, utf8ToUtf16<wchar_t>(utf8).c_str());
}

std::string textOf(HWND control) {
    // One unit more than the text, for the terminator GetWindowTextW writes; the resize then drops
    // it. For "abc" the buffer has 4 units and ends with 3.
    std::wstring text(size_t(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(control, text.data(), int(text.size()))));
    return utf16ToUtf8(text.data(), text.size());
}

// Start and end of the selection are equal, so this leaves a bare caret at the end, which is where
// showGrowth inserts.
void scrollToEnd(HWND pane) {
    const LPARAM end = GetWindowTextLengthW(pane);
    SendMessageW(pane, EM_SETSEL, WPARAM(end), end);
    SendMessageW(pane, EM_SCROLLCARET, 0, 0);
}

// False while connecting and after the session ends, so in those phases keys reach the pane's own
// procedure and text can still be selected and copied.
bool live(const TerminalState& state) { return state.link && state.link->running(); }

void showTranscript(const TerminalState& state) {
    setText(state.output, state.transcript);
    scrollToEnd(state.output);
}

// The pane follows the transcript: what only grew is appended, anything else (a Backspace, the
// cap) rewrites it.
void showGrowth(const TerminalState& state, const std::string& before) {
    // The old text must be a prefix of the new one: "ab" to "abc" appends "c", while "ab" to "a"
    // or to "xb" rewrites the pane.
    const bool grew = state.transcript.size() >= before.size() &&
                      state.transcript.compare(0, before.size(), before) == 0;
    if (!grew) {
        showTranscript(state);
        return;
    }
    if (state.transcript.size() == before.size()) return;
    // EM_REPLACESEL writes over the selection. Without moving the caret first, new output would
    // replace whatever the operator has selected, or land in the middle of the text.
    scrollToEnd(state.output);
    const std::wstring added = utf8ToUtf16<wchar_t>(std::string_view(state.transcript).substr(before.size()));
    SendMessageW(state.output, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    scrollToEnd(state.output);
}

// The output pane: in a live session keys go to the router instead of the pane.
LRESULT CALLBACK outputPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<TerminalState*>(GetWindowLongPtrW(pane, GWLP_USERDATA));
    // Covers the moments when the pane has no state to use: during creation until the old
    // procedure is stored, and after onDestroy has cleared the pointer.
    if (!state || !state->previousOutputProc) {
        auto classProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(pane, GCLP_WNDPROC));
        return CallWindowProcW(classProc, pane, message, wParam, lParam);
    }
    if (live(*state)) {
        if (message == WM_KEYDOWN) {
            // GetKeyState gives the key state as of the message being handled; a negative value
            // means the key is down.
            const bool ctrl = GetKeyState(VK_CONTROL) < 0;
            if (auto bytes = terminalKeyBytes(unsigned(wParam), ctrl)) {
                // Returning 0 keeps the key from the pane but does not stop its WM_CHAR, which
                // TranslateMessage posts separately and which arrives in the branch below.
                state->link->sendFrame(ws::kText, *bytes);
                return 0;
            }
        } else if (message == WM_CHAR) {
            // A wide window gets UTF-16 units; a character beyond the first plane comes in two.
            const std::string bytes = state->typed.take(char16_t(wParam));
            // An empty result, such as the first half of a surrogate pair, sends nothing, but the
            // message is still swallowed.
            if (!bytes.empty()) state->link->sendFrame(ws::kText, bytes);
            return 0;
        }
    }
    return CallWindowProcW(state->previousOutputProc, pane, message, wParam, lParam);
}

// Setting the text leaves the caret at the start, so it is moved to the end for the operator to go
// on typing.
void recall(HWND edit, std::string_view command) {
    setText(edit, command);
    const LPARAM end = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, WPARAM(end), end);
}

// Enter in the command line runs the command, as the Run button does; Up and Down recall.
LRESULT CALLBACK commandLineProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
        case WM_KEYDOWN:
            if (wParam == VK_UP || wParam == VK_DOWN) {
                if (TerminalState* state = terminalState(GetParent(edit))) {
                    if (wParam == VK_UP) {
                        // What is in the line now is handed to the history along with the request
                        // for an older command.
                        const std::string typed = textOf(edit);
                        recall(edit, state->history.older(typed));
                    } else {
                        recall(edit, state->history.newer());
                    }
                }
                // Swallowed even without a state; otherwise the edit control would also move the
                // caret.
                return 0;
            }
            if (wParam == VK_RETURN) {
                HWND parent = GetParent(edit);
                // Takes the same path as a click on the button. It works even while the button is
                // disabled, so the guard against a second command is commandTicket in runCommand.
                SendMessageW(parent, WM_COMMAND, MAKEWPARAM(kTerminalRunId, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(parent, kTerminalRunId)));
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == '\r') return 0;  // no beep
            break;
        // The subclass must be off before the window is gone; the message then still goes down the
        // chain below.
        case WM_NCDESTROY: RemoveWindowSubclass(edit, commandLineProc, kCommandLineSubclass); break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

// The session's thread keeps what came for the window and tells it once; the window takes it all.
void feedOutput(HWND window, WPARAM connection, TerminalFeed& feed, std::string payload) {
    bool notify = false;
    {
        std::lock_guard<std::mutex> hold(feed.lock);
        feed.pending += payload;
        // Only the tail can show: the transcript keeps its last kTranscriptKept bytes.
        if (feed.pending.size() > kTranscriptLimit + kFeedTailSlack)
            feed.pending.erase(0, feed.pending.size() - kTranscriptLimit);
        // Three payloads that arrive before the window wakes give one message. onOutput clears the
        // flag under the same lock in which it takes the text, so the next payload posts again.
        notify = !feed.noticePending;
        feed.noticePending = true;
    }
    // Posted after the lock is released, so the window's thread does not wake up just to wait for
    // it.
    if (notify) PostMessageW(window, WM_TERMINAL_OUTPUT, connection, 0);
}

// The end of the session must reach a window that still lives, even past a full queue.
void feedClosed(HWND window, WPARAM connection, TerminalFeed& feed) {
    {
        // The flag is set before the message is posted, so an earlier notice may already report
        // the end; closedShown keeps it from being shown twice. If posting fails, the loop retries
        // until the window is gone.
        std::lock_guard<std::mutex> hold(feed.lock);
        feed.closed = true;
    }
    while (!PostMessageW(window, WM_TERMINAL_CLOSED, connection, 0) && IsWindow(window)) Sleep(50);
}

// The connect and the handshake run on the session's thread; the pane says so meanwhile.
void connectLive(TerminalState& state) {
    const RouterSession& session = state.session->router;
    state.link = std::make_unique<WsTerminalClient>();
    state.feed = std::make_shared<TerminalFeed>();
    // Must be set before start: the callbacks carry this number and may post from the session's
    // thread before start returns.
    state.connection = nextTicket();
    HWND window = state.window;
    const WPARAM connection = state.connection;
    std::shared_ptr<TerminalFeed> feed = state.feed;
    // Goes to the pane but not to the transcript, so onStarted can simply replace it.
    setText(state.output, kConnecting);
    // The callbacks hold the window handle, the number and a share of the feed, but not the
    // TerminalState, which may be freed while the session's thread is still running.
    const bool started = state.link->start(
        session.endpoint.host, kTerminalPort, session.token,
        [window, connection](bool isLive) { PostMessageW(window, WM_TERMINAL_STARTED, connection, isLive ? 1 : 0); },
        [window, connection, feed](std::string payload) { feedOutput(window, connection, *feed, std::move(payload)); },
        [window, connection, feed] { feedClosed(window, connection, *feed); });
    if (!started) setText(state.output, kCannotConnect);
    SetFocus(state.output);
}

void buildConsole(TerminalState& state) {
    // The banner is part of the transcript, so it survives when showTranscript rewrites the pane
    // after a command.
    state.transcript = kConsoleBanner;
    setText(state.output, kConsoleBanner);
    state.input = createControl(state.window, WS_EX_CLIENTEDGE, L"EDIT", L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, fontsAt(state.dpi).mono);
    SendMessageW(state.input, EM_LIMITTEXT, kCommandLength, 0);
    SetWindowSubclass(state.input, commandLineProc, kCommandLineSubclass, 0);
    createControl(state.window, 0, L"BUTTON", L"Run", WS_CHILD | WS_VISIBLE | WS_TABSTOP, kTerminalRunId,
                  fontsAt(state.dpi).ui);
}

// Everything the worker needs, owned by the request itself, so the window can close while the call
// is out.
struct ConsoleCommand {
    std::unique_ptr<RouterCall> call;
    std::string command;
};

std::unique_ptr<ApiReply> sendCommand(const ConsoleCommand& request) {
    auto reply = std::make_unique<ApiReply>();
    reply->answer = apiPost(*request.call, "terminal", consoleRequestBody(request.command));
    // The command travels back with its answer, so the transcript shows what was run whatever the
    // input line holds by then.
    reply->content = request.command;
    return reply;
}

// Run waits for the answer of the command before it takes another.
void runCommand(TerminalState& state) {
    // No input means live mode, and a ticket other than 0 means a command is still out. In both
    // cases nothing happens and the line keeps its text.
    if (!state.input || state.commandTicket || !state.session) return;
    std::string command = textOf(state.input);
    if (command.empty()) return;
    auto request = std::make_unique<ConsoleCommand>();
    request->call = std::make_unique<RouterCall>(state.session->router);
    request->command = std::move(command);
    const WPARAM ticket = nextTicket();
    if (!postFromWorker<ApiReply>(state.window, WM_ROUTER_REPLY, ticket,
                                  [request = std::move(request)] { return sendCommand(*request); }))
        return;
    // Set after the worker has started, so a failed start leaves the console ready for another
    // try. The reply cannot overtake this, as it is handled on this same thread.
    state.commandTicket = ticket;
    // The command was moved into the request, so the line is read again; nothing on this thread
    // has changed it since.
    state.history.add(textOf(state.input));
    EnableWindow(GetDlgItem(state.window, kTerminalRunId), FALSE);
}

void onCommandAnswer(TerminalState& state, WPARAM ticket, LPARAM payload) {
    // Ownership is taken before the ticket is compared, so a reply that is no longer wanted is
    // freed too.
    std::unique_ptr<ApiReply> reply = takeResult<ApiReply>(payload);
    if (!reply || ticket != state.commandTicket) return;
    state.commandTicket = 0;
    const std::string answer = reply->outOfMemory ? consoleAnswer(jsonNull()) : consoleAnswer(reply->answer.root());
    SetWindowTextW(state.input, L"");
    appendConsoleExchange(state.transcript, reply->content, answer);
    // A full rewrite, since the cap may have cut the front of the transcript.
    showTranscript(state);
    EnableWindow(GetDlgItem(state.window, kTerminalRunId), TRUE);
    SetFocus(state.input);
}

void onStarted(TerminalState& state, WPARAM connection, bool isLive) {
    if (connection != state.connection) return;
    // The session's thread calls onStart before any output, so a live session normally puts an
    // empty transcript here and clears the connecting note.
    setText(state.output, isLive ? state.transcript : std::string(kCannotConnect));
}

// Everything the session's thread kept since the last notice, then the session's end once.
void onOutput(TerminalState& state, WPARAM connection) {
    if (connection != state.connection || !state.feed) return;
    std::string payload;
    bool closed = false;
    {
        std::lock_guard<std::mutex> hold(state.feed->lock);
        // The swap keeps the lock short: decoding and drawing happen after it, while the session's
        // thread can go on adding.
        payload.swap(state.feed->pending);
        state.feed->noticePending = false;
        closed = state.feed->closed;
    }
    // This copy lets showGrowth decide between appending and rewriting; if nothing changed, it
    // draws nothing.
    const std::string before = state.transcript;
    if (!payload.empty()) appendTerminalOutput(state.transcript, state.decoder, payload);
    if (closed && !state.closedShown) {
        // No more bytes will come, so a character still waiting for its rest is settled before the
        // closing line is added.
        state.decoder.finish(state.transcript);
        state.transcript += "\r\n[Session closed]\r\n";
        state.closedShown = true;
    }
    showGrowth(state, before);
}

void layoutTerminal(TerminalState& state, int width, int height) {
    if (!state.output) return;
    const int dpi = state.dpi;
    // Without a command line, in live mode, the pane fills the whole client area.
    if (!state.input) {
        MoveWindow(state.output, 0, 0, width, std::max(0, height), TRUE);
        return;
    }
    // With a scale of 1 and a client area of 600 by 400, the pane is 360 high, the row starts at
    // 366, the input spans 8 to 524 and Run spans 533 to 592. The max calls keep a tiny window
    // from giving negative sizes.
    MoveWindow(state.output, 0, 0, width, std::max(0, height - dpiScale(40, dpi)), TRUE);
    const int top = std::max(0, height - dpiScale(34, dpi));
    MoveWindow(state.input, dpiScale(8, dpi), top, std::max(0, width - dpiScale(84, dpi)), dpiScale(26, dpi), TRUE);
    if (HWND run = GetDlgItem(state.window, kTerminalRunId))
        MoveWindow(run, std::max(0, width - dpiScale(67, dpi)), top, dpiScale(59, dpi), dpiScale(26, dpi), TRUE);
}

void onDestroy(HWND window) {
    // Takes back the ownership that createTerminalWindow released to the window; the state is
    // freed when this function returns.
    std::unique_ptr<TerminalState> state(terminalState(window));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (state) {
        // WM_DESTROY reaches the parent before its children are destroyed, so the pane will still
        // get messages. It must lose its pointer to the state before the state is freed.
        if (state->output && state->previousOutputProc) {
            SetWindowLongPtrW(state->output, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->previousOutputProc));
            SetWindowLongPtrW(state->output, GWLP_USERDATA, 0);
        }
        // Ends the session without waiting for it.
        if (state->link) state->link->close();
    }
    dropQueuedResults<ApiReply>(window, WM_ROUTER_REPLY);
}

LRESULT onControlColour(const TerminalState& state, HDC dc, HWND control, bool& handled) {
    // Tells a handled message from an unhandled one, since the caller would otherwise have to read
    // that from the brush value.
    handled = control == state.output;
    if (!handled) return 0;
    SetTextColor(dc, RGB(17, 24, 39));
    SetBkColor(dc, RGB(255, 255, 255));
    return reinterpret_cast<LRESULT>(whiteBrush);
}

}  // namespace

TerminalState* terminalState(HWND window) {
    MdiChildState* state = mdiChildState(window);
    // The kind is checked before the downcast, because other MDI children keep their own state
    // types in the same slot.
    return state && state->kind == ChildKind::Terminal ? static_cast<TerminalState*>(state) : nullptr;
}

LRESULT createTerminalWindow(HWND window, AppSession* session) {
    auto owned = std::make_unique<TerminalState>();
    owned->window = window;
    owned->session = session;
    owned->dpi = windowDpi(window);
    // Stored as a pointer to the base class, the type under which mdiChildState returns it, so the
    // cast back in terminalState is valid.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<MdiChildState*>(owned.get())));
    TerminalState& state = *owned.release();
    state.output = createControl(window, 0, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE,
                                 kTerminalOutputId, fontsAt(state.dpi).mono);
    if (!state.output) return 0;
    MoveWindow(state.output, 0, 0, dpiScale(680, state.dpi), dpiScale(420, state.dpi), FALSE);
    // Well above the transcript's cap: 64000 bytes of UTF-8 give at most 64000 UTF-16 units,
    // against 262144 here.
    SendMessageW(state.output, EM_LIMITTEXT, 0x40000, 0);
    // Set before the procedure is swapped, so outputPaneProc can find the state.
    SetWindowLongPtrW(state.output, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    state.previousOutputProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(state.output, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(outputPaneProc)));
    if (session && session->router.allowUnencrypted)
        connectLive(state);
    else
        buildConsole(state);
    RECT client;
    GetClientRect(window, &client);
    layoutTerminal(state, client.right, client.bottom);
    return 0;
}

LRESULT terminalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TerminalState* state = terminalState(window);
    if (!state) return DefMDIChildProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_TERMINAL_STARTED: onStarted(*state, wParam, lParam != 0); return 0;
        // Both messages empty the feed in the same way; whether the session has ended is read from
        // the feed, not from the message.
        case WM_TERMINAL_OUTPUT:
        case WM_TERMINAL_CLOSED: onOutput(*state, wParam); return 0;
        case WM_ROUTER_REPLY: onCommandAnswer(*state, wParam, lParam); return 0;
        case WM_SETFOCUS:
            // An activated terminal puts the keyboard where typing goes; the MDI client still hears of it.
            SetFocus(state->input ? state->input : state->output);
            break;
        // Passed on as well, because DefMDIChildProc needs WM_SIZE to handle maximized children.
        case WM_SIZE: layoutTerminal(*state, LOWORD(lParam), HIWORD(lParam)); break;
        case kDpiChangedMessage: {
            applyChildDpi(*state, window, wParam, lParam);
            RECT client{};
            GetClientRect(window, &client);
            layoutTerminal(*state, client.right, client.bottom);
            return 0;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) != kTerminalRunId) break;
            runCommand(*state);
            return 0;
        // A read-only edit control asks for its colours with WM_CTLCOLORSTATIC, so the pane comes
        // in here; the command line is left to the default.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            bool handled = false;
            LRESULT brush = onControlColour(*state, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), handled);
            if (handled) return brush;
            break;
        }
        // The state is freed here, so nothing after this may use it.
        case WM_DESTROY: onDestroy(window); break;
    }
    return DefMDIChildProcA(window, message, wParam, lParam);
}
