// A view's list: a virtual list view over the row model, its colours and its keys.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/gui_win32.h"
#include "app/settings.h"
#include "app/theme.h"
#include "app/wide_win32.h"
#include "app/worker_win32.h"
#include "app/messages.h"
#include "views/column_kind.h"
#include "views/listview_win32.h"
#include "views/view_columns.h"
#include "views/view_definitions.h"
#include "views/view_populate.h"
#include "views/view_refresh.h"
#include "views/view_state_win32.h"

namespace {

// Tables with fewer rows filter and sort on the GUI thread: it takes less than a frame.
constexpr size_t kWorkerRows = 20000;

constexpr COLORREF kDisabledText = RGB(148, 163, 184);
constexpr COLORREF kUpTextDark = RGB(134, 239, 172);
constexpr COLORREF kUpTextLight = RGB(21, 128, 61);

// The whole text: the filter cuts it at kFindTextLimit characters, not the window at some bytes.
std::string findText(const ViewState& state) { return state.findEdit ? windowText(state.findEdit) : std::string(); }

COLORREF rowTextColour(const ViewState& state, size_t item) {
    const Theme& theme = currentTheme();
    if (item >= state.visibleRows.size()) return theme.listText;
    const ViewTable& table = *state.table;
    RowIndex row = state.visibleRows[item];
    if (table.cellCount(row) == 0) return theme.listText;
    if (table.cell(row, 0) == "X") return kDisabledText;
    const ViewDefinition* definition = viewDefinition(state.viewKey);
    const int stateColumn = definition ? definition->roles.state : -1;
    if (stateColumn >= 0 && table.cellCount(row) > size_t(stateColumn)) {
        std::string_view linkState = table.cell(row, size_t(stateColumn));
        if (linkState == "UP") return isDarkTheme(themeIndex) ? kUpTextDark : kUpTextLight;
        if (linkState == "DOWN") return kDisabledText;
    }
    return theme.listText;
}

LRESULT onCustomDraw(const ViewState& state, NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: {
            size_t item = size_t(draw.nmcd.dwItemSpec);
            const Theme& theme = currentTheme();
            draw.clrTextBk = (item % 2) ? theme.listAltBackground : theme.listBackground;
            draw.clrText = rowTextColour(state, item);
            return CDRF_NEWFONT;
        }
        default: return CDRF_DODEFAULT;
    }
}

// The cell's UTF-8 as UTF-16 in the list's own buffer, cut there on a character boundary.
void onGetDisplayInfo(const ViewState& state, LVITEMW& item) {
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    item.pszText[0] = L'\0';
    if (item.iItem < 0 || size_t(item.iItem) >= state.visibleRows.size()) return;
    std::string_view cell = state.table->cell(state.visibleRows[size_t(item.iItem)], size_t(item.iSubItem));
    copyUtf8AsUtf16(cell, item.pszText, size_t(item.cchTextMax));
}


void copyToClipboard(HWND owner, const std::string& text) {
    const std::wstring wide = widen(text);
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    const size_t size = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size)) {
        if (void* units = GlobalLock(memory)) {
            memcpy(units, wide.c_str(), size);
            GlobalUnlock(memory);
            // The system offers CF_TEXT from it to programs that ask for that.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

}  // namespace

// Titles in cell order, as the header shows them.
std::vector<std::string> headerTitles(HWND list) {
    std::vector<std::string> titles;
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    int count = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i) {
        wchar_t title[256] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = int(std::size(title));
        SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
        titles.push_back(narrow(title));
    }
    return titles;
}

void copyRows(const ViewState& state, bool everyVisibleRow) {
    std::vector<RowIndex> rows;
    if (everyVisibleRow) {
        rows = state.visibleRows;
    } else {
        int item = int(SendMessageW(state.listView, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
        if (item < 0 || size_t(item) >= state.visibleRows.size()) return;
        rows.push_back(state.visibleRows[size_t(item)]);
    }
    std::vector<std::string> titles = headerTitles(state.listView);
    copyToClipboard(state.window, tabSeparatedText(titles, *state.table, rows));
}

namespace {

void clearSelection(HWND list) {
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    for (UINT mark : {LVNI_SELECTED, LVNI_FOCUSED}) {
        for (int guard = 0; guard < 4; ++guard) {
            int item = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), mark));
            if (item < 0) break;
            SendMessageW(list, LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&clear));
        }
    }
}

bool onKeyDown(ViewState& state, WORD key) {
    const bool control = GetKeyState(VK_CONTROL) < 0;
    if (key == VK_F5) {
        populateView(state);
    } else if (control && key == 'C') {
        copyRows(state, GetKeyState(VK_SHIFT) < 0);
    } else if (control && key == 'F') {
        SetFocus(state.findEdit);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// The sort order of CompareStringW (user locale, case-insensitive, word sort) over the cell's real
// characters, as byte keys, so each cell is collated once per sort instead of once per comparison.
void appendLocaleSortKey(std::string_view text, std::string& keys) {
    if (text.empty() || text.size() > size_t(INT_MAX) / 2) return;
    // Reused: a sort asks once per cell, on the GUI thread or a worker.
    thread_local std::wstring wide;
    wide.clear();
    for (size_t at = 0; at < text.size();) {
        const Utf8Unit unit = decodeUtf8(text, at);
        appendUtf16(unit.codePoint, wide);
        at += unit.length;
    }
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    int size = LCMapStringW(LOCALE_USER_DEFAULT, flags, wide.data(), int(wide.size()), nullptr, 0);
    if (size <= 0) return;
    size_t at = keys.size();
    keys.resize(at + size_t(size));
    // With LCMAP_SORTKEY the destination is bytes, passed as the wide pointer type.
    int written = LCMapStringW(LOCALE_USER_DEFAULT, flags, wide.data(), int(wide.size()),
                               reinterpret_cast<LPWSTR>(keys.data() + at), size);
    // The terminating NUL is not part of the order.
    size_t used = written > 0 ? size_t(written) : 0;
    while (used > 0 && keys[at + used - 1] == '\0') --used;
    keys.resize(at + used);
}

void applyColumns(ViewState& state) {
    if (!state.listView || viewColumns(state.viewKey).empty()) return;
    setListColumns(state.listView, columnSpecs(state.viewKey, state.dpi));
}

namespace {

void abandonListJob(ViewState& state) {
    if (state.listAbandon) state.listAbandon->store(true);
    state.listAbandon.reset();
    state.listTicket = 0;
}

// The arrow of the sort direction on the sorted column's header, none on the others.
void showSortArrow(const ViewState& state) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(state.listView, LVM_GETHEADER, 0, 0));
    const int count = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        if (!SendMessageW(header, HDM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item))) continue;
        int format = item.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == state.sortColumn) format |= state.sortAscending ? HDF_SORTUP : HDF_SORTDOWN;
        if (format == item.fmt) continue;
        item.fmt = format;
        SendMessageW(header, HDM_SETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    }
}

void showRows(ViewState& state, std::vector<RowIndex> rows) {
    state.visibleRows = std::move(rows);
    SendMessageW(state.listView, WM_SETREDRAW, FALSE, 0);
    // The selection names items of the previous order; it does not survive a refill. Only the
    // marked items are cleared: clearing every item of a million-row list takes the list a second.
    clearSelection(state.listView);
    SendMessageW(state.listView, LVM_SETITEMCOUNT, state.visibleRows.size(), 0);
    SendMessageW(state.listView, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(state.listView, nullptr, TRUE);
    showSortArrow(state);
    updateFileButtons(state);
    showViewStatus(state);
}

std::shared_ptr<const ColumnOrder> keptOrder(const ViewState& state, int column) {
    if (column < 0 || size_t(column) >= state.columnOrders.size()) return nullptr;
    return state.columnOrders[size_t(column)];
}

void keepOrder(ViewState& state, int column, std::shared_ptr<const ColumnOrder> order) {
    if (column < 0 || !order) return;
    if (state.columnOrders.size() <= size_t(column)) state.columnOrders.resize(size_t(column) + 1);
    state.columnOrders[size_t(column)] = std::move(order);
}

// The rows of a find and sort, built where the caller runs; order is the column's kept one or null.
std::unique_ptr<ViewLoad> visibleRowsOf(const ViewTable& table, const std::string& find, int column, bool ascending,
                                        ColumnKind kind, std::shared_ptr<const ColumnOrder> order,
                                        const std::atomic<bool>& abandoned) {
    auto result = std::make_unique<ViewLoad>();
    filterRows(table, find, result->visibleRows);
    if (column < 0 || abandoned.load()) return result;
    if (!order) {
        order = std::make_shared<ColumnOrder>(columnOrder(table, size_t(column), kind, appendLocaleSortKey));
        result->order = order;
        result->orderColumn = column;
    }
    orderRows(*order, ascending, table.rowCount(), result->visibleRows);
    return result;
}

}  // namespace

void refreshList(ViewState& state) {
    if (!state.listView) return;
    abandonListJob(state);
    const std::shared_ptr<const ViewTable> table = state.table;
    const std::string find = findText(state);
    const int column = state.sortColumn;
    const ColumnKind kind = columnKindOf(state.viewKey, column);
    std::shared_ptr<const ColumnOrder> order = keptOrder(state, column);
    // Showing every row in a kept order is one pass: no worker needed.
    const bool quick = table->rowCount() < kWorkerRows || (find.empty() && (column < 0 || order));
    if (!quick) {
        auto abandoned = std::make_shared<std::atomic<bool>>(false);
        const WPARAM ticket = nextTicket();
        auto job = [table, find, column, ascending = state.sortAscending, kind, order, abandoned] {
            return visibleRowsOf(*table, find, column, ascending, kind, order, *abandoned);
        };
        if (postFromWorker<ViewLoad>(state.window, WM_VIEW_ROWS, ticket, std::move(job))) {
            state.listTicket = ticket;
            state.listAbandon = std::move(abandoned);
            return;
        }
    }
    const std::atomic<bool> running(false);
    std::unique_ptr<ViewLoad> result = visibleRowsOf(*table, find, column, state.sortAscending, kind, order, running);
    keepOrder(state, result->orderColumn, std::move(result->order));
    showRows(state, std::move(result->visibleRows));
}

void onListRows(ViewState& state, std::unique_ptr<ViewLoad> result) {
    state.listTicket = 0;
    state.listAbandon.reset();
    // Out of memory on the worker: the rows shown stay.
    if (result->outOfMemory) return;
    keepOrder(state, result->orderColumn, std::move(result->order));
    showRows(state, std::move(result->visibleRows));
}

ViewTable& writableTable(ViewState& state) {
    if (state.table.use_count() > 1) state.table = std::make_shared<ViewTable>(*state.table);
    return *state.table;
}

void dropViewRows(ViewState& state) {
    abandonListJob(state);
    state.columnOrders.clear();
    state.visibleRows.clear();
    state.visibleRows.shrink_to_fit();
    SendMessageW(state.listView, LVM_SETITEMCOUNT, 0, 0);
    // A worker may still read the table: then it goes when the worker ends.
    if (state.table.use_count() == 1)
        state.table->release();
    else
        state.table = std::make_shared<ViewTable>();
}

bool onListNotify(ViewState& state, const NMHDR& header, LRESULT& result) {
    switch (header.code) {
        case NM_CUSTOMDRAW:
            result = onCustomDraw(state, *reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
            return true;
        case LVN_GETDISPINFOW:
            onGetDisplayInfo(state, reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header))->item);
            result = 0;
            return true;
        case LVN_KEYDOWN: result = 0; return onKeyDown(state, reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey);
        default: return false;
    }
}
