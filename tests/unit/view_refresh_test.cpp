#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "views/view_refresh.h"

namespace {

using Rows = std::vector<RowIndex>;

ViewTable tableOf(std::initializer_list<std::initializer_list<std::string>> rows) {
    ViewTable table;
    for (const auto& cells : rows) {
        RowBuilder row(table);
        for (const std::string& cell : cells) row.cell(cell);
    }
    return table;
}

Rows filtered(const ViewTable& table, std::string_view findText) {
    Rows out = {99};  // stale content must go
    filterRows(table, findText, out);
    return out;
}

Rows sorted(const ViewTable& table, size_t column, bool ascending, Rows rows,
            SortKeyAppender appender = appendFoldedSortKey) {
    sortRows(table, column, ascending, appender, rows);
    return rows;
}

TEST(ViewFilter, FindTextIsCutAndLowerCasedByteWise) {
    EXPECT_EQ(normalizedFindText("ETHer-1_Z"), "ether-1_z");
    EXPECT_EQ(normalizedFindText("\xC9T\xE9"), "\xC9t\xE9");  // only A-Z fold
    EXPECT_EQ(normalizedFindText(std::string_view("ab\0CD", 5)), "ab");
    EXPECT_EQ(normalizedFindText(std::string(300, 'Q')), std::string(kFindTextLimit, 'q'));
}

TEST(ViewFilter, MatchesAnyCellIgnoringTheCaseOfAsciiLetters) {
    const ViewTable table = tableOf({
        {"ether1", "up"},                  // 0
        {"wlan0", "Ethernet bridge"},      // 1: match in a later cell
        {"lo", "loopback", "", "x\xC9y"},  // 2: accented capital
        {"x\xE9y", "ETHER"},               // 3: accented small letter, upper-case cell
        {},                                // 4: no cells
        {"10.1.2.0/24", "10.10.1.1"},      // 5
    });
    struct Case {
        const char* find;
        Rows rows;
    };
    const Case cases[] = {
        {"ETH", {0, 1, 3}}, {"eth", {0, 1, 3}}, {"\xC9", {2}}, {"\xE9", {3}},        {"X\xC9Y", {2}},
        {"10.1", {5}},      {"bridge", {1}},    {"up", {0}},   {"nothing here", {}}, {"", {0, 1, 2, 3, 4, 5}},
        {"ether1up", {}},                    // the cells of a row are not joined
        {"0ethernet", {}},  {"upwlan", {}},  // nor are neighbouring rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        EXPECT_EQ(filtered(table, c.find), c.rows);
    }
}

TEST(ViewFilter, StoreEdgesAndRowsWithoutCells) {
    const ViewTable table = tableOf({{}, {"abc"}, {}, {}, {"c", "abc"}, {}, {"xabc"}});
    EXPECT_EQ(filtered(table, "abc"), (Rows{1, 4, 6}));
    EXPECT_EQ(filtered(table, "a"), (Rows{1, 4, 6}));
    EXPECT_EQ(filtered(table, "xabc"), (Rows{6}));
    EXPECT_EQ(filtered(table, "xabcd"), (Rows{}));
    EXPECT_EQ(filtered(ViewTable{}, "a"), (Rows{}));
    EXPECT_EQ(filtered(ViewTable{}, ""), (Rows{}));
}

TEST(ViewFilter, RewrittenCellLeavesNothingBehindToMatch) {
    ViewTable table = tableOf({{"ether1", "1.5 Mbps"}, {"ether2", "900 kbps"}});
    table.setCell(0, 1, "9 bps");
    table.setCell(1, 0, "e");
    EXPECT_EQ(filtered(table, "mbps"), (Rows{}));
    EXPECT_EQ(filtered(table, "ther2"), (Rows{}));
    EXPECT_EQ(filtered(table, "9 bps"), (Rows{0}));
    EXPECT_EQ(filtered(table, "e"), (Rows{0, 1}));
    table.setCell(1, 1, "1.25 Gbps, longer than before");
    EXPECT_EQ(filtered(table, "gbps, longer"), (Rows{1}));
    EXPECT_EQ(filtered(table, "e"), (Rows{0, 1}));
}

TEST(ViewFilter, OnlyTheFirst255BytesOfTheFindTextCount) {
    const std::string a255(255, 'a');
    const ViewTable table = tableOf({{std::string(254, 'a')}, {a255}, {"x" + a255 + "b"}});
    EXPECT_EQ(filtered(table, a255 + "zzz"), (Rows{1, 2}));
    EXPECT_EQ(filtered(table, std::string(256, 'A')), (Rows{1, 2}));
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

TEST(ViewFilter, AgreesWithCellByCellSearchOnRandomTables) {
    std::mt19937 random(7);
    const std::string alphabet = "aAbB1.\xC9\xE9";
    auto text = [&](size_t maxLength) {
        std::string s(random() % (maxLength + 1), ' ');
        for (char& c : s) c = alphabet[random() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 40; ++round) {
        ViewTable table;
        std::vector<std::vector<std::string>> rows(random() % 60);
        for (auto& cells : rows) {
            cells.resize(random() % 4);
            RowBuilder builder(table);
            for (std::string& cell : cells) builder.cell(cell = text(12));
        }
        for (int probe = 0; probe < 10; ++probe) {
            // Short random texts, or a piece of a cell with its letters' case flipped.
            std::string find = text(3);
            const auto& row = rows.empty() ? std::vector<std::string>() : rows[random() % rows.size()];
            if (probe % 2 && !row.empty()) {
                const std::string& cell = row[random() % row.size()];
                size_t from = random() % (cell.size() + 1);
                find = cell.substr(from, random() % 9);
                for (char& c : find)
                    if (std::isalpha(static_cast<unsigned char>(c)) && c > 0) c ^= 0x20;
            }
            Rows expected;
            for (size_t r = 0; r < rows.size(); ++r)
                if (find.empty()) expected.push_back(RowIndex(r));
            for (size_t r = 0; r < rows.size() && !find.empty(); ++r)
                for (const std::string& cell : rows[r])
                    if (lowered(cell).find(lowered(find)) != std::string::npos) {
                        expected.push_back(RowIndex(r));
                        break;
                    }
            SCOPED_TRACE(testing::Message() << "round " << round << " find '" << find << "'");
            ASSERT_EQ(filtered(table, find), expected);
        }
    }
}

TEST(ViewSort, TextOrderWithoutNumericAwareness) {
    const ViewTable table = tableOf({{"10"}, {"9"}, {"100"}});
    EXPECT_EQ(sorted(table, 0, true, {0, 1, 2}), (Rows{0, 2, 1}));
    EXPECT_EQ(sorted(table, 0, false, {0, 1, 2}), (Rows{1, 2, 0}));
}

TEST(ViewSort, CaseFoldedAndLongerThanTheComparedPrefix) {
    const ViewTable table = tableOf({
        {"interface-long-b"},  // 0
        {"Bravo"},             // 1
        {"alpha"},             // 2
        {"INTERFACE-LONG-A"},  // 3
        {"interface-long"},    // 4
        {"_x"},                // 5
    });
    EXPECT_EQ(sorted(table, 0, true, {0, 1, 2, 3, 4, 5}), (Rows{5, 2, 1, 4, 3, 0}));
    EXPECT_EQ(sorted(table, 0, false, {0, 1, 2, 3, 4, 5}), (Rows{0, 3, 4, 1, 2, 5}));
}

TEST(ViewSort, EqualKeysKeepTheirOrderInBothDirections) {
    const ViewTable table = tableOf({{"b"}, {"a", "1"}, {"B"}, {"A"}, {"b"}});
    EXPECT_EQ(sorted(table, 0, true, {0, 1, 2, 3, 4}), (Rows{1, 3, 0, 2, 4}));
    EXPECT_EQ(sorted(table, 0, false, {0, 1, 2, 3, 4}), (Rows{0, 2, 4, 1, 3}));
    // The order given (for example a filtered subset) decides, not the row numbers.
    EXPECT_EQ(sorted(table, 0, true, {4, 2, 3, 0}), (Rows{3, 4, 2, 0}));
}

TEST(ViewSort, MissingCellsAreEmptyText) {
    const ViewTable table = tableOf({{"r0", "x", "static"}, {"r1"}, {"r2", "", "connect"}, {}, {"r4", "y", ""}});
    EXPECT_EQ(sorted(table, 2, true, {0, 1, 2, 3, 4}), (Rows{1, 3, 4, 2, 0}));
    EXPECT_EQ(sorted(table, 2, false, {0, 1, 2, 3, 4}), (Rows{0, 2, 1, 3, 4}));
    EXPECT_EQ(sorted(table, 7, false, {3, 1, 0}), (Rows{3, 1, 0}));
}

TEST(ViewSort, KeysFromTheAppenderDecide) {
    // Keys as the platform collation gives them: NUL-terminated weights, compared as bytes.
    const SortKeyAppender byLengthThenNul = [](std::string_view text, std::string& keys) {
        keys.push_back(char(text.size()));
        keys.push_back('\0');
    };
    const ViewTable table = tableOf({{"ccc"}, {"a"}, {""}, {"bb"}, {"z"}});
    EXPECT_EQ(sorted(table, 0, true, {0, 1, 2, 3, 4}, byLengthThenNul), (Rows{2, 1, 4, 3, 0}));
    EXPECT_EQ(sorted(table, 0, false, {0, 1, 2, 3, 4}, byLengthThenNul), (Rows{0, 3, 1, 4, 2}));
}

// Keys shaped like the platform's: two bytes a character, many of them zero, and a zero at the end.
void appendWideKey(std::string_view text, std::string& keys) {
    for (char c : lowered(text)) keys.append({'\0', c});
    keys.push_back('\0');
}

// Keys of nothing but zeros, told apart only by their length.
void appendZerosKey(std::string_view text, std::string& keys) { keys.append(text.size() * 3, '\0'); }

TEST(ViewSort, AgreesWithAStableSortOnRandomTables) {
    std::mt19937 random(11);
    for (SortKeyAppender appender : {appendFoldedSortKey, appendWideKey, appendZerosKey}) {
        for (int round = 0; round < 20; ++round) {
            ViewTable table;
            const size_t count = random() % 300;
            for (size_t r = 0; r < count; ++r) {
                // Long shared prefixes, so the order is often decided past the first eight key bytes.
                std::string cell = random() % 2 ? "10.12.34." : "Ether";
                cell += std::to_string(random() % 40);
                if (random() % 5 == 0) cell.clear();
                RowBuilder row(table);
                row.cell("r");
                if (random() % 7) row.cell(cell);
            }
            Rows rows(count);
            for (size_t i = 0; i < count; ++i) rows[i] = RowIndex(i);
            std::shuffle(rows.begin(), rows.end(), random);
            std::vector<std::string> keys(count);
            for (size_t r = 0; r < count; ++r) appender(table.cell(r, 1), keys[r]);
            for (bool ascending : {true, false}) {
                Rows expected = rows;
                std::stable_sort(expected.begin(), expected.end(), [&](RowIndex a, RowIndex b) {
                    int c = keys[a].compare(keys[b]);
                    return ascending ? c < 0 : c > 0;
                });
                SCOPED_TRACE(testing::Message() << "round " << round << (ascending ? " up" : " down"));
                ASSERT_EQ(sorted(table, 1, ascending, rows, appender), expected);
            }
        }
    }
}

TEST(ViewRefresh, FilterThenSort) {
    const ViewTable table = tableOf({{"ether2", "b"}, {"wlan", "a"}, {"ether1", "c"}, {"ETHER3", "a"}});
    Rows visible = {7, 7};
    computeVisibleRows(table, "ether", 1, true, appendFoldedSortKey, visible);
    EXPECT_EQ(visible, (Rows{3, 0, 2}));
    computeVisibleRows(table, "ether", -1, true, appendFoldedSortKey, visible);
    EXPECT_EQ(visible, (Rows{0, 2, 3}));
    computeVisibleRows(table, "", 0, false, appendFoldedSortKey, visible);
    EXPECT_EQ(visible, (Rows{1, 3, 0, 2}));
    computeVisibleRows(table, "none", 0, false, appendFoldedSortKey, visible);
    EXPECT_EQ(visible, (Rows{}));
}

TEST(ViewRefresh, RecordCountAndStatusText) {
    EXPECT_EQ(recordCountText(3, 12), "3 of 12 records");
    EXPECT_EQ(recordCountText(1, 1), "1 of 1 records");
    EXPECT_EQ(recordCountText(0, 0), "0 of 0 records");
    EXPECT_EQ(recordCountText(1000000, 1000000), "1000000 of 1000000 records");

    ViewTable table = tableOf({{"a"}, {"b"}});
    EXPECT_EQ(statusLabelText(table, 0), "0 of 2 records");
    table.statusMessage = "Router error: not found";
    EXPECT_EQ(statusLabelText(table, 0), "Router error: not found");
    table.clear();
    table.statusMessage = "Request failed";
    EXPECT_EQ(statusLabelText(table, 0), "Request failed");
}

TEST(ViewClipboard, TabSeparatedWithTheHeaderFirst) {
    const ViewTable table = tableOf({
        {"ether1", "up\tdown", "line\r\nbreak"},
        {"ether2"},
        {"ether3", "b", "c", "beyond the header"},
    });
    const std::vector<std::string> header = {"Name", "State", "Comment"};
    EXPECT_EQ(tabSeparatedText(header, table, Rows{2, 0, 1}),
              "Name\tState\tComment\r\n"
              "ether3\tb\tc\r\n"
              "ether1\tup down\tline  break\r\n"
              "ether2\t\t\r\n");
    EXPECT_EQ(tabSeparatedText(header, table, Rows{}), "Name\tState\tComment\r\n");
    EXPECT_EQ(tabSeparatedText(std::vector<std::string>{"A\tB"}, table, Rows{1}), "A B\r\nether2\r\n");
    EXPECT_EQ(tabSeparatedText({}, table, Rows{0}), "");
}

}  // namespace
