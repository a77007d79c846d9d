/*
 * Checks the text of an exported table and the file name proposed for it. The tests build up from
 * the quoting of one field, through whole files with chosen rows and columns, to names put
 * together from host, title and date. Expected results are exact bytes, so the leading byte order
 * mark, the CRLF line ends and the replacement of invalid UTF-8 are all part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/csv_export.h"

namespace {

TEST(CsvExport, FieldsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        const char* name;
        std::string cell;
        std::string field;
    };
    // Outer blanks and tabs force quotes, while the same characters inside a cell do not, and
    // neither does a semicolon. A quote is doubled and the field is then wrapped, so a lone quote
    // becomes four. A byte that is not valid UTF-8 turns into U+FFFD before it is written.
    const Case cases[] = {
        {"plain", "ether1", "ether1"},
        {"empty", "", ""},
        {"comma", "wan wan6, pppoe", "\"wan wan6, pppoe\""},
        {"quotes doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"only a quote", "\"", "\"\"\"\""},
        {"CR LF", "line one\r\nline two", "\"line one\r\nline two\""},
        {"lone LF", "a\nb", "\"a\nb\""},
        {"lone CR", "a\rb", "\"a\rb\""},
        {"leading space", " lead", "\" lead\""},
        {"trailing space", "trail ", "\"trail \""},
        {"leading tab", "\tx", "\"\tx\""},
        {"space inside", "Mesh / FDB", "Mesh / FDB"},
        {"semicolon and tab inside", "a;b\tc", "a;b\tc"},
        {"non-ASCII kept", "Z\u00FCrich \u2192 \u6771\u4EAC", "Z\u00FCrich \u2192 \u6771\u4EAC"},
        {"invalid UTF-8 as shown", "caf\xE9", "caf\uFFFD"},
        {"invalid UTF-8 and a comma", "\xFF,", "\"\uFFFD,\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from "x" proves that the function appends and leaves earlier output alone.
        std::string out = "x";
        appendCsvField(c.cell, out);
        EXPECT_EQ(out, "x" + c.field);
    }
}

ViewTable smallTable() {
    ViewTable table;
    RowBuilder(table).cell("10.0.0.0/8").cell("10.20.0.2").cell("wg-site");
    RowBuilder(table).cell("0.0.0.0/0").cell("203.0.113.1").cell("ether1, uplink");
    RowBuilder(table).cell("192.168.88.0/24").cell("");  // a row one cell short
    return table;
}

const std::vector<std::string> kTitles = {"Dst. Address", "Gateway", "Interface"};

TEST(CsvExport, FileBytesFollowTheShownRowsAndColumns) {
    const ViewTable table = smallTable();
    const std::vector<int> dragged = {2, 0, 1};
    const std::vector<RowIndex> shown = {2, 0, 1};
    // An entry of the order names the table column shown at that position, so {2, 0, 1} puts
    // Interface first. Row 2 has no third cell, yet its line starts with an empty field, so each
    // line keeps as many fields as the header.
    EXPECT_EQ(csvText(kTitles, dragged, table, shown),
              "\xEF\xBB\xBF"
              "Interface,Dst. Address,Gateway\r\n"
              ",192.168.88.0/24,\r\n"
              "wg-site,10.0.0.0/8,10.20.0.2\r\n"
              "\"ether1, uplink\",0.0.0.0/0,203.0.113.1\r\n");
}

TEST(CsvExport, AnOrderThatIsNotAPermutationFallsBackToTheTitlesOrder) {
    const ViewTable table = smallTable();
    const std::string natural = csvText(kTitles, std::vector<int>{0, 1, 2}, table, std::vector<RowIndex>{1});
    // The byte order mark is a literal of its own because the title starts with "D", a hex digit:
    // joined together, the last escape would be read as \xBFD.
    EXPECT_EQ(natural,
              "\xEF\xBB\xBF"
              "Dst. Address,Gateway,Interface\r\n0.0.0.0/0,203.0.113.1,\"ether1, uplink\"\r\n");
    // In turn: empty, too short, a repeated column, an index past the end and a negative one.
    for (const std::vector<int>& order : std::vector<std::vector<int>>{{}, {0, 1}, {0, 0, 1}, {0, 1, 3}, {-1, 0, 1}}) {
        SCOPED_TRACE(order.size());
        EXPECT_EQ(csvText(kTitles, order, table, std::vector<RowIndex>{1}), natural);
    }
}

TEST(CsvExport, NoShownRowsGiveTheHeaderAlone) {
    const ViewTable table = smallTable();
    EXPECT_EQ(csvText(kTitles, std::vector<int>{1, 0, 2}, table, {}), "\xEF\xBB\xBFGateway,Dst. Address,Interface\r\n");
    // With no titles a line has no fields, but its CRLF is still written: one for the header and
    // one for each of the two rows.
    EXPECT_EQ(csvText({}, {}, table, std::vector<RowIndex>{0, 1}), "\xEF\xBB\xBF\r\n\r\n\r\n");
}

TEST(CsvExport, ProposedFileNameIsSafeOnWindows) {
    struct Case {
        const char* name;
        std::string host, title;
        int year, month, day;
        std::string file;
    };
    const std::string longTitle(100, 'x');
    std::string accents;
    // Each of these characters takes two bytes in UTF-8, so a limit counted in bytes would keep
    // only half as many as the expected name has. The 70 must stay above kCsvNamePartLimit, or
    // nothing is cut.
    for (int i = 0; i < 70; ++i) accents += "\u00E9";
    std::string accentsCut;
    for (size_t i = 0; i < kCsvNamePartLimit; ++i) accentsCut += "\u00E9";
    // Windows reserves device names even when an extension follows, so what counts is the text
    // before the first dot of the finished name: "con.lan" gets an underscore, while "aux" is
    // followed by "-Log" and is no longer a device name. Invalid UTF-8 becomes an underscore here,
    // not U+FFFD as in a field. The last case fits a limit of 64: the cut leaves 63 letters and a
    // space, and the space is then trimmed.
    const Case cases[] = {
        {"plain", "10.0.0.1", "IP Routes", 2024, 5, 1, "10.0.0.1-IP Routes-2024-05-01.csv"},
        {"date padded", "gw", "Log", 987, 1, 9, "gw-Log-0987-01-09.csv"},
        {"reserved characters", "[fe80::1]", "Mesh / FDB", 2024, 5, 1, "[fe80__1]-Mesh _ FDB-2024-05-01.csv"},
        {"every reserved character", "a<b>c:d\"e", "f/g\\h|i?j*k", 2024, 5, 1, "a_b_c_d_e-f_g_h_i_j_k-2024-05-01.csv"},
        {"control characters", "gw\t1", "x\ny\x7F", 2024, 5, 1, "gw_1-x_y_-2024-05-01.csv"},
        {"ampersand kept", "gw", "Firewall Zones & NAT", 2024, 5, 1, "gw-Firewall Zones & NAT-2024-05-01.csv"},
        {"ends trimmed", "  gw  ", " Files ", 2024, 5, 1, "gw-Files-2024-05-01.csv"},
        {"empty parts", "", "   ", 2024, 5, 1, "router-view-2024-05-01.csv"},
        {"device name before the first dot", "con.lan", "Log", 2024, 5, 1, "_con.lan-Log-2024-05-01.csv"},
        {"device name any case, with a digit", "Com1.example", "Log", 2024, 5, 1, "_Com1.example-Log-2024-05-01.csv"},
        {"device name with spaces before the dot", "nul  .x", "Log", 2024, 5, 1, "_nul  .x-Log-2024-05-01.csv"},
        {"device name with a superscript digit", "lpt\u00B9.x", "Log", 2024, 5, 1, "_lpt\u00B9.x-Log-2024-05-01.csv"},
        {"not a device name", "com10.lan", "Log", 2024, 5, 1, "com10.lan-Log-2024-05-01.csv"},
        {"device name without a dot is not at risk", "aux", "Log", 2024, 5, 1, "aux-Log-2024-05-01.csv"},
        {"long title cut", "gw", longTitle, 2024, 5, 1,
         "gw-" + longTitle.substr(0, kCsvNamePartLimit) + "-2024-05-01.csv"},
        {"cut in characters, not bytes", "gw", accents, 2024, 5, 1, "gw-" + accentsCut + "-2024-05-01.csv"},
        {"invalid UTF-8", "gw\xC3", "T\xFF", 2024, 5, 1, "gw_-T_-2024-05-01.csv"},
        {"cut then trimmed", "gw", std::string(63, 'a') + " b", 2024, 5, 1,
         "gw-" + std::string(63, 'a') + "-2024-05-01.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csvFileName(c.host, c.title, c.year, c.month, c.day), c.file);
    }
}

}  // namespace
