#include "views/view_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "json/alloc_fault.h"
#include "json/json.h"

namespace {
constexpr size_t kStoreLimit = std::numeric_limits<uint32_t>::max();
// Rows may take twice their answer; a small answer still makes its property rows.
constexpr size_t kRowBytesPerAnswerByte = 2;
constexpr size_t kRowBytesFloor = size_t{4} << 20;
}  // namespace

size_t rowByteLimit(size_t answerSize) {
    size_t most = (SIZE_MAX - kRowBytesFloor) / kRowBytesPerAnswerByte;
    return std::min(answerSize, most) * kRowBytesPerAnswerByte + kRowBytesFloor;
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
    fileTextBytes_ = 0;
    statusMessage.clear();
    byteLimit_ = SIZE_MAX;
    overLimit_ = false;
}

void ViewTable::releaseStores() {
    std::string().swap(text_);
    std::vector<uint32_t>(1, 0).swap(cellStart_);
    std::vector<uint32_t>(1, 0).swap(rowFirstCell_);
    std::vector<FileEntry>().swap(fileEntries);
    fileTextBytes_ = 0;
}

void ViewTable::release() {
    clear();
    releaseStores();
}

void ViewTable::setByteLimit(size_t bytes) {
    // An empty table may still hold the memory of a larger load: it must not count here.
    if (rowCount() == 0 && memoryFootprint() > bytes) releaseStores();
    byteLimit_ = bytes;
}

size_t ViewTable::memoryFootprint() const {
    return text_.capacity() + (cellStart_.capacity() + rowFirstCell_.capacity()) * sizeof(uint32_t) +
           fileEntries.capacity() * sizeof(FileEntry) + fileTextBytes_;
}

size_t ViewTable::usedBytes() const {
    return text_.size() + (cellStart_.size() + rowFirstCell_.size()) * sizeof(uint32_t) +
           fileEntries.size() * sizeof(FileEntry) + fileTextBytes_;
}

namespace {

// Exactly capacity, not the doubling the string would choose on its own.
void reserveExactly(std::string& store, size_t capacity) {
    std::string grown;
    grown.reserve(capacity);
    grown.append(store);
    store.swap(grown);
}

template <typename T>
void reserveExactly(std::vector<T>& store, size_t capacity) {
    store.reserve(capacity);
}

}  // namespace

template <typename Store>
bool ViewTable::growStore(Store& store, size_t more) {
    if (overLimit_) return false;
    constexpr size_t element = sizeof(typename Store::value_type);
    size_t others = memoryFootprint() - store.capacity() * element;
    size_t room = byteLimit_ > others ? (byteLimit_ - others) / element : 0;
    size_t need = store.size() + more;
    if (need > room || allocationFails(AllocSite::RowStore)) {
        overLimit_ = true;
        return false;
    }
    // Doubling, but near the limit only half of what is left, so the other
    // stores can still grow.
    size_t want = std::max(need, store.capacity() * 2);
    try {
        reserveExactly(store, std::min(want, need + (room - need) / 2));
    } catch (const std::bad_alloc&) {
        overLimit_ = true;
        return false;
    }
    return true;
}

void ViewTable::addFileEntry(FileEntry entry) {
    if (fileEntries.size() >= rowCount()) return;  // its row was dropped
    if (entry.path.size() > byteLimit_ || memoryFootprint() > byteLimit_ - entry.path.size() ||
        !makeRoom(fileEntries, 1)) {
        overLimit_ = true;
        return;
    }
    fileTextBytes_ += entry.path.size();
    fileEntries.push_back(std::move(entry));
}

RowBuilder::RowBuilder(ViewTable& table)
    : table_(table),
      rowTextStart_(table.text_.size()),
      rowCellStart_(table.cellStart_.size() - 1),
      overflow_(table.overLimit_) {}

RowBuilder& RowBuilder::cell(std::string_view text) {
    if (!open_ || overflow_) return *this;
    // A NUL inside router text would split the cell: the cell ends there.
    text = text.substr(0, text.find('\0'));
    if (table_.text_.size() + text.size() + 1 > kStoreLimit || !table_.makeRoom(table_.text_, text.size() + 1) ||
        !table_.makeRoom(table_.cellStart_, 1)) {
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
    if (overflow_ || !table_.makeRoom(table_.rowFirstCell_, 1)) {
        table_.text_.resize(rowTextStart_);
        table_.cellStart_.resize(rowCellStart_ + 1);
        return;
    }
    table_.rowFirstCell_.push_back(uint32_t(table_.cellStart_.size() - 1));
}
