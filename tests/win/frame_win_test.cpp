// The frame window: header, navigation, views it opens, settings it changes, and its end.
#include "frame_fixture.h"
#include "net_test_support.h"
#include "win_test_support.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <iterator>
#include <thread>

#include "app/messages.h"
#include "app/theme.h"
#include "views/view_ids.h"

// Tests only: receives the URLs the client would hand to the shell; null restores the shell.
void setOpenUrlForTesting(void (*open)(const std::string& url));

namespace {

using namespace frametest;

// Control id of the navigation tree. The tests look the tree up by it and also pass the tree to
// command() as the sender when they open a view by its id.
constexpr int kTreeId = 109;
// The reason given where GDI objects cannot be counted: one of the machine limits scripts/test accepts.
constexpr const char* kNoGdiCount = "GetGuiResources answers 0 (a stub under Wine): GDI objects not counted";

// Gives the tests below their suite name while the shared fixture does the work. FrameShell builds
// on it and adds the recording of URLs.
class Frame : public SignedInFrame {};

// Returns the outer rectangle in screen coordinates, borders included, not a width and height:
// callers subtract left from right and top from bottom. It stays all zero if the call fails.
RECT windowSize(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

TEST_F(Frame, OpensWithOneMaximizedInterfacesViewAndTheConnection) {
    openFrame();
    auto open = views();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(logintest::textOf(open[0]), "Interfaces");
    EXPECT_EQ(stateOf(open[0]).viewKey, "interfaces");
    // WM_MDIGETACTIVE returns the active child and writes this flag through its lParam. It starts
    // FALSE, so a message nobody handles cannot pass for a maximized view.
    BOOL maximized = FALSE;
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(client(), WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized))),
              open[0]);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(itemCount(open[0]), 3);
    EXPECT_EQ(logintest::textOf(stateOf(open[0]).statusLabel), "3 of 3 records");

    // The status line names the host and how the session is secured.
    std::string status;
    // The status line is found by its opening words among the frame's direct children. If no child
    // starts that way, status stays empty and the comparison fails.
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (logintest::textOf(child).rfind("   Connected to ", 0) == 0) status = logintest::textOf(child);
    EXPECT_EQ(status, "   Connected to 127.0.0.1   |   HTTP compatibility");

    // The tree: 22 rows in table order, menu rows marked.
    HWND tree = control(kTreeId);
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 22);
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    // Nine sibling steps from the root item reach index 9. The row's lParam holds the command it
    // sends, so this row has to carry 309, the id that opens "IPv6" in the list below.
    for (int i = 0; i < 9; ++i)
        item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(item)));
    char text[64] = {};
    TVITEMA data{};
    data.mask = TVIF_TEXT | TVIF_PARAM;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof text;
    // Index 9 counts from the root item: the tenth row.
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
    EXPECT_STREQ(text, "IPv6");
    EXPECT_EQ(data.lParam, 309);
}

// Every view the frame opens, written out here rather than read from the navigation tables:
// navigation rows open at 880 x 460 (the terminal at 760 x 460), menu items at their own size
// (96-DPI units).
struct ExpectedView {
    int command;
    const char* title;
    const char* key;
    int width, height;
};
// The expected values are literals on purpose, so a wrong entry in the frame's tables cannot
// confirm itself. Ids may have gaps (308 and 412 open no view), and two commands may open the same
// view: 317 and 414 both give the terminal at 760 x 460.
const ExpectedView kViews[] = {
    {300, "Quick Set", "quickset", 880, 460},
    {301, "WiFi", "wifi", 880, 460},
    {302, "Interfaces", "interfaces", 880, 460},
    {303, "WireGuard", "wireguard", 880, 460},
    {304, "Bridge", "bridge", 880, 460},
    {305, "PPP", "ppp", 880, 460},
    {306, "Switch", "switch", 880, 460},
    {307, "Mesh / FDB", "mesh", 880, 460},
    {309, "IPv6", "ipv6", 880, 460},
    {310, "MPLS / LDP", "mpls", 880, 460},
    {311, "Routing", "routing", 880, 460},
    {313, "Queues", "queues", 880, 460},
    {314, "Dot1X", "dot1x", 880, 460},
    {315, "Files", "files", 880, 460},
    {316, "Log", "log", 880, 460},
    {317, "Terminal", "terminal", 760, 460},
    {318, "RADIUS", "radius", 880, 460},
    {320, "Partitions", "partition", 880, 460},
    {401, "ARP", "arp", 900, 480},
    {402, "IP Addresses", "addresses", 580, 380},
    {403, "DHCP Leases", "dhcp_leases", 680, 380},
    {404, "Firewall Zones & NAT", "firewall", 760, 400},
    {405, "IP Pool", "pools", 740, 380},
    {406, "IP Routes", "routes", 740, 400},
    {407, "IP Services", "services", 660, 380},
    {408, "DHCP Server", "dhcp_servers", 700, 360},
    {409, "DNS Settings", "dns", 520, 320},
    {410, "Users", "users", 760, 400},
    {411, "Packages", "packages", 580, 440},
    {413, "System Resources", "resources", 620, 360},
    {414, "Terminal", "terminal", 760, 460},
    {415, "Clock & NTP", "clock", 650, 360},
    {420, "Netwatch", "netwatch", 740, 380},
    {421, "IP Scan", "ip_scan", 660, 400},
    {422, "Torch", "torch", 760, 420},
};

TEST_F(Frame, EveryRowAndMenuItemOpensItsViewDpi) {
    openFrame();
    // A child opened while the active MDI child is maximized comes up maximized too, which would
    // hide its own size. So the start view is restored first and then closed, leaving the client
    // area empty for the size checks.
    SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
    closeAll();
    // Guards the loop against a row lost from the list: 18 navigation rows and 17 menu items. A
    // missing row would otherwise just go untested.
    ASSERT_EQ(std::size(kViews), 18u + 17u);
    for (const ExpectedView& e : kViews) {
        SCOPED_TRACE(e.command);
        command(e.command, control(kTreeId));
        auto open = views();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(logintest::textOf(open[0]), e.title);
        EXPECT_EQ(keyOf(open[0]), e.key);
        // Sizes are compared in real pixels. At 96 DPI a width of 880 stays 880; at 144 DPI
        // dpiScale makes it 1320.
        RECT r = windowSize(open[0]);
        EXPECT_EQ(r.right - r.left, dpiScale(e.width));
        EXPECT_EQ(r.bottom - r.top, dpiScale(e.height));
        closeAll();
    }
    // The ids between the menu items open nothing (412, the reboot, asks first and is tested below).
    for (int id = 401; id <= 422; ++id) {
        // Command 412 must be skipped because it brings up a modal question that nobody answers
        // here, and the test would hang in it. With the listed ids skipped as well, the ids really
        // tried are 416 to 419.
        if (id == 412 || std::any_of(std::begin(kViews), std::end(kViews), [&](const auto& e) { return e.command == id; }))
            continue;
        command(id);
        EXPECT_TRUE(views().empty()) << id;
        closeAll();
    }
    // Spot checks against the tables as written.
    command(402);
    EXPECT_EQ(logintest::textOf(newestView()), "IP Addresses");
    RECT r = windowSize(newestView());
    EXPECT_EQ(r.right - r.left, dpiScale(580));
    EXPECT_EQ(r.bottom - r.top, dpiScale(380));
}

// Every view opened in a row, in a frame smaller than the screen, lands wholly inside the
// client area wherever the default cascade would have put it.
TEST_F(Frame, OpenedViewsStayInsideTheClientArea) {
    openFrame();
    SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
    closeAll();
    // The views are not closed between the steps of the loop, so each opens further along the
    // cascade. In a frame of this size that run would reach the right or bottom edge, which is the
    // case being tested.
    SetWindowPos(frame, nullptr, 0, 0, dpiScale(1100), dpiScale(760), SWP_NOZORDER | SWP_NOACTIVATE);
    RECT area{};
    GetClientRect(client(), &area);
    for (const ExpectedView& e : kViews) {
        command(e.command, control(kTreeId));
        const RECT r = logintest::childRect(newestView());
        // A view larger than the client area cannot lie inside it wherever it is put, so only
        // views that fit are judged. Touching the edge counts as inside, since right and bottom
        // may equal the area's.
        if (r.right - r.left > area.right || r.bottom - r.top > area.bottom) continue;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= area.right && r.bottom <= area.bottom)
            << e.title << ": " << r.left << "," << r.top << " " << r.right << "," << r.bottom << " in "
            << area.right << "x" << area.bottom;
    }
    closeAll();
}

// Clicks a tree row where a person would: the cursor over its label.
void clickTreeRow(HWND tree, int index, bool twice) {
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (int i = 0; i < index; ++i)
        item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(item)));
    RECT label{};
    // TVM_GETITEMRECT reads the item handle from the first bytes of the same RECT it then fills,
    // so the handle has to be copied in before the call. The TRUE asks for the label alone rather
    // than the whole row.
    memcpy(&label, &item, sizeof item);
    SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label));
    POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    POINT screen = at;
    ClientToScreen(tree, &screen);
    // Posted mouse messages carry a position but do not move the cursor. It is moved as well, so
    // that a handler asking for the cursor position finds the same row as one reading the message.
    SetCursorPos(screen.x, screen.y);
    LPARAM position = MAKELPARAM(at.x, at.y);
    // Posted, not sent: a tree view can wait inside its button-down handling for the button to
    // come up. With both messages queued it finds the release; a sent button-down could block
    // before the release was ever issued.
    PostMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageA(tree, WM_LBUTTONUP, 0, position);
    if (twice) {
        // Windows reports a double click as down, up, double click, up. The first pair is
        // therefore a full single click, and the frame must not open one window for it and another
        // for the double click.
        PostMessageA(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, position);
        PostMessageA(tree, WM_LBUTTONUP, 0, position);
    }
}

TEST_F(Frame, TreeClicksOpenAWindowEachAndADoubleClickOnlyOne) {
    openFrame();
    HWND tree = control(kTreeId);
    clickTreeRow(tree, 2, false);  // "Interfaces", while the first one is open and maximized
    ASSERT_TRUE(pumpUntil([&] { return views().size() == 2; }));
    EXPECT_EQ(logintest::textOf(newestView()), "Interfaces");
    // Typing goes to the new view's list, not back to the tree.
    pump(100);
    EXPECT_EQ(GetFocus(), FindWindowExA(newestView(), nullptr, WC_LISTVIEWA, nullptr));

    closeAll();
    clickTreeRow(tree, 15, true);  // "Files", double-clicked
    // The wait ends as soon as the first view exists, which is too early to tell whether a second
    // follows. The further 300 ms give it time to appear before the count is taken as exact.
    ASSERT_TRUE(pumpUntil([&] { return views().size() >= 1; }));
    pump(300);
    EXPECT_EQ(views().size(), 1u);
    EXPECT_EQ(logintest::textOf(newestView()), "Files");
}

TEST_F(Frame, HeaderFollowsTheWidthButNeverLeftOf480Dpi) {
    openFrame();
    // With a view maximized the header makes room for its buttons (FrameKeys tests).
    SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
    pump(50);
    // The message is sent directly, so the layout runs for this width although the window keeps
    // its size. That also allows the 500 used below, which is less than the 810 the frame accepts
    // as its smallest tracking width.
    SendMessageA(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(dpiScale(800), dpiScale(600)));
    // At width 800 this control starts 84 units from the right edge (800 - 84 = 716) and the next
    // one 186 units from it (614). At width 500 the same distances would give 416 and 314, so both
    // are held at 480.
    EXPECT_EQ(logintest::childRect(control(205)).left, dpiScale(716));
    EXPECT_EQ(logintest::childRect(control(207)).left, dpiScale(614));
    EXPECT_EQ(logintest::childRect(control(204)).left, dpiScale(480));
    SendMessageA(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(dpiScale(500), dpiScale(600)));
    for (int id : {204, 205, 207}) EXPECT_EQ(logintest::childRect(control(id)).left, dpiScale(480)) << id;
    EXPECT_FALSE(IsWindowVisible(control(204)));
    MINMAXINFO limits{};
    SendMessageA(frame, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, dpiScale(810));
    EXPECT_EQ(limits.ptMinTrackSize.y, dpiScale(470));
}

TEST_F(Frame, CloseAllAndRefresh) {
    openFrame();
    SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
    command(406);
    command(410);
    // One view is minimized before everything is closed, so closing has to reach a view in that
    // state as well as normal ones.
    ShowWindow(newestView(), SW_MINIMIZE);
    ASSERT_EQ(views().size(), 3u);
    // The answer changes only after the view has loaded its rows. The list can therefore become
    // empty only through a new request, which shows that Refresh went to the router.
    router.answer("interfaces", R"({"ok":true,"interfaces":[]})");
    HWND interfaces = views().back();
    SendMessageA(client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(interfaces), 0);
    command(203);  // Refresh reloads the active view only
    ASSERT_TRUE(pumpUntil([&] { return itemCount(interfaces) == 0; }));
    EXPECT_EQ(logintest::textOf(stateOf(interfaces).statusLabel), "0 of 0 records");

    closeAll();
    EXPECT_TRUE(views().empty());
    command(203);  // nothing to refresh
    EXPECT_TRUE(IsWindow(frame));
}

TEST_F(Frame, GridLinesAndThemesReachEveryOpenListAndAreSaved) {
    openFrame();
    command(406);
    auto open = views();
    ASSERT_EQ(open.size(), 2u);
    auto gridLines = [](HWND view) {
        return (SendMessageA(stateOf(view).listView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_GRIDLINES) != 0;
    };
    // The starting value is read, not assumed. The command toggles, so the first call must give
    // the opposite in every open list and in the saved settings, and the second call brings the
    // setting back for the tests that follow.
    const bool before = showGridLines;
    command(434);
    for (HWND view : open) EXPECT_EQ(gridLines(view), !before);
    EXPECT_NE(iniText().find(before ? "GridLines=0" : "GridLines=1"), std::string::npos) << iniText();
    command(434);
    for (HWND view : open) EXPECT_EQ(gridLines(view), before);

    command(442);  // "Midnight Blue"
    EXPECT_EQ(themeIndex, 2);
    for (HWND view : open) {
        EXPECT_EQ(COLORREF(SendMessageA(stateOf(view).listView, LVM_GETBKCOLOR, 0, 0)), RGB(30, 41, 59));
        EXPECT_EQ(COLORREF(SendMessageA(stateOf(view).listView, LVM_GETTEXTCOLOR, 0, 0)), RGB(241, 245, 249));
    }
    EXPECT_EQ(COLORREF(SendMessageA(control(kTreeId), TVM_GETBKCOLOR, 0, 0)), RGB(15, 23, 42));
    // The window class has to hold the very brush the theme code now uses. If only one of the two
    // were replaced on a theme change, the frame's background would go on being erased with the
    // former one.
    EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrA(frame, GCLP_HBRBACKGROUND)), frameBrush);
    EXPECT_NE(iniText().find("Theme=2"), std::string::npos) << iniText();

    // A view opened later takes the current colours.
    command(402);
    EXPECT_EQ(COLORREF(SendMessageA(stateOf(newestView()).listView, LVM_GETBKCOLOR, 0, 0)), RGB(30, 41, 59));
}

TEST_F(Frame, UpdateBadgeShowsWhenTheCheckFindsAnUpdate) {
    router.answer("update_check", R"({"ok":true,"update_available":true,"latest_version":"3.5.0",)"
                                  R"("download_url":"https://example.invalid/","notes":"n"})");
    openFrame();
    EXPECT_TRUE(pumpUntil([&] { return IsWindowVisible(control(204)) != FALSE; }));
}

TEST_F(Frame, ClosingWaitsForTheUpdateCheckAndFreesItsAnswer) {
    // The answer is held back for 1500 ms, and the test waits until the router has counted the
    // request. The frame is thus destroyed while the check is under way, not before it starts or
    // after it ends.
    router.answer("update_check", R"({"ok":true,"update_available":true,"latest_version":"9.9"})", 1500);
    openFrame();
    ASSERT_TRUE(pumpUntil([&] { return router.requests("update_check") == 1; }));
    DestroyWindow(frame);
    EXPECT_FALSE(IsWindow(frame));
    // The answer arrived before the frame was gone and nothing of it is left queued.
    MSG left;
    // (A pending quit is returned whatever the filter says.)
    EXPECT_FALSE(PeekMessageA(&left, nullptr, WM_UPDATE_INFO, WM_UPDATE_INFO, PM_NOREMOVE) &&
                 left.message == WM_UPDATE_INFO);
    // Takes the quit message that ending the frame leaves in this thread's queue. Left there, it
    // would be met by the next message loop on the thread, which belongs to another test.
    EXPECT_TRUE(PeekMessageA(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(frameMdiClient(), nullptr);
    frame = nullptr;
}

// Values chosen to show rounding and units: 7.6 becomes 8%, 524288 and 2097152 kB become 0.50 and
// 2.0 GiB, and 90061 seconds are 86400 + 3600 + 60 + 1, or 1d 01:01:01. The name ether1 comes
// twice with different rates, so the test can tell which entry is used.
constexpr const char* kTelemetry =
    R"({"ok":true,"hostname":"gw1","cpu_pct":7.6,"mem_used_kb":524288,"mem_total_kb":2097152,)"
    R"("uptime_sec":90061,"active_flows":12,"interfaces":[{"name":"ether1","tx_bps":1},)"
    R"({"name":"ether1","tx_bps":2500000,"rx_bps":1000,"tx_pps":3,"rx_pps":4}]})";

// Accepts both forms of the line, the one shown before telemetry and the one built from it, so a
// test can wait for the change from one to the other. Returns an empty string when no child of the
// frame matches.
std::string statusLine(HWND frame) {
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        std::string text = logintest::textOf(child);
        if (text.rfind("   Connected to ", 0) == 0 || text.rfind("  admin@", 0) == 0) return text;
    }
    return {};
}

TEST_F(Frame, StatusLineAndInterfaceRatesFollowTheTelemetry) {
    // A second test server on the telemetry port, apart from the fixture's router. It is given its
    // answer before the frame opens, so the first poll already finds it; the empty action name is
    // the key for telemetry requests.
    TestRouter telemetry(8291);
    telemetry.answer("", kTelemetry);
    openFrame();
    HWND view = views()[0];
    // The row is selected before the telemetry arrives. A reload that rebuilt the list would lose
    // the selection, so finding it again below, with a single "interfaces" request, shows that the
    // cells were changed in place.
    logintest::selectItem(stateOf(view).listView, 0);
    ASSERT_TRUE(pumpUntil([&] { return statusLine(frame).rfind("  admin@", 0) == 0; }));
    EXPECT_EQ(statusLine(frame),
              "  admin@127.0.0.1 (gw1)   |   CPU: 8%   |   RAM: 0.50 / 2.0 GiB   |   Uptime: 1d 01:01:01   |   "
              "Flows: 12   |   Native Quillet :8291");
    // The later entry of the name, written in place: no reload, the selection stays.
    EXPECT_EQ(listCell(view, 0, 4), "2.50 Mbps");
    EXPECT_EQ(listCell(view, 0, 5), "1.0 kbps");
    EXPECT_EQ(listCell(view, 0, 7), "4");
    EXPECT_EQ(logintest::selectedItem(stateOf(view).listView), 0);
    EXPECT_EQ(router.requests("interfaces"), 1);
}

TEST_F(Frame, SlowTelemetryIsNeverPolledTwiceAtOnce) {
    TestRouter telemetry(8291);
    telemetry.answer("", kTelemetry, 2000);
    openFrame();
    // Each answer takes 2000 ms, and the wait ends at the third request or after 9 seconds. At
    // least two requests are required, because with a single one the limit of one at a time would
    // prove nothing.
    pumpUntil([&] { return telemetry.requests("") >= 3; }, 9000);
    EXPECT_GE(telemetry.requests(""), 2);
    EXPECT_EQ(telemetry.mostAtOnce(""), 1);
}

TEST_F(Frame, ClosingMidPollWaitsAndFreesTheReport) {
    TestRouter telemetry(8291);
    telemetry.answer("", kTelemetry, 1500);
    openFrame();
    ASSERT_TRUE(pumpUntil([&] { return telemetry.requests("") == 1; }));
    DestroyWindow(frame);
    frame = nullptr;
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, WM_STATUS_REPORT, WM_STATUS_REPORT, PM_NOREMOVE) &&
                 left.message == WM_STATUS_REPORT);
    EXPECT_EQ(telemetry.mostAtOnce(""), 1);
}

TEST_F(Frame, NoTelemetryWithoutConsent) {
    TestRouter telemetry(8291);
    telemetry.answer("", kTelemetry);
    // Has to be cleared before the frame opens, since polling could otherwise begin at once. The
    // telemetry server is up and ready to answer, so a count of zero means that the frame did not
    // ask.
    routerSession().allowUnencrypted = false;
    openFrame();
    // A fixed time is needed because there is no event to wait for when nothing should happen.
    pump(800);
    EXPECT_EQ(telemetry.requests(""), 0);
    EXPECT_EQ(statusLine(frame), "   Connected to 127.0.0.1   |   HTTP compatibility");
}

// Runs action and answers the message boxes titled title that come, one after the other, with the
// given buttons; returns their texts (fewer when fewer came).
std::vector<std::string> answerBoxes(const char* title, std::vector<int> buttons, const std::function<void()>& action,
                                     int waitMs = 4000) {
    std::vector<std::string> texts;
    std::atomic<bool> done = false;
    std::thread boxes([&] {
        for (int button : buttons) {
            HWND message = wintest::waitForWindow("#32770", title, waitMs);
            if (!message) break;
            // 0xFFFF is the id Windows gives the text control of a standard message box.
            texts.push_back(wintest::textOf(GetDlgItem(message, 0xFFFF)));
            PostMessageA(message, WM_COMMAND, button, 0);
            // Waits up to 250 x 20 ms, or 5 seconds, for the box to go. Boxes in a series share a
            // title, so without this the next search could find the same box again and record its
            // text twice.
            for (int i = 0; i < 250 && IsWindow(message); ++i) Sleep(20);
        }
        done = true;
    });
    action();
    // A command's answer comes from a worker: its box shows only while this thread pumps.
    logintest::pumpUntil(nullptr, [&] { return done.load(); }, waitMs * int(buttons.size()) + 5000);
    boxes.join();
    return texts;
}

// For actions that show at most one box. An empty result means that no box with this title came in
// time, which is how the tests below check that a command stayed silent.
std::string answerBox(const char* title, int button, const std::function<void()>& action, int waitMs = 4000) {
    auto texts = answerBoxes(title, {button}, action, waitMs);
    return texts.empty() ? std::string() : texts[0];
}

TEST_F(Frame, RouterCommandsAskAndTellInTheirOwnWords) {
    openFrame();
    auto run = [&](int id) { return [this, id] { command(id); }; };
    struct Case {
        const char* name;
        const char* action;
        const char* answer;
        int command;
        const char* title;
        int button;
        // Null leaves the text unchecked in the loop. The About text depends on the display's DPI
        // and is compared on its own further down; the row here still shows that the box can be
        // answered.
        const char* text;
    } cases[] = {
        {"update found", "update_check&force=1",
         R"({"ok":true,"update_available":true,"latest_version":"3.5.0","notes":"Fixes.","download_url":"https://dl.invalid/x"})",
         430, "Check for Updates", IDOK, "New update available: TessalyOS 3.5.0\n\nFixes."},
        {"up to date", "update_check&force=1", R"({"ok":true,"update_available":false,"current_version":"3.4.16"})",
         430, "Check for Updates", IDOK, "Router is up to date (TessalyOS 3.4.16)."},
        {"check failed", "update_check&force=1", "", 430, "Check for Updates", IDOK,
         "The router could not check for updates."},
        {"bundle", "file_backup", R"({"ok":true,"name":"supout-diagnostic.rif"})", 321, "Make Supout.rif", IDOK,
         "Diagnostic bundle created: supout-diagnostic.rif\nCheck Files window to download."},
        {"bundle refused", "file_backup", R"({"ok":false})", 321, "Make Supout.rif", IDOK, "Failed to create supout."},
        {"reboot declined", "sys_power", R"({"ok":true})", 412, "System Reboot", IDNO, "Reboot router now?"},
        {"about", "", "", 432, "About TES-Quillet", IDOK, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.action) router.answer(c.action, c.answer);
        std::string text = answerBox(c.title, c.button, run(c.command));
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
    }
    // Both the accepted and the refused bundle reached the router, so the refusal text comes from
    // its answer. The request names the bundle without an extension, while the message shows the
    // name the router returned.
    EXPECT_EQ(router.requests("file_backup"), 2);
    EXPECT_EQ(router.lastBody("file_backup"), R"({"name":"supout-diagnostic"})");
    EXPECT_EQ(router.requests("sys_power"), 0);  // declined
    // The manual check that found an update shows the badge.
    EXPECT_TRUE(pumpUntil([&] { return IsWindowVisible(control(204)) != FALSE; }));

    std::string about = answerBox("About TES-Quillet", IDOK, run(432));
    EXPECT_EQ(about, "Tessaly Desktop 3.4.15\nDisplay DPI: " + std::to_string(screenDpi) + " (" +
                         std::to_string(dpiScale(100)) + "%)\nConnected to: 127.0.0.1");

    // Reboot: silent on success and on no answer, a stated refusal is shown.
    for (const char* answer : {R"({"ok":true})", ""}) {
        router.answer("sys_power", answer);
        // Two buttons are offered although one box is expected. After the question is answered,
        // the helper looks another 1000 ms for a second box, so a message shown after success or
        // after no answer would turn up as an extra text.
        EXPECT_EQ(answerBoxes("System Reboot", {IDYES, IDOK}, run(412), 1000),
                  std::vector<std::string>{"Reboot router now?"})
            << answer;
    }
    EXPECT_EQ(router.lastBody("sys_power"), R"({"action":"reboot"})");
    router.answer("sys_power", R"({"ok":false,"error":"reboot locked"})");
    EXPECT_EQ(answerBoxes("System Reboot", {IDYES, IDOK}, run(412)),
              (std::vector<std::string>{"Reboot router now?", "reboot locked"}));
}

TEST_F(Frame, BadgeOffersOnlyHttpsDownloads) {
    openFrame();
    for (const char* url : {"http://dl.invalid/x", "file:///c:/x.exe"}) {
        router.answer("update_check&force=1",
                      std::string(R"({"ok":true,"update_available":true,"latest_version":"3.5.0","download_url":")") +
                          url + "\"}");
        answerBox("Check for Updates", IDOK, [&] { command(430); });
        // The manual check above has already stored the answer and its URL, so the badge has
        // something to act on. No box may come; the wait is cut to 1000 ms because each silent
        // case uses all of it.
        EXPECT_EQ(answerBox(
                      "TessalyOS Update", IDNO, [&] { command(204); }, 1000),
                  "")
            << url;
    }
    router.answer(
        "update_check&force=1",
        R"({"ok":true,"update_available":true,"latest_version":"3.5.0","notes":"N","download_url":"https://dl.invalid/x"})");
    answerBox("Check for Updates", IDOK, [&] { command(430); });
    // The counterpart to the silent cases: with an https address the same command does ask.
    // Without it, a badge that never reacted at all would pass this test.
    EXPECT_EQ(answerBox("TessalyOS Update", IDNO, [&] { command(204); }),
              "New version available: TessalyOS 3.5.0\n\nN\n\nOpen download URL in browser?");
}

// The About box names the prefix's DPI: the plain run's 96 and the wintests_dpi144 entry's 144.
TEST_F(Frame, AboutNamesTheDisplayDpi) {
    const struct {
        int dpi;
        const char* text;
    } cases[] = {
        {96, "Tessaly Desktop 3.4.15\nDisplay DPI: 96 (100%)\nConnected to: 127.0.0.1"},
        {144, "Tessaly Desktop 3.4.15\nDisplay DPI: 144 (150%)\nConnected to: 127.0.0.1"},
    };
    // expectedDpi() gives 0 when the run names no DPI, and the actual one is then used. When it
    // does name one, the check below fails if the process runs at another, so a 144 DPI run cannot
    // pass at 96.
    const int dpi = wintest::expectedDpi() ? wintest::expectedDpi() : screenDpi;
    ASSERT_EQ(screenDpi, dpi);
    const auto* expected = std::find_if(std::begin(cases), std::end(cases), [&](const auto& c) { return c.dpi == dpi; });
    ASSERT_NE(expected, std::end(cases)) << "no About text written out for " << dpi << " DPI";
    openFrame();
    EXPECT_EQ(answerBox("About TES-Quillet", IDOK, [&] { command(432); }), expected->text);
}

// update_available as the automatic check reads it: the string "1" and the number 1 count as true,
// the string "yes" as false.
TEST_F(Frame, UpdateAvailableOneCountsAndYesDoesNot) {
    // The values are raw JSON and are pasted into the answer unquoted. That is why the strings
    // carry their own quotes: "1" with them is a string, without them a number.
    const struct {
        const char* value;
        bool badge;
    } cases[] = {{R"("1")", true}, {"1", true}, {R"("yes")", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        router.answer("update_check", std::string(R"({"ok":true,"update_available":)") + c.value +
                                          R"(,"latest_version":"7.2","download_url":"https://dl.example.net/x"})");
        // The router outlives the frames of this loop and its count keeps growing, so the wait is
        // for one more than before. Waiting for a total of 1 would succeed at once from the second
        // case on.
        const int checks = router.requests("update_check");
        openFrame();
        ASSERT_TRUE(pumpUntil([&] { return router.requests("update_check") == checks + 1; }));
        if (c.badge) {
            EXPECT_TRUE(pumpUntil([&] { return IsWindowVisible(control(204)) != FALSE; }));
        } else {
            pump(500);  // time for an answer that was taken for an update to arrive
            EXPECT_FALSE(IsWindowVisible(control(204)));
        }
        DestroyWindow(frame);
        frame = nullptr;
        MSG quit;
        // Each destroyed frame leaves a quit message behind. It is removed so that the loop's next
        // frame does not start with it in the queue.
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    }
}

TEST_F(Frame, TwentyFramesLeaveNoHandlesBehind) {
    TestRouter telemetry(8291);
    telemetry.answer("", kTelemetry);
    // One full life of a frame: it opens, shows a second view, gets a chance to poll telemetry and
    // is ended through its own command. A handle lost in any of these steps is lost again in every
    // round.
    auto cycle = [&] {
        openFrame();
        command(402);
        pumpUntil([&] { return telemetry.requests("") > 0; }, 2000);
        command(433);  // Switch Router
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        frame = nullptr;
    };
    for (int i = 0; i < 2; ++i) cycle();  // the first frames load what stays for the process
    switchRouter = false;
    // Handles are counted in the system handle table (Wine's GetProcessHandleCount answers 0), and
    // the lowest free handle slot shows a leak too: every leaked handle below it pushes a new
    // handle's value up. GDI objects have no count under Wine.
    auto lowestFreeHandle = [] {
        // A new handle takes a free slot, so the value of one created and closed at once tells
        // where the free slots begin. The value is only compared as a number after the close,
        // never used as a handle.
        HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        CloseHandle(probe);
        return reinterpret_cast<uintptr_t>(probe);
    };
    const int handles = processHandleCount();
    ASSERT_GT(handles, 0) << "no handle count";
    const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const uintptr_t slot = lowestFreeHandle();
    for (int i = 0; i < 20; ++i) cycle();
    switchRouter = false;
    // Twenty rounds against an allowance of four: one handle lost per frame would add 20 and fail,
    // while a few opened by the system pass. Handle values rise in steps of 4, so the 4 * 4 below
    // also means four slots.
    EXPECT_TRUE(noHandlesLeftOver(handles + 4));
    EXPECT_LE(lowestFreeHandle(), slot + 4 * 4);
    // The skip stands after the handle checks, so these still count on a machine without GDI
    // counts. A failure recorded before a skip remains a failure.
    if (gdi == 0) GTEST_SKIP() << kNoGdiCount;
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi + 4);
}

// Kept outside the fixture because the hook takes a plain function pointer, and that cannot carry
// a reference to a test object.
std::vector<std::string> openedUrls;
void recordUrl(const std::string& url) { openedUrls.push_back(url); }

// The frame with the shell replaced: URLs it would open are recorded instead.
class FrameShell : public Frame {
protected:
    void SetUp() override {
        Frame::SetUp();
        openedUrls.clear();
        setOpenUrlForTesting(&recordUrl);
    }
    // The frame is ended first, while URLs are still being recorded, and only then is the shell
    // put back. The new sign-in comes last because a test here overwrites the session's endpoint,
    // which later tests rely on.
    void TearDown() override {
        Frame::TearDown();
        setOpenUrlForTesting(nullptr);
        router.signIn();
    }
};

TEST_F(FrameShell, WebPanelOpensTheSessionsAddressWithItsPort) {
    // The session changes below only once nothing reads it: no telemetry, the start view loaded and
    // the update check over (its badge shows).
    routerSession().allowUnencrypted = false;
    router.answer("update_check", R"({"ok":true,"update_available":true,"latest_version":"7.2"})");
    openFrame();
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(control(204)) != FALSE && itemCount(views()[0]) == 3; }));
    const struct {
        bool secure;
        const char* host;
        int port;
        const char* url;
    } cases[] = {
        {true, "gw.example.net", 8443, "https://gw.example.net:8443/cgi-bin/luci/"},
        {false, "192.0.2.7", 80, "http://192.0.2.7:80/cgi-bin/luci/"},
    };
    for (const auto& c : cases) {
        // The endpoint is changed in place while the frame is open, so the command must build the
        // address from the session as it is when chosen. The port appears in the result even where
        // it is the scheme's usual one, as with 80.
        RouterEndpoint& endpoint = routerSession().endpoint;
        endpoint.secure = c.secure;
        endpoint.host = c.host;
        endpoint.port = c.port;
        openedUrls.clear();
        command(431);
        EXPECT_EQ(openedUrls, std::vector<std::string>{c.url});
    }
}

// What the badge paints (through the button's own printing) matches, pixel for pixel, text drawn
// as the badge is meant to draw it: white bold text, centred on the accent colour.
bool badgePaints(HWND badge, const std::string& text) {
    RECT area{};
    GetClientRect(badge, &area);
    HDC screen = GetDC(nullptr);
    HDC painted = CreateCompatibleDC(screen), expected = CreateCompatibleDC(screen);
    // Made from the screen's context and not from the memory ones: a new memory context holds a
    // one-by-one monochrome bitmap, and a bitmap compatible with it would have no colours to
    // compare.
    HBITMAP paintedBits = CreateCompatibleBitmap(screen, area.right, area.bottom);
    HBITMAP expectedBits = CreateCompatibleBitmap(screen, area.right, area.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ paintedOld = SelectObject(painted, paintedBits), expectedOld = SelectObject(expected, expectedBits);
    SendMessageA(badge, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(painted), PRF_CLIENT | PRF_ERASEBKGND);
    FillRect(expected, &area, accentBrush);
    SetBkMode(expected, TRANSPARENT);
    SetTextColor(expected, RGB(255, 255, 255));
    HGDIOBJ font = SelectObject(expected, boldFont);
    DrawTextA(expected, text.c_str(), int(text.size()), &area, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SelectObject(expected, font);
    bool same = true;
    for (int y = 0; y < area.bottom && same; ++y)
        for (int x = 0; x < area.right && same; ++x) same = GetPixel(painted, x, y) == GetPixel(expected, x, y);
    // The former bitmaps go back first, because a bitmap cannot be deleted while it is selected
    // into a device context.
    SelectObject(painted, paintedOld);
    SelectObject(expected, expectedOld);
    DeleteObject(paintedBits);
    DeleteObject(expectedBits);
    DeleteDC(painted);
    DeleteDC(expected);
    return same;
}

TEST_F(FrameShell, BadgeShowsTheLatestVersionAndYesOpensTheDownload) {
    router.answer("update_check", R"({"ok":true,"update_available":true,"latest_version":"7.2","notes":"Fixes",)"
                                  R"("download_url":"https://dl.example.net/tessalyos-7.2.npk"})");
    openFrame();
    HWND badge = control(204);
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(badge) != FALSE; }));
    EXPECT_TRUE(badgePaints(badge, "TessalyOS 7.2 available"));
    // A text that differs in one digit must fail to match. This rules out a comparison that
    // succeeds for any text, for example because both bitmaps stayed blank.
    EXPECT_FALSE(badgePaints(badge, "TessalyOS 7.3 available")) << "the comparison tells texts apart";

    const std::string question = "New version available: TessalyOS 7.2\n\nFixes\n\nOpen download URL in browser?";
    EXPECT_EQ(answerBox("TessalyOS Update", IDNO, [&] { command(204); }), question);
    // The same question is answered No and then Yes. Checking the list in between shows that
    // declining opens nothing, so the single URL found at the end comes from the Yes.
    EXPECT_TRUE(openedUrls.empty());
    EXPECT_EQ(answerBox("TessalyOS Update", IDYES, [&] { command(204); }), question);
    EXPECT_EQ(openedUrls, std::vector<std::string>{"https://dl.example.net/tessalyos-7.2.npk"});
}

TEST_F(Frame, DisconnectEndsTheFrameForANewLogin) {
    openFrame();
    // Cleared first, so that the true found below can only come from the command. It is cleared
    // again afterwards because it is shared by the whole process.
    switchRouter = false;
    command(433);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_TRUE(switchRouter);
    switchRouter = false;
    frame = nullptr;
}

}  // namespace
