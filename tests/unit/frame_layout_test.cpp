// Frame arithmetic, texts and the navigation tables.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/dpi.h"
#include "frame/frame_layout.h"
#include "frame/status_report.h"
#include "frame/navigation.h"

namespace {

TEST(FrameLayout, HeaderControlsFollowTheWidthDownToTheirFloor) {
    // Each x is the width less a fixed distance, at 96 DPI 84 for settings, 186 for the check box
    // and 410 for the badge, but no less than 480. At 144 DPI the distances are 126, 279 and 615,
    // so the badge would land at 1200 - 615 = 585 and is raised to the scaled floor of 720.
    struct Case {
        int width, height, dpi;
        int settings, safeMode, badge;
    } cases[] = {
        {1360, 800, 96, 1276, 1174, 950},
        {800, 600, 96, 716, 614, 480},  // the badge sits at its floor, over the check box
        {500, 600, 96, 480, 480, 480},
        {1200, 900, 144, 1074, 921, 720},  // 800 x 1.5: each constant scaled on its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        FrameLayout layout = computeFrameLayout(c.width, c.height, c.dpi);
        EXPECT_EQ(layout.settings.x, c.settings);
        EXPECT_EQ(layout.safeMode.x, c.safeMode);
        EXPECT_EQ(layout.badge.x, c.badge);
    }
}

TEST(FrameLayout, MaximizedViewButtonsTakeTheRightEndWithoutOverlap) {
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        const int minimum = scaleForDpi(810, dpi);
        for (int width : {minimum, scaleForDpi(1360, dpi)}) {
            FrameLayout plain = computeFrameLayout(width, 700, dpi);
            // The fourth argument says that a view is maximized. Left out, as in the line above,
            // it is off and the view buttons have no width.
            FrameLayout layout = computeFrameLayout(width, 700, dpi, true);
            EXPECT_EQ(plain.viewClose.w, 0);
            EXPECT_EQ(layout.viewClose.x + layout.viewClose.w, width - scaleForDpi(8, dpi));
            // This line and the next two walk from right to left: close, restore, settings, check
            // box. The strict comparison demands a gap, so touching edges fail too.
            EXPECT_GT(layout.viewClose.x, layout.viewRestore.x + layout.viewRestore.w);
            EXPECT_GT(layout.viewRestore.x, layout.settings.x + layout.settings.w);
            EXPECT_GT(layout.settings.x, layout.safeMode.x + layout.safeMode.w);
            EXPECT_EQ(layout.viewClose.w, scaleForDpi(22, dpi));
            // Settings has to give way to the two view buttons and so lies further left than in
            // the plain layout of the same width.
            EXPECT_LT(layout.settings.x, plain.settings.x);
        }
    }
}

TEST(FrameLayout, BandsAndTheirMinimums) {
    FrameLayout normal = computeFrameLayout(1000, 700, 96);
    // The header takes 38 pixels and the status bar 26. The tree starts 2 below the header and
    // ends 2 above the status bar, hence the 4 taken off its height. The client area begins at
    // 172, which is the tree's 4 + 164 and another 4.
    EXPECT_EQ(normal.tree, (FrameBounds{4, 40, 164, 700 - 38 - 26 - 4}));
    EXPECT_EQ(normal.mdiClient, (FrameBounds{172, 38, 1000 - 172, 700 - 38 - 26}));
    EXPECT_EQ(normal.status, (FrameBounds{0, 700 - 26, 1000, 26}));

    // All the differences go negative here: the tree height would be 40 - 38 - 26 - 4 = -28 and is
    // held at 0, the client area is held at 100 each way, and the status bar would start at 14,
    // inside the header, so it is put at 38.
    FrameLayout tiny = computeFrameLayout(50, 40, 96);
    EXPECT_EQ(tiny.tree.h, 0);
    EXPECT_EQ(tiny.mdiClient.w, 100);
    EXPECT_EQ(tiny.mdiClient.h, 100);
    EXPECT_EQ(tiny.status.y, 38);
}

TEST(FrameTexts, ConnectedLineNamesHowTheSessionIsSecured) {
    EXPECT_EQ(connectedText("r1", true, true), "   Connected to r1   |   HTTPS (router key)");
    EXPECT_EQ(connectedText("r1", true, false), "   Connected to r1   |   HTTPS");
    EXPECT_EQ(connectedText("10.0.0.1", false, false), "   Connected to 10.0.0.1   |   HTTP compatibility");
    EXPECT_EQ(updateBadgeText("3.5.0"), "TessalyOS 3.5.0 available");
}

TEST(FrameTexts, RouterCommandTexts) {
    // The fields are version, download URL and notes. Neither text below shows the URL.
    UpdateInfo info{"3.5.0", "https://dl.invalid/x", "Fixes."};
    EXPECT_EQ(updateFoundText(info), "New update available: TessalyOS 3.5.0\n\nFixes.");
    EXPECT_EQ(downloadOfferText(info),
              "New version available: TessalyOS 3.5.0\n\nFixes.\n\nOpen download URL in browser?");
    EXPECT_EQ(upToDateText("3.4.15"), "Router is up to date (TessalyOS 3.4.15).");
    // The port is written out even where it is the default of the scheme, as the 80 of plain HTTP
    // shows.
    EXPECT_EQ(webPanelUrl(true, "gw.lan", 8443), "https://gw.lan:8443/cgi-bin/luci/");
    EXPECT_EQ(webPanelUrl(false, "10.0.0.1", 80), "http://10.0.0.1:80/cgi-bin/luci/");
    EXPECT_EQ(aboutText(96, 100, "gw.lan"), "Tessaly Desktop 3.4.15\nDisplay DPI: 96 (100%)\nConnected to: gw.lan");
    EXPECT_EQ(aboutText(144, 150, "10.0.0.1"),
              "Tessaly Desktop 3.4.15\nDisplay DPI: 144 (150%)\nConnected to: 10.0.0.1");
}

TEST(Navigation, RowsMenusAndViewCommands) {
    auto rows = navigationTable();
    // Fatal, since the fixed positions used below, up to 21, must exist.
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_STREQ(rows[2].label, "Interfaces");
    EXPECT_STREQ(rows[21].viewKey, "supout");
    std::set<std::string> menus;
    for (const NavEntry& row : rows) {
        if (row.hasSubmenu) {
            menus.insert(row.viewKey);
            // The suffix marks a row that opens a menu instead of a view. Its view key doubles as
            // the key for submenuItems, so a menu row without items would open nothing.
            EXPECT_EQ(navLabelSuffix(row), "  >");
            EXPECT_FALSE(submenuItems(row.viewKey).empty());
        }
    }
    EXPECT_EQ(menus, (std::set<std::string>{"ip_menu", "sys_menu", "tools_menu"}));

    // Every menu item opens a view, except the reboot.
    int views = 0;
    for (const char* menu : {"ip_menu", "sys_menu", "tools_menu"}) {
        for (const MenuItem& item : submenuItems(menu)) {
            const ViewCommand* view = viewCommand(item.command);
            // Holds in both directions: an item without a view must be the reboot, and the reboot
            // must have no view. A new menu item therefore needs its entry among the view
            // commands.
            EXPECT_EQ(view == nullptr, item.command == kCmdRebootRouter) << item.text;
            views += view != nullptr;
        }
    }
    EXPECT_EQ(views, 17);
    // Windows menus read a single & as the mark of an access key and do not show it, so each one
    // in a label has to be doubled.
    EXPECT_EQ(menuLabel("Clock & NTP"), "Clock && NTP");
    EXPECT_EQ(menuLabel("&&"), "&&&&");
    EXPECT_EQ(menuLabel("ARP"), "ARP");
    EXPECT_STREQ(viewCommand(404)->title, "Firewall Zones & NAT");
    EXPECT_EQ(viewCommand(401)->width, 900);

    EXPECT_EQ(navigationView(rows[17]).width, 760);  // the terminal
    EXPECT_EQ(navigationView(rows[7]).width, 880);
    EXPECT_STREQ(navigationView(rows[7]).title, "Mesh / FDB");
}

}  // namespace
