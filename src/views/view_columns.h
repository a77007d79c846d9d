// Columns of every data view: titles and 96-DPI widths, one list per view key. Portable.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "views/column_kind.h"

// One list-view column.
struct ColumnSpec {
    std::string title;
    int width = 0;  // screen pixels, already scaled
};

struct ColumnDef {
    const char* title;
    int width;                           // at 96 DPI
    ColumnKind kind = ColumnKind::Text;  // how a sort by the column orders it
};

// Columns of the key in cell order; empty for a key without a list ("terminal", unknown keys).
std::span<const ColumnDef> viewColumns(std::string_view viewKey);

// The same columns with each width scaled to the given DPI.
std::vector<ColumnSpec> columnSpecs(std::string_view viewKey, int dpi);
