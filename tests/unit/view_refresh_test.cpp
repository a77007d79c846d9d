/*
 * Checks the steps from a filled table to what a view shows: the find text is folded and cut,
 * matching rows become a list of row indexes, that list is sorted by one column, and labels and
 * clipboard text are made from the result. The table itself is not reordered; filter and sort work
 * on the index list alone, and sorting keeps the given order for equal keys, so the filter has to
 * run first. Hand-made tables pin down single rules, and random tables then compare the search,
 * the sort and the kept column order with simpler reference results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "app/case_fold.h"
#include "views/column_kind.h"
#include "views/view_refresh.h"

namespace {

using Rows = std::vector<RowIndex>;

// An empty inner list still opens a RowBuilder, so {} gives a row without cells that takes a row
// number of its own.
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

// The order of rows is part of the input, because equal keys keep it.
Rows sorted(const ViewTable& table, size_t column, bool ascending, Rows rows,
            SortKeyAppender appender = appendFoldedSortKey) {
    sortRows(table, column, ascending, appender, rows);
    return rows;
}

std::string repeated(std::string_view text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += text;
    return out;
}

TEST(ViewFilter, FindTextIsCutInCharactersAndCaseFolded) {
    EXPECT_EQ(normalizedFindText("ETHer-1_Z"), "ether-1_z");
    EXPECT_EQ(normalizedFindText("\u00C9T\u00E9 \u03A3\u03C2 \u0416"),
              "\u00E9t\u00E9 \u03C3\u03C3 \u0436");               // ÉTé Σς Ж
    EXPECT_EQ(normalizedFindText("\xC9T\xE9"), "\uFFFDt\uFFFD");  // not UTF-8: U+FFFD, as shown
    // The length is passed so that the NUL reaches the function, where it ends the text and drops
    // CD.
    EXPECT_EQ(normalizedFindText(std::string_view("ab\0CD", 5)), "ab");
    EXPECT_EQ(normalizedFindText(std::string(300, 'Q')), std::string(kFindTextLimit, 'q'));
    EXPECT_EQ(normalizedFindText(repeated("\u00C9", 300)), repeated("\u00E9", kFindTextLimit));
    // The limit counts characters, not bytes. The emoji takes four bytes in UTF-8 but is the 255th
    // character, so it is kept whole and just the b falls off.
    const std::string emoji = "\U0001F4F6";
    EXPECT_EQ(normalizedFindText(std::string(254, 'a') + emoji + "b"), std::string(254, 'a') + emoji);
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
    // Row 5 holds "10.1" in both of its cells and is still listed once. Empty text keeps all six
    // rows, even row 4, which has no cell to match.
    const Case cases[] = {
        // Latin-1 bytes are not UTF-8: in the find text and in a cell they are U+FFFD, as shown.
        {"ETH", {0, 1, 3}}, {"eth", {0, 1, 3}}, {"\xC9", {2, 3}}, {"\xE9", {2, 3}},     {"X\xC9Y", {2, 3}},
        {"10.1", {5}},      {"bridge", {1}},    {"up", {0}},      {"nothing here", {}}, {"", {0, 1, 2, 3, 4, 5}},
        {"ether1up", {}},                    // the cells of a row are not joined
        {"0ethernet", {}},  {"upwlan", {}},  // nor are neighbouring rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        EXPECT_EQ(filtered(table, c.find), c.rows);
    }
}

TEST(ViewFilter, StoreEdgesAndRowsWithoutCells) {
    // Rows without cells stand at the start and between the others, so a hit must be credited to
    // the right row although some row numbers have no text. The last cell ends with the find text
    // "xabc", and "xabcd" would need one byte past it.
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
    // Both new texts are shorter than the old ones, so a search that ran over the old tail would
    // still find "mbps" or "ther2". The later rewrite of row 1 is longer than the text it replaces
    // and must be found beyond the old length.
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
    // The find texts are cut to 255 letters a. Row 0 is one letter short of that, while row 2
    // shows that the match may start and end inside a cell.
    const ViewTable table = tableOf({{std::string(254, 'a')}, {a255}, {"x" + a255 + "b"}});
    EXPECT_EQ(filtered(table, a255 + "zzz"), (Rows{1, 2}));
    EXPECT_EQ(filtered(table, std::string(256, 'A')), (Rows{1, 2}));
}

TEST(ViewFilter, CaseInsensitiveBeyondAscii) {
    const ViewTable table = tableOf({
        {"B\u00FCro", "Caf\u00E9"},                    // 0: Büro, Café
        {"\u00C9T\u00C9", "\u00DCBER"},                // 1: ÉTÉ, ÜBER
        {"\u03A3\u039F\u03A6\u0399\u0391\u03A3"},      // 2: ΣΟΦΙΑΣ
        {"\u03C3\u03BF\u03C6\u03AF\u03B1\u03C2"},      // 3: σοφίας
        {"\u0416\u0423\u0420\u041D\u0410\u041B"},      // 4: ЖУРНАЛ
        {"\u0436\u0443\u0440\u043D\u0430\u043B"},      // 5: журнал
        {"\u6771\u4EAC-gw", "G\u00E4ste \U0001F4F6"},  // 6: 東京-gw, Gäste 📶
        {"\u212Aelvin", "Ma\u017Ft"},                  // 7: Kelvin sign, long s
        {"\u023Ax"},                                   // 8: Ⱥ, whose folding is a byte longer
        {"plain ascii"},                               // 9
    });
    struct Case {
        const char* find;
        Rows rows;
    };
    // Folding joins upper and lower case but leaves accents alone. Rows 2 and 3 differ in an
    // accented iota, so the Greek finds stop before it or start after it. The capital in row 8
    // takes two bytes and its folded form three, so positions in the folded text do not line up
    // with those in the cell.
    const Case cases[] = {
        {"caf\u00E9", {0}},
        {"CAF\u00C9", {0}},
        {"b\u00DCro", {0}},
        {"\u00E9t\u00E9", {1}},
        {"\u00FCber", {1}},
        {"\u00E9", {0, 1}},
        {"G\u00C4STE", {6}},
        {"\u00E9x", {}},
        // σοφ, ας and ΑΣ: final sigma too
        {"\u03C3\u03BF\u03C6", {2, 3}},
        {"\u03B1\u03C2", {2, 3}},
        {"\u0391\u03A3", {2, 3}},
        // Жур, РН
        {"\u0416\u0443\u0440", {4, 5}},
        {"\u0420\u041D", {4, 5}},
        {"\u6771\u4EAC", {6}},
        {"-GW", {6}},
        {"\U0001F4F6", {6}},
        // Non-ASCII forms of k and s; a character whose folding is longer or shorter
        {"kelvin", {7}},
        {"MAST", {7}},
        {"st", {6, 7}},
        {"s", {6, 7, 9}},
        {"\u2C65X", {8}},
        {"\u023A", {8}},
        {"ASCII", {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        EXPECT_EQ(filtered(table, c.find), c.rows);
    }
}

TEST(ViewFilter, InvalidUtf8NeverHidesTheOtherCells) {
    const ViewTable table = tableOf({
        {"\xFF\xFE", "eth0"},                  // 0
        {"cut \xE2\x82", "\xA9ok"},            // 1: a cut sequence at a cell's end, a stray byte
        {"\xE6\x9D", "\xB1"},                  // 2: one character split over two cells stays two parts
        {"ok \xF0\x9F\x93", "", "last \xC3"},  // 3
    });
    // A bad sequence becomes U+FFFD and the rest of the cell stays searchable. A character cut
    // short gives one U+FFFD however many of its bytes are there, which is why the last search,
    // for two in a row, finds row 0 and not rows 1 or 3.
    EXPECT_EQ(filtered(table, "ETH0"), (Rows{0}));
    EXPECT_EQ(filtered(table, "OK"), (Rows{1, 3}));
    EXPECT_EQ(filtered(table, "cut \uFFFD"), (Rows{1}));
    EXPECT_EQ(filtered(table, "\uFFFDok"), (Rows{1}));
    EXPECT_EQ(filtered(table, "\u6771"), (Rows{}));
    EXPECT_EQ(filtered(table, "LAST"), (Rows{3}));
    EXPECT_EQ(filtered(table, "\uFFFD\uFFFD"), (Rows{0}));
}

TEST(ViewFilter, TheLimitCountsCharacters) {
    const std::string e = "\u00E9", E = "\u00C9";
    // Row 0 has 508 bytes but 254 characters, so a limit counted in bytes would cut the find text
    // short enough to match it.
    const ViewTable table = tableOf({{repeated(e, 254)}, {repeated(e, 255)}, {"x" + repeated(E, 255) + "y"}});
    EXPECT_EQ(filtered(table, repeated(E, 255) + "zzz"), (Rows{1, 2}));
    EXPECT_EQ(filtered(table, repeated(E, 300)), (Rows{1, 2}));
}

// The reference: a case-folded copy of every cell, searched one by one.
std::string folded(std::string_view text) {
    std::string out;
    appendCaseFolded(text, out);
    return out;
}

// Characters of both cases, of every length, some that fold to another length, and invalid parts.
const std::vector<std::string> kPieces = {
    "a",      "A",      "b",          "B",      "1",      ".",      "s",        "S",      "k",      "K",
    "\u017F", "\u212A", "\u00E9",     "\u00C9", "\u03C3", "\u03A3", "\u03C2",   "\u0416", "\u0436", "\u0440",
    "\u0420", "\u6771", "\U0001F4F6", "\u023A", "\u2C65", "\xC9",   "\xE2\x82", "\x80",   "\uFFFD",
};

TEST(ViewFilter, AgreesWithCellByCellSearchOnRandomTables) {
    std::mt19937 random(7);
    auto text = [&](size_t maxPieces) {
        std::string s;
        for (size_t n = random() % (maxPieces + 1); n > 0; --n) s += kPieces[random() % kPieces.size()];
        return s;
    };
    for (int round = 0; round < 60; ++round) {
        ViewTable table;
        // The same texts go into rows and into the table, so the reference can search them without
        // using the table's own storage.
        std::vector<std::vector<std::string>> rows(random() % 60);
        // Some tables all ASCII, so the byte-wise search meets long runs of it.
        const bool asciiOnly = round % 4 == 0;
        for (auto& cells : rows) {
            cells.resize(random() % 5);
            RowBuilder builder(table);
            for (std::string& cell : cells) {
                cell = text(12);
                // Clearing the top bit turns the two bytes of a small e with acute, C3 A9, into
                // "C)". Results below the space, such as 0 from byte 80, become q, which keeps NUL
                // and other control characters out.
                if (asciiOnly)
                    for (char& c : cell) c = char(c & 0x7F) < ' ' ? 'q' : char(c & 0x7F);
                builder.cell(cell);
            }
        }
        for (int probe = 0; probe < 12; ++probe) {
            // Short random texts, or a piece of a cell (cut anywhere, even inside a character) with the
            // case of its ASCII letters flipped.
            std::string find = text(3);
            const auto& row = rows.empty() ? std::vector<std::string>() : rows[random() % rows.size()];
            if (probe % 2 && !row.empty()) {
                const std::string& cell = row[random() % row.size()];
                // The added one lets the piece start at the very end of the cell and keeps the
                // divisor above zero for an empty cell.
                size_t from = random() % (cell.size() + 1);
                find = cell.substr(from, random() % 12);
                for (char& c : find)
                    if (std::isalpha(static_cast<unsigned char>(c)) && c > 0) c ^= 0x20;
            }
            // The needle comes from normalizedFindText itself, so this test judges the search and
            // not the cutting and folding of the find text, which has tests of its own.
            const std::string needle = normalizedFindText(find);
            Rows expected;
            // An empty needle selects all rows, including those without cells, which the cell loop
            // below could not reach.
            for (size_t r = 0; r < rows.size(); ++r)
                if (needle.empty()) expected.push_back(RowIndex(r));
            for (size_t r = 0; r < rows.size() && !needle.empty(); ++r)
                for (const std::string& cell : rows[r])
                    if (folded(cell).find(needle) != std::string::npos) {
                        expected.push_back(RowIndex(r));
                        break;
                    }
            SCOPED_TRACE(testing::Message() << "round " << round << " find '" << find << "'");
            ASSERT_EQ(filtered(table, find), expected);
        }
    }
}

TEST(ViewSort, TextOrderWithoutNumericAwareness) {
    // The texts are compared byte by byte: "10" is a prefix of "100" and comes first, and both
    // precede "9" because 1 is less than 9.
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
    // Rows 0, 3 and 4 share 14 characters, so their order is decided late in the key, and the
    // shorter text comes first. The underscore sorts before the letters because they are compared
    // in lower case; against capitals it would come after them.
    EXPECT_EQ(sorted(table, 0, true, {0, 1, 2, 3, 4, 5}), (Rows{5, 2, 1, 4, 3, 0}));
    EXPECT_EQ(sorted(table, 0, false, {0, 1, 2, 3, 4, 5}), (Rows{0, 3, 4, 1, 2, 5}));
}

TEST(ViewSort, BeyondAsciiByFoldedCodePoint) {
    const ViewTable table = tableOf({
        {"\u00C9t\u00E9"},  // 0: Été
        {"zz"},             // 1
        {"\u00E9t\u00E9"},  // 2: été, equal to row 0
        {"\u0416"},         // 3: Ж
        {"\u0436"},         // 4: ж, equal to row 3
        {"Ab"},             // 5
        {"\U0001F4F6"},     // 6: beyond the Basic Multilingual Plane
        {"\xFF"},           // 7: invalid, sorts as U+FFFD
        {"\u00E9"},         // 8: é, a prefix of row 2
    });
    // The emoji, U+1F4F6, follows U+FFFD by code point. Comparing UTF-16 units would swap rows 6
    // and 7, as its first unit is D83D. Rows 0 and 2, and rows 3 and 4, fold to the same text and
    // keep their order in both directions.
    EXPECT_EQ(sorted(table, 0, true, {0, 1, 2, 3, 4, 5, 6, 7, 8}), (Rows{5, 1, 8, 0, 2, 3, 4, 7, 6}));
    EXPECT_EQ(sorted(table, 0, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}), (Rows{6, 7, 3, 4, 0, 2, 8, 1, 5}));
}

TEST(ViewSort, EqualKeysKeepTheirOrderInBothDirections) {
    const ViewTable table = tableOf({{"b"}, {"a", "1"}, {"B"}, {"A"}, {"b"}});
    // Descending order is not the ascending result read backwards: the three equal b rows stay 0,
    // 2, 4 both times.
    EXPECT_EQ(sorted(table, 0, true, {0, 1, 2, 3, 4}), (Rows{1, 3, 0, 2, 4}));
    EXPECT_EQ(sorted(table, 0, false, {0, 1, 2, 3, 4}), (Rows{0, 2, 4, 1, 3}));
    // The order given (for example a filtered subset) decides, not the row numbers.
    EXPECT_EQ(sorted(table, 0, true, {4, 2, 3, 0}), (Rows{3, 4, 2, 0}));
}

TEST(ViewSort, MissingCellsAreEmptyText) {
    const ViewTable table = tableOf({{"r0", "x", "static"}, {"r1"}, {"r2", "", "connect"}, {}, {"r4", "y", ""}});
    // Rows 1 and 3 have no third cell and row 4 has an empty one. The three are equal, so they
    // keep their order, ahead of "connect" and "static". No row has a column 7, so sorting by it
    // changes nothing.
    EXPECT_EQ(sorted(table, 2, true, {0, 1, 2, 3, 4}), (Rows{1, 3, 4, 2, 0}));
    EXPECT_EQ(sorted(table, 2, false, {0, 1, 2, 3, 4}), (Rows{0, 2, 1, 3, 4}));
    EXPECT_EQ(sorted(table, 7, false, {3, 1, 0}), (Rows{3, 1, 0}));
}

TEST(ViewSort, KeysFromTheAppenderDecide) {
    // Keys as the platform collation gives them: NUL-terminated weights, compared as bytes.
    const SortKeyAppender byLengthThenNul = [](std::string_view text, std::string& keys) {
        // The key holds the length and not the letters, so "a" and "z" are equal and stay in the
        // given order. An order taken from the text itself would ignore the appender.
        keys.push_back(char(text.size()));
        keys.push_back('\0');
    };
    const ViewTable table = tableOf({{"ccc"}, {"a"}, {""}, {"bb"}, {"z"}});
    EXPECT_EQ(sorted(table, 0, true, {0, 1, 2, 3, 4}, byLengthThenNul), (Rows{2, 1, 4, 3, 0}));
    EXPECT_EQ(sorted(table, 0, false, {0, 1, 2, 3, 4}, byLengthThenNul), (Rows{0, 3, 1, 4, 2}));
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Keys shaped like the platform's: two bytes a character, many of them zero, and a zero at the end.
void appendWideKey(std::string_view text, std::string& keys) {
    // The text "Ab" gives the bytes 00 61 00 62 00. A comparison that stopped at the first zero
    // would find such keys equal.
    for (char c : lowered(text)) keys.append({'\0', c});
    keys.push_back('\0');
}

// Keys of nothing but zeros, told apart only by their length.
void appendZerosKey(std::string_view text, std::string& keys) { keys.append(text.size() * 3, '\0'); }

TEST(ViewSort, AgreesWithAStableSortOnRandomTables) {
    std::mt19937 random(11);
    // The zero keys test the case where just the length decides: "Ether7" gives 18 zeros and
    // "Ether12" gives 21, so the first is smaller. A sort that pads short keys with zeros has to
    // look at the lengths too.
    for (SortKeyAppender appender : {appendFoldedSortKey, appendWideKey, appendZerosKey}) {
        for (int round = 0; round < 20; ++round) {
            ViewTable table;
            const size_t count = random() % 300;
            for (size_t r = 0; r < count; ++r) {
                // Long shared prefixes, so the order is often decided past the first eight key bytes.
                std::string cell = random() % 2 ? "10.12.34." : "Ether";
                cell += std::to_string(random() % 40);
                // Emptied cells and, below, rows that lack the cell altogether must tie with each
                // other. With 40 numbers for up to 299 rows, full texts repeat as well, so the
                // order of equal keys is tested often.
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
                // std::string compares its characters as unsigned bytes and puts a prefix first,
                // so zeros in a key are no obstacle. Descending order asks for a greater key
                // instead of negating the ascending test, which would call equal keys ordered and
                // break what stable_sort requires.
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

// A column's kept order gives what sortRows gives for any subset in load order, both directions;
// the large rounds pass the point where repeated texts stop being remembered, or never reach it.
TEST(ViewSort, KeptColumnOrderAgreesWithSortRows) {
    std::mt19937 random(23);
    struct Round {
        size_t rows;
        unsigned distinct;
        ColumnKind kind;
    };
    // No rows and one row are the edges. With 300 rows and 40 numbers most texts repeat, while
    // 9000 rows drawn from 100000 numbers are mostly different.
    for (const Round& round : {Round{0, 1, ColumnKind::Text}, Round{1, 1, ColumnKind::Text},
                               Round{300, 40, ColumnKind::Text}, Round{300, 40, ColumnKind::Number},
                               Round{9000, 100000, ColumnKind::Text}, Round{9000, 30, ColumnKind::Number}}) {
        ViewTable table;
        for (size_t r = 0; r < round.rows; ++r) {
            // The column mixes plain numbers, numbers behind a word, "n/a" and missing cells, so a
            // number column also meets cells that are not numbers.
            std::string cell = random() % 2 ? "Ether" : "";
            cell += std::to_string(random() % round.distinct);
            if (random() % 9 == 0) cell = "n/a";
            RowBuilder row(table);
            row.cell("r");
            if (random() % 7) row.cell(cell);
        }
        // The order is built once for the whole table and then serves each subset and both
        // directions. It lists every row, also those without the cell, since a subset may contain
        // them.
        const ColumnOrder order = columnOrder(table, 1, round.kind, appendFoldedSortKey);
        ASSERT_EQ(order.rows.size(), round.rows);
        // Subset 0 takes all rows, subset 1 about half and subset 2 about a third. The indexes are
        // added in rising order, which is the load order that orderRows is tested with.
        for (int subset = 0; subset < 3; ++subset) {
            Rows rows;
            for (size_t r = 0; r < round.rows; ++r)
                if (subset == 0 || random() % (subset + 1) == 0) rows.push_back(RowIndex(r));
            for (bool ascending : {true, false}) {
                Rows expected = rows;
                sortRows(table, 1, ascending, round.kind, appendFoldedSortKey, expected);
                Rows actual = rows;
                orderRows(order, ascending, table.rowCount(), actual);
                SCOPED_TRACE(testing::Message() << round.rows << " rows, subset " << subset
                                                << (ascending ? " up" : " down"));
                ASSERT_EQ(actual, expected);
            }
        }
    }
}

TEST(ViewRefresh, FilterThenSort) {
    const ViewTable table = tableOf({{"ether2", "b"}, {"wlan", "a"}, {"ether1", "c"}, {"ETHER3", "a"}});
    // The two sevens name rows that do not exist and must be gone after the first call. The filter
    // keeps rows 0, 2 and 3, and their second cells b, c and a give the order 3, 0, 2. Column -1
    // means no sorting, so the filter's order stays.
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
    // A status message replaces the count whether the table has rows or, as after the clear below,
    // none.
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
    // The rows follow the given list, not their numbers. The header sets the width: the fourth
    // cell of ether3 is dropped and ether2 gets two empty cells. A tab, carriage return or line
    // feed inside a cell becomes one space each, so "line\r\nbreak" has two, and the text can't
    // split a row or column.
    EXPECT_EQ(tabSeparatedText(header, table, Rows{2, 0, 1}),
              "Name\tState\tComment\r\n"
              "ether3\tb\tc\r\n"
              "ether1\tup down\tline  break\r\n"
              "ether2\t\t\r\n");
    EXPECT_EQ(tabSeparatedText(header, table, Rows{}), "Name\tState\tComment\r\n");
    EXPECT_EQ(tabSeparatedText(std::vector<std::string>{"A\tB"}, table, Rows{1}), "A B\r\nether2\r\n");
    // Without a header there are no columns, so the result is empty even though a row was asked
    // for.
    EXPECT_EQ(tabSeparatedText({}, table, Rows{0}), "");
}

}  // namespace
