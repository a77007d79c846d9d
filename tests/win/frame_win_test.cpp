// The frame window: header, navigation, views it opens, settings it changes, and its end.
#include "frame_fixture.h"
#include "win_test_support.h"

#include <cstring>

#include "app/messages.h"
#include "app/theme.h"
#include "frame/navigation.h"
#include "views/view_ids.h"

namespace {

using namespace frametest;

constexpr int kTreeId = 109;

class Frame : public SignedInFrame {};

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
    BOOL maximized = FALSE;
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(client(), WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized))),
              open[0]);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(itemCount(open[0]), 3);
    EXPECT_EQ(logintest::textOf(stateOf(open[0]).statusLabel), "3 of 3 records");

    // The status line names the host and how the session is secured.
    std::string status;
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (logintest::textOf(child).rfind("   Connected to ", 0) == 0) status = logintest::textOf(child);
    EXPECT_EQ(status, "   Connected to 127.0.0.1   |   HTTP compatibility");

    // The tree: 22 rows in table order, menu rows marked.
    HWND tree = control(kTreeId);
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 22);
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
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

TEST_F(Frame, EveryRowAndMenuItemOpensItsViewDpi) {
    openFrame();
    SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
    closeAll();
    struct Expected {
        int command;
        const char* title;
        const char* key;
        int width, height;
    };
    std::vector<Expected> expected;
    for (size_t i = 0; i < navigationTable().size(); ++i) {
        const NavEntry& row = navigationTable()[i];
        if (row.hasSubmenu || std::string_view(row.viewKey) == "supout") continue;
        ViewCommand view = navigationView(row);
        expected.push_back({kNavFirstCommand + int(i), view.title, view.viewKey, view.width, view.height});
    }
    for (int id = 401; id <= 422; ++id)
        if (const ViewCommand* view = viewCommand(id))
            expected.push_back({id, view->title, view->viewKey, view->width, view->height});
    ASSERT_EQ(expected.size(), 18u + 17u);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.title);
        command(e.command, control(kTreeId));
        auto open = views();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(logintest::textOf(open[0]), e.title);
        EXPECT_EQ(keyOf(open[0]), e.key);
        RECT r = windowSize(open[0]);
        EXPECT_EQ(r.right - r.left, dpiScale(e.width));
        EXPECT_EQ(r.bottom - r.top, dpiScale(e.height));
        closeAll();
    }
    // Spot checks against the tables as written.
    command(402);
    EXPECT_EQ(logintest::textOf(newestView()), "IP Addresses");
    RECT r = windowSize(newestView());
    EXPECT_EQ(r.right - r.left, dpiScale(580));
    EXPECT_EQ(r.bottom - r.top, dpiScale(380));
}

// Clicks a tree row where a person would: the cursor over its label.
void clickTreeRow(HWND tree, int index, bool twice) {
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (int i = 0; i < index; ++i)
        item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(item)));
    RECT label{};
    memcpy(&label, &item, sizeof item);
    SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label));
    POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    POINT screen = at;
    ClientToScreen(tree, &screen);
    SetCursorPos(screen.x, screen.y);
    LPARAM position = MAKELPARAM(at.x, at.y);
    PostMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageA(tree, WM_LBUTTONUP, 0, position);
    if (twice) {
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
    ASSERT_TRUE(pumpUntil([&] { return views().size() >= 1; }));
    pump(300);
    EXPECT_EQ(views().size(), 1u);
    EXPECT_EQ(logintest::textOf(newestView()), "Files");
}

TEST_F(Frame, HeaderFollowsTheWidthButNeverLeftOf480Dpi) {
    openFrame();
    SendMessageA(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(dpiScale(800), dpiScale(600)));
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
    ShowWindow(newestView(), SW_MINIMIZE);
    ASSERT_EQ(views().size(), 3u);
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
    EXPECT_TRUE(PeekMessageA(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(frameMdiClient(), nullptr);
    frame = nullptr;
}

constexpr const char* kTelemetry =
    R"({"ok":true,"hostname":"gw1","cpu_pct":7.6,"mem_used_kb":524288,"mem_total_kb":2097152,)"
    R"("uptime_sec":90061,"active_flows":12,"interfaces":[{"name":"ether1","tx_bps":1},)"
    R"({"name":"ether1","tx_bps":2500000,"rx_bps":1000,"tx_pps":3,"rx_pps":4}]})";

std::string statusLine(HWND frame) {
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        std::string text = logintest::textOf(child);
        if (text.rfind("   Connected to ", 0) == 0 || text.rfind("  admin@", 0) == 0) return text;
    }
    return {};
}

TEST_F(Frame, StatusLineAndInterfaceRatesFollowTheTelemetry) {
    TestRouter telemetry(8291);
    telemetry.answer("", kTelemetry);
    openFrame();
    HWND view = views()[0];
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
    routerSession().allowUnencrypted = false;
    openFrame();
    pump(800);
    EXPECT_EQ(telemetry.requests(""), 0);
    EXPECT_EQ(statusLine(frame), "   Connected to 127.0.0.1   |   HTTP compatibility");
}

// Runs action and answers the message boxes titled title that come, one after the other, with the
// given buttons; returns their texts (fewer when fewer came).
std::vector<std::string> answerBoxes(const char* title, std::vector<int> buttons, const std::function<void()>& action,
                                     int waitMs = 4000) {
    std::vector<std::string> texts;
    std::thread boxes([&] {
        for (int button : buttons) {
            HWND message = wintest::waitForWindow("#32770", title, waitMs);
            if (!message) return;
            texts.push_back(wintest::textOf(GetDlgItem(message, 0xFFFF)));
            PostMessageA(message, WM_COMMAND, button, 0);
            for (int i = 0; i < 250 && IsWindow(message); ++i) Sleep(20);
        }
    });
    action();
    boxes.join();
    return texts;
}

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
        EXPECT_EQ(answerBox(
                      "TessalyOS Update", IDNO, [&] { command(204); }, 1000),
                  "")
            << url;
    }
    router.answer(
        "update_check&force=1",
        R"({"ok":true,"update_available":true,"latest_version":"3.5.0","notes":"N","download_url":"https://dl.invalid/x"})");
    answerBox("Check for Updates", IDOK, [&] { command(430); });
    EXPECT_EQ(answerBox("TessalyOS Update", IDNO, [&] { command(204); }),
              "New version available: TessalyOS 3.5.0\n\nN\n\nOpen download URL in browser?");
}

TEST_F(Frame, TwentyFramesLeaveNoHandlesBehind) {
    TestRouter telemetry(8291);
    telemetry.answer("", kTelemetry);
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
    // Wine reports no handle or GDI counts; there the lowest free handle slot stands in for the
    // count: every leaked handle below it pushes a new handle's value up.
    auto lowestFreeHandle = [] {
        HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        CloseHandle(probe);
        return reinterpret_cast<uintptr_t>(probe);
    };
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const uintptr_t slot = lowestFreeHandle();
    for (int i = 0; i < 20; ++i) cycle();
    DWORD handlesAfter = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
    EXPECT_LE(handlesAfter, handles + 4);
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi + 4);
    EXPECT_LE(lowestFreeHandle(), slot + 4 * 4);
    switchRouter = false;
}

TEST_F(Frame, DisconnectEndsTheFrameForANewLogin) {
    openFrame();
    switchRouter = false;
    command(433);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_TRUE(switchRouter);
    switchRouter = false;
    frame = nullptr;
}

}  // namespace
