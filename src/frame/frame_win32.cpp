// Main window of a signed-in session: a header line, a Session menu and the MDI workspace.
#include "frame/frame_win32.h"

#include <string>

#include "app/app_win32.h"
#include "app/theme.h"
#include "net/session.h"

namespace {

constexpr int kMdiClientId = 1;
constexpr UINT kFirstMdiChildId = 50000;
constexpr int kHeaderHeight = 38;
constexpr WORD kCmdDisconnect = 433;
constexpr WORD kCmdExit = 435;

struct FrameState {
    HWND header = nullptr;
    HWND mdiClient = nullptr;
};

// Only one frame exists at a time; the session loop asks for its MDI client.
FrameState* liveFrame;

FrameState* stateOf(HWND hwnd) { return reinterpret_cast<FrameState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

HMENU createMenuBar() {
    HMENU session = CreatePopupMenu();
    AppendMenuA(session, MF_STRING, kCmdDisconnect, "Disconnect / Switch Router");
    AppendMenuA(session, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(session, MF_STRING, kCmdExit, "Exit");
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(session), "Session");
    return bar;
}

LRESULT onCreate(HWND hwnd, const CREATESTRUCTA* cs) {
    auto* state = new FrameState;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    liveFrame = state;

    const RouterSession& session = routerSession();
    std::string text = "  Signed in to " + session.userName + "@" + session.endpoint.host;
    state->header = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, 0, 0,
                                    0, 0, hwnd, nullptr, cs->hInstance, nullptr);
    SendMessageA(state->header, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont), FALSE);

    CLIENTCREATESTRUCT ccs{nullptr, kFirstMdiChildId};
    state->mdiClient = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                       WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0,
                                       0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kMdiClientId)),
                                       cs->hInstance, &ccs);
    if (!state->mdiClient) return -1;
    SetMenu(hwnd, createMenuBar());
    return 0;
}

void layout(FrameState* state, int width, int height) {
    int header = dpiScale(kHeaderHeight);
    MoveWindow(state->header, 0, 0, width, header, TRUE);
    MoveWindow(state->mdiClient, 0, header, width, height > header ? height - header : 0, TRUE);
}

LRESULT onCtlColor(HDC dc) {
    SetTextColor(dc, currentTheme().headerText);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(headerBrush);
}

bool onCommand(HWND hwnd, WORD id) {
    switch (id) {
    case kCmdDisconnect:
        switchRouter = true;
        DestroyWindow(hwnd);
        return true;
    case kCmdExit:
        DestroyWindow(hwnd);
        return true;
    default:
        return false;
    }
}

void onNcDestroy(HWND hwnd) {
    FrameState* state = stateOf(hwnd);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    if (liveFrame == state) liveFrame = nullptr;
    delete state;
}

}  // namespace

HWND frameMdiClient() { return liveFrame ? liveFrame->mdiClient : nullptr; }

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    FrameState* state = stateOf(hwnd);
    HWND client = state ? state->mdiClient : nullptr;
    switch (msg) {
    case WM_CREATE:
        return onCreate(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    case WM_SIZE:
        if (state && wParam != SIZE_MINIMIZED) layout(state, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_CTLCOLORSTATIC:
        return onCtlColor(reinterpret_cast<HDC>(wParam));
    case WM_COMMAND:
        if (onCommand(hwnd, LOWORD(wParam))) return 0;
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        onNcDestroy(hwnd);
        break;
    }
    return DefFrameProcA(hwnd, client, msg, wParam, lParam);
}
