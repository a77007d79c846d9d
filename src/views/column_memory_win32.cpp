// A view's column widths and order, kept per view key in the settings file.
#include "views/column_memory_win32.h"

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "app/gui_win32.h"
#include "app/settings.h"
#include "views/column_layout.h"
#include "views/view_columns.h"
#include "views/view_state_win32.h"

void rememberColumnLayout(const ViewState& state) {
    const auto columns = viewColumns(state.viewKey);
    if (!state.listView || columns.empty()) return;
    HWND header = reinterpret_cast<HWND>(SendMessageW(state.listView, LVM_GETHEADER, 0, 0));
    // A list that does not show this key's columns (a tab change under way) has nothing to say.
    if (!header || size_t(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) != columns.size()) return;
    ColumnLayout shown;
    // The list view writes one int per column into this array, so it must have its full size
    // before the message is sent.
    shown.order.resize(columns.size());
    if (!SendMessageW(state.listView, LVM_GETCOLUMNORDERARRAY, columns.size(),
                      reinterpret_cast<LPARAM>(shown.order.data())))
        return;
    // Widths are asked by column index, not by position on screen, which keeps them in cell order
    // however the header was rearranged.
    for (size_t i = 0; i < columns.size(); ++i)
        shown.widths.push_back(int(SendMessageW(state.listView, LVM_GETCOLUMNWIDTH, i, 0)));
    // state.dpi must be the DPI these pixel widths were measured at, as columnLayoutValue divides
    // by it.
    setSettingsValue(kColumnLayoutSection, state.viewKey, columnLayoutValue(shown, state.dpi));
}

void restoreColumnLayout(ViewState& state) {
    const auto columns = viewColumns(state.viewKey);
    if (!state.listView || columns.empty()) return;
    const std::string saved = settingsValue(kColumnLayoutSection, state.viewKey, kColumnLayoutValueBuffer);
    // With no saved text the list keeps the widths and order it has.
    if (saved.empty()) return;
    ColumnLayout layout = columnLayoutFromValue(saved, columns, state.dpi);
    // The list must already hold the columns of this view key, since i addresses them by index.
    for (size_t i = 0; i < layout.widths.size(); ++i)
        SendMessageW(state.listView, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(layout.widths[i], 0));
    if (layout.order.size() == columns.size())
        SendMessageW(state.listView, LVM_SETCOLUMNORDERARRAY, layout.order.size(),
                     reinterpret_cast<LPARAM>(layout.order.data()));
}
