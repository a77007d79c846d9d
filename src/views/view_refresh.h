// What a view shows of its rows: find filter, sort order, record count and copied text. Portable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "views/view_table.h"

enum class ColumnKind : uint8_t;  // views/column_kind.h

// Characters of the find text that count (UTF-8 characters, not bytes).
constexpr size_t kFindTextLimit = 255;

// The find text as the filter uses it: cut at kFindTextLimit characters (and at a NUL), case-folded
// (app/case_fold.h); an invalid part of the UTF-8 becomes U+FFFD.
std::string normalizedFindText(std::string_view text);

// Rows in load order that have a cell containing the find text, ignoring case by the simple case
// folding; every row when the text is empty. Invalid UTF-8 in a cell compares as the U+FFFD it is
// shown as. The text is normalized here; nothing is cached between calls.
void filterRows(const ViewTable& table, std::string_view findText, std::vector<RowIndex>& out);

// Appends the collation key of one cell's text to keys. Keys compare as unsigned bytes (a
// prefix first), so equal keys mean equal texts for the sort.
using SortKeyAppender = void (*)(std::string_view text, std::string& keys);

// Portable collation: case-folded, then code point order (UTF-8 byte order); invalid UTF-8 as U+FFFD.
// Empty text first, no numeric awareness.
void appendFoldedSortKey(std::string_view text, std::string& keys);

// Stable sort of rows by one column; a missing cell is empty text. Rows with equal keys keep their
// order in both directions, so descending is not the reverse of ascending.
void sortRows(const ViewTable& table, size_t column, bool ascending, SortKeyAppender appendKey,
              std::vector<RowIndex>& rows);
// The same by the column's kind: by value (views/column_kind.h), textKey ordering the cells of a text
// column and the cells that do not parse as the kind.
void sortRows(const ViewTable& table, size_t column, bool ascending, ColumnKind kind, SortKeyAppender textKey,
              std::vector<RowIndex>& rows);

// One column's rows, every row of the table in stable ascending order, kept with the table so that
// later sorts of that column (either direction, any subset of rows) cost one pass.
struct ColumnOrder {
    std::vector<RowIndex> rows;
    std::vector<bool> startsRun;  // per position: the first of a run of equal keys
    size_t memoryFootprint() const { return rows.capacity() * sizeof(RowIndex) + startsRun.capacity() / 8; }
};

// The order of one column by its kind. Keys of repeated cell texts are built once.
ColumnOrder columnOrder(const ViewTable& table, size_t column, ColumnKind kind, SortKeyAppender textKey);

// Orders rows (a subset of the table's rows, in load order, each at most once) by a column's
// order: equal keys keep load order in both directions, as sortRows does.
void orderRows(const ColumnOrder& order, bool ascending, size_t rowCount, std::vector<RowIndex>& rows);

// Filter, then sort when sortColumn >= 0.
void computeVisibleRows(const ViewTable& table, std::string_view findText, int sortColumn, bool ascending,
                        SortKeyAppender appendKey, std::vector<RowIndex>& visible);
void computeVisibleRows(const ViewTable& table, std::string_view findText, int sortColumn, bool ascending,
                        ColumnKind kind, SortKeyAppender textKey, std::vector<RowIndex>& visible);

// "3 of 12 records" (no singular form).
std::string recordCountText(size_t visible, size_t total);
// The failure text of the last load when there is one, otherwise the record count.
std::string statusLabelText(const ViewTable& table, size_t visible);

// Clipboard text: the header row, then one line per row, cells separated by tabs, lines ended by
// CR LF. Tabs and line breaks inside a text become spaces; cells beyond the header are left out.
std::string tabSeparatedText(std::span<const std::string> headerTitles, const ViewTable& table,
                             std::span<const RowIndex> rows);
