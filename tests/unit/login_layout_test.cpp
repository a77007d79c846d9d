/*
 * Checks the login window's geometry and texts through functions that take plain values, so no
 * window is created. computeLoginLayout turns a size, a DPI and a message flag into rectangles,
 * and loginMinTrackSize gives the smallest window size. The remaining functions build the neighbor
 * texts and rows, trim a pin and widen a column. Expected pixels and strings are written out as
 * literals, so a changed layout constant or wording has to be changed here too.
 */
#include <gtest/gtest.h>

#include "login/login_layout.h"

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, which would
// otherwise show raw bytes. Inside the unnamed namespace below, that lookup would not find it.
static void PrintTo(const LoginRect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

namespace {

TEST(LoginLayout, RightColumnAtTypicalSizes) {
    struct Case {
        int w, h, dpi;
        bool status;
        LoginRect list, label, details, detailsHeading, statusRect;
        bool statusVisible;
    };
    // Rectangles are x, y, w, h. In the first case the details end at 415 + 118 = 533, where the
    // hidden status edit sits with height 0. With a message the list shrinks by 110, from 206 to
    // 96, and everything under it moves up by the same 110, so the details end at 423 and the
    // status edit starts there. Halves round up at 144 DPI: 357 becomes 535.5, then 536.
    const Case cases[] = {
        // Roomy window at 96 DPI, no message: details at full height.
        {1114,
         547,
         96,
         false,
         {357, 150, 728, 206},
         {357, 360, 728, 23},
         {357, 415, 728, 118},
         {357, 392, 728, 21},
         {357, 533, 728, 0},
         false},
        // Same window with a message: the list gives way to the status edit.
        {1114,
         547,
         96,
         true,
         {357, 150, 728, 96},
         {357, 250, 728, 23},
         {357, 305, 728, 118},
         {357, 282, 728, 21},
         {357, 423, 728, 102},
         true},
        // Minimum-size window: details at their floor, list at its floor, width at its floor.
        {450,
         420,
         96,
         true,
         {357, 150, 140, 48},
         {357, 202, 140, 23},
         {357, 224, 140, 72},
         {357, 201, 140, 21},
         {357, 296, 140, 102},
         true},
        // 144 DPI: each constant scaled on its own (45 -> 68, 31 -> 47, 29 -> 44).
        {1679,
         830,
         144,
         false,
         {536, 225, 1099, 318},
         {536, 549, 1099, 35},
         {536, 632, 1099, 177},
         {536, 597, 1099, 32},
         {536, 809, 1099, 0},
         false},
        {1679,
         830,
         144,
         true,
         {536, 225, 1099, 153},
         {536, 384, 1099, 35},
         {536, 467, 1099, 177},
         {536, 432, 1099, 32},
         {536, 644, 1099, 153},
         true},
    };
    for (const Case& c : cases) {
        // Names the failing case, since all cases run through the same checks.
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.dpi << " status=" << c.status);
        LoginLayout l = computeLoginLayout(c.w, c.h, c.status, c.dpi);
        EXPECT_EQ(l.list, c.list);
        EXPECT_EQ(l.discoveryLabel, c.label);
        EXPECT_EQ(l.details, c.details);
        EXPECT_EQ(l.detailsHeading, c.detailsHeading);
        EXPECT_EQ(l.status, c.statusRect);
        EXPECT_EQ(l.statusVisible, c.statusVisible);
        // The heading above the list depends on DPI alone: 110 * 1.5 = 165, whatever the window
        // size or message.
        EXPECT_EQ(l.listHeading.y, c.dpi == 96 ? 110 : 165);
        // Nothing in the right column overlaps the next control down.
        EXPECT_LE(l.list.y + l.list.h, l.discoveryLabel.y);
        EXPECT_LE(l.detailsHeading.y + l.detailsHeading.h, l.details.y);
        if (l.statusVisible) {
            EXPECT_LE(l.details.y + l.details.h, l.status.y);
        }
    }
}

// At 144 DPI the minimum is one and a half times the 96 DPI one: 710 becomes 1065 and 526 becomes
// 789. On a 640 by 480 work area each side is cut to the area, or the window could not be made
// small enough to fit.
TEST(LoginLayout, MinimumTrackSizeIsCappedByTheWorkArea) {
    EXPECT_EQ(loginMinTrackSize(1920, 1040, 96).w, 710);
    EXPECT_EQ(loginMinTrackSize(1920, 1040, 96).h, 526);
    EXPECT_EQ(loginMinTrackSize(1920, 1040, 144).w, 1065);
    EXPECT_EQ(loginMinTrackSize(1920, 1040, 144).h, 789);
    EXPECT_EQ(loginMinTrackSize(640, 480, 96).w, 640);
    EXPECT_EQ(loginMinTrackSize(640, 480, 96).h, 480);
}

TEST(LoginTexts, NeighborDetails) {
    // The version is left empty on purpose: an empty field keeps its line and reads "(not
    // reported)". Lines are joined with CR LF, and none follows the last.
    NeighborRow row{"core-gw", "10.0.0.1", "00:1A:2B:3C:4D:5E", "", "TessalyOS", "TX-900"};
    EXPECT_EQ(neighborDetailsText(row),
              "Identity: core-gw\r\nIP address: 10.0.0.1\r\nMAC address: 00:1A:2B:3C:4D:5E\r\n"
              "Version: (not reported)\r\nPlatform: TessalyOS\r\nBoard: TX-900");
    EXPECT_EQ(neighborDetailsText(NeighborRow{}),
              "Identity: (not reported)\r\nIP address: (not reported)\r\nMAC address: (not reported)\r\n"
              "Version: (not reported)\r\nPlatform: (not reported)\r\nBoard: (not reported)");
}

TEST(LoginTexts, NeighborCount) {
    EXPECT_EQ(neighborCountText(0), "0 neighbors  |  Double-click to use its address");
    // Only a count of one takes the singular; zero is plural.
    EXPECT_EQ(neighborCountText(1), "1 neighbor  |  Double-click to use its address");
    EXPECT_EQ(neighborCountText(2), "2 neighbors  |  Double-click to use its address");
    EXPECT_EQ(neighborCountText(64), "64 neighbors  |  Double-click to use its address");
}

TEST(LoginTexts, NeighborRowsFollowTheListOrder) {
    Neighbor a;
    a.identity = "a";
    a.ip = "10.0.0.1";
    a.mac = "M";
    a.version = "v";
    a.platform = "p";
    a.board = "b";
    // Set so that the comparison below shows it gets no column of its own.
    a.interfaceName = "not shown";
    Neighbor b;
    b.identity = "b";
    auto rows = neighborRows({a, b});
    ASSERT_EQ(rows.size(), 2u);
    // The column order is identity, address, MAC, version, platform, board. Fields never filled in
    // become empty strings, so each row still has six columns.
    EXPECT_EQ(rows[0], (NeighborRow{"a", "10.0.0.1", "M", "v", "p", "b"}));
    EXPECT_EQ(rows[1], (NeighborRow{"b", "", "", "", "", ""}));
    // The refill decision: equal snapshots compare equal, one changed byte does not.
    auto again = neighborRows({a, b});
    EXPECT_EQ(rows, again);
    // Changes the last column of the second row, so a comparison that stopped at the first row or
    // at the leading columns would miss it.
    again[1][5] = "B";
    EXPECT_NE(rows, again);
}

TEST(LoginTexts, PinTrimmingAndColumnGrowth) {
    EXPECT_EQ(trimPinText(" \t\r\nsha256//abc=\r\n "), "sha256//abc=");
    EXPECT_EQ(trimPinText("sha256// inner ="), "sha256// inner =");
    EXPECT_EQ(trimPinText(" \r\n\t"), "");
    EXPECT_EQ(trimPinText(""), "");
    // Vertical tab and form feed count as blanks for isspace, so trimming with it would fail here.
    EXPECT_EQ(trimPinText("\vx\f"), "\vx\f");  // only the four blanks are trimmed

    // The arguments are current width, content width and DPI. Content of 60 needs 74, less than
    // the present 108, so the width stays.
    EXPECT_EQ(grownColumnWidth(108, 60, 96), 108);   // never shrinks
    EXPECT_EQ(grownColumnWidth(108, 120, 96), 134);  // content + 14
    EXPECT_EQ(grownColumnWidth(108, 900, 96), 450);  // capped
    EXPECT_EQ(grownColumnWidth(500, 900, 96), 500);  // an operator's wider column stays
    // The cap scales with DPI: 450 * 1.5 = 675.
    EXPECT_EQ(grownColumnWidth(162, 900, 144), 675);
}

}  // namespace
