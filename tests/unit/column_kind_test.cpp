/*
 * Checks that table cells sort by the value they hold and not by their characters, from the whole
 * sort down to the single parsers. The sort tests load cells into a small table, filter and sort
 * its rows, and compare the order with hand-written lists. The parse tests look below that: which
 * texts are refused, which bytes an address yields, and whether the views' own formatted numbers
 * read back. The last test ties columns of named views to their kinds. The tests share only
 * helpers and constant data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "views/column_kind.h"
#include "views/view_columns.h"
#include "views/view_format.h"
#include "views/view_refresh.h"

namespace {

using Texts = std::vector<std::string>;

// Puts the cells under test in column 1 behind a constant column 0, so a sort that read the wrong
// column would see equal values and give itself away. Row n holds cells[n], which lets a test name
// rows by their position in the list.
ViewTable columnOf(const Texts& cells) {
    ViewTable table;
    for (const std::string& cell : cells) RowBuilder(table).cell("x").cell(cell);
    return table;
}

// Sorting moves only row indices: the filter collects them, the sort reorders them, and the last
// loop turns them back into texts. The table stays const, so equal cells can be told apart only by
// the order of their rows.
Texts sortedTexts(ColumnKind kind, const Texts& cells, bool ascending, SortKeyAppender textKey = appendFoldedSortKey) {
    const ViewTable table = columnOf(cells);
    std::vector<RowIndex> rows;
    filterRows(table, "", rows);
    sortRows(table, 1, ascending, kind, textKey, rows);
    Texts out;
    for (RowIndex row : rows) out.emplace_back(table.cell(row, 1));
    return out;
}

// Cells in load order, and the ascending order they must take as groups of equal values (each
// group in load order). Descending reverses the groups and keeps each group's order.
struct KindCase {
    const char* name;
    ColumnKind kind;
    Texts loadOrder;
    // A cell belongs in exactly one group. Two cells share a group only if their values tie, as
    // "24h" and "1d" do at 86400 seconds.
    std::vector<Texts> ascendingGroups;
};

const KindCase kKindCases[] = {
    {"number",
     ColumnKind::Number,
     {"100", "9", "10", "", "-3", "1e+20", "n/a", "2.5", "+7", "36%", "0", "-0", ".5", "abc", "1,000", "59 %"},
     {{""},
      {"-3"},
      {"0", "-0"},
      {".5"},
      {"2.5"},
      {"+7"},
      {"9"},
      {"10"},
      {"36%"},
      {"59 %"},
      {"100"},
      {"1e+20"},
      {"1,000"},
      {"abc"},
      {"n/a"}}},
    {"rate: rateText outputs and plain bits per second",
     ColumnKind::Rate,
     {"1.02 Mbps", "107.1 kbps", "999 bps", "1.0 kbps", "1000", "2.50 Gbps", "", "0 bps", "fast", "1.50 Mbps", "1 Tbps",
      "20 Mbit"},
     {{""},
      {"0 bps"},
      {"999 bps"},
      {"1.0 kbps", "1000"},
      {"107.1 kbps"},
      {"1.02 Mbps"},
      {"1.50 Mbps"},
      {"2.50 Gbps"},
      {"1 Tbps"},
      {"20 Mbit"},
      {"fast"}}},
    {"size: sizeText outputs and the router's partition sizes",
     ColumnKind::Size,
     {"1.00 MiB", "1023 B", "1.0 KiB", "64M", "6.8G", "512M", "23M", "1.2G", "", "512K", "n/a", "1024", "2 kB",
      "1 TiB"},
     {{""},
      {"1023 B"},
      {"1.0 KiB", "1024"},
      {"2 kB"},
      {"512K"},
      {"1.00 MiB"},
      {"23M"},
      {"64M"},
      {"512M"},
      {"1.2G"},
      {"6.8G"},
      {"1 TiB"},
      {"n/a"}}},
    {"duration: lease times, intervals and the uptime text",
     ColumnKind::Duration,
     {"23h58m", "31m", "47m", "12h", "1h", "24h", "10s", "1m", "30s", "3d 04:17:09", "0d 00:00:59", "never", "", "1w",
      "300ms", "1d", "04:17:09", "1h 30m", "90"},
     {{""},
      {"300ms"},
      {"10s"},
      {"30s"},
      {"0d 00:00:59"},
      {"1m"},
      {"90"},
      {"31m"},
      {"47m"},
      {"1h"},
      {"1h 30m"},
      {"04:17:09"},
      {"12h"},
      {"23h58m"},
      {"24h", "1d"},
      {"3d 04:17:09"},
      {"1w"},
      {"never"}}},
    {"address: IPv4 before IPv6, prefixes and ranges, names after",
     ColumnKind::Address,
     {"9.9.9.9",
      "203.0.113.10",
      "10.0.0.0/8",
      "10.0.0.0/16",
      "10.0.0.1",
      "192.168.88.100-192.168.88.249",
      "192.168.88.1",
      "::1",
      "2001:db8::1",
      "2001:db8:ff::53",
      "fe80::54:73ff:fe0a:8801",
      "::ffff:1.2.3.4",
      "connected",
      "",
      "default",
      "1.1.1.1",
      "0.0.0.0/0",
      "10.0.0.1/32",
      "fd00:20::/126",
      "::/0",
      "*",
      "2001:DB8:0::1",
      "fe80::1%ether1"},
     {{""},
      {"0.0.0.0/0"},
      {"1.1.1.1"},
      {"9.9.9.9"},
      {"10.0.0.0/8"},
      {"10.0.0.0/16"},
      {"10.0.0.1", "10.0.0.1/32"},
      {"192.168.88.1"},
      {"192.168.88.100-192.168.88.249"},
      {"203.0.113.10"},
      {"::/0"},
      {"::1"},
      {"::ffff:1.2.3.4"},
      {"2001:db8::1", "2001:DB8:0::1"},
      {"2001:db8:ff::53"},
      {"fd00:20::/126"},
      {"fe80::1%ether1"},
      {"fe80::54:73ff:fe0a:8801"},
      {"*"},
      {"connected"},
      {"default"}}},
    {"date",
     ColumnKind::Date,
     {"2024-05-01 12:00:00", "2023-12-31 23:59:59", "2024-05-01", "2024-05-01T12:00", "2024-5-2 08:00:00", "yesterday",
      "", "2024-13-01 00:00:00", "2024-05-01 12:00:00.5", "2024-05-01 24:00:00"},
     {{""},
      {"2023-12-31 23:59:59"},
      {"2024-05-01"},
      {"2024-05-01 12:00:00", "2024-05-01T12:00"},
      {"2024-05-01 12:00:00.5"},
      {"2024-5-2 08:00:00"},
      {"2024-05-01 24:00:00"},
      {"2024-13-01 00:00:00"},
      {"yesterday"}}},
    {"text keeps the text order",
     ColumnKind::Text,
     {"ether10", "ether2", "", "Ether2", "bridge"},
     {{""}, {"bridge"}, {"ether10"}, {"ether2", "Ether2"}}},
};

TEST(ColumnKindSort, EveryKindOrdersByValueWithUnparsedCellsLast) {
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(c.name);
        Texts ascending, descending;
        for (const Texts& group : c.ascendingGroups) ascending.insert(ascending.end(), group.begin(), group.end());
        // Only the groups are walked backwards, not the cells inside them. "0" therefore stays
        // ahead of "-0" in both directions, which a sort that simply reversed the ascending result
        // would break.
        for (auto group = c.ascendingGroups.rbegin(); group != c.ascendingGroups.rend(); ++group)
            descending.insert(descending.end(), group->begin(), group->end());
        // Guards the hand-written data: a cell added to the load order but to no group stops here,
        // before the two comparisons fail with a less obvious message.
        ASSERT_EQ(ascending.size(), c.loadOrder.size());
        EXPECT_EQ(sortedTexts(c.kind, c.loadOrder, true), ascending);
        EXPECT_EQ(sortedTexts(c.kind, c.loadOrder, false), descending);
    }
}

TEST(ColumnKindSort, WhatTheTextSortGotWrong) {
    // Compared by character, each of these pairs comes out the other way round: '.' is below '0',
    // so "1.02 Mbps" would precede "107.1 kbps", and '2' is below '3', so "23h58m" would precede
    // "31m".
    EXPECT_EQ(sortedTexts(ColumnKind::Rate, {"1.02 Mbps", "107.1 kbps"}, true), (Texts{"107.1 kbps", "1.02 Mbps"}));
    EXPECT_EQ(sortedTexts(ColumnKind::Duration, {"23h58m", "31m"}, true), (Texts{"31m", "23h58m"}));
    EXPECT_EQ(sortedTexts(ColumnKind::Address, {"203.0.113.10", "9.9.9.9"}, true), (Texts{"9.9.9.9", "203.0.113.10"}));
    EXPECT_EQ(sortedTexts(ColumnKind::Number, {"10", "9", "100"}, true), (Texts{"9", "10", "100"}));
}

TEST(ColumnKindSort, CellsThatDoNotParseFollowTheWindowsTextOrder) {
    // A text key that reverses the byte order stands for the window's locale collation.
    const SortKeyAppender reversed = [](std::string_view text, std::string& keys) {
        // The subtraction needs the unsigned value of the byte. 'a' (0x61) becomes 0x9E and 'c'
        // (0x63) becomes 0x9C, so "c" sorts before "a".
        for (char c : text) keys.push_back(char(0xFF - static_cast<unsigned char>(c)));
    };
    // "1" and "2" keep their numeric order because parsed cells do not go through the text key.
    // For the Text kind below, "2" is plain text, and its key 0xCD puts it after "b" and "a".
    EXPECT_EQ(sortedTexts(ColumnKind::Number, {"b", "2", "a", "1", "c"}, true, reversed),
              (Texts{"1", "2", "c", "b", "a"}));
    EXPECT_EQ(sortedTexts(ColumnKind::Text, {"b", "2", "a"}, true, reversed), (Texts{"b", "a", "2"}));
}

TEST(ColumnKindSort, ComputeVisibleRowsSortsByTheKind) {
    const ViewTable table = columnOf({"31m", "23h58m", "47m", "9h52m"});
    std::vector<RowIndex> visible;
    computeVisibleRows(table, "m", 1, true, ColumnKind::Duration, appendFoldedSortKey, visible);
    // All four cells contain "m", so this is the pure duration order: 31m, 47m, 9h52m, 23h58m. The
    // next call reuses the same vector with a filter that keeps two rows, so leftovers from this
    // call would show. Its descending order also tells the kinds apart, because as text "9h52m"
    // would come first.
    EXPECT_EQ(visible, (std::vector<RowIndex>{0, 2, 3, 1}));
    computeVisibleRows(table, "h", 1, false, ColumnKind::Duration, appendFoldedSortKey, visible);
    EXPECT_EQ(visible, (std::vector<RowIndex>{1, 3}));
}

// Texts near a kind's syntax that must not parse as it (they sort with the text).
TEST(ColumnKindParse, MalformedCellsDoNotParse) {
    struct Case {
        ColumnKind kind;
        const char* text;
    };
    const Case cases[] = {
        {ColumnKind::Number, "inf"},
        {ColumnKind::Number, "nan"},
        {ColumnKind::Number, "1e400"},
        {ColumnKind::Number, "0x10"},
        {ColumnKind::Number, "--1"},
        {ColumnKind::Number, "5."},
        {ColumnKind::Number, "1 2"},
        {ColumnKind::Number, "%"},
        {ColumnKind::Number, "-"},
        {ColumnKind::Rate, "Mbps"},
        {ColumnKind::Rate, "1.5 Mb"},
        {ColumnKind::Rate, "1.5 Mbps/s"},
        {ColumnKind::Size, "1.5 X"},
        {ColumnKind::Size, "M"},
        {ColumnKind::Duration, "h"},
        {ColumnKind::Duration, "5x"},
        {ColumnKind::Duration, "1h 30"},
        {ColumnKind::Duration, "-5m"},
        {ColumnKind::Duration, "1:2:3"},
        {ColumnKind::Duration, "00:60:00"},
        {ColumnKind::Date, "2024-05"},
        {ColumnKind::Date, "24-05-01"},
        {ColumnKind::Date, "2024-05-32"},
        {ColumnKind::Date, "2024-05-01 12"},
        {ColumnKind::Date, "2024-05-01 12:60"},
        {ColumnKind::Address, "10.0.0.256"},
        {ColumnKind::Address, "10.0.0"},
        {ColumnKind::Address, "10.0.0.1/33"},
        {ColumnKind::Address, "10.0.0.1/"},
        {ColumnKind::Address, "10.0.0.1:80"},
        {ColumnKind::Address, "1.2.3.4-::1"},
        {ColumnKind::Address, "1:2:3:4:5:6:7:8:9"},
        {ColumnKind::Address, "1::2::3"},
        {ColumnKind::Address, "12345::"},
        {ColumnKind::Address, ":1"},
        {ColumnKind::Address, "1:"},
        {ColumnKind::Address, "::1/129"},
        {ColumnKind::Address, "1:2:3:4:5:6:7"},
        {ColumnKind::Address, "fe80::1%"},
        {ColumnKind::Address, "::ffff:1.2.3"},
        {ColumnKind::Address, "1.2.3.4::"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string keys;
        appendValueSortKey(c.kind, c.text, appendFoldedSortKey, keys);
        // The byte 3 leads the key of a cell that did not parse, and the folded text follows it.
        // Comparing whole keys proves that no part of a half-read value was left in front of the
        // text. If the leading byte changes in the key builder, it must change here too.
        std::string textKeys = "\x03";
        appendFoldedSortKey(c.text, textKeys);
        EXPECT_EQ(keys, textKeys);
    }
}

TEST(ColumnKindParse, AddressesReadToTheirBytes) {
    struct Case {
        const char* text;
        bool ipv6;
        std::vector<uint8_t> bytes;  // the family's length
        int prefix;
    };
    // Groups are stored high byte first, so the "1" of "1::" fills bytes 0 and 1 as 0, 1. In
    // "1:2:3:4:5:6:7::" the "::" stands for a single zero group. Texts without a prefix expect the
    // full length of their family, here 128.
    const Case cases[] = {
        {"192.168.88.1/24", false, {192, 168, 88, 1}, 24},
        {"::", true, std::vector<uint8_t>(16, 0), 128},
        {"2001:db8::1", true, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128},
        {"1::", true, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 128},
        {"1:2:3:4:5:6:7::", true, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}, 128},
        {"::ffff:10.1.2.3/96", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 1, 2, 3}, 96},
        {"1:2:3:4:5:6:7:8", true, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AddressValue value;
        ASSERT_TRUE(parseAddressCell(c.text, value));
        EXPECT_EQ(value.ipv6, c.ipv6);
        // An IPv4 address takes up only the first four bytes of the shared array, so the
        // comparison stops there and says nothing about the rest.
        EXPECT_EQ(std::vector<uint8_t>(value.bytes.begin(), value.bytes.begin() + (c.ipv6 ? 16 : 4)), c.bytes);
        EXPECT_EQ(value.prefix, c.prefix);
    }
}

// What the views write parses back to the value within the text's precision, so sorting the
// shown texts orders the router's numbers.
TEST(ColumnKindParse, TheViewsFormattedTextsReadBack) {
    for (double v : {0.0, 999.0, 1000.0, 107100.0, 1.02e6, 2.5e9, 7.3e12}) {
        SCOPED_TRACE(rateText(v));
        // -1 lies outside the tolerance for each tested value, even for 0, where the tolerance is
        // 0.5. A parser that returned true without writing its result would be caught.
        double parsed = -1;
        ASSERT_TRUE(parseRateCell(rateText(v), parsed));
        EXPECT_NEAR(parsed, v, v * 0.005 + 0.5);
    }
    for (double v : {0.0, 1023.0, 1024.0, 1536.0, 1048576.0, 5e9}) {
        SCOPED_TRACE(sizeText(v));
        double parsed = -1;
        ASSERT_TRUE(parseSizeCell(sizeText(v), parsed));
        EXPECT_NEAR(parsed, v, v * 0.005 + 0.5);
    }
    // The uptime text keeps whole seconds, so these must come back exactly and not just nearly.
    // 90061 is one day, one hour, one minute and one second, and 274629 is the "3d 04:17:09" of
    // the sort cases: 259200 + 14400 + 1020 + 9.
    for (int64_t s : {int64_t(0), int64_t(59), int64_t(90061), int64_t(274629), int64_t(86400) * 4000}) {
        SCOPED_TRACE(uptimeText(s));
        double parsed = -1;
        ASSERT_TRUE(parseDurationCell(uptimeText(s), parsed));
        EXPECT_EQ(parsed, double(s));
    }
}

TEST(ColumnKinds, ViewColumnsHoldingValuesHaveTheirKind) {
    struct Case {
        const char* key;
        size_t column;
        ColumnKind kind;
    };
    const Case cases[] = {
        {"interfaces", 1, ColumnKind::Text},      {"interfaces", 3, ColumnKind::Number},
        {"interfaces", 4, ColumnKind::Rate},      {"interfaces", 5, ColumnKind::Rate},
        {"routes", 0, ColumnKind::Address},       {"routes", 1, ColumnKind::Address},
        {"routes", 4, ColumnKind::Number},        {"dhcp_leases", 0, ColumnKind::Address},
        {"dhcp_leases", 3, ColumnKind::Duration}, {"dns", 0, ColumnKind::Address},
        {"partition", 2, ColumnKind::Size},       {"partition", 5, ColumnKind::Number},
        {"files", 2, ColumnKind::Size},           {"files", 3, ColumnKind::Date},
        {"netwatch", 3, ColumnKind::Duration},    {"torch", 5, ColumnKind::Number},
        {"log", 0, ColumnKind::Number},           {"log", 1, ColumnKind::Text},
        {"resources", 1, ColumnKind::Text},       {"arp", 1, ColumnKind::Address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " column " << c.column);
        // Has to be fatal, since the next line indexes the span with this column.
        ASSERT_LT(c.column, viewColumns(c.key).size());
        EXPECT_EQ(viewColumns(c.key)[c.column].kind, c.kind);
        EXPECT_EQ(columnKindOf(c.key, int(c.column)), c.kind);
    }
    // An index that names no column gives Text instead of reading out of bounds: -1 lies before
    // the first, and 5 is one past the last of the five route columns.
    EXPECT_EQ(columnKindOf("routes", -1), ColumnKind::Text);
    EXPECT_EQ(columnKindOf("routes", 5), ColumnKind::Text);
    EXPECT_EQ(columnKindOf("terminal", 0), ColumnKind::Text);
}

}  // namespace
