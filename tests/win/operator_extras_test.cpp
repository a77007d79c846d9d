// A list's context menu and its CSV export, remembered columns, and the login window's recent routers.
#include "modal_steps.h"

#include <iterator>
#include <thread>

#include "login/recent_popup_win32.h"
#include "views/view_ids.h"

namespace {
using wintest::typeKeys;
using wintest::clipboardText;

using namespace frametest;

// Takes a point in the window's client area. The button events carry no position and act where the
// cursor is, so the cursor is moved first, and the window must be visible and uncovered at that
// point.
void rightClick(HWND window, POINT at) {
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    INPUT input[2] = {{INPUT_MOUSE, {.mi = {0, 0, 0, MOUSEEVENTF_RIGHTDOWN, 0, 0}}},
                      {INPUT_MOUSE, {.mi = {0, 0, 0, MOUSEEVENTF_RIGHTUP, 0, 0}}}};
    SendInput(2, input, sizeof(INPUT));
}

// Waits for a pop-up menu, reads its items ("text=id", "" for a separator) and presses key in it.
Step pickFromMenu(WORD key, std::vector<std::string>* items = nullptr) {
    // The step runs later, while the menu is open, so key and the items pointer are captured by
    // value. The vector it points to must live until then.
    return [=] {
        HWND shown = nullptr;
        // Waits up to 5 s in steps of 20 ms for a visible window of the system's menu class.
        // Without one the step returns false.
        for (int waited = 0; waited < 5000 && !shown; waited += 20) {
            HWND found = FindWindowA("#32768", nullptr);
            if (found && IsWindowVisible(found)) shown = found;
            else Sleep(20);
        }
        if (!shown) return false;
        if (items) {
            // Gets the menu handle from the pop-up's window, as the test has no other access to
            // the menu.
            HMENU menu = reinterpret_cast<HMENU>(SendMessageW(shown, MN_GETHMENU, 0, 0));
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                wchar_t text[64] = {};
                GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
                // A separator has no text, which is how it becomes "". Text beyond 63 characters
                // would be cut off by the buffer.
                items->push_back(text[0] ? narrow(text) + "=" + std::to_string(GetMenuItemID(menu, i)) : "");
            }
        }
        // The key is an item's mnemonic: with "&Copy Row" in the menu, 'C' picks it without Enter.
        typeKeys({key});
        return true;
    };
}

// The local date, not UTC, with zeros in front of short numbers, as the export puts it in its
// proposed file name.
std::string today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char date[16];
    snprintf(date, sizeof date, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
    return date;
}

// Tests on one list view in a signed-in frame. They send the list the messages a user's actions
// would cause and read the results back from the list, the clipboard or the settings file.
class OperatorList : public SignedInFrame {
protected:
    // A restored view opened by a frame command (the first Interfaces view is closed).
    HWND open(int commandId) {
        // The first view is restored and closed before the command runs, so newestView can only be
        // the view the command opened.
        openFrame();
        SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
        closeAll();
        command(commandId);
        return newestView();
    }
    HWND list(HWND view) const { return stateOf(view).listView; }
    void focusList(HWND view) {
        // Keyboard input goes to the focused window of the foreground program, so both are set
        // before keys are typed.
        SetForegroundWindow(frame);
        SetFocus(list(view));
        pump(50);
    }
    std::vector<int> columnOrder(HWND view) {
        // The list view fills as many ints as it is told, so the vector has one per column. The
        // result holds column indexes from left to right: {1, 0, 2} shows column 1 first.
        std::vector<int> order(size_t(columnCount(view)));
        SendMessageA(list(view), LVM_GETCOLUMNORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()));
        return order;
    }
    // In pixels at the screen's DPI, so tests compare it with dpiScale values.
    int width(HWND view, int column) { return int(SendMessageA(list(view), LVM_GETCOLUMNWIDTH, column, 0)); }
    void selectTab(HWND view, int index) {
        ViewState& state = stateOf(view);
        // Setting the tab by message sends no change notification, so the view would not notice.
        // The notification is sent by hand below.
        SendMessageA(state.tabControl, TCM_SETCURSEL, index, 0);
        NMHDR change{state.tabControl, UINT_PTR(kViewTabsId), UINT(TCN_SELCHANGE)};
        SendMessageA(view, WM_NOTIFY, kViewTabsId, reinterpret_cast<LPARAM>(&change));
        settle();
    }
};

// Copied text starts with this line for a single row as well as for the whole list, with tabs
// between the ten columns.
const std::string kHeader = "F\tName\tType\tMTU\tTx\tRx\tTx p/s\tRx p/s\tState\tComment\r\n";

TEST_F(OperatorList, ContextMenuFromMouseAndKeysRunsTheListCommands) {
    HWND view = open(302);
    focusList(view);
    // Rows count from 0, so this is the second one, wlan1.
    logintest::selectItem(list(view), 1);

    std::vector<std::string> items;
    // Shift+F10 opens the context menu from the keyboard. The step runs while the menu is open and
    // collects its items before it presses the key.
    ASSERT_TRUE(drive([&] { typeKeys({VK_SHIFT, VK_F10}); }, {pickFromMenu('C', &items)}));
    const std::vector<std::string> expected = {
        "&Copy Row\tCtrl+C=614", "Copy &All\tCtrl+Shift+C=615", "", "&Export CSV...=616", "", "&Refresh\tF5=604"};
    EXPECT_EQ(items, expected);
    // Gives the chosen command time to run before the clipboard is read.
    pump(100);
    // Empty columns keep their tabs: after 1500 come four empty traffic fields, hence five tabs
    // before DOWN, and the empty comment leaves one tab at the end.
    EXPECT_EQ(clipboardText(view), kHeader + "X\twlan1\tWireless\t1500\t\t\t\t\tDOWN\t\r\n");

    focusList(view);
    // The menu key is the other keyboard way in. Copy All takes the three rows although one is
    // selected.
    ASSERT_TRUE(drive([&] { typeKeys({VK_APPS}); }, {pickFromMenu('A')}));
    pump(100);
    EXPECT_EQ(clipboardText(view), kHeader + "R\tether1\tEthernet\t1500\t\t\t\t\tUP\tuplink\r\n" +
                                       "X\twlan1\tWireless\t1500\t\t\t\t\tDOWN\t\r\n" +
                                       "R\tbridge\tBridge\t1500\t\t\t\t\tDOWN\t\r\n");

    const int loads = router.requests("interfaces");
    // The message reads from the left field which rectangle is wanted, then overwrites the
    // structure with the result, so the code has to be set first.
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(list(view), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
    // 20 pixels in from the left and halfway down the third row, so the click lands on an item.
    ASSERT_TRUE(drive([&] { rightClick(list(view), {row.left + 20, (row.top + row.bottom) / 2}); }, {pickFromMenu('R')}));
    // Exactly one more request: the menu's Refresh loads once.
    EXPECT_EQ(router.requests("interfaces"), loads + 1);
}

TEST_F(OperatorList, ExportWritesTheShownRowsAndColumnsAsCsv) {
    // The comments are picked for their CSV quoting: one with quotes and a comma, one with a
    // leading space and a non-ASCII letter, one with a line break.
    router.answer("interfaces",
                  R"({"ok":true,"interfaces":[)"
                  R"({"flags":"R","name":"ether1","type":"Ethernet","mtu":1500,"operstate":"UP","comment":"say \"hi\", ok"},)"
                  R"({"flags":"X","name":"wlan1","type":"Wireless","mtu":1500,"operstate":"DOWN","comment":" Z\u00fcrich"},)"
                  R"({"flags":"R","name":"bridge","type":"Bridge","mtu":1500,"operstate":"DOWN","comment":"a\nb"}]})");
    HWND view = open(302);
    // Each of the three rows holds an "e", so none is filtered out.
    SetWindowTextA(stateOf(view).findEdit, "e");
    // A click on the header of column 1, Name, sent as the notification the list view would send.
    NMLISTVIEW click{};
    click.hdr = {list(view), UINT_PTR(kViewListId), UINT(LVN_COLUMNCLICK)};
    click.iSubItem = 1;
    SendMessageA(view, WM_NOTIFY, kViewListId, reinterpret_cast<LPARAM>(&click));  // by name: bridge first
    const int dragged[] = {9, 1, 0, 2, 3, 4, 5, 6, 7, 8};  // Comment, then Name, dragged to the front
    // Changes just the display order; the columns keep their indexes. The export must follow what
    // is shown.
    SendMessageA(list(view), LVM_SETCOLUMNORDERARRAY, std::size(dragged), reinterpret_cast<LPARAM>(dragged));
    focusList(view);

    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    // The process id keeps test programs running at the same time from using the same file.
    // GetTempPathA ends its result with a backslash, so the name can follow directly.
    const std::string path = std::string(folder) + "tes-export-" + std::to_string(GetCurrentProcessId()) + ".csv";
    std::string proposed;
    // Two steps, as one modal loop follows the other: the menu, then the file dialog. The second
    // also notes the name the dialog proposed.
    ASSERT_TRUE(drive([&] { typeKeys({VK_SHIFT, VK_F10}); },
                      {pickFromMenu('E'), chooseFile("Export CSV", path, &proposed)}));
    EXPECT_EQ(proposed, "127.0.0.1-Interfaces-" + today() + ".csv");
    // The file starts with the UTF-8 byte order mark. It is a literal of its own because the C of
    // "Comment" would otherwise be read as another hex digit. Fields with a comma, a quote, a line
    // break or a leading space are quoted, and quotes inside are doubled.
    EXPECT_EQ(readFile(path),
              "\xEF\xBB\xBF"
              "Comment,Name,F,Type,MTU,Tx,Rx,Tx p/s,Rx p/s,State\r\n"
              "\"a\nb\",bridge,R,Bridge,1500,,,,,DOWN\r\n"
              "\"say \"\"hi\"\", ok\",ether1,R,Ethernet,1500,,,,,UP\r\n"
              "\" Z\xC3\xBCrich\",wlan1,X,Wireless,1500,,,,,DOWN\r\n");
    DeleteFileA(path.c_str());
}

TEST_F(OperatorList, ColumnWidthsAndOrderComeBackPerViewKey) {
    HWND view = open(302);
    // The untouched layout, kept for the last check, where a bad setting must lead back to it.
    const int defaultWidth = width(view, 1);
    const std::vector<int> defaultOrder = columnOrder(view);
    // In pixels on this screen: at 144 DPI this is 360, while the settings file must still say
    // 240.
    const int wider = dpiScale(240);
    SendMessageA(list(view), LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(wider, 0));
    const std::vector<int> moved = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9};
    SendMessageA(list(view), LVM_SETCOLUMNORDERARRAY, moved.size(), reinterpret_cast<LPARAM>(moved.data()));

    // A tab change keeps the layout of the key it leaves; the other key keeps its own.
    selectTab(view, 1);
    // The layout is stored under the view key, which changes with the tab although the window
    // stays the same.
    EXPECT_EQ(stateOf(view).viewKey, "bridge");
    EXPECT_NE(width(view, 1), wider);
    selectTab(view, 0);
    EXPECT_EQ(width(view, 1), wider);
    EXPECT_EQ(columnOrder(view), moved);
    // Kept at 96 DPI whatever the screen's.
    const std::string ini = iniText();
    // Takes the one line for this key. The commas around 240 make sure it is a whole number in the
    // list and not part of a longer one.
    const size_t saved = ini.find("interfaces=");
    ASSERT_NE(saved, std::string::npos) << ini;
    EXPECT_NE(ini.substr(saved, ini.find('\n', saved) - saved).find(",240,"), std::string::npos) << ini;

    // Closed and opened again, then after the frame went away (the program's restart).
    SendMessageA(list(view), LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(wider + dpiScale(30), 0));
    closeAll();
    command(302);
    EXPECT_EQ(width(newestView(), 1), wider + dpiScale(30));
    EXPECT_EQ(columnOrder(newestView()), moved);
    DestroyWindow(frame);
    pump(50);
    openFrame();
    // openFrame brings up a first view by itself, so the layout must return without a command.
    HWND reopened = views().at(0);
    EXPECT_EQ(keyOf(reopened), "interfaces");
    EXPECT_EQ(width(reopened, 1), wider + dpiScale(30));
    EXPECT_EQ(columnOrder(reopened), moved);

    // A value that is not a layout gives the columns their own widths again.
    closeAll();
    WritePrivateProfileStringW(L"Columns", L"interfaces", L"9,x|0", widen(settingsPath()).c_str());
    command(302);
    EXPECT_EQ(width(newestView(), 1), defaultWidth);
    EXPECT_EQ(columnOrder(newestView()), defaultOrder);
}

// ---- the login window's recent routers ----

class RecentRouterPopup : public logintest::LoginWindowTest {
protected:
    // A WM_QUIT left in the thread's queue would end the next test's message loop at once, so it
    // is removed after the base class has closed down. signedIn is global and is put back for the
    // same reason.
    void TearDown() override {
        LoginWindowTest::TearDown();
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        signedIn = false;
    }
    // What the pop-up lists now. The tests take an empty result as a closed pop-up.
    std::vector<std::string> popupAddresses() {
        std::vector<std::string> addresses;
        for (const RecentRouter& entry : recentPopupEntries(item(kAddressEdit))) addresses.push_back(entry.address);
        return addresses;
    }
    bool ticked() { return SendMessageA(item(kUnencryptedCheck), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // Selects the old text and sends characters one by one, so the first replaces it and the edit
    // control reports changes as it does for typing. Suited to ASCII text.
    void typeInAddress(const char* text) {
        SetForegroundWindow(window);
        SetFocus(item(kAddressEdit));
        SendMessageA(item(kAddressEdit), EM_SETSEL, 0, -1);
        for (const char* c = text; *c; ++c) SendMessageW(item(kAddressEdit), WM_CHAR, WPARAM(*c), 0);
    }
};

constexpr const char* kPin = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

TEST_F(RecentRouterPopup, EntriesNewestFirstAndChoosingOneFillsTheFour) {
    // Added oldest first, so edge.lan is the newest. The values are address, user, whether
    // unencrypted is allowed, and the pin.
    rememberSignIn({"https://10.0.0.9:8443", "ops", false, kPin});
    rememberSignIn({"http://10.0.0.1:8080", "admin", true, ""});
    rememberSignIn({"edge.lan", "root", false, ""});
    open();
    // The newest entry, as it was typed.
    EXPECT_EQ(text(kAddressEdit), "edge.lan");
    EXPECT_EQ(text(kUserEdit), "root");
    EXPECT_FALSE(ticked());
    // Filling in the address on opening does not bring up the list.
    EXPECT_TRUE(popupAddresses().empty());

    // Both http addresses match and edge.lan does not. The order stays newest first.
    typeInAddress("ht");
    EXPECT_EQ(popupAddresses(), (std::vector<std::string>{"http://10.0.0.1:8080", "https://10.0.0.9:8443"}));
    typeInAddress("https");
    EXPECT_EQ(popupAddresses(), (std::vector<std::string>{"https://10.0.0.9:8443"}));
    // No address matches, so the pop-up goes away.
    typeInAddress("x");
    EXPECT_TRUE(popupAddresses().empty());

    // Alt+Down lists them all; Down twice and Enter chooses the second.
    SetFocus(item(kAddressEdit));
    typeKeys({VK_MENU, VK_DOWN});
    // Typed keys arrive through the message queue, so the test pumps until the three entries are
    // listed.
    pump([&] { return popupAddresses().size() == 3; });
    EXPECT_EQ(popupAddresses(),
              (std::vector<std::string>{"edge.lan", "http://10.0.0.1:8080", "https://10.0.0.9:8443"}));
    typeKeys({VK_DOWN});
    typeKeys({VK_DOWN});
    typeKeys({VK_RETURN});
    pump([&] { return popupAddresses().empty(); });
    EXPECT_EQ(text(kAddressEdit), "http://10.0.0.1:8080");
    EXPECT_EQ(text(kUserEdit), "admin");
    EXPECT_TRUE(ticked());
    // The chosen entry has no pin, so the button keeps its plain text; with a pin it says "TLS key
    // set", as below.
    EXPECT_EQ(text(kTlsKeyButton), "TLS key");
    EXPECT_EQ(text(kStatusEdit), "") << "Enter chose the entry, it did not connect";

    // A click on the pinned entry: its pin is set and the tick cleared and off.
    typeInAddress("https");
    HWND popup = FindWindowW(L"TesRecentPopup", nullptr);
    ASSERT_NE(popup, nullptr);
    // Typing "https" left one entry in the list, so a point near the top left corner hits it.
    SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(text(kAddressEdit), "https://10.0.0.9:8443");
    EXPECT_EQ(text(kUserEdit), "ops");
    EXPECT_FALSE(ticked());
    // With a pin set, the unencrypted choice is not offered.
    EXPECT_FALSE(IsWindowEnabled(item(kUnencryptedCheck)));
    EXPECT_EQ(text(kTlsKeyButton), "TLS key set");

    // Escape closes the pop-up and leaves the text.
    typeInAddress("e");
    SetFocus(item(kAddressEdit));
    typeKeys({VK_ESCAPE});
    pump([&] { return popupAddresses().empty(); });
    EXPECT_EQ(text(kAddressEdit), "e");
}

TEST_F(RecentRouterPopup, ASignInIsAddedOnlyWhenItSucceeds) {
    TestRouter router;
    router.answer("login", R"({"ok":true,"token":"t"})");
    // One entry is there beforehand, so after the failed attempt a size of 1 means that nothing
    // was added.
    rememberSignIn({"10.0.0.1", "admin", false, ""});
    const std::string address = "http://127.0.0.1:" + std::to_string(router.port());

    open();
    SetWindowTextA(item(kAddressEdit), "127.0.0.1:1");  // nothing listens there
    SetWindowTextA(item(kPasswordEdit), "pw");
    command(kConnectButton);
    // The button reads "Connect" again once the attempt has ended, which is the sign to go on.
    ASSERT_TRUE(pump([&] { return text(kConnectButton) == "Connect"; }, 20000));
    EXPECT_EQ(loadRecentRoutersSetting().size(), 1u);

    SetWindowTextA(item(kAddressEdit), address.c_str());
    SendMessageA(item(kUnencryptedCheck), BM_SETCHECK, BST_CHECKED, 0);
    // The security question is answered from a second thread, started before Connect is pressed
    // because the box holds up this one. If no box is found the thread just ends, and the join
    // does not hang.
    std::thread consent([] {
        if (HWND box = wintest::waitForWindow(L"#32770", "Connection security")) PostMessageA(box, WM_COMMAND, IDYES, 0);
    });
    command(kConnectButton);
    consent.join();
    // The login window closes itself after a successful sign-in.
    ASSERT_TRUE(pump([&] { return !IsWindow(window); }, 20000));
    const RecentRouters recent = loadRecentRoutersSetting();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].address, address);
    EXPECT_EQ(recent[0].user, "admin");
    EXPECT_TRUE(recent[0].allowUnencrypted);
    EXPECT_EQ(recent[1].address, "10.0.0.1");
    // The last host is stored without scheme and port, while the recent entry keeps the address as
    // typed.
    EXPECT_EQ(lastHost, "127.0.0.1");
    // The typed password must not appear in the settings file.
    EXPECT_EQ(frametest::readFile(settingsPath()).find("pw"), std::string::npos);

    // Switch Router: the window proposes the router as typed, with its tick.
    signedIn = false;
    open();
    EXPECT_EQ(text(kAddressEdit), address);
    EXPECT_EQ(text(kUserEdit), "admin");
    EXPECT_TRUE(ticked());
}

}  // namespace
