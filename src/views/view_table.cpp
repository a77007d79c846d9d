#include "views/view_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "json/json.h"

namespace {
constexpr size_t kStoreLimit = std::numeric_limits<uint32_t>::max();
}

size_t ViewTable::cellCount(size_t row) const {
    if (row >= rowCount()) return 0;
    return rowFirstCell_[row + 1] - rowFirstCell_[row];
}

const char* ViewTable::cellData(size_t row, size_t column) const {
    if (column >= cellCount(row)) return "";
    return text_.data() + cellStart_[rowFirstCell_[row] + column];
}

std::string_view ViewTable::cell(size_t row, size_t column) const {
    if (column >= cellCount(row)) return {};
    size_t index = rowFirstCell_[row] + column;
    const char* start = text_.data() + cellStart_[index];
    // A cell ends at its first NUL: a value rewritten shorter leaves NUL padding behind it.
    const void* nul = std::memchr(start, '\0', cellStart_[index + 1] - cellStart_[index]);
    return std::string_view(start, size_t(static_cast<const char*>(nul) - start));
}

size_t ViewTable::rowAtOffset(size_t offset) const {
    // Last row whose text starts at or before offset; empty rows share their start with
    // the next row, so the search skips them.
    size_t lo = 0, hi = rowCount();
    while (hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        if (rowTextBegin(mid) <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void ViewTable::setCell(size_t row, size_t column, std::string_view text) {
    if (column >= cellCount(row)) return;
    text = text.substr(0, text.find('\0'));
    size_t index = rowFirstCell_[row] + column;
    size_t start = cellStart_[index];
    size_t room = cellStart_[index + 1] - start;
    if (text.size() < room) {
        // Fits: the spare bytes become NULs, which no search text can match.
        std::copy(text.begin(), text.end(), text_.begin() + ptrdiff_t(start));
        std::fill(text_.begin() + ptrdiff_t(start + text.size()), text_.begin() + ptrdiff_t(start + room), '\0');
        return;
    }
    if (text_.size() - room + text.size() + 1 > kStoreLimit) return;
    size_t grow = text.size() + 1 - room;
    text_.insert(start + room, grow, '\0');
    std::copy(text.begin(), text.end(), text_.begin() + ptrdiff_t(start));
    text_[start + text.size()] = '\0';
    for (size_t i = index + 1; i < cellStart_.size(); ++i) cellStart_[i] += uint32_t(grow);
}

void ViewTable::clear() {
    text_.clear();
    cellStart_.assign(1, 0);
    rowFirstCell_.assign(1, 0);
    fileEntries.clear();
    statusMessage.clear();
}

RowBuilder::RowBuilder(ViewTable& table)
    : table_(table), rowTextStart_(table.text_.size()), rowCellStart_(table.cellStart_.size() - 1) {}

RowBuilder& RowBuilder::cell(std::string_view text) {
    if (!open_ || overflow_) return *this;
    // A NUL inside router text would split the cell: the cell ends there.
    text = text.substr(0, text.find('\0'));
    if (table_.text_.size() + text.size() + 1 > kStoreLimit) {
        overflow_ = true;
        return *this;
    }
    table_.text_.append(text);
    table_.text_.push_back('\0');
    table_.cellStart_.push_back(uint32_t(table_.text_.size()));
    return *this;
}

RowBuilder& RowBuilder::cell(const JsonValue& value, std::string_view fallback) {
    JsonScratch scratch;
    return cell(value.textView(fallback, scratch));
}

void RowBuilder::end() {
    if (!open_) return;
    open_ = false;
    if (overflow_) {
        table_.text_.resize(rowTextStart_);
        table_.cellStart_.resize(rowCellStart_ + 1);
        return;
    }
    table_.rowFirstCell_.push_back(uint32_t(table_.cellStart_.size() - 1));
}
