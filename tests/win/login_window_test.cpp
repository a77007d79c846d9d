// The login window under Wine: controls, layout, Connect, sign-in result and the TLS key prompt.
#include "login_support.h"

#include "app/theme.h"
#include "login/login_layout.h"
#include "net/session.h"
#include "net_test_support.h"
#include "views/listview_win32.h"

using namespace logintest;

namespace {

// Drives real login windows with window messages and compares their controls, layout, colours and
// status texts with expected values. A sign-in runs on after the Connect command returns, so the
// tests pump messages until the button shows "Connect" again. Modal boxes hold the thread that
// opens them and are answered from a helper thread. The TLS pin and the theme outlive a window, so
// the tests that change them also set them back. The last test needs no login window and tries the
// list view helpers on a bare list control.
constexpr const char* kValidPin = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// One child window as it should look right after creation. The font is a pointer to the global
// handle because this table is set up before the application starts; the handle itself is read
// while the test runs.
struct ExpectedControl {
    const char* className;
    const char* text;
    int id;
    int x, y, w, h;  // 96-DPI units; w = 0 for controls placed by the layout
    DWORD style;
    bool clientEdge;
    HFONT* font;
};

constexpr DWORD kReadOnly = WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;

// The test walks the window's children in step with this table, so a new control needs its entry
// at the place where it is created. The status box lacks WS_VISIBLE because it starts hidden.
const ExpectedControl kExpected[] = {
    {"Static", "Tessaly Desktop", kTitleText, 28, 19, 400, 42, WS_VISIBLE | SS_CENTERIMAGE, false, &titleFont},
    {"Static", "Connect directly to a TessalyOS appliance", kSubtitleText, 29, 64, 400, 24, WS_VISIBLE | SS_CENTERIMAGE,
     false, &uiFont},
    {"Static", "Router connection", 0, 29, 110, 270, 24, WS_VISIBLE | SS_CENTERIMAGE, false, &boldFont},
    {"Static", "LAN neighbors", kListHeading, 0, 0, 0, 0, WS_VISIBLE | SS_CENTERIMAGE, false, &boldFont},
    {"Static", "Neighbor details", kDetailsHeading, 0, 0, 0, 0, WS_VISIBLE | SS_CENTERIMAGE, false, &boldFont},
    {"Static", "Router address", 0, 29, 145, 286, 23, WS_VISIBLE | SS_CENTERIMAGE, false, &uiFont},
    {"Edit", "", kAddressEdit, 29, 169, 285, 33, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, true, &uiFont},
    {"Static", "Username", 0, 29, 212, 286, 23, WS_VISIBLE | SS_CENTERIMAGE, false, &uiFont},
    {"Edit", "root", kUserEdit, 29, 236, 285, 33, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, true, &uiFont},
    {"Static", "Password", 0, 29, 279, 286, 23, WS_VISIBLE | SS_CENTERIMAGE, false, &uiFont},
    {"Edit", "", kPasswordEdit, 29, 303, 285, 33, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, true,
     &uiFont},
    {"Button", "Allow unencrypted router services", kUnencryptedCheck, 29, 350, 285, 26,
     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, false, &uiFont},
    {"Button", "Connect", kConnectButton, 29, 393, 134, 36, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, false,
     &boldFont},
    {"Button", "TLS key", kTlsKeyButton, 174, 393, 140, 36, WS_VISIBLE | WS_TABSTOP, false, &uiFont},
    {"SysListView32", "", kNeighborList, 0, 0, 0, 0,
     WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, true, &uiFont},
    {"Edit", "Select a neighbor to see its full details.", kDetailsEdit, 0, 0, 0, 0,
     WS_VISIBLE | WS_TABSTOP | kReadOnly, true, &uiFont},
    {"Edit", "", kStatusEdit, 0, 0, 0, 0, WS_TABSTOP | kReadOnly, true, &uiFont},
    {"Static", "Listening for LAN neighbors on UDP 5678", kDiscoveryLabel, 0, 0, 0, 0, WS_VISIBLE | SS_CENTERIMAGE,
     false, &uiFont},
};

// The buffer starts zeroed, so an edit without a cue banner gives an empty string.
std::wstring cueBanner(HWND edit) {
    wchar_t text[128] = {};
    SendMessageW(edit, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(text), 128);
    return text;
}

// A RECT holds edges and a LoginRect holds sizes, so width and height are compared as differences.
void expectRect(HWND control, const LoginRect& r) {
    RECT got = childRect(control);
    EXPECT_EQ(got.left, r.x);
    EXPECT_EQ(got.top, r.y);
    EXPECT_EQ(got.right - got.left, r.w);
    EXPECT_EQ(got.bottom - got.top, r.h);
}

// Computes the layout for the present client size and checks that the controls sit there. This
// shows that the window follows computeLoginLayout, not that the layout's own numbers are right.
// The status box's place is compared only when it should be visible.
void expectRightColumn(HWND window, bool withStatus) {
    RECT client{};
    GetClientRect(window, &client);
    LoginLayout l = computeLoginLayout(client.right, client.bottom, withStatus, screenDpi);
    expectRect(GetDlgItem(window, kNeighborList), l.list);
    expectRect(GetDlgItem(window, kDiscoveryLabel), l.discoveryLabel);
    expectRect(GetDlgItem(window, kListHeading), l.listHeading);
    expectRect(GetDlgItem(window, kDetailsHeading), l.detailsHeading);
    expectRect(GetDlgItem(window, kDetailsEdit), l.details);
    EXPECT_EQ(IsWindowVisible(GetDlgItem(window, kStatusEdit)) != FALSE, withStatus);
    if (withStatus) expectRect(GetDlgItem(window, kStatusEdit), l.status);
}

// Runs a TLS key prompt, driving it from a helper thread with the given action.
bool runTlsPrompt(HWND window, const std::function<void(HWND)>& action, std::string* shownValue = nullptr) {
    // The command is sent, not posted, so it comes back only after the prompt has closed. That is
    // why the action has to run on another thread.
    return drivePrompt(
        "Router TLS key", [&] { SendMessageA(window, WM_COMMAND, kTlsKeyButton, 0); },
        [&](HWND dialog) {
            // Read before the action runs, so this is the value the prompt opened with.
            if (shownValue) *shownValue = textOf(GetDlgItem(dialog, kPromptFirstEditId));
            action(dialog);
        });
}

// For the plain cases: the answer holds the texts for the fields, whether to confirm or cancel,
// and optionally a place to store what the fields showed.
bool answerTlsPrompt(HWND window, const PromptAnswer& answer) {
    return answerPrompt(
        "Router TLS key", [&] { SendMessageA(window, WM_COMMAND, kTlsKeyButton, 0); }, answer);
}

// The text is sent, so it is in the field before the key arrives. The key is posted because the
// prompt's message loop has to see it; a sent key would go straight to the edit and confirm
// nothing.
void typeAndEnter(HWND dialog, const char* value) {
    HWND edit = GetDlgItem(dialog, kPromptFirstEditId);
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value));
    PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
}

using LoginWindow = LoginWindowTest;

TEST_F(LoginWindow, ControlsTextsAndPositionsDpi) {
    // When a certain DPI is expected, the run must really have it, or the scaled positions would
    // be checked at the wrong scale.
    if (int dpi = expectedDpi()) {
        ASSERT_EQ(screenDpi, dpi);
    }
    open();
    ASSERT_TRUE(window);
    EXPECT_EQ(textOf(window), "Tessaly Desktop 3.4.15");

    // Children in creation order, which is also the Tab order.
    HWND child = GetWindow(window, GW_CHILD);
    for (const ExpectedControl& e : kExpected) {
        ASSERT_NE(child, nullptr) << e.text;
        SCOPED_TRACE(e.text[0] ? e.text : e.className);
        char className[64] = {};
        GetClassNameA(child, className, sizeof className);
        EXPECT_STRCASEEQ(className, e.className);
        EXPECT_EQ(GetDlgCtrlID(child), e.id);
        EXPECT_EQ(textOf(child), e.text);
        DWORD style = DWORD(GetWindowLongPtrA(child, GWL_STYLE));
        // Only the listed bits are compared, since controls carry further style bits of their own.
        EXPECT_EQ(style & (e.style | WS_CHILD), e.style | WS_CHILD);
        // The comparison above cannot notice a bit too many, so a control that starts hidden is
        // checked separately.
        if (!(e.style & WS_VISIBLE)) {
            EXPECT_FALSE(style & WS_VISIBLE);
        }
        bool edge = (GetWindowLongPtrA(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
        EXPECT_EQ(edge, e.clientEdge);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)), *e.font);
        if (e.w > 0) {
            expectRect(child, {dpiScale(e.x), dpiScale(e.y), dpiScale(e.w), dpiScale(e.h)});
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    // After the last entry there must be no child left, so a control missing from the table fails
    // here.
    EXPECT_EQ(child, nullptr);
    expectRightColumn(window, false);

    // A few literal positions, so a slip in the scaling itself shows.
    RECT address = childRect(item(kAddressEdit));
    RECT connect = childRect(item(kConnectButton));
    // At 144 DPI the factor is 1.5 and halves round up: 29 gives 43.5 and so 44, 169 gives 253.5
    // and so 254, 285 gives 427.5 and so 428, and 134 gives exactly 201.
    if (screenDpi == 96) {
        EXPECT_EQ(address.left, 29);
        EXPECT_EQ(address.top, 169);
        EXPECT_EQ(connect.right - connect.left, 134);
    } else if (screenDpi == 144) {
        EXPECT_EQ(address.left, 44);
        EXPECT_EQ(address.top, 254);
        EXPECT_EQ(address.right - address.left, 428);
        EXPECT_EQ(connect.right - connect.left, 201);
    }

    EXPECT_EQ(cueBanner(item(kAddressEdit)), L"Hostname or IP address");
    EXPECT_EQ(cueBanner(item(kUserEdit)), L"Router username");
    EXPECT_EQ(cueBanner(item(kPasswordEdit)), L"");

    HWND list = item(kNeighborList);
    DWORD ex = DWORD(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_EQ(ex & (LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER), DWORD(LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER));
    EXPECT_EQ(COLORREF(SendMessageA(list, LVM_GETTEXTCOLOR, 0, 0)), RGB(24, 43, 46));
    // Titles and widths (96-DPI units) written out here, not read from the window's own table.
    const struct {
        const char* title;
        int width;
    } columns[] = {{"Identity", 108}, {"IP address", 108}, {"MAC address", 132},
                   {"Version", 100},  {"Platform", 102},   {"Board", 112}};
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    // Asserted, because the loop below asks for six columns by index.
    ASSERT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 6);
    for (int c = 0; c < 6; ++c) {
        char title[64] = {};
        LVCOLUMNA column{};
        // The mask names the fields the list should fill in. The title is copied into the buffer
        // given here, so its size has to be passed along.
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = title;
        column.cchTextMax = sizeof title;
        SendMessageA(list, LVM_GETCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
        EXPECT_STREQ(title, columns[c].title);
        EXPECT_EQ(column.cx, dpiScale(columns[c].width));
    }
}

TEST_F(LoginWindow, LayoutFollowsTheWindowSizeAndKeepsAMinimumDpi) {
    if (int dpi = expectedDpi()) {
        ASSERT_EQ(screenDpi, dpi);
    }
    open();
    // SetWindowPos delivers the size change before it returns, so the controls can be checked
    // without pumping.
    SetWindowPos(window, nullptr, 0, 0, dpiScale(760), dpiScale(560), SWP_NOZORDER | SWP_NOMOVE);
    expectRightColumn(window, false);
    RECT left = childRect(item(kAddressEdit));
    // The left column does not move with the window's size.
    EXPECT_EQ(left.left, dpiScale(29));

    MINMAXINFO info{};
    SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The minimum is capped by the work area, so a small screen at a high scale can still hold the
    // window. At 144 DPI, 710 units ask for 1065 pixels, and a work area 1024 wide would lower
    // that to 1024.
    EXPECT_EQ(info.ptMinTrackSize.x, std::min<LONG>(dpiScale(710), work.right - work.left));
    EXPECT_EQ(info.ptMinTrackSize.y, std::min<LONG>(dpiScale(526), work.bottom - work.top));
}

TEST_F(LoginWindow, PaintsTheHeaderBandAndColoursControls) {
    open();
    HDC dc = GetDC(window);
    struct Case {
        int id;
        COLORREF text;
        HBRUSH brush;
    } cases[] = {{kTitleText, RGB(33, 37, 41), headerBrush},
                 {kSubtitleText, RGB(33, 37, 41), headerBrush},
                 {kStatusEdit, RGB(153, 30, 30), whiteBrush},
                 {kDiscoveryLabel, RGB(13, 72, 64), whiteBrush},
                 {kUnencryptedCheck, RGB(13, 72, 64), whiteBrush}};
    for (const Case& c : cases) {
        // A static or read-only edit control asks its parent for colours with this message. The
        // parent answers with the background brush and sets the text colour on the DC, so the test
        // can ask in the control's place and read both.
        auto brush = reinterpret_cast<HBRUSH>(SendMessageA(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(item(c.id))));
        EXPECT_EQ(brush, c.brush) << c.id;
        EXPECT_EQ(GetTextColor(dc), c.text) << c.id;
    }
    EXPECT_EQ(SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    LOGBRUSH header{};
    GetObjectA(headerBrush, sizeof header, &header);
    // The band is 99 units high. At 96 DPI row 98 is its last and has to show the band's colour,
    // while row 100 is already white. The column at 5 pixels lies left of the controls, so none of
    // them covers it.
    EXPECT_EQ(GetPixel(dc, 5, dpiScale(99) - 1), header.lbColor);
    EXPECT_EQ(GetPixel(dc, 5, dpiScale(99) + 1), RGB(255, 255, 255));

    // A dark theme's band: the title and subtitle sit on its colour in its text colour.
    themeIndex = 2;
    // The brushes are made from the theme in advance, so the new index has no effect on them until
    // they are rebuilt.
    rebuildThemeBrushes();
    for (int id : {kTitleText, kSubtitleText}) {
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageA(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(item(id))));
        EXPECT_EQ(brush, headerBrush) << id;
        EXPECT_EQ(GetTextColor(dc), currentTheme().headerText) << id;
        EXPECT_EQ(GetBkColor(dc), currentTheme().headerBackground) << id;
    }
    // If this theme's band had the light colour, the checks above would pass without showing any
    // change.
    EXPECT_NE(currentTheme().headerBackground, RGB(243, 245, 248));
    // The theme is global, so later tests need the first one back, brushes included.
    themeIndex = 0;
    rebuildThemeBrushes();
    ReleaseDC(window, dc);
}

TEST_F(LoginWindow, ConnectNeedsAddressAndUser) {
    open();
    struct Case {
        const char* address;
        const char* user;
        int focus;
    } cases[] = {{"", "root", kAddressEdit}, {"", "", kAddressEdit}, {"10.0.0.1", "", kUserEdit}};
    for (const Case& c : cases) {
        SetWindowTextA(item(kAddressEdit), c.address);
        SetWindowTextA(item(kUserEdit), c.user);
        // The password is filled in to show that a refused attempt leaves it alone.
        SetWindowTextA(item(kPasswordEdit), "secret");
        command(kConnectButton);
        EXPECT_EQ(text(kStatusEdit), "Enter the router address and username.");
        EXPECT_TRUE(IsWindowVisible(item(kStatusEdit)));
        EXPECT_EQ(GetFocus(), item(c.focus)) << c.address << "/" << c.user;
        EXPECT_EQ(text(kConnectButton), "Connect");
        EXPECT_TRUE(IsWindowEnabled(item(kAddressEdit)));
        EXPECT_EQ(text(kPasswordEdit), "secret");
    }
    expectRightColumn(window, true);

    // Through the dialog-style loop: Enter in any of the three fields connects, Escape does nothing.
    SetWindowTextA(item(kAddressEdit), "");
    for (int field : {kAddressEdit, kUserEdit, kPasswordEdit}) {
        // Cleared in each round, so the message seen after Enter is new and not the one from the
        // field before.
        SetWindowTextA(item(kStatusEdit), "");
        SetFocus(item(field));
        // The keys are posted because the loop that gives Enter and Escape their meaning sees only
        // queued messages.
        PostMessageA(item(field), WM_KEYDOWN, VK_ESCAPE, 0);
        pumpFor(window, 50);
        EXPECT_EQ(text(kStatusEdit), "") << field;
        PostMessageA(item(field), WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_TRUE(pump([&] { return text(kStatusEdit) == "Enter the router address and username."; })) << field;
        // The address is still empty, so the focus goes there from whichever field Enter was
        // pressed in.
        EXPECT_EQ(GetFocus(), item(kAddressEdit));
    }
}

TEST_F(LoginWindow, UnencryptedServicesNeedConsent) {
    open();
    SetWindowTextA(item(kAddressEdit), "http://127.0.0.1:1");
    // BM_SETCHECK ticks the box without a click notification, so the question is met only at
    // Connect.
    SendMessageA(item(kUnencryptedCheck), BM_SETCHECK, BST_CHECKED, 0);
    std::string boxText;
    LONG_PTR noStyle = 0;
    int focusId = 0;
    // The question is a modal box and the command below stays inside it until it is answered, so
    // this thread reads the box and then answers it.
    std::thread driver([&] {
        HWND box = waitForWindow(L"#32770", "Connection security");
        if (!box) return;
        noStyle = GetWindowLongPtrA(GetDlgItem(box, IDNO), GWL_STYLE);
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        // GetFocus knows only the focus of the calling thread. GetGUIThreadInfo reads that of the
        // box's thread.
        GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &gui);
        focusId = GetDlgCtrlID(gui.hwndFocus);
        // The message is found by a word of its text rather than by a control ID. The callback
        // cannot capture, so the address of the result travels in the LPARAM.
        EnumChildWindows(
            box,
            [](HWND child, LPARAM found) -> BOOL {
                std::string t = textOf(child);
                if (t.find("Compatibility") != std::string::npos) *reinterpret_cast<std::string*>(found) = t;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&boxText));
        // The answer comes last, because it closes the box whose controls are read above.
        PostMessageA(box, WM_COMMAND, IDNO, 0);
    });
    command(kConnectButton);
    // The helper writes the three results, so they are read only after it has ended.
    driver.join();
    EXPECT_EQ(boxText,
              "Compatibility mode can send session data and credentials unencrypted. Continue on this "
              "trusted network?");
    // No is the default button: it has the focus and the default-button style.
    EXPECT_EQ(focusId, IDNO);
    EXPECT_EQ(noStyle & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // Answered No: nothing started, nothing changed.
    EXPECT_EQ(text(kConnectButton), "Connect");
    EXPECT_TRUE(IsWindowEnabled(item(kAddressEdit)));
    EXPECT_EQ(text(kStatusEdit), "");
    EXPECT_FALSE(IsWindowVisible(item(kStatusEdit)));
}

TEST_F(LoginWindow, FailedSignInIsShownAndCloseWaitsForIt) {
    const int kInputs[] = {kAddressEdit, kUserEdit, kPasswordEdit, kConnectButton, kUnencryptedCheck, kTlsKeyButton};
    open();
    // Nothing listens on port 1 of the private loopback.
    SetWindowTextA(item(kAddressEdit), "127.0.0.1:1");
    SetWindowTextA(item(kUserEdit), "admin");
    SetWindowTextA(item(kPasswordEdit), "pass\"word");
    command(kConnectButton);

    // The command has returned but no message has been pumped since, so the sign-in's result is
    // not yet handled and the busy state can be checked.
    EXPECT_EQ(text(kConnectButton), "Connecting...");
    for (int id : kInputs) EXPECT_FALSE(IsWindowEnabled(item(id))) << id;
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window)) << "closed while connecting";
    command(kTlsKeyButton);  // ignored while connecting: no prompt opens
    EXPECT_EQ(FindWindowW(kPromptClass, nullptr), nullptr);

    // The button's label is the sign that the sign-in has ended and its result is shown.
    ASSERT_TRUE(pump([&] { return text(kConnectButton) == "Connect"; }, 20000));
    EXPECT_EQ(text(kStatusEdit),
              "Connection failed.\r\n\r\nThe router at 127.0.0.1:1 could not be reached. Check the "
              "address, port, and management network.");
    // Typing at once replaces the password: it has the focus, its text selected.
    EXPECT_EQ(GetFocus(), item(kPasswordEdit));
    // Both start at 1, so values left untouched would fail. The password has nine characters with
    // its quote, and a selection from 0 to 9 covers it all.
    DWORD start = 1, end = 1;
    SendMessageA(item(kPasswordEdit), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 9u);
    for (int id : kInputs) EXPECT_TRUE(IsWindowEnabled(item(id))) << id;
    EXPECT_EQ(text(kPasswordEdit), "pass\"word");
    expectRightColumn(window, true);
    EXPECT_FALSE(signedIn);

    // The same message that was ignored during the sign-in now closes the window.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
}

// The address is read wide and turned into UTF-8 once, so a name outside the code page
// reaches the transport (which turns it into its ASCII form) and the curl configuration as typed.
TEST_F(LoginWindow, NonAsciiHostNameReachesBothTransportsIntact) {
    // The "r" after \xA9 is no hex digit and ends the escape; a letter from a to f there would be
    // read as part of it.
    const std::string host = "rout\xC3\xA9r.invalid";  // "é" in UTF-8
    lastHost = host;                                   // as the last sign-in stored it
    open();
    wchar_t shown[64] = {};
    // Read with the wide call, so the text does not pass through the code page on its way to the
    // comparison.
    GetWindowTextW(item(kAddressEdit), shown, 64);
    EXPECT_EQ(std::wstring(shown), L"rout\u00E9r.invalid");
    SetWindowTextA(item(kUserEdit), "admin");
    SetWindowTextA(item(kPasswordEdit), "pw");
    command(kConnectButton);
    ASSERT_TRUE(pump([&] { return text(kConnectButton) == "Connect"; }, 20000));
    // The session keeps the host in UTF-8 as it was given; the ASCII form does not show here.
    EXPECT_EQ(routerSession().endpoint.host, host);
    EXPECT_EQ(text(kStatusEdit),
              "Connection failed.\r\n\r\nWindows could not resolve the router's hostname: " + host + ".");

    const std::wstring fakeCurl = testProgramDirectory() + L"fakecurl.exe";
    ASSERT_TRUE(fileExists(fakeCurl)) << "fakecurl.exe is missing beside the test program (built with wintests)";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process ID in the name keeps test programs running at the same time out of each other's
    // file.
    const std::wstring saved = std::wstring(temp) + L"tessaly-login-curl-" + std::to_wstring(GetCurrentProcessId());
    setCurlProgramForTesting(fakeCurl);
    // The child process inherits the environment, which is how the substitute program learns where
    // to save its configuration and how to end.
    SetEnvironmentVariableW(L"TESSALY_FAKECURL_SAVE", saved.c_str());
    SetEnvironmentVariableW(L"TESSALY_FAKECURL_MODE", L"exit:6");  // as if the name did not resolve
    // With a pin set, the next sign-in runs the curl program instead of the transport used above.
    ASSERT_TRUE(answerTlsPrompt(window, {{kValidPin}, true}));
    command(kConnectButton);
    // The result is kept and asserted only further down. A failed ASSERT leaves the test at once,
    // and the pin, the program path and the environment would then stay changed for later tests.
    bool done = pump([&] { return text(kConnectButton) == "Connect"; }, 20000);
    // Read now, because the file is deleted during the clean-up.
    const std::string config = readWholeFile(saved);
    ASSERT_TRUE(answerTlsPrompt(window, {{""}, true}));  // later tests start without a pin
    setCurlProgramForTesting(L"");
    SetEnvironmentVariableW(L"TESSALY_FAKECURL_SAVE", nullptr);
    SetEnvironmentVariableW(L"TESSALY_FAKECURL_MODE", nullptr);
    DeleteFileW(saved.c_str());
    DeleteFileW((saved + L".cmd").c_str());
    ASSERT_TRUE(done);
    // The line breaks on both sides make the whole line count. A host typed bare gets https and
    // port 443.
    EXPECT_NE(config.find("\nurl = \"https://" + host + ":443/cgi-bin/tes-quillet-api?action=login\"\n"),
              std::string::npos)
        << config.substr(0, 300);
}

TEST_F(LoginWindow, TlsKeyPromptRules) {
    open();
    SendMessageA(item(kUnencryptedCheck), BM_SETCHECK, BST_CHECKED, 0);

    // A padded pin is trimmed and accepted; the option is unchecked and locked.
    std::string padded = std::string(" \t") + kValidPin + "\r\n ";
    ASSERT_TRUE(runTlsPrompt(window, [&](HWND d) { typeAndEnter(d, padded.c_str()); }));
    EXPECT_EQ(text(kTlsKeyButton), "TLS key set");
    EXPECT_EQ(SendMessageA(item(kUnencryptedCheck), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(item(kUnencryptedCheck)));
    EXPECT_FALSE(IsWindowVisible(item(kStatusEdit)));

    // A bad pin keeps the old one and says how a pin looks.
    std::string shown;
    ASSERT_TRUE(runTlsPrompt(
        window, [](HWND d) { typeAndEnter(d, "sha256//short="); }, &shown));
    // The prompt opens with the stored pin without its padding, so the trimming took place before
    // it was stored.
    EXPECT_EQ(shown, kValidPin);
    EXPECT_EQ(text(kStatusEdit),
              "Enter a SHA-256 public-key pin beginning with sha256//, or clear the field to use Windows "
              "certificate validation.");
    EXPECT_TRUE(IsWindowVisible(item(kStatusEdit)));
    // The label still says a pin is set, so the refused text did not replace it.
    EXPECT_EQ(text(kTlsKeyButton), "TLS key set");

    // Escape from the edit, Cancel, and closing the prompt change nothing.
    ASSERT_TRUE(runTlsPrompt(window, [](HWND d) {
        // The field is emptied first: if Escape confirmed the prompt, the blank value would clear
        // the pin and the label would change.
        SendMessageA(GetDlgItem(d, kPromptFirstEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        PostMessageA(GetDlgItem(d, kPromptFirstEditId), WM_KEYDOWN, VK_ESCAPE, 0);
    }));
    // This text is no valid pin, so confirming it by mistake would bring up the error message.
    ASSERT_TRUE(answerTlsPrompt(window, {{"typed but cancelled"}, false}));
    ASSERT_TRUE(runTlsPrompt(window, [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }));
    EXPECT_EQ(text(kTlsKeyButton), "TLS key set");
    EXPECT_FALSE(IsWindowEnabled(item(kUnencryptedCheck)));

    // The pin outlives the window: a new login window starts with it.
    closeWindow();
    open();
    EXPECT_EQ(text(kTlsKeyButton), "TLS key set");
    EXPECT_FALSE(IsWindowEnabled(item(kUnencryptedCheck)));
    // Enter confirms even from the Cancel button: the same pin again.
    ASSERT_TRUE(runTlsPrompt(
        window, [](HWND d) { PostMessageA(GetDlgItem(d, IDCANCEL), WM_KEYDOWN, VK_RETURN, 0); }, &shown));
    EXPECT_EQ(shown, kValidPin);
    EXPECT_EQ(text(kTlsKeyButton), "TLS key set");

    // A blank value clears the pin; the option is free again but stays unchecked.
    std::vector<std::string> shownFields;
    // A space and a line break trim to nothing, so they count as a cleared field and not as a
    // malformed pin.
    ASSERT_TRUE(answerTlsPrompt(window, {{" \r\n"}, true, &shownFields}));
    EXPECT_EQ(shownFields, std::vector<std::string>{kValidPin});
    EXPECT_EQ(text(kTlsKeyButton), "TLS key");
    EXPECT_TRUE(IsWindowEnabled(item(kUnencryptedCheck)));
    EXPECT_EQ(SendMessageA(item(kUnencryptedCheck), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(text(kStatusEdit), "");
}

}  // namespace

namespace {

using ListViewHelpers = LoginWindowTest;

TEST_F(ListViewHelpers, ReplaceColumnsAndFollowTheOrder) {
    // The list has no parent and is never shown, so nothing else destroys it; the test does that
    // at its end.
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 400, 200, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(list, nullptr);
    setListColumns(list, {{"A", 50}, {"B", 60}, {"C", 70}});
    // The second set is shorter than the first, so a column left over from it would show in the
    // count.
    setListColumns(list, {{"Name", 80}, {"Value", 90}});
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), 90);

    // The empty row is skipped, which puts "r2" in list row 1. The last row has one cell for two
    // columns, and its second column has to read as empty.
    std::vector<std::vector<std::string>> rows = {{"r0", "0"}, {}, {"r2", "2"}, {"r3"}};
    fillListView(list, rows);  // load order; the row without cells is skipped
    ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(listText(list, 1, 0), "r2");
    EXPECT_EQ(listText(list, 1, 1), "2");
    EXPECT_EQ(listText(list, 2, 1), "");

    // The indexes point into rows, not into the list: 3 is "r3", 0 is "r0", and 9 lies past the
    // four rows. Two items afterwards show that the list was refilled and not added to.
    fillListView(list, rows, {3, 0, 9});  // display order; an index past the rows is skipped
    ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(listText(list, 0, 0), "r3");
    EXPECT_EQ(listText(list, 1, 0), "r0");
    EXPECT_EQ(listText(list, 1, 1), "0");

    // Filling with no rows has to empty the list rather than leave the old items.
    fillListView(list, std::vector<std::vector<std::string>>{});
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
    DestroyWindow(list);
}

}  // namespace
