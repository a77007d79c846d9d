// The view window: tabs, toolbar, columns, the virtual list with its filter, sort and colours.
#include "frame_fixture.h"

#include <algorithm>
#include <cstring>
#include "win_test_support.h"

#include "app/utf8.h"
#include "app/theme.h"
#include "views/view_ids.h"

namespace {
using wintest::typeKeys;
using wintest::clipboardText;

using namespace frametest;

// The helpers act on a view by sending it the messages its controls would send, then read the
// result back from its ViewState or from the controls themselves. Messages sent this way are
// handled before SendMessageA returns, so only steps that wait for a router answer need settle()
// before the checks.
class View : public SignedInFrame {
protected:
    // A restored view opened by a frame command (the first Interfaces view is closed).
    HWND open(int commandId) {
        openFrame();
        // The restore must come before closeAll(), because it works on the view that openFrame()
        // left behind.
        SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
        closeAll();
        command(commandId);
        return newestView();
    }
    static HWND item(HWND view, int id) { return GetDlgItem(view, id); }
    void selectTab(HWND view, int index) {
        ViewState& state = stateOf(view);
        SendMessageA(state.tabControl, TCM_SETCURSEL, index, 0);
        // TCM_SETCURSEL moves the selection without raising TCN_SELCHANGE, so the notification a
        // mouse click would cause is sent by hand. Without it the view would keep its old columns
        // and rows.
        NMHDR change{state.tabControl, UINT_PTR(kViewTabsId), UINT(TCN_SELCHANGE)};
        SendMessageA(view, WM_NOTIFY, kViewTabsId, reinterpret_cast<LPARAM>(&change));
        settle();
    }
    static void clickColumn(HWND view, int column) {
        NMLISTVIEW click{};
        click.hdr = {stateOf(view).listView, UINT_PTR(kViewListId), UINT(LVN_COLUMNCLICK)};
        // A header click belongs to no row, so iItem is -1 and only iSubItem carries the column.
        click.iItem = -1;
        click.iSubItem = column;
        SendMessageA(view, WM_NOTIFY, kViewListId, reinterpret_cast<LPARAM>(&click));
    }
    static std::string column(HWND view, int index) {
        std::string cells;
        for (int i = 0; i < itemCount(view); ++i) cells += (i ? "," : "") + listCell(view, i, index);
        return cells;
    }
    static std::string status(HWND view) { return logintest::textOf(stateOf(view).statusLabel); }
    // Colours the list would paint item i with.
    static std::pair<COLORREF, COLORREF> paintColours(HWND view, int i) {
        // Plays both custom-draw stages on one structure. A real list asks about single items only
        // if the CDDS_PREPAINT answer is CDRF_NOTIFYITEMDRAW, so that answer is checked first. The
        // item stage then leaves its colours in clrText and clrTextBk.
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr = {stateOf(view).listView, UINT_PTR(kViewListId), UINT(NM_CUSTOMDRAW)};
        draw.nmcd.dwDrawStage = CDDS_PREPAINT;
        EXPECT_EQ(SendMessageA(view, WM_NOTIFY, kViewListId, reinterpret_cast<LPARAM>(&draw)), CDRF_NOTIFYITEMDRAW);
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = DWORD_PTR(i);
        EXPECT_EQ(SendMessageA(view, WM_NOTIFY, kViewListId, reinterpret_cast<LPARAM>(&draw)), CDRF_NEWFONT);
        return {draw.clrText, draw.clrTextBk};
    }
};

TEST_F(View, TabGroupsFollowTheOpeningKey) {
    HWND addresses = open(402);
    HWND tabs = stateOf(addresses).tabControl;
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 9);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(columnCount(addresses), 3);

    command(401);  // ARP opens the same group with its own tab selected
    EXPECT_EQ(SendMessageA(stateOf(newestView()).tabControl, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(columnCount(newestView()), 8);

    command(300);  // Quick Set: no tabs, toolbar and list at the top
    HWND quickset = newestView();
    EXPECT_EQ(stateOf(quickset).tabControl, nullptr);
    EXPECT_EQ(logintest::childRect(item(quickset, kViewRefreshId)).top, dpiScale(5));
    // With no tab strip the list starts at 36 units; a view with tabs starts it 30 units lower, as
    // LayoutFollowsTheWindowDpi checks.
    EXPECT_EQ(logintest::childRect(stateOf(quickset).listView).top, dpiScale(36));
}

TEST_F(View, TabChangeReloadsKeepsFindAndTitle) {
    HWND view = open(302);
    SetWindowTextA(stateOf(view).findEdit, "e");
    clickColumn(view, 1);
    ASSERT_EQ(columnCount(view), 10);
    // The row is selected after the find text and the sort are set, since either of them refills
    // the list and a refill drops the selection.
    logintest::selectItem(stateOf(view).listView, 0);  // Comment needs a selected row
    EXPECT_TRUE(IsWindowEnabled(item(view, kViewCommentId)));
    const int before = router.requests("interfaces");

    selectTab(view, 1);  // "Bridge"
    EXPECT_EQ(stateOf(view).viewKey, "bridge");
    // The sort made by the column click above is reset to -1 by the tab change, while the find
    // text survives it.
    EXPECT_EQ(stateOf(view).sortColumn, -1);
    EXPECT_EQ(columnCount(view), 6);
    // The Bridge tab loads from the same "interfaces" request, so exactly one more is counted.
    EXPECT_EQ(router.requests("interfaces"), before + 1);
    EXPECT_EQ(logintest::textOf(stateOf(view).findEdit), "e");
    EXPECT_EQ(logintest::textOf(view), "Interfaces");
    EXPECT_FALSE(IsWindowEnabled(item(view, kViewCommentId)));

    selectTab(view, 0);
    // Returning to the first tab does not bring the old selection back; a row has to be selected
    // again before Comment is enabled.
    logintest::selectItem(stateOf(view).listView, 0);
    EXPECT_TRUE(IsWindowEnabled(item(view, kViewCommentId)));
    EXPECT_EQ(columnCount(view), 10);
}

TEST_F(View, FindAndColumnClicksWithoutARouterCall) {
    HWND view = open(302);
    ASSERT_EQ(itemCount(view), 3);
    EXPECT_EQ(column(view, 1), "ether1,wlan1,bridge");
    // Compared again after the filters and sorts below: they must work on the rows already loaded.
    const int calls = router.requests("interfaces");

    // Upper-case "ETH" has to find "ether1", so the match ignores case. The status counts the
    // shown rows against the loaded ones.
    SetWindowTextA(stateOf(view).findEdit, "ETH");
    EXPECT_EQ(column(view, 1), "ether1");
    EXPECT_EQ(status(view), "1 of 3 records");
    SetWindowTextA(stateOf(view).findEdit, "nothing like it");
    EXPECT_EQ(itemCount(view), 0);
    EXPECT_EQ(status(view), "0 of 3 records");
    SetWindowTextA(stateOf(view).findEdit, "");
    EXPECT_EQ(status(view), "3 of 3 records");

    clickColumn(view, 1);
    EXPECT_EQ(column(view, 1), "bridge,ether1,wlan1");
    // A second click on the same column reverses the order.
    clickColumn(view, 1);
    EXPECT_EQ(column(view, 1), "wlan1,ether1,bridge");
    // wlan1 and bridge are both DOWN. Ascending gives wlan1, bridge, ether1; descending gives
    // ether1, wlan1, bridge. Simply reversing the ascending list would give ether1, bridge, wlan1
    // and fail the second check.
    clickColumn(view, 8);  // State: equal cells keep load order both ways
    EXPECT_EQ(column(view, 1), "wlan1,bridge,ether1");
    clickColumn(view, 8);
    EXPECT_EQ(column(view, 1), "ether1,wlan1,bridge");
    EXPECT_EQ(router.requests("interfaces"), calls);

    // The selection names an item of the old order: a refill drops it.
    logintest::selectItem(stateOf(view).listView, 1);
    SetWindowTextA(stateOf(view).findEdit, "e");
    EXPECT_EQ(logintest::selectedItem(stateOf(view).listView), -1);
}

TEST_F(View, RowColoursFollowTheThemeAndTheRowState) {
    HWND view = open(302);
    // Pairs a theme index with the text colour expected for an interface that is up: themes 0 and
    // 3 share the darker green, 1 and 2 the lighter one.
    struct Case {
        int theme;
        COLORREF up;
    } cases[] = {{0, RGB(21, 128, 61)}, {1, RGB(134, 239, 172)}, {2, RGB(134, 239, 172)}, {3, RGB(21, 128, 61)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        selectTheme(c.theme);
        const Theme& theme = kThemes[c.theme];
        // Item 0 is up and even, item 1 is disabled and odd, item 2 is down. Disabled and down
        // rows share one grey in all four themes, while the background depends on whether the
        // index is even or odd.
        auto [upText, evenBack] = paintColours(view, 0);
        EXPECT_EQ(upText, c.up);
        EXPECT_EQ(evenBack, theme.listBackground);
        auto [disabledText, oddBack] = paintColours(view, 1);  // flagged "X"
        EXPECT_EQ(disabledText, RGB(148, 163, 184));
        EXPECT_EQ(oddBack, theme.listAltBackground);
        auto [downText, back] = paintColours(view, 2);
        EXPECT_EQ(downText, RGB(148, 163, 184));
        // Only three rows are loaded, so index 7 has no row behind it; painting it must fall back
        // to the theme's plain list text.
        auto [pastEnd, ignored] = paintColours(view, 7);
        EXPECT_EQ(pastEnd, theme.listText);
    }
}

TEST_F(View, FailedLoadShowsTheRoutersReason) {
    // Set before open(), because opening the view already sends the first request.
    router.answer("interfaces", R"({"ok":false,"error":"Permission denied"})");
    HWND view = open(302);
    EXPECT_EQ(itemCount(view), 0);
    EXPECT_EQ(status(view), "Permission denied");
    // An answer that is not JSON holds no reason to show, so the view falls back to its general
    // message.
    router.answer("interfaces", "not json");
    SendMessageA(view, WM_COMMAND, kViewRefreshId, 0);
    settle();
    EXPECT_EQ(status(view), "Unable to load router data.");
    router.answer("interfaces", kInterfacesAnswer);
    SendMessageA(view, WM_COMMAND, kViewRefreshId, 0);
    settle();
    EXPECT_EQ(status(view), "3 of 3 records");
}

TEST_F(View, LayoutFollowsTheWindowDpi) {
    HWND view = open(302);
    // The size travels in the message itself, and the layout must follow it whatever size the
    // window really has.
    SendMessageA(view, WM_SIZE, SIZE_RESTORED, MAKELPARAM(dpiScale(700), dpiScale(400)));
    ViewState& state = stateOf(view);
    RECT list = logintest::childRect(state.listView);
    // 30 units of tabs plus 36 of toolbar. Each part is scaled on its own, as in the other sums
    // here, because scaling the total could round to a different pixel.
    EXPECT_EQ(list.top, dpiScale(30) + dpiScale(36));
    EXPECT_EQ(list.right - list.left, dpiScale(700));
    RECT find = logintest::childRect(state.findEdit);
    EXPECT_EQ(find.left, state.findEditX);
    EXPECT_EQ(find.right - find.left, dpiScale(235));
    RECT label = logintest::childRect(state.statusLabel);
    EXPECT_EQ(label.left, dpiScale(8));
    // At 96 DPI this is 400 + 2 - 24 = 378, which keeps the label near the bottom edge.
    EXPECT_EQ(label.top, dpiScale(400) + dpiScale(2) - dpiScale(24));
}

TEST_F(View, InterfaceCommentGoesToTheRouterAndReloads) {
    HWND view = open(302);
    logintest::selectItem(stateOf(view).listView, 0);
    router.answer("if_comment", R"({"ok":true})");
    const int loads = router.requests("interfaces");
    std::vector<std::string> shown;
    // The command blocks this thread while the prompt is open, so answerPrompt fills in and
    // accepts the prompt from a helper thread.
    ASSERT_TRUE(wintest::answerPrompt("Interface comment", [&] { SendMessageA(view, WM_COMMAND, kViewCommentId, 0); },
                                      {{"to \"core\""}, true, &shown}));
    settle();
    EXPECT_EQ(shown, std::vector<std::string>{"uplink"});
    // The name comes from the selected row, and the quotes typed into the prompt must arrive
    // escaped in the JSON body.
    EXPECT_EQ(router.lastBody("if_comment"), R"({"name":"ether1","comment":"to \"core\""})");
    EXPECT_EQ(router.requests("interfaces"), loads + 1);

    // A refusal is shown and nothing reloads; a cancelled prompt sends nothing.
    router.answer("if_comment", R"({"ok":false,"error":"read-only"})");
    // The reload after the first comment dropped the selection, so the row is selected again.
    logintest::selectItem(stateOf(view).listView, 0);
    std::string refusal;
    // The refusal appears in a message box that blocks the GUI thread as well. This second helper
    // must therefore be waiting before the prompt is answered; it reads the text and presses OK.
    std::thread box([&] {
        HWND message = wintest::waitForWindow("#32770", "Router operation");
        if (!message) return;
        refusal = wintest::textOf(GetDlgItem(message, 0xFFFF));
        PostMessageA(message, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(wintest::answerPrompt("Interface comment", [&] { SendMessageA(view, WM_COMMAND, kViewCommentId, 0); },
                                      {{"x"}, true, nullptr}));
    settle();
    // Joined only after settle(), so this thread keeps handling messages while the box may still
    // have to appear. The join also makes refusal ready to read.
    box.join();
    EXPECT_EQ(refusal, "read-only");
    EXPECT_EQ(router.requests("interfaces"), loads + 1);
    const int sent = router.requests("if_comment");
    logintest::selectItem(stateOf(view).listView, 0);
    ASSERT_TRUE(wintest::answerPrompt("Interface comment", [&] { SendMessageA(view, WM_COMMAND, kViewCommentId, 0); },
                                      {{"y"}, false, nullptr}));
    EXPECT_EQ(router.requests("if_comment"), sent);
}

TEST_F(View, KeysCopyRowsFindAndRefresh) {
    HWND view = open(302);
    HWND list = stateOf(view).listView;
    // typeKeys sends real keyboard input, which goes to the focused control of the foreground
    // window. It is only queued, hence the pump() after each combination.
    SetForegroundWindow(frame);
    SetFocus(list);
    logintest::selectItem(list, 1);
    typeKeys({VK_CONTROL, 'C'});
    pump(200);
    const std::string header = "F\tName\tType\tMTU\tTx\tRx\tTx p/s\tRx p/s\tState\tComment\r\n";
    // Ctrl+C copies the header and the selected row, tab-separated with CRLF endings. The four
    // empty rate cells still take their tabs, so the columns stay aligned.
    EXPECT_EQ(clipboardText(view), header + "X\twlan1\tWireless\t1500\t\t\t\t\tDOWN\t\r\n");

    // wlan1 has no "d" in its name and matches through its State, "DOWN", so the search covers
    // more than the name column.
    SetWindowTextA(stateOf(view).findEdit, "d");  // wlan1 and bridge, shown sorted by name
    clickColumn(view, 1);
    SetFocus(list);
    // With Shift, all shown rows are copied in their shown order without a selection; the
    // filtered-out ether1 is left out.
    typeKeys({VK_CONTROL, VK_SHIFT, 'C'});
    pump(200);
    EXPECT_EQ(clipboardText(view),
              header + "R\tbridge\tBridge\t1500\t\t\t\t\tDOWN\t\r\n" + "X\twlan1\tWireless\t1500\t\t\t\t\tDOWN\t\r\n");

    const int loads = router.requests("interfaces");
    typeKeys({VK_F5});
    pump(200);
    EXPECT_EQ(router.requests("interfaces"), loads + 1);
    typeKeys({VK_CONTROL, 'F'});
    pump(100);
    EXPECT_EQ(GetFocus(), stateOf(view).findEdit);
}

}  // namespace

namespace {

// Compares two sort keys byte by byte. When one key is the beginning of the other, the shorter
// comes first: keys of 2 and 3 bytes that agree in the first 2 give -1. The result is reduced to
// -1, 0 or 1, because only the sign of memcmp has a meaning.
int keyOrder(const std::string& a, const std::string& b) {
    std::string ka, kb;
    appendLocaleSortKey(a, ka);
    appendLocaleSortKey(b, kb);
    int c = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
    if (c == 0) c = ka.size() < kb.size() ? -1 : (ka.size() > kb.size() ? 1 : 0);
    return (c > 0) - (c < 0);
}

TEST(ViewCollation, SortKeysOrderCellsAsLstrcmpi) {
    // The cells mix letter case, digits, punctuation, spaces, accents and non-Latin text, where
    // plain byte order and locale order differ.
    const std::vector<std::string> cells = {"",     "a",  "A",         "b",    "ether10",  "ether2",   "Ether1",
                                            "10",   "9",  "100",       "a-b",  "ab",       "a b",      "co-op",
                                            "coop", "_x", "\xc3\xa9t\xc3\xa9", "Zeta", "10.0.0.2", "10.0.0.10",
                                            "\xc3\x84rger", "Z\xc3\xbcrich", "\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1"};
    for (const std::string& a : cells) {
        for (const std::string& b : cells) {
            // The expected order is asked of lstrcmpiW at run time, as it depends on the user's
            // locale. Each pair is tried both ways round and each cell against itself, so equality
            // and symmetry are checked too.
            int expected = lstrcmpiW(utf8ToUtf16<wchar_t>(a).c_str(), utf8ToUtf16<wchar_t>(b).c_str());
            EXPECT_EQ(keyOrder(a, b), (expected > 0) - (expected < 0)) << "'" << a << "' vs '" << b << "'";
        }
    }
}

}  // namespace
