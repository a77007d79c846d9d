#include "terminal/terminal_window_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/gui_win32.h"
#include "app/messages.h"
#include "app/post_result_win32.h"
#include "net/api.h"
#include "net/session.h"
#include "terminal/terminal_text.h"
#include "terminal/ws_client_win32.h"
#include "terminal/ws_frame.h"
#include "views/view_ids.h"
#include "views/view_state_win32.h"

namespace {

constexpr const char* kConsoleBanner = "Router command console. Enter /help for supported commands.\r\n";
constexpr const char* kCannotConnect =
    "Cannot connect to live PTY engine (port 8291).\r\nVerify port 8291 is reachable on your router.\r\n";
constexpr int kCommandLength = 1023;
constexpr UINT_PTR kCommandLineSubclass = 1;

HWND createControl(HWND parent, DWORD exStyle, const char* className, const char* text, DWORD style, int id,
                   HFONT font) {
    HWND control =
        CreateWindowExA(exStyle, className, text, style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    if (control) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

bool live(const ViewState& state) { return state.terminalLink && state.terminalLink->running(); }

void showTranscript(const ViewState& state) {
    SetWindowTextA(state.terminalOutput, state.transcript.c_str());
    const auto end = WPARAM(state.transcript.size());
    SendMessageA(state.terminalOutput, EM_SETSEL, end, LPARAM(end));
    SendMessageA(state.terminalOutput, EM_SCROLLCARET, 0, 0);
}

// The output pane: in a live session keys go to the router instead of the pane.
LRESULT CALLBACK outputPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<ViewState*>(GetWindowLongPtrA(pane, GWLP_USERDATA));
    if (!state || !state->previousOutputProc) {
        auto classProc = reinterpret_cast<WNDPROC>(GetClassLongPtrA(pane, GCLP_WNDPROC));
        return CallWindowProcA(classProc, pane, message, wParam, lParam);
    }
    if (live(*state)) {
        if (message == WM_KEYDOWN) {
            const bool ctrl = GetKeyState(VK_CONTROL) < 0;
            if (auto bytes = terminalKeyBytes(unsigned(wParam), ctrl)) {
                state->terminalLink->sendFrame(ws::kText, *bytes);
                return 0;
            }
        } else if (message == WM_CHAR) {
            if (sentAsTyped(unsigned(wParam))) {
                const char typed = char(wParam);
                state->terminalLink->sendFrame(ws::kText, std::string_view(&typed, 1));
            }
            return 0;
        }
    }
    return CallWindowProcA(state->previousOutputProc, pane, message, wParam, lParam);
}

// Enter in the command line runs the command, as the Run button does.
LRESULT CALLBACK commandLineProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                HWND parent = GetParent(edit);
                SendMessageA(parent, WM_COMMAND, MAKEWPARAM(kTerminalRunId, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(parent, kTerminalRunId)));
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == '\r') return 0;  // no beep
            break;
        case WM_NCDESTROY: RemoveWindowSubclass(edit, commandLineProc, kCommandLineSubclass); break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

void connectLive(ViewState& state) {
    const RouterSession& session = routerSession();
    state.terminalLink = std::make_unique<WsTerminalClient>();
    HWND window = state.window;
    const bool connected = state.terminalLink->connectTo(
        session.endpoint.host, kTerminalPort, session.token,
        [window](std::string payload) {
            postResult(window, WM_TERMINAL_OUTPUT, std::make_unique<std::string>(std::move(payload)));
        },
        [window] { PostMessageA(window, WM_TERMINAL_CLOSED, 0, 0); });
    if (!connected) SetWindowTextA(state.terminalOutput, kCannotConnect);
    SetFocus(state.terminalOutput);
}

void buildConsole(ViewState& state) {
    state.transcript = kConsoleBanner;
    SetWindowTextA(state.terminalOutput, kConsoleBanner);
    state.terminalInput = createControl(state.window, WS_EX_CLIENTEDGE, "EDIT", "",
                                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, monoFont);
    SendMessageA(state.terminalInput, EM_LIMITTEXT, kCommandLength, 0);
    SetWindowSubclass(state.terminalInput, commandLineProc, kCommandLineSubclass, 0);
    createControl(state.window, 0, "BUTTON", "Run", WS_CHILD | WS_VISIBLE | WS_TABSTOP, kTerminalRunId, uiFont);
}

void runCommand(ViewState& state) {
    if (!state.terminalInput) return;
    char command[kCommandLength + 1] = {};
    GetWindowTextA(state.terminalInput, command, sizeof command);
    if (!command[0]) return;
    JsonDocument reply = apiPost(routerSession(), "terminal", consoleRequestBody(command));
    const std::string answer = consoleAnswer(reply.root());
    SetWindowTextA(state.terminalInput, "");
    appendConsoleExchange(state.transcript, command, answer);
    showTranscript(state);
    SetFocus(state.terminalInput);
}

void onOutput(ViewState& state, LPARAM lParam) {
    std::unique_ptr<std::string> payload = takeResult<std::string>(lParam);
    if (!state.terminalOutput || !payload) return;
    appendTerminalOutput(state.transcript, *payload);
    showTranscript(state);
}

void onClosed(ViewState& state) {
    if (!state.terminalOutput) return;
    state.transcript += "\r\n[Session closed]\r\n";
    SetWindowTextA(state.terminalOutput, state.transcript.c_str());
}

}  // namespace

void buildTerminal(ViewState& state) {
    state.terminalOutput = createControl(
        state.window, 0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE,
        kTerminalOutputId, monoFont);
    if (!state.terminalOutput) return;
    MoveWindow(state.terminalOutput, 0, 0, dpiScale(680), dpiScale(420), FALSE);
    SendMessageA(state.terminalOutput, EM_LIMITTEXT, 0x40000, 0);
    SetWindowLongPtrA(state.terminalOutput, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    state.previousOutputProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(state.terminalOutput, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(outputPaneProc)));
    if (routerSession().allowUnencrypted)
        connectLive(state);
    else
        buildConsole(state);
    RECT client;
    GetClientRect(state.window, &client);
    layoutTerminal(state, client.right, client.bottom);
}

void layoutTerminal(ViewState& state, int width, int height) {
    if (!state.terminalOutput) return;
    if (!state.terminalInput) {
        MoveWindow(state.terminalOutput, 0, 0, width, std::max(0, height), TRUE);
        return;
    }
    MoveWindow(state.terminalOutput, 0, 0, width, std::max(0, height - dpiScale(40)), TRUE);
    const int top = std::max(0, height - dpiScale(34));
    MoveWindow(state.terminalInput, dpiScale(8), top, std::max(0, width - dpiScale(84)), dpiScale(26), TRUE);
    if (HWND run = GetDlgItem(state.window, kTerminalRunId))
        MoveWindow(run, std::max(0, width - dpiScale(67)), top, dpiScale(59), dpiScale(26), TRUE);
}

bool handleTerminalMessage(ViewState& state, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!state.terminalOutput) {
        // Output for a window that is not (or no longer) a terminal is still freed.
        if (message == WM_TERMINAL_OUTPUT) takeResult<std::string>(lParam);
        return message == WM_TERMINAL_OUTPUT || message == WM_TERMINAL_CLOSED;
    }
    result = 0;
    switch (message) {
        case WM_TERMINAL_OUTPUT: onOutput(state, lParam); return true;
        case WM_TERMINAL_CLOSED: onClosed(state); return true;
        case WM_SETFOCUS:
            // An activated terminal puts the keyboard where typing goes.
            SetFocus(state.terminalInput ? state.terminalInput : state.terminalOutput);
            return true;
        case WM_SIZE: layoutTerminal(state, LOWORD(lParam), HIWORD(lParam)); return false;
        case WM_COMMAND:
            if (LOWORD(wParam) != kTerminalRunId) return false;
            runCommand(state);
            return true;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            if (reinterpret_cast<HWND>(lParam) != state.terminalOutput) return false;
            SetTextColor(reinterpret_cast<HDC>(wParam), RGB(17, 24, 39));
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
            result = reinterpret_cast<LRESULT>(whiteBrush);
            return true;
        default: return false;
    }
}

void destroyTerminal(ViewState& state) {
    if (state.terminalOutput && state.previousOutputProc) {
        SetWindowLongPtrA(state.terminalOutput, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state.previousOutputProc));
        SetWindowLongPtrA(state.terminalOutput, GWLP_USERDATA, 0);
        state.previousOutputProc = nullptr;
    }
    if (state.terminalLink) {
        state.terminalLink->close();
        state.terminalLink.reset();
    }
    dropQueuedResults<std::string>(state.window, WM_TERMINAL_OUTPUT);
}
