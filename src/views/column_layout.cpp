/*
 * Converts a column layout between window pixels and the saved text "widths|order", with widths at
 * 96 DPI. Saving runs widthAt96 over the shown widths; loading starts from the default layout and
 * replaces widths or order only when that whole part checks out. The DPI passed must be that of
 * the window the pixels belong to.
 */
#include "views/column_layout.h"

#include <algorithm>
#include <cstdint>

#include "app/dpi.h"
#include "app/settings.h"

namespace {

constexpr char kPartSeparator = '|';

// A DPI of zero or below counts as 96, which also keeps widthAt96 from dividing by zero.
int usableDpi(int dpi) { return dpi > 0 ? dpi : 96; }

// The inverse of scaleForDpi, rounded half away from zero.
int widthAt96(int width, int dpi) {
    // Widened so the product cannot overflow. 131 pixels at 120 DPI give 12576, plus 60 is 12636,
    // and dividing gives 105, where plain division would give 104.
    const int64_t product = int64_t(width) * 96;
    const int64_t half = dpi / 2;
    return int((product >= 0 ? product + half : product - half) / dpi);
}

void appendList(const std::vector<int>& values, std::string& out) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += std::to_string(values[i]);
    }
}

// Comma-separated whole numbers without a sign, each at most limit; false on anything else.
bool readList(std::string_view text, int limit, std::vector<int>& values) {
    values.clear();
    while (true) {
        // With no comma left, find returns npos and the rest of the text is the last item.
        const size_t end = std::min(text.find(','), text.size());
        std::string_view item = text.substr(0, end);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        // Nine digits fit an int, so value cannot overflow. Refusing an empty item fails "1,,2", a
        // trailing comma and empty text.
        if (item.empty() || item.size() > 9) return false;
        int value = 0;
        for (char c : item) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > limit) return false;
        values.push_back(value);
        if (end == text.size()) return true;
        text.remove_prefix(end + 1);
    }
}

bool isPermutation(const std::vector<int>& order, size_t count) {
    if (order.size() != count) return false;
    std::vector<bool> seen(count, false);
    for (int index : order) {
        // The count matches, so refusing repeats and strays is enough to prove each index present:
        // "0,0,2" fails at the second 0.
        if (index < 0 || size_t(index) >= count || seen[size_t(index)]) return false;
        seen[size_t(index)] = true;
    }
    return true;
}

}  // namespace

ColumnLayout defaultColumnLayout(std::span<const ColumnDef> columns, int dpi) {
    ColumnLayout layout;
    for (size_t i = 0; i < columns.size(); ++i) {
        layout.widths.push_back(scaleForDpi(columns[i].width, usableDpi(dpi)));
        layout.order.push_back(int(i));
    }
    return layout;
}

std::string columnLayoutValue(const ColumnLayout& shown, int dpi) {
    std::vector<int> widths;
    for (int width : shown.widths) widths.push_back(widthAt96(width, usableDpi(dpi)));
    std::string value;
    appendList(widths, value);
    value.push_back(kPartSeparator);
    appendList(shown.order, value);
    return value;
}

ColumnLayout columnLayoutFromValue(std::string_view value, std::span<const ColumnDef> columns, int dpi) {
    ColumnLayout layout = defaultColumnLayout(columns, dpi);
    const size_t separator = value.find(kPartSeparator);
    std::string_view widthPart = value.substr(0, separator);
    std::string_view orderPart = separator == std::string_view::npos ? std::string_view() : value.substr(separator + 1);
    std::vector<int> values;
    if (readList(widthPart, kMaxColumnWidth96, values) && values.size() == columns.size())
        for (size_t i = 0; i < values.size(); ++i) layout.widths[i] = scaleForDpi(values[i], usableDpi(dpi));
    // The limit lets the column count itself through, one more than the last index; isPermutation
    // refuses it.
    if (readList(orderPart, int(columns.size()), values) && isPermutation(values, columns.size()))
        layout.order = values;
    return layout;
}

ColumnLayout loadColumnLayout(const IniText& ini, std::string_view viewKey, std::span<const ColumnDef> columns,
                              int dpi) {
    return columnLayoutFromValue(ini.getString(kColumnLayoutSection, viewKey, "", kColumnLayoutValueBuffer), columns,
                                 dpi);
}

void saveColumnLayout(IniText& ini, std::string_view viewKey, const ColumnLayout& shown, int dpi) {
    ini.set(kColumnLayoutSection, viewKey, columnLayoutValue(shown, dpi));
}
