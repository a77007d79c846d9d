// A data view: tab strip, toolbar, find box, the router table in a list, and a status line.
#include "views/view_window_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app_session.h"
#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "app/messages.h"
#include "app/post_result_win32.h"
#include "app/settings.h"
#include "app/theme.h"
#include "app/wide_win32.h"
#include "frame/graph_window_win32.h"
#include "net/api.h"
#include "views/column_memory_win32.h"
#include "views/interface_rates.h"
#include "views/view_definitions.h"
#include "views/view_export_win32.h"
#include "views/view_ids.h"
#include "views/view_populate.h"
#include "views/view_state_win32.h"
#include "views/view_tabs.h"

namespace {

// Builds a data view inside an MDI child window and runs it until the window is destroyed.
// createViewWindow hangs a heap-allocated ViewState on the window, starts the load and creates the
// child controls; viewWindowProc then fetches that state for each message and passes it to the
// layout, notification and command handlers. The state's viewKey picks tabs, toolbar and columns,
// and its dpi scales every size, so both must be set before a child is made. Rows and operation
// replies come back later as window messages, and onDestroy ends the state's life.
constexpr int kTabBand = 30;

// The HMENU argument of a WS_CHILD window carries its control id, which later arrives in
// WM_COMMAND and WM_NOTIFY and is what GetDlgItem looks up. On failure the result is null, and the
// layout code tests for that.
HWND createChild(const ViewState& state, DWORD exStyle, const wchar_t* className, const char* text, DWORD style, int id,
                 int x, int y, int w, int h) {
    HWND parent = state.window;
    HWND child = CreateWindowExW(exStyle, className, widen(text).c_str(), style, x, y, w, h, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (child) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(fontsAt(state.dpi).ui), FALSE);
    return child;
}

// Height kept free above the toolbar. It is 0 until the tab control exists, so createTabs has to
// run before the toolbar and list are placed. At 144 DPI the band is 30 * 144 / 96 = 45 pixels.
int tabBand(const ViewState& state) { return state.tabControl ? dpiScale(kTabBand, state.dpi) : 0; }

void createTabs(ViewState& state) {
    const int dpi = state.dpi;
    state.tabs = tabGroupFor(state.viewKey);
    if (state.tabs.empty()) return;
    state.tabControl =
        createChild(state, 0, WC_TABCONTROLW, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, kViewTabsId,
                    dpiScale(4, dpi), dpiScale(4, dpi), dpiScale(820, dpi), dpiScale(26, dpi));
    // Tabs go in by their position in state.tabs, so the control's selected index can be used
    // directly as an index into that span in onTabChange.
    for (size_t i = 0; i < state.tabs.size(); ++i) {
        std::wstring label = widen(state.tabs[i].label);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        // pszText wants a writable buffer, hence the local string; the control copies the text
        // while the message is handled.
        item.pszText = label.data();
        SendMessageW(state.tabControl, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so choosing the first tab here does not run
    // onTabChange and start a second load.
    SendMessageW(state.tabControl, TCM_SETCURSEL, initialTabIndex(state.tabs, state.viewKey), 0);
}

void createToolbar(ViewState& state) {
    const int dpi = state.dpi;
    const int top = tabBand(state) + dpiScale(5, dpi);
    ToolbarLayout toolbar = toolbarFor(state.viewKey, state.dpi);
    for (const ToolbarButton& button : toolbar.buttons)
        createChild(state, 0, L"BUTTON", button.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, button.id, button.x, top,
                    button.width, dpiScale(26, dpi));
    // Kept in the state because layoutView needs the left edge again at each resize to work out
    // how much width the box may take.
    state.findEditX = toolbar.findEditX;
    state.findEdit =
        createChild(state, WS_EX_CLIENTEDGE, L"EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                    kViewFindId, state.findEditX, top, dpiScale(190, dpi), dpiScale(26, dpi));
    SendMessageW(state.findEdit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(L"Find..."));
}

void createList(ViewState& state) {
    const int dpi = state.dpi;
    const int top = tabBand(state) + dpiScale(36, dpi);
    // LVS_OWNERDATA makes the list virtual: it knows only an item count and asks for cell contents
    // by notification, which onNotify hands on to onListNotify. The size given here is
    // provisional, since layoutView follows during creation.
    state.listView =
        createChild(state, WS_EX_CLIENTEDGE, WC_LISTVIEWW, "",
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                    kViewListId, 0, top, dpiScale(600, dpi), dpiScale(320, dpi));
    styleViewList(state.listView);
    colourViewList(state.listView);
    state.statusLabel =
        createChild(state, 0, L"STATIC", "Loading...", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                    kViewStatusId, dpiScale(6, dpi), dpiScale(355, dpi), dpiScale(450, dpi), dpiScale(22, dpi));
}

// Tab follows the z-order: find box, list, toolbar buttons, tabs.
void orderForTab(ViewState& state) {
    std::vector<HWND> order{state.findEdit, state.listView};
    for (const ToolbarButton& button : toolbarFor(state.viewKey, state.dpi).buttons)
        order.push_back(GetDlgItem(state.window, button.id));
    order.push_back(state.tabControl);
    order.push_back(state.statusLabel);
    // Each window is sent to the bottom in turn, so the last one ends lowest and the vector's
    // order becomes the z-order. A view without tabs has a null entry, which is skipped.
    for (HWND child : order)
        if (child) SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Places whatever children exist, because the state is already attached while they are being
// created and a WM_SIZE may find some missing. Toolbar buttons are not moved here: their position
// does not depend on the window size.
void layoutView(ViewState& state, int width, int height) {
    const int dpi = state.dpi;
    const int band = tabBand(state);
    if (state.tabControl)
        MoveWindow(state.tabControl, dpiScale(4, dpi), dpiScale(4, dpi),
                   std::max(width - dpiScale(8, dpi), dpiScale(100, dpi)), dpiScale(26, dpi), TRUE);
    // The box takes the room left of an 8-pixel margin, up to 235, and never a negative width. At
    // 96 DPI with findEditX 400, a client width of 800 gives 235, 500 gives 92 and 300 gives 0.
    if (state.findEdit)
        MoveWindow(state.findEdit, state.findEditX, band + dpiScale(5, dpi),
                   std::max(0, std::min(dpiScale(235, dpi), width - state.findEditX - dpiScale(8, dpi))),
                   dpiScale(26, dpi), TRUE);
    // With tabs at 96 DPI the list starts at 30 + 36 = 66. A client height of 400 makes it 400 -
    // 66 - 24 = 310 high, ending at 376. At height 100 only 10 would remain, so the minimum of 60
    // applies and the list runs past the bottom edge.
    const int listTop = band + dpiScale(36, dpi);
    if (state.listView)
        MoveWindow(state.listView, 0, listTop, width, std::max(height - listTop - dpiScale(24, dpi), dpiScale(60, dpi)),
                   TRUE);
    // The status line normally starts 22 pixels above the bottom edge at 96 DPI, 378 for a height
    // of 400, just under the list. In a very low window it stops 2 pixels below the list's top
    // instead of climbing into the toolbar.
    if (state.statusLabel)
        MoveWindow(state.statusLabel, dpiScale(8, dpi),
                   std::max(listTop + dpiScale(2, dpi), height + dpiScale(2, dpi) - dpiScale(24, dpi)),
                   std::max(width - dpiScale(16, dpi), dpiScale(100, dpi)), dpiScale(20, dpi), TRUE);
    // What the moves uncovered and the moved children repaint whole, not only their new parts.
    RedrawWindow(state.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The order matters: the column layout is remembered while viewKey and the list still belong to
// the old tab, and restored only after applyColumns has run for the new key.
void onTabChange(ViewState& state) {
    auto index = SendMessageW(state.tabControl, TCM_GETCURSEL, 0, 0);
    // TCM_GETCURSEL gives -1 when no tab is selected; the test comes before the cast, which would
    // turn -1 into a huge index.
    if (index < 0 || size_t(index) >= state.tabs.size()) return;
    rememberColumnLayout(state);
    state.viewKey = state.tabs[size_t(index)].viewKey;
    // A column number means nothing under another key. With -1 no header matches, so the first
    // click in the new tab sorts ascending.
    state.sortColumn = -1;
    // The old rows belong to other columns: the list empties while the new key loads.
    populateView(state, false);
    applyColumns(state);
    restoreColumnLayout(state);
}

// A double-click or Enter on a row: the live graph of what the row shows.
void activateRow(ViewState& state) {
    const ViewDefinition* definition = viewDefinition(state.viewKey);
    if (!definition || definition->activation == RowActivation::None) return;
    // This graph is not about a single row, so it opens even when nothing is selected.
    if (definition->activation == RowActivation::ResourceGraph) {
        openGraph({GraphKind::Resources, {}});
        return;
    }
    // The row number indexes the table itself, not the filtered and sorted list. A negative name
    // role means the view has no column to take a graph's name from.
    const int row = selectedRow(state);
    if (row < 0 || definition->roles.name < 0) return;
    std::string name(state.table->cell(size_t(row), size_t(definition->roles.name)));
    if (!name.empty()) openGraph({GraphKind::Traffic, std::move(name)});
}

// Returns true when the notification is dealt with and result holds the answer for Windows; false
// lets the default procedure have it.
bool onNotify(ViewState& state, const NMHDR& header, LRESULT& result) {
    if (header.idFrom == kViewTabsId && header.code == TCN_SELCHANGE) {
        onTabChange(state);
        result = 0;
        return true;
    }
    if (header.idFrom != kViewListId) return false;
    if (header.code == LVN_ITEMCHANGED) {
        updateViewButtons(state);
        result = 0;
        return true;
    }
    if (header.code == NM_DBLCLK || header.code == LVN_ITEMACTIVATE) {
        activateRow(state);
        result = 0;
        return true;
    }
    if (header.code == LVN_COLUMNCLICK) {
        int column = reinterpret_cast<const NMLISTVIEW&>(header).iSubItem;
        // Compares with the previous sortColumn, so it must come before the assignment below.
        // Clicking column 2 twice sorts ascending, then descending; a click on column 3 after that
        // starts ascending again.
        state.sortAscending = column == state.sortColumn ? !state.sortAscending : true;
        state.sortColumn = column;
        refreshList(state);
        result = 0;
        return true;
    }
    return onListNotify(state, header, result);
}

bool onCommand(ViewState& state, int id, int code) {
    switch (id) {
        case kViewRefreshId: populateView(state); return true;
        case kViewCopyRowId:
        case kViewCopyAllId: copyRows(state, id == kViewCopyAllId); return true;
        case kViewExportId: exportCsv(state); return true;
        case kViewCommentId: editInterfaceComment(state); return true;
        case kViewAddId: addRecord(state); return true;
        case kViewRemoveId: removeRecord(state); return true;
        case kViewUploadId:
        case kViewDownloadId:
        case kViewRestoreId: return runFileCommand(state, id);
        case kViewFindId:
            // An edit control also reports focus changes and other events through WM_COMMAND. Only
            // a changed text filters the list again; the rest are taken without effect. The
            // buttons follow because filtering can change what is selected.
            if (code == EN_CHANGE) {
                refreshList(state);
                updateViewButtons(state);
            }
            return true;
        default: return false;
    }
}

// Laid out again as a view created at the new DPI is: fonts, toolbar, list, column widths.
void onDpiChanged(ViewState& state, WPARAM wParam, LPARAM suggested) {
    // The call returns the previous DPI and leaves the new one in state.dpi, so dpi must be read
    // after it. Both are needed to convert the column widths.
    const int old = applyChildDpi(state, state.window, wParam, suggested);
    const int dpi = state.dpi;
    const ToolbarLayout toolbar = toolbarFor(state.viewKey, dpi);
    const int top = tabBand(state) + dpiScale(5, dpi);
    // The buttons are moved here because layoutView leaves them alone; it handles the remaining
    // children at the end.
    for (const ToolbarButton& button : toolbar.buttons)
        MoveWindow(GetDlgItem(state.window, button.id), button.x, top, button.width, dpiScale(26, dpi), TRUE);
    state.findEditX = toolbar.findEditX;
    if (state.listView) {
        // The header knows the column count. Widths are read back from the list, so those the user
        // dragged are kept in proportion: 120 pixels at 96 DPI become 180 at 144.
        HWND header = reinterpret_cast<HWND>(SendMessageW(state.listView, LVM_GETHEADER, 0, 0));
        const int columns = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
        for (int i = 0; i < columns; ++i) {
            const int width = int(SendMessageW(state.listView, LVM_GETCOLUMNWIDTH, WPARAM(i), 0));
            SendMessageW(state.listView, LVM_SETCOLUMNWIDTH, WPARAM(i), MAKELPARAM(rescaleForDpi(width, old, dpi), 0));
        }
    }
    RECT client{};
    GetClientRect(state.window, &client);
    layoutView(state, client.right, client.bottom);
}

void onDestroy(HWND window) {
    // Takes back the ownership that createViewWindow released, so the state is freed when this
    // function returns. WM_DESTROY reaches a parent before its children are destroyed, so the
    // column layout can still be read from the list.
    std::unique_ptr<ViewState> state(viewState(window));
    if (state) {
        rememberColumnLayout(*state);
        abandonViewRequests(*state);
    }
    // Cleared while the state is still alive. Messages that arrive during the rest of the
    // destruction then find no state and go straight to the default procedure.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // Answers already queued for this window are freed unseen.
    dropQueuedResults<ViewLoad>(window, WM_VIEW_ROWS);
    dropQueuedResults<ApiReply>(window, WM_ROUTER_REPLY);
}

}  // namespace

LRESULT createViewWindow(HWND window, const std::string& viewKey, AppSession* session) {
    auto owned = std::make_unique<ViewState>();
    owned->viewKey = viewKey;
    owned->window = window;
    owned->session = session;
    owned->dpi = windowDpi(window);
    // Attached before any child exists, since creating children already sends messages to this
    // window. The pointer is stored as its MdiChildState base because viewState gets that type
    // back and checks its kind before casting down.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<MdiChildState*>(owned.get())));
    // From here the window owns the state, and onDestroy deletes it.
    ViewState& view = *owned.release();
    // The request goes out first: the router composes its answer while the window builds itself.
    startViewLoad(view);
    createTabs(view);
    createToolbar(view);
    createList(view);
    orderForTab(view);
    RECT client;
    GetClientRect(window, &client);
    layoutView(view, client.right, client.bottom);
    applyColumns(view);
    restoreColumnLayout(view);
    // The window shows at once with "Loading..."; its rows come when the router answers.
    showViewLoading(view, false);
    return 0;
}

void viewOutOfMemory(HWND window, UINT message) {
    ViewState* state = viewState(window);
    if (!state) return;
    dropViewRows(*state);
    state->loadTicket = 0;
    state->operationTicket = 0;
    state->operation = Operation::None;
    // Fixed texts only: nothing here may need memory it cannot have.
    if (state->statusLabel) setWindowText(state->statusLabel, kLoadFailed);
    updateViewButtons(*state);
    // A failed load is told by the status line alone. A lost reply gets a message box too, because
    // the router may have carried out the change even though its answer could not be handled.
    if (message == WM_ROUTER_REPLY)
        messageBox(window, "The router did not confirm the change.", "Router operation", MB_OK | MB_ICONWARNING);
}

bool translateViewKeys(HWND mdiClient, const MSG& msg, HWND outside) {
    if (msg.message != WM_KEYDOWN || !mdiClient) return false;
    HWND active = reinterpret_cast<HWND>(SendMessageW(mdiClient, WM_MDIGETACTIVE, 0, 0));
    ViewState* state = active ? viewState(active) : nullptr;
    // Keys count only while the focus is inside the active view; those typed elsewhere in the
    // frame are left to their own window.
    if (!state || !IsChild(active, msg.hwnd)) return false;
    const bool control = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
    if (msg.wParam == VK_TAB && !control && !alt) {
        // Past either end of the view the keyboard goes on to the window around it.
        const bool back = GetKeyState(VK_SHIFT) < 0;
        // With no start the search gives the first tab stop, and one step back from there wraps
        // round to the last. Both are looked up at each key press because disabled buttons are
        // skipped and the ends can shift. Without an outside window the focus wraps within the
        // view.
        HWND first = GetNextDlgTabItem(active, nullptr, FALSE);
        HWND last = GetNextDlgTabItem(active, first, TRUE);
        HWND next = GetNextDlgTabItem(active, msg.hwnd, back);
        if (outside && msg.hwnd == (back ? first : last)) next = outside;
        if (next) SetFocus(next);
        return true;
    }
    if (msg.hwnd == state->findEdit && (msg.wParam == VK_DOWN || msg.wParam == VK_RETURN)) {
        SetFocus(state->listView);
        // The keyboard lands on a row, so the next Down or Space acts on the list at once.
        if (SendMessageW(state->listView, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED) < 0 &&
            SendMessageW(state->listView, LVM_GETITEMCOUNT, 0, 0) > 0) {
            // Only the focus bit is in the mask, so item 0 gets the focus rectangle without being
            // selected.
            LVITEMW item{};
            item.stateMask = LVIS_FOCUSED;
            item.state = LVIS_FOCUSED;
            SendMessageW(state->listView, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
        }
        return true;
    }
    if (msg.hwnd == state->listView && msg.wParam == VK_ESCAPE) {
        SetFocus(state->findEdit);
        return true;
    }
    // Ctrl+1 to Ctrl+9 sort by the shown column at that place, as a click on its header does.
    if (msg.hwnd == state->listView && control && !alt && msg.wParam >= '1' && msg.wParam <= '9') {
        HWND header = reinterpret_cast<HWND>(SendMessageW(state->listView, LVM_GETHEADER, 0, 0));
        // '1' becomes place 0. With five columns Ctrl+9 gives place 8, which is past the end: the
        // key is still taken but nothing is sorted.
        const int place = int(msg.wParam - '1');
        if (!header || place >= int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0))) return true;
        NMLISTVIEW click{};
        click.hdr = {state->listView, UINT_PTR(kViewListId), UINT(LVN_COLUMNCLICK)};
        click.iItem = -1;
        // Columns can be dragged, so the place on screen is turned into the column's own index. If
        // columns 0, 1, 2 are shown as 2, 0, 1, Ctrl+1 sorts column 2. onNotify reads this field
        // as it would for a real click, so a repeated key reverses the order.
        click.iSubItem = int(SendMessageW(header, HDM_ORDERTOINDEX, WPARAM(place), 0));
        SendMessageW(active, WM_NOTIFY, kViewListId, reinterpret_cast<LPARAM>(&click));
        return true;
    }
    return false;
}

// The kind is checked before the cast because other MDI children keep their own state type in the
// same place; for those, and for a window without state, the result is null.
ViewState* viewState(HWND window) {
    MdiChildState* state = mdiChildState(window);
    return state && state->kind == ChildKind::View ? static_cast<ViewState*>(state) : nullptr;
}

HWND viewListOf(HWND window) {
    wchar_t className[32] = {};
    // The class is checked first because another class may use its window data for something else,
    // which must not be read as a child state.
    if (!GetClassNameW(window, className, 32) || lstrcmpW(className, kMdiChildClass) != 0) return nullptr;
    ViewState* state = viewState(window);
    return state ? state->listView : nullptr;
}

void showLiveRates(HWND window, const JsonValue& telemetry) {
    // viewListOf has checked the window's class and state and that a list exists, so the viewState
    // result below can be dereferenced.
    if (!viewListOf(window)) return;
    ViewState& state = *viewState(window);
    const ViewDefinition* definition = viewDefinition(state.viewKey);
    if (!definition || !definition->roles.liveRates) return;
    // The list draws from the table, so repainting the changed cells is all it needs.
    if (applyLiveRates(state, state.visibleRows, telemetry)) InvalidateRect(state.listView, nullptr, FALSE);
}

void styleViewList(HWND list) {
    DWORD style = LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP;
    if (showGridLines) style |= LVS_EX_GRIDLINES;
    // A mask of 0 replaces the whole extended style rather than adding to it, so calling this
    // again after the setting is turned off removes the grid lines.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style);
}

void colourViewList(HWND list) {
    const Theme& theme = currentTheme();
    SendMessageW(list, LVM_SETBKCOLOR, 0, LPARAM(theme.listBackground));
    // Text has a background colour of its own in a list view; it must match the list's or cells
    // would show boxes behind their text.
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, LPARAM(theme.listBackground));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0, LPARAM(theme.listText));
}

// Without a state, which is so before createViewWindow and after onDestroy, everything goes to the
// default procedure. Below, break passes a message on to it as well, while return keeps it from
// there.
LRESULT viewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ViewState* state = viewState(window);
    if (!state) return DefMDIChildProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_SIZE: layoutView(*state, LOWORD(lParam), HIWORD(lParam)); break;  // MDI children pass it on too
        case kDpiChangedMessage: onDpiChanged(*state, wParam, lParam); return 0;
        case WM_NOTIFY: {
            LRESULT result = 0;
            // The handler's result must reach the sender unchanged, since for some notifications
            // the control acts on the returned value.
            if (onNotify(*state, *reinterpret_cast<const NMHDR*>(lParam), result)) return result;
            break;
        }
        case WM_COMMAND:
            if (onCommand(*state, LOWORD(wParam), HIWORD(wParam))) return 0;
            break;
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wParam) != state->listView) break;
            showListMenu(*state, lParam);
            return 0;
        case WM_VIEW_ROWS: onViewRows(*state, wParam, lParam); return 0;
        case WM_ROUTER_REPLY: onRouterReply(*state, wParam, lParam); return 0;
        case WM_SETFOCUS:
            // An activated view puts the keyboard in its list; the MDI client still hears of it.
            if (state->listView) SetFocus(state->listView);
            break;
        // The state is gone after this call; the default procedure below needs only the window.
        case WM_DESTROY: onDestroy(window); break;
    }
    return DefMDIChildProcW(window, message, wParam, lParam);
}
