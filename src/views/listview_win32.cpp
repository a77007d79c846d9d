/*
 * Fills a report list view through window messages, widening each text to UTF-16 first. Columns
 * are set on their own. A refill runs beginListFill, then addListRow per row, then endListFill,
 * without which redrawing stays off.
 */
#include "views/listview_win32.h"

#include <commctrl.h>

#include "app/wide_win32.h"

void setListColumns(HWND list, const std::vector<ColumnSpec>& columns) {
    // Deletes column 0 until the message returns FALSE, when none is left.
    while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {}
    for (size_t i = 0; i < columns.size(); ++i) {
        std::wstring title = widen(columns[i].title);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = title.data();
        column.cx = columns[i].width;
        column.iSubItem = int(i);
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

void beginListFill(HWND list) {
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
}

void addListRow(HWND list, const std::string* cells, size_t count) {
    if (count == 0) return;
    std::wstring text = widen(cells[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // The current item count as index puts the new row last.
    item.iItem = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = text.data();
    int index = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (index < 0) return;
    for (size_t i = 1; i < count; ++i) {
        text = widen(cells[i]);
        LVITEMW sub{};
        sub.iSubItem = int(i);
        sub.pszText = text.data();
        SendMessageW(list, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&sub));
    }
}

void endListFill(HWND list) {
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Turning redraw on does not repaint what changed meanwhile, so the whole list is invalidated.
    InvalidateRect(list, nullptr, TRUE);
}
