// Main window of a signed-in session: header band, navigation tree, MDI workspace, status line.
#include "frame/frame_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <string>

#include "app/app_session.h"
#include "app/app_win32.h"
#include "app/control_table_win32.h"
#include "app/gui_win32.h"
#include "app/messages.h"
#include "app/theme.h"
#include "app/wide_win32.h"
#include "frame/frame_internal_win32.h"
#include "frame/frame_layout.h"
#include "frame/navigation.h"
#include "frame/status_report.h"
#include "app/utf8.h"
#include "net/session.h"
#include "views/mdi_child_win32.h"
#include "views/view_definitions.h"
#include "views/view_window_win32.h"

namespace {

// Only one frame exists at a time; views and the session loop reach it through here.
FrameState* liveFrame;

using FrameControl = ControlSpec<FrameState>;

// The badge, Restore and Close spell out their styles without WS_VISIBLE, so they start hidden.
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// Creation order is the Tab order. Settings, "Safe Mode" and the badge are placed by the layout.
const FrameControl kHeaderControls[] = {
    {L"STATIC", "  TESSALY", 0, 6, 2, 160, 34, WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, 0, &DpiFonts::bold,
     &FrameState::header},
    {L"BUTTON", "Tile", kCmdTile, 178, 6, 56, 26, kButton, 0, &DpiFonts::ui, &FrameState::tile},
    {L"BUTTON", "Cascade", kCmdCascade, 240, 6, 72, 26, kButton, 0, &DpiFonts::ui, &FrameState::cascade},
    {L"BUTTON", "Close All", kCmdCloseAll, 318, 6, 76, 26, kButton, 0, &DpiFonts::ui, &FrameState::closeAll},
    {L"BUTTON", "Refresh", kCmdRefresh, 400, 6, 70, 26, kButton, 0, &DpiFonts::ui, &FrameState::refresh},
    {L"BUTTON", "", kCmdUpdateBadge, 520, 6, 215, 26, WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, 0, nullptr,
     &FrameState::badge},
    {L"BUTTON", "Safe Mode", kCmdSafeMode, 745, 6, 96, 26, kButton | BS_AUTOCHECKBOX, 0, &DpiFonts::ui,
     &FrameState::safeMode},
    {L"BUTTON", "Settings", kCmdSettings, 846, 6, 76, 26, kButton, 0, &DpiFonts::ui, &FrameState::settings},
    {L"BUTTON", "Restore", kCmdRestoreView, 930, 8, 22, 22, WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, 0, nullptr,
     &FrameState::viewRestore},
    {L"BUTTON", "Close", kCmdCloseView, 956, 8, 22, 22, WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, 0, nullptr,
     &FrameState::viewClose},
    {WC_TREEVIEWW, "", kTreeId, 4, 40, 164, 560,
     WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | TVS_FULLROWSELECT | TVS_NOHSCROLL, 0, &DpiFonts::ui,
     &FrameState::tree},
};
// Created after the workspace.
const FrameControl kStatusLine = {
    L"STATIC", "", 0, 0, 654, 1065, 26, WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, 0, &DpiFonts::ui, &FrameState::status};

// The header's commands by keyboard (listed in the README's Keyboard section).
const ACCEL kHeaderKeys[] = {
    {FVIRTKEY | FCONTROL | FSHIFT, 'T', kCmdTile},
    {FVIRTKEY | FCONTROL | FSHIFT, 'K', kCmdCascade},
    {FVIRTKEY | FCONTROL | FSHIFT, VK_F4, kCmdCloseAll},
    {FVIRTKEY, VK_F5, kCmdRefresh},
    {FVIRTKEY | FCONTROL | FSHIFT, 'S', kCmdSettings},
    {FVIRTKEY | FCONTROL | FSHIFT, 'R', kCmdDisconnect},
    {FVIRTKEY, VK_F1, kCmdAbout},
};

HACCEL headerKeys() {
    // Shared by every frame of the process; freed with it.
    static HACCEL table = CreateAcceleratorTableW(const_cast<ACCEL*>(kHeaderKeys), int(std::size(kHeaderKeys)));
    return table;
}

void colourTree(HWND tree) {
    const Theme& theme = currentTheme();
    SendMessageW(tree, TVM_SETBKCOLOR, 0, LPARAM(theme.frameBackground));
    SendMessageW(tree, TVM_SETTEXTCOLOR, 0, LPARAM(theme.navText));
}

void fillTree(HWND tree, int dpi) {
    SendMessageW(tree, TVM_SETITEMHEIGHT, WPARAM(dpiScale(24, dpi)), 0);
    colourTree(tree);
    auto rows = navigationTable();
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string text = rows[i].label;
        text += navLabelSuffix(rows[i]);
        std::wstring label = widen(text);
        TVINSERTSTRUCTW insert{};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = label.data();
        // The row index becomes part of the command id, so the order of navigationTable() decides
        // the ids: the third row carries kNavFirstCommand + 2.
        insert.item.lParam = kNavFirstCommand + LPARAM(i);
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    }
}

// Subclass of the MDI client that replaces only its background erase. Everything else must reach
// the original procedure, because creating, activating and arranging views is done there.
LRESULT CALLBACK workspaceProc(HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
    FrameState* state = frameState(GetParent(client));
    WNDPROC previous = state ? state->previousClientProc : DefWindowProcW;
    if (message == WM_ERASEBKGND && workspaceBrush) {
        RECT area;
        GetClientRect(client, &area);
        FillRect(reinterpret_cast<HDC>(wParam), &area, workspaceBrush);
        // Nonzero tells Windows the background is done, so the MDI client's own erase does not
        // paint over it.
        return 1;
    }
    // CallWindowProcW is required here: the value SetWindowLongPtrW returned may be an internal
    // handle and not a callable address.
    return CallWindowProcW(previous, client, message, wParam, lParam);
}

HWND createWorkspace(HWND frame, FrameState& state) {
    // No window menu, and views get child ids from 50000 upwards. The frame's command ids must
    // stay below that range, since DefFrameProcW treats WM_COMMAND ids in it as requests to
    // activate a view.
    CLIENTCREATESTRUCT ccs{nullptr, 50000};
    HWND client = CreateWindowExW(
        0, L"MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL,
        dpiScale(172, state.dpi), dpiScale(38, state.dpi), dpiScale(900, state.dpi), dpiScale(620, state.dpi), frame,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kMdiClientId)), GetModuleHandleW(nullptr), &ccs);
    if (!client) return nullptr;
    // The client handles its own creation messages with its original procedure, and the subclass
    // takes over afterwards. The old procedure is kept in the state because workspaceProc forwards
    // to it.
    state.previousClientProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(client, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(workspaceProc)));
    return client;
}

// Builds the frame's state and then its windows. The state is attached to the window and to
// liveFrame before any control exists, because the workspace procedure and openView look it up
// through those two. onNcDestroy frees it.
LRESULT onCreate(HWND frame, const CREATESTRUCTW& create) {
    auto* state = new FrameState;
    state->window = frame;
    state->session = static_cast<AppSession*>(create.lpCreateParams);
    state->dpi = windowDpi(frame);
    SetWindowLongPtrW(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    liveFrame = state;

    rebuildWorkspaceBrush();
    // Rates of the previous router must not show as live ones of this one, nor its history.
    if (state->session) {
        state->session->lastTelemetry = JsonDocument();
        state->session->liveHistory.reset();
    }
    // A theme chosen while no frame existed could not reach the class.
    SetClassLongPtrW(frame, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(frameBrush));
    for (const FrameControl& control : kHeaderControls) createControl(frame, control, *state, state->dpi);
    // Needs state->tree, which the loop above fills through the table's slot member.
    fillTree(state->tree, state->dpi);
    state->mdiClient = createWorkspace(frame, *state);
    // -1 makes the window creation fail. Windows then destroys the frame, and the usual WM_DESTROY
    // and WM_NCDESTROY handling releases the state.
    if (!state->mdiClient) return -1;
    createControl(frame, kStatusLine, *state, state->dpi);

    if (state->session) {
        const RouterSession& session = state->session->router;
        setWindowText(state->status,
                      connectedText(session.endpoint.host, session.endpoint.secure, !session.pinnedKey.empty()));
    }

    // The first view of a session opens larger than from the tree.
    openView(viewDefinition("interfaces")->title, "interfaces", 980, 520);
    // Maximized only after creation, so the size passed to openView remains what the view returns
    // to when it is restored.
    HWND active = reinterpret_cast<HWND>(SendMessageW(state->mdiClient, WM_MDIGETACTIVE, 0, 0));
    if (active) SendMessageW(state->mdiClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(active), 0);

    SetTimer(frame, kStatusTimerId, kStatusTimerMs, nullptr);
    // The timer first fires after a full 2500 ms interval. This posted copy starts the first poll
    // as soon as the message loop runs, after onCreate has finished.
    PostMessageW(frame, WM_TIMER, kStatusTimerId, 0);
    startUpdateCheck(*state);
    return 0;
}

void moveTo(HWND control, const FrameBounds& r) {
    if (control) MoveWindow(control, r.x, r.y, r.w, r.h, TRUE);
}

// WM_MDIGETACTIVE returns the active view and writes its maximized flag through lParam. Without a
// client or an active view the answer is false.
bool viewMaximized(const FrameState& state) {
    BOOL maximized = FALSE;
    HWND active = state.mdiClient ? reinterpret_cast<HWND>(SendMessageW(state.mdiClient, WM_MDIGETACTIVE, 0,
                                                                        reinterpret_cast<LPARAM>(&maximized)))
                                  : nullptr;
    return active && maximized;
}

// Places whatever depends on the client size. Tile, Cascade, Close All and Refresh are absent
// because their places depend on the DPI alone. It also runs with an unchanged size, when a view's
// placement or the DPI changes, so it asks for the maximized state afresh each time.
void onSize(FrameState& state, int width, int height) {
    const bool maximized = viewMaximized(state);
    FrameLayout layout = computeFrameLayout(width, height, state.dpi, maximized);
    moveTo(state.viewRestore, layout.viewRestore);
    moveTo(state.viewClose, layout.viewClose);
    // SW_SHOWNA shows the button without activating it, so a layout pass does not take the focus
    // from the view being used.
    ShowWindow(state.viewRestore, maximized ? SW_SHOWNA : SW_HIDE);
    ShowWindow(state.viewClose, maximized ? SW_SHOWNA : SW_HIDE);
    moveTo(state.tree, layout.tree);
    moveTo(state.mdiClient, layout.mdiClient);
    moveTo(state.status, layout.status);
    moveTo(state.settings, layout.settings);
    moveTo(state.safeMode, layout.safeMode);
    moveTo(state.badge, layout.badge);
}

void onPaint(HWND frame, int dpi) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(frame, &paint);
    RECT client;
    GetClientRect(frame, &client);
    // These offsets repeat the 38, 172 and 26 of computeFrameLayout and must change together with
    // them. The - 1 puts each line on the last pixel of its band: at 96 DPI on row 37 and column
    // 171, just outside the MDI client, which starts at 172, 38.
    const int header = dpiScale(38, dpi) - 1;
    const int band = dpiScale(172, dpi) - 1;
    const int statusTop = client.bottom - dpiScale(26, dpi);
    HPEN pen = CreatePen(PS_SOLID, 1, currentTheme().separator);
    HGDIOBJ previous = SelectObject(dc, pen);
    MoveToEx(dc, 0, header, nullptr);
    LineTo(dc, client.right, header);
    MoveToEx(dc, band, dpiScale(38, dpi), nullptr);
    LineTo(dc, band, statusTop);
    MoveToEx(dc, 0, statusTop, nullptr);
    LineTo(dc, client.right, statusTop);
    // A pen still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(dc, previous);
    DeleteObject(pen);
    EndPaint(frame, &paint);
}

// Answers for both static and button colour messages, so the title and the status line share the
// header's look. Windows paints with the returned brush but does not take ownership of it, so it
// must stay valid after the call.
LRESULT onControlColour(HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, currentTheme().headerText);
    return reinterpret_cast<LRESULT>(headerBrush);
}

// The maximized view's restore and close buttons: glyphs drawn in the header's colours.
void drawViewButton(const DRAWITEMSTRUCT& item, int dpi) {
    RECT area = item.rcItem;
    const Theme& theme = currentTheme();
    const bool pressed = item.itemState & ODS_SELECTED;
    FillRect(item.hDC, &area, pressed ? accentBrush : headerBrush);
    HPEN pen = CreatePen(PS_SOLID, std::max(1, dpiScale(1, dpi)), pressed ? RGB(255, 255, 255) : theme.headerText);
    HGDIOBJ previousPen = SelectObject(item.hDC, pen);
    // Keeps Rectangle below from filling its inside. It is a stock object and needs no deletion.
    HGDIOBJ previousBrush = SelectObject(item.hDC, GetStockObject(NULL_BRUSH));
    // Proportions follow the real button width: 22 pixels give an inset of 5 and a step of 2, so
    // the glyph spans 5 to 17 in both directions.
    const int w = area.right - area.left, inset = w / 4, step = std::max(2, w / 8);
    const int left = area.left + inset, top = area.top + inset, right = area.right - inset, bottom = area.bottom - inset;
    if (item.CtlID == kCmdCloseView) {
        MoveToEx(item.hDC, left, top, nullptr);
        LineTo(item.hDC, right, bottom);
        // LineTo leaves out its end point. For a 22-pixel button the first stroke covers 5,5 to
        // 16,16, so the mirrored one starts at 16,5 and aims at 4,17 to finish on 5,16.
        MoveToEx(item.hDC, right - 1, top, nullptr);
        LineTo(item.hDC, left - 1, bottom);
    } else {
        // Two overlapping windows: the front one is a full rectangle at the lower left, and of the
        // back one only the edges that stick out are drawn. With 22 pixels the front spans 5,7 to
        // 15,17 and the back outline runs 7,7 - 7,5 - 17,5 - 17,15 - 15,15.
        Rectangle(item.hDC, left, top + step, right - step, bottom);
        MoveToEx(item.hDC, left + step, top + step, nullptr);
        LineTo(item.hDC, left + step, top);
        LineTo(item.hDC, right, top);
        LineTo(item.hDC, right, bottom - step);
        LineTo(item.hDC, right - step, bottom - step);
    }
    if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &area);
    SelectObject(item.hDC, previousBrush);
    SelectObject(item.hDC, previousPen);
    DeleteObject(pen);
}

// Draws the three owner-drawn buttons. False means the item is not one of them, and the message
// goes on to DefFrameProcW.
bool onDrawItem(const DRAWITEMSTRUCT& item) {
    FrameState* state = frameState(GetParent(item.hwndItem));
    const int dpi = state ? state->dpi : screenDpi;
    if (item.CtlID == kCmdRestoreView || item.CtlID == kCmdCloseView) {
        drawViewButton(item, dpi);
        return true;
    }
    if (item.CtlID != kCmdUpdateBadge) return false;
    RECT area = item.rcItem;
    FillRect(item.hDC, &area, accentBrush);
    std::wstring text =
        widen(updateBadgeText(state && state->session ? state->session->updateInfo.latestVersion : ""));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(255, 255, 255));
    HGDIOBJ previous = SelectObject(item.hDC, fontsAt(dpi).bold);
    DrawTextW(item.hDC, text.c_str(), int(text.size()), &area, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SelectObject(item.hDC, previous);
    return true;
}

// Everything laid out again as a frame created at the new DPI is; the views follow.
void onDpiChanged(FrameState& state, int dpi, LPARAM suggested) {
    const int old = state.dpi;
    // Set before the window is resized, because a WM_SIZE sent during the resize lays out with
    // state.dpi. The old value is kept for refontChildren, which takes both.
    state.dpi = dpi;
    refontChildren(state.window, old, dpi);
    // Puts the whole table at its scaled positions, which is final only for the fixed controls.
    // The onSize call below then moves those that depend on the client size.
    for (const FrameControl& control : kHeaderControls) placeControl(state.*control.slot, control, dpi);
    SendMessageW(state.tree, TVM_SETITEMHEIGHT, WPARAM(dpiScale(24, dpi)), 0);
    takeSuggestedRect(state.window, suggested);
    RECT area{};
    GetClientRect(state.window, &area);
    // Called directly because WM_SIZE arrives only if the size really changed, while the layout
    // has to follow the new DPI in either case.
    onSize(state, area.right, area.bottom);
    forEachMdiChild(state.mdiClient,
                    [dpi](HWND child) { SendMessageW(child, kDpiChangedMessage, MAKEWPARAM(dpi, dpi), 0); });
    InvalidateRect(state.window, nullptr, TRUE);
}

// Runs while the child windows and the state still exist. The workers are let go here, before
// onNcDestroy deletes the state they were started from.
void onDestroy(HWND frame, FrameState* state) {
    KillTimer(frame, kStatusTimerId);
    if (state) stopFrameWorkers(*state);
    PostQuitMessage(0);
}

// Last step of the state's life: the child windows are already gone. The window's pointer is
// cleared before the delete so that frameState returns null from then on, and liveFrame is cleared
// only if it still means this frame.
void onNcDestroy(HWND frame, FrameState* state) {
    SetWindowLongPtrW(frame, GWLP_USERDATA, 0);
    if (liveFrame == state) liveFrame = nullptr;
    delete state;
}

}  // namespace

// Null for a null window, before WM_CREATE has attached the state and after WM_NCDESTROY has
// removed it. Callers have to check.
FrameState* frameState(HWND frame) {
    return frame ? reinterpret_cast<FrameState*>(GetWindowLongPtrW(frame, GWLP_USERDATA)) : nullptr;
}

// Null without a frame, and also while onCreate has not yet made the workspace.
HWND frameMdiClient() { return liveFrame ? liveFrame->mdiClient : nullptr; }

// Merges bursts: five calls before the message is handled post it once. If posting fails the flag
// stays false, so the next call tries again.
void noteChildPlaced() {
    if (!liveFrame || liveFrame->childPlacedPending) return;
    liveFrame->childPlacedPending = PostMessageW(liveFrame->window, WM_FRAME_CHILD_PLACED, 0, 0) != FALSE;
}

// True means the key has been consumed and must not be dispatched as well. The order sets the
// priority: header shortcuts, Tab in the tree, the view's own keys, and last the standard MDI keys
// such as Ctrl+F4.
bool translateFrameKeys(MSG& msg) {
    if (!liveFrame) return false;
    // Keys of another top-level window (a prompt, a graph) stay its own.
    if (msg.hwnd != liveFrame->window && !IsChild(liveFrame->window, msg.hwnd)) return false;
    // A match is delivered to the frame as WM_COMMAND, so shortcuts take the same runFrameCommand
    // path as the buttons.
    if (TranslateAcceleratorW(liveFrame->window, headerKeys(), &msg)) return true;
    // Tab leads from the navigation tree into the active window and from its ends back to the tree.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && msg.hwnd == liveFrame->tree &&
        GetKeyState(VK_CONTROL) >= 0) {
        if (HWND active = reinterpret_cast<HWND>(SendMessageW(liveFrame->mdiClient, WM_MDIGETACTIVE, 0, 0))) {
            // A view without a list gets the focus itself.
            HWND list = viewListOf(active);
            SetFocus(list ? list : active);
        }
        // Tab in the tree is consumed even when no view is open. Ctrl+Tab fails the condition
        // above and goes on to the handlers below.
        return true;
    }
    if (translateViewKeys(liveFrame->mdiClient, msg, liveFrame->tree)) return true;
    return TranslateMDISysAccel(liveFrame->mdiClient, &msg) != FALSE;
}

HWND openView(const char* title, const char* viewKey, int width, int height) {
    return openChild(title, viewKey, width, height, nullptr);
}

namespace {

// The default cascade place can leave a large view (or any view at a high DPI) running past the
// client's right or bottom edge; it is moved back in, its size kept.
void keepInsideClient(HWND client, HWND child) {
    RECT area{}, place{};
    GetClientRect(client, &area);
    GetWindowRect(child, &place);
    // GetWindowRect reports screen coordinates. Mapping the rectangle as two points puts it in the
    // client's own, which the comparison and SetWindowPos need.
    MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&place), 2);
    // In a client 1200 wide, a 980-wide view at 300 moves to 1200 - 980 = 220. In one only 900
    // wide the limit is -80 and the outer max makes it 0, so an oversized view keeps its left and
    // top edges visible and runs over at the far side.
    const LONG x = std::max(0L, std::min(place.left, area.right - (place.right - place.left)));
    const LONG y = std::max(0L, std::min(place.top, area.bottom - (place.bottom - place.top)));
    if (x != place.left || y != place.top)
        SetWindowPos(child, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Opens a view in the live frame, with width and height in 96-DPI units: 980 becomes 1470 at 144
// DPI. Returns null when there is no workspace or the creation fails. A non-null client also
// proves that liveFrame is set, which the lines below rely on.
HWND openChild(const std::string& title, const char* viewKey, int width, int height, const GraphRequest* graph) {
    HWND client = frameMdiClient();
    if (!client) return nullptr;
    ViewCreation creation{viewKey, liveFrame->session, graph};
    const std::wstring wideTitle = widen(title);
    MDICREATESTRUCTW create{};
    create.szClass = kMdiChildClass;
    create.szTitle = wideTitle.c_str();
    create.hOwner = GetModuleHandleW(nullptr);
    create.x = CW_USEDEFAULT;
    create.y = CW_USEDEFAULT;
    create.cx = dpiScale(width, liveFrame->dpi);
    create.cy = dpiScale(height, liveFrame->dpi);
    // Children clipped: the view's background erase must not wipe a label that is not repainted.
    create.style = WS_VISIBLE | WS_CLIPCHILDREN;
    // Points at a local. WM_MDICREATE is sent, not posted, so the structure lives through the
    // view's creation; the view must not keep the pointer afterwards.
    create.lParam = reinterpret_cast<LPARAM>(&creation);
    HWND child = reinterpret_cast<HWND>(SendMessageW(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
    // A new view comes up maximized when the active one was. Its place then belongs to the MDI
    // client and is left alone.
    if (child && !IsZoomed(child)) keepInsideClient(client, child);
    return child;
}

namespace {

// Routes the frame's messages. Cases that return have finished the message, while those that break
// let DefFrameProcW see it. WM_COMMAND depends on that, because ids the frame does not know may
// belong to MDI.
LRESULT handleFrameMessage(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    FrameState* state = frameState(frame);
    HWND client = state ? state->mdiClient : nullptr;
    switch (message) {
        case WM_CREATE: return onCreate(frame, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
        case WM_SIZE:
            // Returning 0 without DefFrameProcW matters: its WM_SIZE handling would stretch the
            // MDI client over the whole frame, covering the header and the tree. A minimized frame
            // is skipped since it has no useful size to lay out.
            if (state && wParam != SIZE_MINIMIZED) onSize(*state, LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // Windows asks for the size limits before WM_CREATE, when there is no state yet, so
            // the screen's DPI stands in.
            const int dpi = state ? state->dpi : screenDpi;
            info->ptMinTrackSize.x = dpiScale(810, dpi);
            info->ptMinTrackSize.y = dpiScale(470, dpi);
            return 0;
        }
        case kDpiChangedMessage:
            if (state) onDpiChanged(*state, LOWORD(wParam), lParam);
            return 0;
        case WM_PAINT: onPaint(frame, state ? state->dpi : screenDpi); return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: return onControlColour(reinterpret_cast<HDC>(wParam));
        case WM_DRAWITEM:
            if (onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
            break;
        case WM_NOTIFY:
            if (state && reinterpret_cast<const NMHDR*>(lParam)->idFrom == kTreeId) {
                onTreeNotify(*state, *reinterpret_cast<const NMHDR*>(lParam));
                return 0;
            }
            break;
        case WM_COMMAND:
            if (state && runFrameCommand(*state, LOWORD(wParam), reinterpret_cast<HWND>(lParam))) return 0;
            break;
        case WM_TIMER:
            if (state && wParam == kStatusTimerId) onStatusTimer(*state);
            return 0;
        case WM_FRAME_CHILD_PLACED:
            if (state) {
                // Cleared before the layout, so a view placed while onSize runs can post another
                // pass.
                state->childPlacedPending = false;
                RECT area{};
                GetClientRect(frame, &area);
                onSize(*state, area.right, area.bottom);
            }
            return 0;
        // These three are called even with a null state, because lParam owns a payload that the
        // handler has to free.
        case WM_STATUS_REPORT: onStatusReport(state, lParam); return 0;
        case WM_UPDATE_INFO: onUpdateInfo(state, lParam); return 0;
        case WM_ROUTER_REPLY: onCommandReply(state, wParam, lParam); return 0;
        case WM_DESTROY: onDestroy(frame, state); return 0;
        // The state is deleted here, but DefFrameProcW still has to see the message. It uses only
        // the client handle copied above, so nothing after this case may touch state.
        case WM_NCDESTROY: onNcDestroy(frame, state); break;
    }
    return DefFrameProcW(frame, client, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    // Running out of memory fails what the message was doing (a status report is dropped, a
    // command's answer goes unshown), never the process.
    try {
        // Only std::bad_alloc is stopped here. Handlers must not let other exceptions out, since
        // this procedure is called by Windows.
        return handleFrameMessage(frame, message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
