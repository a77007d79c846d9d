/*
 * Exercises the text storage behind a view: rows of NUL-terminated cells laid end to end in one
 * buffer, written through RowBuilder and read back by row and column. Most tests build a small
 * table with addRow and compare it whole through rowsOf, so a write that shifts a neighbouring
 * cell or row shows up as well as a wrong target cell. The rest check the byte offsets directly,
 * since setCell can change a cell's length and move what follows it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "views/view_table.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows rowsOf(const ViewTable& table) {
    Rows rows;
    for (size_t r = 0; r < table.rowCount(); ++r) {
        rows.emplace_back();
        for (size_t c = 0; c < table.cellCount(r); ++c) rows.back().emplace_back(table.cell(r, c));
    }
    return rows;
}

// The row is committed when the builder goes out of scope, so an empty list still adds a row, one
// with no cells.
void addRow(ViewTable& table, const std::vector<std::string>& cells) {
    RowBuilder row(table);
    for (const std::string& text : cells) row.cell(text);
}

TEST(ViewTable, CellLookupsAndMissingCells) {
    ViewTable table;
    addRow(table, {"a", "bb", ""});
    addRow(table, {});
    addRow(table, {"ccc"});
    ASSERT_EQ(table.rowCount(), 3u);
    EXPECT_EQ(rowsOf(table), (Rows{{"a", "bb", ""}, {}, {"ccc"}}));
    // Past the last cell, past the last row, and an empty row all read empty, never null.
    EXPECT_EQ(table.cell(0, 3), "");
    EXPECT_EQ(table.cell(1, 0), "");
    EXPECT_EQ(table.cell(7, 0), "");
    EXPECT_EQ(table.cellCount(7), 0u);
    EXPECT_STREQ(table.cellData(1, 0), "");
    EXPECT_STREQ(table.cellData(9, 9), "");
    EXPECT_STREQ(table.cellData(0, 1), "bb");
    EXPECT_STREQ(table.cellData(2, 0), "ccc");
}

TEST(ViewTable, ClearForgetsRowsEntriesAndStatus) {
    ViewTable table;
    addRow(table, {"x"});
    table.fileEntries.push_back({"/a", true, false});
    table.statusMessage = "failed";
    table.clear();
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_TRUE(table.fileEntries.empty());
    EXPECT_TRUE(table.statusMessage.empty());
    EXPECT_TRUE(table.text().empty());
    addRow(table, {"y"});
    EXPECT_EQ(rowsOf(table), (Rows{{"y"}}));
}

TEST(ViewTable, SetCellKeepsEveryOtherCell) {
    const struct {
        const char* label;
        size_t row, column;
        std::string text;
    } cases[] = {
        {"shorter", 0, 1, "x"},
        {"equal", 0, 1, "BBBB"},
        {"longer", 0, 1, "a much longer text"},
        {"empty", 1, 0, ""},
        {"longer in the last cell", 3, 1, "0123456789abcdef"},
        {"row without cells", 2, 0, "x"},
        {"NUL cuts the new text", 0, 0, std::string("ab\0cd", 5)},
    };
    for (const auto& c : cases) {
        ViewTable table;
        addRow(table, {"r0c0", "r0c1", "r0c2"});
        addRow(table, {"r1c0"});
        addRow(table, {});
        addRow(table, {"r3c0", "r3c1"});
        // Copied out before the write, so that expected stays independent of the table being
        // changed.
        Rows expected = rowsOf(table);
        if (c.row == 2) {
            // Row 2 has no cells: nothing changes.
            table.setCell(c.row, c.column, c.text);
            EXPECT_EQ(rowsOf(table), expected) << c.label;
            continue;
        }
        table.setCell(c.row, c.column, c.text);
        // A cell ends at its first NUL: for the five bytes of "ab\0cd" find returns 2 and "ab" is
        // expected. Without a NUL find returns npos and substr keeps the whole text.
        expected[c.row][c.column] = c.text.substr(0, c.text.find('\0'));
        EXPECT_EQ(rowsOf(table), expected) << c.label;
        // Written twice (shorter then longer again) the neighbours still hold.
        table.setCell(c.row, c.column, "z");
        // Grows the cell from 1 to 24 characters, so the text after it has to move by 23 bytes.
        table.setCell(c.row, c.column, "longest text of them all");
        expected[c.row][c.column] = "longest text of them all";
        EXPECT_EQ(rowsOf(table), expected) << c.label;
    }
}

TEST(ViewTable, SetCellOutsideTheRowChangesNothing) {
    ViewTable table;
    addRow(table, {"a", "b"});
    table.setCell(0, 2, "new");
    table.setCell(5, 0, "new");
    EXPECT_EQ(rowsOf(table), (Rows{{"a", "b"}}));
}

TEST(ViewTable, RowAtOffsetSkipsEmptyRows) {
    ViewTable table;
    addRow(table, {});           // row 0: no text
    addRow(table, {"ab", "c"});  // row 1: "ab\0c\0" at 0..4
    addRow(table, {});           // row 2
    addRow(table, {});           // row 3
    addRow(table, {"", "d"});    // row 4: "\0d\0" at 5..7
    addRow(table, {});           // row 5
    ASSERT_EQ(table.text().size(), 8u);
    // A terminator belongs to the row of its cell: offset 4 ends "c" in row 1, and offset 5 is the
    // empty first cell of row 4. Row 0 also begins at offset 0 but holds no bytes, so offset 0
    // must give row 1.
    const struct { size_t offset, row; } cases[] = {{0, 1}, {2, 1}, {4, 1}, {5, 4}, {6, 4}, {7, 4}};
    for (const auto& c : cases) EXPECT_EQ(table.rowAtOffset(c.offset), c.row) << c.offset;
    for (size_t r = 0; r < table.rowCount(); ++r) EXPECT_LE(table.rowTextBegin(r), table.rowTextEnd(r)) << r;
    EXPECT_EQ(table.rowTextBegin(1), 0u);
    EXPECT_EQ(table.rowTextEnd(1), 5u);
    EXPECT_EQ(table.rowTextBegin(4), 5u);
    EXPECT_EQ(table.rowTextEnd(5), 8u);
}

TEST(ViewTable, RowAtOffsetAfterSetCellGrowth) {
    ViewTable table;
    addRow(table, {"a"});
    addRow(table, {"b"});
    table.setCell(0, 0, "aaaaaa");
    // "aaaaaa" fills offsets 0 to 5 with its NUL at 6, so row 1 now starts at 7 instead of 2.
    EXPECT_EQ(table.rowAtOffset(6), 0u);
    EXPECT_EQ(table.rowAtOffset(7), 1u);
    EXPECT_EQ(table.cell(1, 0), "b");
}

TEST(ViewTable, NulInsideTextEndsTheCell) {
    ViewTable table;
    // The explicit length of 5 carries the bytes after the NUL into the call; a plain literal
    // would stop at "ab". The temporary builder commits its row at the end of the statement.
    RowBuilder(table).cell(std::string_view("ab\0cd", 5)).cell("next");
    JsonDocument doc = parseJson(R"({"s":"x\u0000y"})");
    RowBuilder(table).cell(doc.get("s"));
    EXPECT_EQ(rowsOf(table), (Rows{{"ab", "next"}, {"x"}}));
}

TEST(RowBuilder, JsonCellsReadAsTextWithFallback) {
    JsonDocument doc = parseJson(R"({"s":"text","e":"","n":5,"f":5.5,"t":true,"z":null,"a":[1],"o":{"k":1},"big":1e20,)"
                                 R"("tiny":0.30000000000000004})");
    const struct {
        const char* member;
        const char* expected;
    } cases[] = {
        {"s", "text"}, {"e", ""},   {"n", "5"},        {"f", "5.5"},     {"t", "true"},   {"z", "fb"},
        {"a", "fb"},   {"o", "fb"}, {"missing", "fb"}, {"big", "1e+20"}, {"tiny", "0.3"},
    };
    ViewTable table;
    {
        RowBuilder row(table);
        // The fallback stands in for null, arrays, objects and missing members. An empty string is
        // a real value and stays empty, and numbers take a short form, so 0.30000000000000004
        // reads as 0.3.
        for (const auto& c : cases) row.cell(doc.get(c.member), "fb");
    }
    ASSERT_EQ(table.rowCount(), 1u);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(table.cell(0, i), cases[i].expected) << cases[i].member;
}

TEST(RowBuilder, EndCommitsOnceAndLaterCellsAreIgnored) {
    ViewTable table;
    {
        RowBuilder row(table);
        row.cell("a");
        row.end();
        // After end() the builder is finished: this cell is dropped, and neither the second end()
        // nor the destructor adds another row.
        row.cell("late");
        row.end();
    }
    EXPECT_EQ(rowsOf(table), (Rows{{"a"}}));
}

TEST(RowBuilder, CodePageBytesKeptAsSent) {
    // These bytes are not valid UTF-8, so a parser or cell that validated or converted text would
    // change them.
    std::string latin1 = "Caf\xE9 \xFC\x80\xFF";
    JsonDocument doc = parseJson("{\"c\":\"" + latin1 + "\"}");
    ViewTable table;
    RowBuilder(table).cell(doc.get("c")).cell(latin1);
    EXPECT_EQ(table.cell(0, 0), latin1);
    EXPECT_EQ(table.cell(0, 1), latin1);
}

}  // namespace
