// Rows of cell texts for a data view. Portable: no Windows headers.
//
// All cells of all rows live in one text store, each followed by a NUL, in row
// order; rows and cells are found through offsets. A million rows cost little
// more than their text, a cell is handed to the list view without a copy, and
// the find filter searches the whole store in one pass.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonValue;

using RowIndex = uint32_t;

// Files view only: one entry per row, same order.
struct FileEntry {
    std::string path;
    bool removable = false;
    bool restorable = false;
};

// Rows built from an answer of answerSize bytes may take this much memory.
size_t rowByteLimit(size_t answerSize);

class ViewTable {
public:
    ViewTable() { clear(); }

    size_t rowCount() const { return rowFirstCell_.size() - 1; }
    size_t cellCount(size_t row) const;
    // Cell text, or empty when the row has no such cell. The data is NUL-terminated.
    std::string_view cell(size_t row, size_t column) const;
    const char* cellData(size_t row, size_t column) const;  // never null

    // Replaces one existing cell (live values); a cell that does not exist is left alone.
    void setCell(size_t row, size_t column, std::string_view text);
    // Empties the table and removes the byte limit; the memory stays for the next load.
    void clear();
    // The same, and the memory goes back.
    void release();

    // A hostile answer can ask for a row of fallbacks per byte: rows and file
    // entries added from now on may take at most this many bytes in all (see
    // memoryFootprint). The row that would pass it, and every later one, is
    // dropped, and overLimit() turns true; so does a failed allocation.
    void setByteLimit(size_t bytes);
    bool overLimit() const { return overLimit_; }
    // Bytes held for the text, the offsets and the file entries.
    size_t memoryFootprint() const;
    // The part of them the rows and entries fill.
    size_t usedBytes() const;
    // Files view: the entry of the row just added; dropped like it past the limit.
    void addFileEntry(FileEntry entry);

    // The store, for the filter: rows are contiguous and in order, cells separated by NULs.
    std::string_view text() const { return text_; }
    size_t rowTextBegin(size_t row) const { return cellStart_[rowFirstCell_[row]]; }
    size_t rowTextEnd(size_t row) const { return cellStart_[rowFirstCell_[row + 1]]; }
    // Row whose text holds the byte at offset (offset < text().size()).
    size_t rowAtOffset(size_t offset) const;

    std::vector<FileEntry> fileEntries;
    std::string statusMessage;

private:
    friend class RowBuilder;
    // Room for more elements of one of the stores, within the limit; false (and
    // overLimit) when there is none.
    template <typename Store>
    bool makeRoom(Store& store, size_t more) {
        return store.capacity() - store.size() >= more || growStore(store, more);
    }
    template <typename Store>
    bool growStore(Store& store, size_t more);
    void releaseStores();

    std::string text_;                    // rows grow it only through growStore, so the limit holds exactly
    std::vector<uint32_t> cellStart_;     // offset of each cell; one more entry: end of the store
    std::vector<uint32_t> rowFirstCell_;  // first cell of each row; one more entry: cell count
    size_t fileTextBytes_ = 0;
    size_t byteLimit_ = SIZE_MAX;
    bool overLimit_ = false;
};

// Appends one row to a table; the row is complete when the builder goes away
// (or at end()). Cells beyond the store's 4 GiB limit or the table's byte limit
// are dropped with their row.
class RowBuilder {
public:
    explicit RowBuilder(ViewTable& table);
    ~RowBuilder() { end(); }
    RowBuilder(const RowBuilder&) = delete;
    RowBuilder& operator=(const RowBuilder&) = delete;

    RowBuilder& cell(std::string_view text);
    // A JSON member as asString(fallback) shows it.
    RowBuilder& cell(const JsonValue& value, std::string_view fallback = {});
    void end();

private:
    ViewTable& table_;
    size_t rowTextStart_;
    size_t rowCellStart_;
    bool open_ = true;
    bool overflow_ = false;
};
