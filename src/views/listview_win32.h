// Shared report list-view helpers: columns and rows of cell texts.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "views/view_columns.h"

// Removes every column, then inserts the given ones in order (column i shows sub-item i).
void setListColumns(HWND list, const std::vector<ColumnSpec>& columns);

// Low-level steps of fillListView, for row types of any shape.
void beginListFill(HWND list);
void addListRow(HWND list, const std::string* cells, size_t count);
void endListFill(HWND list);

// With redraw off, replaces all items: one per entry of order (indices into rows), or one per
// row in row order when order is empty. Cell 0 is the item text, the rest its sub-items; rows
// without cells and indices outside rows are skipped.
template <typename Rows>
void fillListView(HWND list, const Rows& rows, const std::vector<size_t>& order = {}) {
    beginListFill(list);
    if (order.empty()) {
        for (const auto& row : rows) addListRow(list, row.data(), row.size());
    } else {
        for (size_t index : order)
            if (index < rows.size()) addListRow(list, rows[index].data(), rows[index].size());
    }
    endListFill(list);
}
