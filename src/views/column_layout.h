// A view's column widths and order as the operator left them, saved per view key. Portable.
//
// Kept in the settings file's [Columns] section, one key per view key, for example
// "routes=170,145,105,95,65|0,1,2,3,4": the widths at 96 DPI in cell order, then the header's
// order (cell indices from left to right). Widths are scaled with the DPI of the window that
// shows them, so they survive a move to another monitor or scale.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "views/view_columns.h"

struct IniText;

constexpr char kColumnLayoutSection[] = "Columns";
// A width above this (at 96 DPI) is not something the operator set by hand.
constexpr int kMaxColumnWidth96 = 4096;

struct ColumnLayout {
    std::vector<int> widths;  // screen pixels at the window's DPI, in cell order
    std::vector<int> order;   // cell indices from left to right
};

ColumnLayout defaultColumnLayout(std::span<const ColumnDef> columns, int dpi);

// The value saved for a layout shown at dpi; widths are brought back to 96 DPI.
std::string columnLayoutValue(const ColumnLayout& shown, int dpi);
// The layout for a window at dpi. Widths and order are checked apart: a part that is missing or
// malformed (wrong count, a width below 0 or above kMaxColumnWidth96, an order that is not a
// permutation) gives the default of that part.
ColumnLayout columnLayoutFromValue(std::string_view value, std::span<const ColumnDef> columns, int dpi);

ColumnLayout loadColumnLayout(const IniText& ini, std::string_view viewKey, std::span<const ColumnDef> columns,
                              int dpi);
void saveColumnLayout(IniText& ini, std::string_view viewKey, const ColumnLayout& shown, int dpi);
// Room for the longest valid value.
constexpr size_t kColumnLayoutValueBuffer = 1024;
