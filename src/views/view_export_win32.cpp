// A view list's context menu and its Export CSV.
#include "views/view_export_win32.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_session.h"
#include "app/wide_win32.h"
#include "views/csv_export.h"
#include "views/view_ids.h"
#include "views/view_state_win32.h"

namespace {

struct MenuItem {
    int id;
    const wchar_t* text;  // null: a separator
};

// The text after each tab is only a label. The keystrokes themselves are handled by the list's key
// handler, so a shortcut changed there has to be changed here too.
constexpr MenuItem kListMenu[] = {
    {kViewCopyRowId, L"&Copy Row\tCtrl+C"},
    {kViewCopyAllId, L"Copy &All\tCtrl+Shift+C"},
    {0, nullptr},
    {kViewExportId, L"&Export CSV..."},
    {0, nullptr},
    {kViewRefreshId, L"&Refresh\tF5"},
};

// Column indexes as the header shows them from left to right: if the last of three columns was
// dragged to the front, this gives {2, 0, 1}. Empty when the list does not answer.
std::vector<int> headerOrder(HWND list, size_t count) {
    std::vector<int> order(count);
    if (count > 0 && !SendMessageW(list, LVM_GETCOLUMNORDERARRAY, count, reinterpret_cast<LPARAM>(order.data())))
        order.clear();
    return order;
}

std::wstring proposedName(const ViewState& state) {
    SYSTEMTIME today{};
    GetLocalTime(&today);
    const std::string host = state.session ? state.session->router.endpoint.host : std::string();
    return widen(csvFileName(host, windowText(state.window), today.wYear, today.wMonth, today.wDay));
}

}  // namespace

// The caller owns the menu and destroys it, since it is attached to no window.
HMENU createListMenu() {
    HMENU menu = CreatePopupMenu();
    for (const MenuItem& item : kListMenu) {
        if (item.text)
            AppendMenuW(menu, MF_STRING, UINT_PTR(item.id), item.text);
        else
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    return menu;
}

void showListMenu(ViewState& state, LPARAM position) {
    // The coordinates are signed: on a monitor left of the primary one x can be -100, which LOWORD
    // alone would give as 65436.
    POINT at{short(LOWORD(position)), short(HIWORD(position))};
    if (position == -1) {
        // From the keyboard: below the selected row, or the list's corner.
        RECT row{LVIR_BOUNDS, 0, 0, 0};
        const int item = int(SendMessageW(state.listView, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
        // LVM_GETITEMRECT reads the wanted kind of rectangle from row.left and then overwrites the
        // whole structure.
        if (item >= 0 && SendMessageW(state.listView, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&row)))
            at = {row.left + 8, row.bottom};
        else
            at = {8, 8};
        // Item rectangles are in the list's client coordinates, while TrackPopupMenu takes screen
        // coordinates, as the pointer's position already is.
        ClientToScreen(state.listView, &at);
    }
    const bool hasRow = SendMessageW(state.listView, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED) >= 0;
    HMENU menu = createListMenu();
    EnableMenuItem(menu, kViewCopyRowId, MF_BYCOMMAND | (hasRow ? MF_ENABLED : MF_GRAYED));
    // The chosen command comes as WM_COMMAND, after the menu has gone.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, state.window, nullptr);
    DestroyMenu(menu);
}

// Going through visibleRows is what carries the current find and sort into the file.
std::string shownRowsCsv(const ViewState& state) {
    const std::vector<std::string> titles = headerTitles(state.listView);
    const std::vector<int> order = headerOrder(state.listView, titles.size());
    return csvText(titles, order, *state.table, state.visibleRows);
}

void exportCsv(ViewState& state) {
    HWND window = state.window;
    wchar_t path[MAX_PATH] = {};
    // copy writes no terminator. The zeroed buffer and the limit of MAX_PATH - 1 supply it.
    proposedName(state).copy(path, MAX_PATH - 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = L"CSV Files (*.csv)\0*.csv\0All Files (*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"csv";
    dialog.lpstrTitle = L"Export CSV";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    // The dialog pumps messages, so the view can go away while it is open. The window handle was
    // copied beforehand, and state is not touched until viewAlive has answered.
    if (!GetSaveFileNameW(&dialog) || !viewAlive(window, &state)) return;
    // The rows as shown when the file is chosen: a load that came meanwhile is what the list shows.
    if (!writeReplacing(path, shownRowsCsv(state)))
        messageBox(window, "The selected destination could not be written.", "Export CSV", MB_OK | MB_ICONWARNING);
}
