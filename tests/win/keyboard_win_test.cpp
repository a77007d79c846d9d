// Everyday keyboard use, keys sent as a person types them: the login window's Tab cycle and where its
// focus starts, a view's find box, list and toolbar, the frame's accelerators, and the boxes and menus
// whose defaults a key press takes.
#include "frame_fixture.h"
#include "login_support.h"
#include "modal_steps.h"
#include "win_test_support.h"

#include <atomic>
#include <thread>

#include "frame/frame_internal_win32.h"
#include "frame/frame_win32.h"
#include "frame/navigation.h"
#include "views/view_ids.h"
#include "views/view_tabs.h"

namespace {

using wintest::typeKeys;

// Sends key strokes and checks the focus, selection, sorting and commands that follow, first in
// the login window and then in the signed-in frame. Keys go to the foreground window, so the tests
// bring theirs to the front and pump messages after typing. The frame tests pump through pumpKeys,
// which offers each message to translateFrameKeys before the usual dispatch. A menu or modal box
// keeps the test's thread in a loop of its own, so its keys come from a second thread.
class LoginKeys : public logintest::LoginWindowTest {};

TEST_F(LoginKeys, TabCyclesTheWholeWindowBothWays) {
    open();
    SetForegroundWindow(window);
    command(kConnectButton);  // no address: the status box shows why and joins the cycle
    ASSERT_TRUE(IsWindowVisible(item(kStatusEdit)));
    const int cycle[] = {kAddressEdit,   kUserEdit,    kPasswordEdit, kUnencryptedCheck, kConnectButton,
                         kTlsKeyButton, kNeighborList, kDetailsEdit,  kStatusEdit};
    const int count = int(std::size(cycle));
    SetFocus(item(kAddressEdit));
    // The goal is cycle[step % count]: step 1 expects the user field, and step 9 wraps round to
    // index 0, the address field.
    for (int step = 1; step <= count; ++step) {
        typeKeys({VK_TAB});
        // The key passes through the message queue, so the focus moves only while pumping. A
        // timeout is not handled here; the check below then fails and names the step.
        pump([&] { return GetFocus() == item(cycle[step % count]); }, 1000);
        EXPECT_EQ(GetFocus(), item(cycle[step % count])) << "Tab " << step;
    }
    for (int step = 1; step <= count; ++step) {
        typeKeys({VK_SHIFT, VK_TAB});
        // The focus is back on the address field, so the index runs backwards: step 1 gives 8, the
        // status box, and step 9 gives 0 again.
        const int expected = cycle[(count - step) % count];
        pump([&] { return GetFocus() == item(expected); }, 1000);
        EXPECT_EQ(GetFocus(), item(expected)) << "Shift+Tab " << step;
    }
    // The boxes stay read-only and their text selectable.
    for (int id : {kDetailsEdit, kStatusEdit}) {
        EXPECT_TRUE(GetWindowLongA(item(id), GWL_STYLE) & ES_READONLY);
        // An edit control limits a selection to its text, so a length of 4 also shows that the box
        // holds at least four characters.
        SendMessageA(item(id), EM_SETSEL, 0, 4);
        DWORD start = 0, end = 0;
        SendMessageA(item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(end - start, 4u);
    }
}

TEST_F(LoginKeys, FocusStartsInPasswordWhenAddressAndUserAreKnown) {
    struct Case {
        const char* host;
        const char* user;
        int focus;
    } cases[] = {{"192.168.88.1", "admin", kPasswordEdit}, {"", "admin", kAddressEdit}, {"192.168.88.1", "", kAddressEdit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + "/" + c.user);
        // Both are set before open(), because a new window fills its fields from them. TearDown
        // puts the saved values back.
        lastHost = c.host;
        lastUser = c.user;
        open();
        EXPECT_EQ(GetFocus(), item(c.focus));
        if (c.focus == kPasswordEdit) {
            SetForegroundWindow(window);
            // A virtual key without Shift types the small letter, hence "x" below. The address is
            // compared too, to show that the key went into one field only.
            typeKeys({'X'});
            pump([&] { return !text(kPasswordEdit).empty(); }, 1000);
            EXPECT_EQ(text(kPasswordEdit), "x");
            EXPECT_EQ(text(kAddressEdit), c.host);
        }
        closeWindow();
    }
}

using namespace frametest;

class FrameKeys : public SignedInFrame {
protected:
    // The session loop's pump: the frame's keys first.
    bool pumpKeys(const std::function<bool()>& done, int ms = 2000) {
        // The condition is tested before the deadline, so a condition that holds already gives
        // true even with no time left.
        auto end = GetTickCount() + DWORD(ms);
        for (;;) {
            if (done()) return true;
            if (GetTickCount() > end) return false;
            MSG msg;
            bool any = false;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                any = true;
                // WM_QUIT is dropped, so the pump ends by its condition or its time alone.
                if (msg.message == WM_QUIT) continue;
                // A key taken as an accelerator must not be dispatched as well, or the focused
                // control would act on it too.
                if (translateFrameKeys(msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (!any) Sleep(5);
        }
    }
    void press(std::initializer_list<WORD> keys, int ms = 150) {
        typeKeys(keys);
        // The condition never holds, so this pumps for the whole of ms and gives the effects of
        // the key time to run.
        pumpKeys([] { return false; }, ms);
    }
    HWND active() const { return reinterpret_cast<HWND>(SendMessageA(client(), WM_MDIGETACTIVE, 0, 0)); }
    bool maximized() const {
        BOOL is = FALSE;
        // The maximized flag of the active child comes back through the last parameter; the
        // returned handle is not needed.
        SendMessageA(client(), WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&is));
        return is != FALSE;
    }
};

TEST_F(FrameKeys, FindBoxListToolbarAndTabsByKeys) {
    openFrame();
    HWND view = views()[0];
    ViewState& state = stateOf(view);
    SetForegroundWindow(frame);
    press({VK_CONTROL, 'F'});
    ASSERT_EQ(GetFocus(), state.findEdit);
    press({'E'});
    EXPECT_EQ(logintest::textOf(state.findEdit), "e");
    press({VK_DOWN});
    EXPECT_EQ(GetFocus(), state.listView);
    EXPECT_EQ(logintest::textOf(state.findEdit), "e");
    press({VK_ESCAPE});
    EXPECT_EQ(GetFocus(), state.findEdit);
    press({VK_RETURN});
    EXPECT_EQ(GetFocus(), state.listView);
    press({VK_SPACE});  // the list has the keyboard: Space selects the row it landed on
    EXPECT_GE(selectedRow(state), 0);
    press({VK_CONTROL, '2'});  // by Name, then reversed
    EXPECT_EQ(state.sortColumn, 1);
    EXPECT_TRUE(state.sortAscending);
    EXPECT_EQ(listCell(view, 0, 1), "bridge");
    press({VK_CONTROL, '2'});
    EXPECT_FALSE(state.sortAscending);
    EXPECT_EQ(listCell(view, 0, 1), "wlan1");

    // The buttons come from the toolbar's own table, so a button added there joins the expected
    // order without a change here.
    std::vector<HWND> order{state.findEdit, state.listView};
    for (const ToolbarButton& button : toolbarFor("interfaces", screenDpi).buttons)
        order.push_back(GetDlgItem(view, button.id));
    if (state.tabControl) order.push_back(state.tabControl);
    // Disabled buttons (Remove with no row) are passed over.
    std::vector<HWND> expected;
    for (HWND control : order)
        if (IsWindowEnabled(control)) expected.push_back(control);
    expected.push_back(control(kTreeId));  // past the tabs: the navigation tree
    SetFocus(state.findEdit);
    std::vector<HWND> seen{GetFocus()};
    // The find box is already in the list, so one Tab fewer than there are stops is sent.
    // Comparing the whole list afterwards shows where the two orders part.
    while (seen.size() < expected.size()) {
        press({VK_TAB}, 60);
        seen.push_back(GetFocus());
    }
    EXPECT_EQ(seen, expected);
    press({VK_TAB});  // and from the tree back into the view
    // Coming from the tree, the focus lands on the list and not on the find box, so the find box
    // is one Shift+Tab back and the tree is one more.
    EXPECT_EQ(GetFocus(), state.listView);
    press({VK_SHIFT, VK_TAB});
    EXPECT_EQ(GetFocus(), state.findEdit);
    press({VK_SHIFT, VK_TAB});
    EXPECT_EQ(GetFocus(), control(kTreeId));
}

TEST_F(FrameKeys, EveryAcceleratorRunsItsCommand) {
    // The answer has to be in place before command(406) opens the view that asks for it.
    router.answer("ip", R"({"ok":true,"routes":[{"dst":"10.0.0.0/8"}]})");
    openFrame();
    command(406);
    SetForegroundWindow(frame);
    ASSERT_EQ(views().size(), 2u);

    press({VK_CONTROL, VK_SHIFT, 'K'});  // Cascade
    EXPECT_FALSE(maximized());
    RECT a = wintest::childRect(views()[0]), b = wintest::childRect(views()[1]);
    EXPECT_NE(a.left, b.left);
    press({VK_CONTROL, VK_SHIFT, 'T'});  // Tile
    a = wintest::childRect(views()[0]);
    b = wintest::childRect(views()[1]);
    // Either view may be the upper one, so both orders pass.
    EXPECT_TRUE(a.bottom <= b.top || b.bottom <= a.top) << "tiled views overlap";

    const int loads = router.requests("ip");
    // F5 refreshes the active view, so the one that loads "ip" is activated first. Exactly one
    // more request shows that one key press loads once.
    SendMessageA(client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(newestView()), 0);
    press({VK_F5});  // Refresh
    settle();
    EXPECT_EQ(router.requests("ip"), loads + 1);

    std::string about;
    ASSERT_TRUE(drive([&] { press({VK_F1}, 300); }, {pressBox("About TES-Quillet", IDOK, &about)}));
    EXPECT_EQ(about.rfind("Tessaly Desktop 3.4.15\n", 0), 0u);

    // Settings by its key, then its items by arrows: Down to "Show Table Gridlines", Enter.
    const bool grid = showGridLines;
    std::atomic<bool> menuSeen{false};
    // The menu's loop holds this thread inside the press below. The helper waits for a window of
    // class #32768, the class of popup menus, and leaves 80 ms after each key for the menu to
    // follow.
    std::thread keys([&] {
        for (int waited = 0; waited < 5000 && !FindWindowA("#32768", nullptr); waited += 20) Sleep(20);
        menuSeen = FindWindowA("#32768", nullptr) != nullptr;
        for (WORD key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
            typeKeys({key});
            Sleep(80);
        }
    });
    press({VK_CONTROL, VK_SHIFT, 'S'}, 300);
    pumpKeys([&] { return showGridLines != grid; }, 3000);
    // The join comes before menuSeen is read, and it is needed in any case: destroying a
    // std::thread that is still joinable ends the program.
    keys.join();
    EXPECT_TRUE(menuSeen);
    EXPECT_NE(showGridLines, grid);

    press({VK_CONTROL, VK_SHIFT, VK_F4});  // Close All
    EXPECT_TRUE(views().empty());

    press({VK_CONTROL, VK_SHIFT, 'R'});  // Switch Router
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_TRUE(switchRouter);
    // The flag is global and the frame's window is gone, so both are reset before the fixture or
    // another test uses them.
    switchRouter = false;
    frame = nullptr;
}

TEST_F(FrameKeys, StatusLabelShowsItsWholeTextAfterCascadeAndMaximize) {
    router.answer("ip", R"({"ok":true,"routes":[{"dst":"10.0.0.0/8"},{"dst":"10.1.0.0/16"}]})");
    openFrame();
    command(406);
    HWND routes = newestView();
    auto wholeText = [&](HWND view, const char* when) {
        SCOPED_TRACE(when);
        pump(50);
        HWND label = stateOf(view).statusLabel;
        const std::string text = logintest::textOf(label);
        // The answer above holds two routes; the other open view has three rows.
        EXPECT_EQ(text, view == routes ? "2 of 2 records" : "3 of 3 records");
        RECT client{}, bounds = wintest::childRect(label);
        GetClientRect(view, &client);
        HDC dc = GetDC(label);
        // A fresh DC has the system font selected. Measuring with the label's own font gives the
        // width the text really takes.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
        SIZE extent{};
        GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &extent);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        // Text larger than the label, or a label reaching below the client area, would be cut off.
        EXPECT_LE(extent.cx, bounds.right - bounds.left);
        EXPECT_LE(extent.cy, bounds.bottom - bounds.top);
        EXPECT_LE(bounds.bottom, client.bottom);
        EXPECT_TRUE(IsWindowVisible(label));
    };
    command(202);  // Cascade
    for (HWND view : views()) wholeText(view, "cascade");
    SendMessageA(client(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(routes), 0);
    wholeText(routes, "maximized");
}

TEST_F(FrameKeys, MaximizedViewButtonsRestoreAndClose) {
    router.answer("ip", R"({"ok":true,"routes":[{"dst":"10.0.0.0/8"}]})");
    openFrame();
    command(406);
    SendMessageA(client(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(newestView()), 0);
    HWND restore = control(kCmdRestoreView), close = control(kCmdCloseView);
    ASSERT_TRUE(restore && close);
    ASSERT_TRUE(maximized());
    EXPECT_TRUE(pumpUntil([&] { return IsWindowVisible(restore) && IsWindowVisible(close); }));
    RECT settings = wintest::childRect(control(kCmdSettings)), r = wintest::childRect(restore),
         c = wintest::childRect(close), area{};
    GetClientRect(frame, &area);
    // From left to right come Settings, Restore and Close, ending inside the frame. Edges may
    // touch but not overlap.
    EXPECT_LE(settings.right, r.left);
    EXPECT_LE(r.right, c.left);
    EXPECT_LE(c.right, area.right);
    EXPECT_EQ(c.right - c.left, dpiScale(22));

    // Clicked as a person clicks: the restore button restores, and its buttons go away.
    auto click = [&](HWND button) {
        RECT screen{};
        GetWindowRect(button, &screen);
        // The button events carry no position, so the cursor is moved to the middle of the button
        // first.
        SetCursorPos((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2);
        std::vector<INPUT> input{{INPUT_MOUSE, {.mi = {0, 0, 0, MOUSEEVENTF_LEFTDOWN, 0, 0}}},
                                 {INPUT_MOUSE, {.mi = {0, 0, 0, MOUSEEVENTF_LEFTUP, 0, 0}}}};
        SendInput(UINT(input.size()), input.data(), sizeof(INPUT));
        pumpKeys([] { return false; }, 300);
    };
    SetForegroundWindow(frame);
    click(restore);
    EXPECT_FALSE(maximized());
    EXPECT_EQ(views().size(), 2u);
    EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(restore) && !IsWindowVisible(close); }));

    SendMessageA(client(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(newestView()), 0);
    // The click goes to a place on the screen, so the button has to be visible there before it is
    // sent.
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(close) != FALSE; }));
    // Taken before the click: once the view is closed, active() names another one.
    HWND routes = active();
    click(close);
    EXPECT_FALSE(IsWindow(routes));
    EXPECT_EQ(views().size(), 1u);
}

TEST_F(FrameKeys, RebootBoxDefaultsToNoAndEnterTakesIt) {
    router.answer("sys_power", R"({"ok":true})");
    openFrame();
    SetForegroundWindow(frame);
    LONG noStyle = 0;
    ASSERT_TRUE(drive([&] { command(412); },
                      {[&] {
                          HWND box = visibleDialog("System Reboot");
                          if (!box) return false;
                          noStyle = GetWindowLongA(GetDlgItem(box, IDNO), GWL_STYLE);
                          const DWORD boxThread = GetWindowThreadProcessId(box, nullptr);
                          // This step runs on another thread than the box, and Windows restricts
                          // which threads may set the foreground window. Sharing input state with
                          // the box's thread for the length of the call lets the request through.
                          AttachThreadInput(GetCurrentThreadId(), boxThread, TRUE);
                          SetForegroundWindow(box);
                          AttachThreadInput(GetCurrentThreadId(), boxThread, FALSE);
                          typeKeys({VK_RETURN});
                          // The step counts as done only when Enter has really closed the box.
                          for (int waited = 0; waited < 3000 && IsWindow(box); waited += 20) Sleep(20);
                          return !IsWindow(box);
                      }}));
    EXPECT_EQ(noStyle & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // No request shows that Enter did not confirm the reboot.
    EXPECT_EQ(router.requests("sys_power"), 0);
}

TEST_F(FrameKeys, SystemMenuShowsTheAmpersand) {
    openFrame();
    std::wstring label;
    std::thread reader([&] {
        HWND menuWindow = nullptr;
        for (int waited = 0; waited < 5000 && !(menuWindow = FindWindowA("#32768", nullptr)); waited += 20) Sleep(20);
        if (!menuWindow) return;
        // MN_GETHMENU gives the menu handle behind a popup window, so the labels can be read as
        // stored, before drawing turns "&&" into "&".
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
            if (std::wstring(text).find(L"Clock") == 0) label = text;
        }
        // The command below returns only when the menu is gone. The menu is cancelled by message,
        // with Escape as a second way out.
        PostMessageA(frame, WM_CANCELMODE, 0, 0);
        typeKeys({VK_ESCAPE});
    });
    // A navigation command's number is kNavFirstCommand plus the row's index in the table, so the
    // row is found by its key and not by a fixed number.
    int systemRow = 0;
    while (std::string_view(navigationTable()[size_t(systemRow)].viewKey) != "sys_menu") ++systemRow;
    SetForegroundWindow(frame);
    command(kNavFirstCommand + systemRow);
    // The helper writes label, so it has to finish before label is read.
    reader.join();
    EXPECT_EQ(narrow(label), "Clock && NTP");  // a menu draws "&&" as one "&"
}

}  // namespace
