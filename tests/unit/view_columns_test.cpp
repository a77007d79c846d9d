/*
 * Pins the column lists that viewColumns returns for a view key, and the pixel widths that
 * columnSpecs derives from them for a given DPI. Keys are matched as exact text, and a key without
 * a list gives an empty result instead of an error. Counts, width totals and titles are written
 * out by hand here, so a change to a list has to be repeated in these tables. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "views/view_columns.h"

namespace {

// Adding a column to a list means updating its count and its total width here, and the end title
// too when the new column goes first or last.
TEST(ViewColumns, EveryViewKeyHasItsColumns) {
    struct Case {
        const char* key;
        size_t count;
        int totalWidth;  // at 96 DPI
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"interfaces", 10, 879, "F", "Comment"},
        {"wireguard", 6, 625, "Port", "Link"},
        {"bridge", 6, 625, "Port", "Link"},
        {"switch", 6, 625, "Port", "Link"},
        {"mesh", 3, 395, "MAC Address", "State"},
        {"mesh_config", 4, 565, "Name", "MTU"},
        {"arp", 8, 793, "F", "Status"},
        {"addresses", 3, 395, "Address", "Scope"},
        {"routes", 5, 580, "Dst. Address", "Metric"},
        {"dhcp_leases", 4, 565, "Address", "Expires"},
        {"dhcp_servers", 6, 550, "Pool", "Status"},
        {"dns", 2, 350, "DNS Server", "Status"},
        {"firewall", 6, 610, "Zone", "Networks"},
        {"pools", 4, 675, "Name", "Comment"},
        {"services", 5, 510, "Service", "State"},
        {"ipv6", 4, 640, "Type", "Scope / MAC"},
        {"ppp", 5, 565, "Service", "MRU"},
        {"ppp_profiles", 5, 655, "Name", "DNS"},
        {"ppp_secrets", 4, 505, "Username", "Rate limit"},
        {"queues", 3, 415, "Name", "Rate (Mbps)"},
        {"wifi", 3, 335, "Radio", "Channel"},
        {"mpls", 3, 585, "Subsystem", "Details"},
        {"routing", 2, 675, "Protocol", "Summary"},
        {"dot1x", 4, 510, "Interface", "RADIUS"},
        {"radius", 4, 435, "Service", "Acct Port"},
        {"quickset", 2, 570, "Parameter", "Current Value"},
        {"resources", 2, 605, "Property", "Value"},
        {"clock", 2, 575, "Property", "Value"},
        {"users", 6, 664, "F", "Shell"},
        {"packages", 2, 460, "Package", "Version"},
        {"partition", 6, 575, "Device", "Use %"},
        {"files", 5, 735, "Name", "Location"},
        {"log", 2, 730, "#", "Message"},
        {"netwatch", 5, 595, "Host", "Comment"},
        {"ip_scan", 4, 515, "IP Address", "State"},
        {"torch", 6, 615, "Proto", "Bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto columns = viewColumns(c.key);
        // Fatal on a mismatch, because front() and back() below are undefined on an empty list.
        ASSERT_EQ(columns.size(), c.count);
        EXPECT_EQ(std::accumulate(columns.begin(), columns.end(), 0,
                                  [](int sum, const ColumnDef& column) { return sum + column.width; }),
                  c.totalWidth);
        EXPECT_STREQ(columns.front().title, c.first);
        EXPECT_STREQ(columns.back().title, c.last);
    }
}

TEST(ViewColumns, KeysWithoutAList) {
    // "Interfaces" differs from a listed key in case alone, which shows that lookup is
    // case-sensitive.
    for (const char* key : {"terminal", "", "Interfaces", "ip_menu", "supout"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(viewColumns(key).empty());
        EXPECT_TRUE(columnSpecs(key, 144).empty());
    }
}

// Positions matter as much as titles: a column inserted before Tx would move it from index 4 and
// put rates under the wrong heading.
TEST(ViewColumns, CellsOtherCodeReadsByIndex) {
    auto interfaces = viewColumns("interfaces");
    EXPECT_STREQ(interfaces[1].title, "Name");
    EXPECT_STREQ(interfaces[4].title, "Tx");
    EXPECT_STREQ(interfaces[7].title, "Rx p/s");
    EXPECT_STREQ(interfaces[8].title, "State");
    EXPECT_STREQ(interfaces[9].title, "Comment");
    EXPECT_STREQ(viewColumns("users")[0].title, "F");
    EXPECT_STREQ(viewColumns("routes")[4].title, "Metric");
}

// Rounding happens per column, not on the total. Mesh is 395 wide at 96 DPI; at 144 its columns
// give 248 + 188 + 158 = 594, while the scaled total would be 592.5.
TEST(ViewColumns, WidthsScaledOneColumnAtATime) {
    struct Case {
        const char* key;
        int dpi;
        std::vector<int> widths;
    };
    // A width is the 96 DPI width times dpi / 96, taken to the nearest whole pixel. For clock at
    // 120 DPI, 160 * 1.25 is exactly 200.
    const Case cases[] = {
        {"routing", 96, {135, 540}},    {"routing", 144, {203, 810}},                               // 202.5 rounds up
        {"clock", 96, {160, 415}},      {"resources", 96, {185, 420}}, {"clock", 120, {200, 519}},  // 518.75
        {"mesh", 144, {248, 188, 158}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "@" << c.dpi);
        auto scaled = columnSpecs(c.key, c.dpi);
        std::vector<int> widths;
        for (const ColumnSpec& entry : scaled) widths.push_back(entry.width);
        EXPECT_EQ(widths, c.widths);
        // Fatal, since the loop below uses one index for both lists.
        ASSERT_EQ(scaled.size(), viewColumns(c.key).size());
        for (size_t i = 0; i < scaled.size(); ++i) EXPECT_EQ(scaled[i].title, viewColumns(c.key)[i].title);
    }
}

}  // namespace
