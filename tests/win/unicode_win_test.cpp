// Router text shown exactly and operator text sent exactly, read back through the wide calls a
// screen reader or another program would use: list cells, the clipboard, the prompt, message
// boxes, the console and the settings file under a folder with non-ASCII letters.
#include "frame_fixture.h"
#include "modal_steps.h"
#include "win_test_support.h"

#include <fstream>
#include <sstream>

#include "app/settings.h"
#include "frame/frame_win32.h"
#include "terminal/terminal_window_win32.h"
#include "views/view_ids.h"

namespace {
using wintest::typeKeys;
using wintest::clipboardWide;

using namespace frametest;

// Raw UTF-8, \u escapes (a surrogate pair for the emoji) and one name that is not UTF-8 at all.
constexpr const char* kRouterInterfaces =
    "{\"ok\":true,\"interfaces\":["
    "{\"flags\":\"R\",\"name\":\"ether2\",\"type\":\"Ethernet\",\"mtu\":1500,\"operstate\":\"UP\",\"comment\":\"Büro\"},"
    "{\"flags\":\"R\",\"name\":\"wlan2\",\"type\":\"Wireless\",\"mtu\":1500,\"operstate\":\"UP\",\"comment\":\"G\\u00e4ste "
    "\\ud83d\\udcf6\"},"
    "{\"flags\":\"R\",\"name\":\"wg-site\",\"type\":\"WireGuard\",\"mtu\":1500,\"operstate\":\"UP\",\"comment\":\"東京-gw\"},"
    "{\"flags\":\"R\",\"name\":\"lab-caf\xE9\",\"type\":\"VLAN\",\"mtu\":1500,\"operstate\":\"UP\",\"comment\":\"\"}]}";
constexpr int kNameColumn = 1, kCommentColumn = 9;

class Unicode : public SignedInFrame {
protected:
    void SetUp() override {
        SignedInFrame::SetUp();
        router.answer("interfaces", kRouterInterfaces);
    }
    HWND openInterfaces() {
        openFrame();
        HWND view = views()[0];
        SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(view), 0);
        settle();
        return view;
    }
    static std::wstring wideText(HWND control) {
        std::wstring text(size_t(GetWindowTextLengthW(control)) + 1, L'\0');
        text.resize(size_t(GetWindowTextW(control, text.data(), int(text.size()))));
        return text;
    }
};

TEST_F(Unicode, ListCellsFindAndCopiesCarryTheRoutersText) {
    HWND view = openInterfaces();
    ASSERT_EQ(itemCount(view), 4);
    const struct {
        int item, column;
        const char* shown;
    } cells[] = {
        {0, kCommentColumn, "Büro"},
        {1, kCommentColumn, "Gäste 📶"},  // one 4-byte character from the escaped pair
        {2, kCommentColumn, "東京-gw"},
        {3, kNameColumn, "lab-caf\uFFFD"},  // the byte that is not UTF-8 shows as U+FFFD
    };
    for (const auto& c : cells) EXPECT_EQ(listCell(view, c.item, c.column), c.shown) << c.item;

    // Find folds case beyond ASCII: "GÄSTE" typed finds "Gäste".
    SetWindowTextW(stateOf(view).findEdit, L"GÄSTE");
    ASSERT_TRUE(pumpUntil([&] { return itemCount(view) == 1; }));
    EXPECT_EQ(listCell(view, 0, kNameColumn), "wlan2");

    // Copy Row puts UTF-16 on the clipboard; the column titles come along.
    HWND list = stateOf(view).listView;
    SetForegroundWindow(frame);
    SetFocus(list);
    logintest::selectItem(list, 0);
    typeKeys({VK_CONTROL, 'C'});
    pump(200);
    const std::wstring header = L"F\tName\tType\tMTU\tTx\tRx\tTx p/s\tRx p/s\tState\tComment\r\n";
    EXPECT_EQ(clipboardWide(view), header + L"R\twlan2\tWireless\t1500\t\t\t\t\tUP\tGäste 📶\r\n");

    SetWindowTextW(stateOf(view).findEdit, L"");
    ASSERT_TRUE(pumpUntil([&] { return itemCount(view) == 4; }));
    SetFocus(list);
    typeKeys({VK_CONTROL, VK_SHIFT, 'C'});
    pump(200);
    const std::wstring all = clipboardWide(view);
    EXPECT_NE(all.find(L"\tBüro\r\n"), std::wstring::npos);
    EXPECT_NE(all.find(L"\t東京-gw\r\n"), std::wstring::npos);
    EXPECT_NE(all.find(L"\tlab-caf\uFFFD\t"), std::wstring::npos);
}

TEST_F(Unicode, PromptRoundTripAndRefusalsInTheRoutersWords) {
    HWND view = openInterfaces();
    HWND list = stateOf(view).listView;
    router.answer("if_comment", R"({"ok":true})");

    // The proposed value is the cell as shown; the typed one goes out as UTF-8.
    logintest::selectItem(list, 0);
    std::vector<std::string> shown;
    ASSERT_TRUE(wintest::answerPrompt("Interface comment", [&] { SendMessageA(view, WM_COMMAND, kViewCommentId, 0); },
                                      {{"Straße 東京 ✓"}, true, &shown}));
    settle();
    EXPECT_EQ(shown, std::vector<std::string>{"Büro"});
    EXPECT_EQ(router.lastBody("if_comment"), R"({"name":"ether2","comment":"Straße 東京 ✓"})");

    // Sent from a cell that is not UTF-8, the name is the router's own bytes, not the U+FFFD shown.
    logintest::selectItem(list, 3);
    ASSERT_TRUE(wintest::answerPrompt("Interface comment", [&] { SendMessageA(view, WM_COMMAND, kViewCommentId, 0); },
                                      {{"x"}, true, nullptr}));
    settle();
    EXPECT_EQ(router.lastBody("if_comment"), "{\"name\":\"lab-caf\xE9\",\"comment\":\"x\"}");

    // A refusal is shown as the router wrote it.
    router.answer("if_comment", R"({"ok":false,"error":"Nur lesbar – 東京 \ud83d\udd12"})");
    logintest::selectItem(list, 2);
    std::wstring refusal;
    ASSERT_TRUE(drive([&] { SendMessageA(view, WM_COMMAND, kViewCommentId, 0); },
                      {answerPrompt("Interface comment", {"y"}),
                       pressBox("Router operation", IDOK, nullptr, &refusal)}));
    EXPECT_EQ(refusal, L"Nur lesbar – 東京 🔒");
}

TEST_F(Unicode, ConsoleSendsTheCommandAndShowsTheAnswer) {
    routerSession().allowUnencrypted = false;  // the command console, not a live session
    router.answer("terminal", R"({"ok":true,"output":"  name: Grüße aus 東京"})");
    openFrame();
    HWND view = openView("Terminal", "terminal", 760, 460);
    ASSERT_NE(view, nullptr);
    TerminalState& state = *terminalState(view);
    ASSERT_NE(state.input, nullptr);
    SetWindowTextW(state.input, L"/system identity set name=Grüße");
    SendMessageA(view, WM_COMMAND, MAKEWPARAM(kTerminalRunId, BN_CLICKED), 0);
    ASSERT_TRUE(pumpUntil([&] { return state.commandTicket == 0 && router.requests("terminal") == 1; }));
    EXPECT_EQ(router.lastBody("terminal"), R"({"cmd":"/system identity set name=Grüße"})");
    EXPECT_TRUE(wideText(state.output).ends_with(L"> /system identity set name=Grüße\r\n  name: Grüße aus 東京\r\n"))
        << narrow(wideText(state.output));
}

// The settings under a profile folder with non-ASCII letters; a non-ASCII host and user are kept
// through a save and a fresh load, as across a restart.
TEST(UnicodeSettings, NonAsciiHostAndUserUnderANonAsciiFolder) {
    wchar_t temp[MAX_PATH] = {}, saved[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const bool hadAppData = GetEnvironmentVariableW(L"APPDATA", saved, MAX_PATH) != 0;
    // Wine reuses process ids from run to run: the time keeps the folder new.
    const std::wstring folder = std::wstring(temp) + L"Ελένη-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    SetEnvironmentVariableW(L"APPDATA", folder.c_str());
    const std::string savedHost = lastHost, savedUser = lastUser;

    EXPECT_EQ(settingsPath(), narrow(folder) + "\\Tessaly\\quillet.ini");
    lastHost = "東京-gw.example";
    lastUser = "Ελένη";
    saveSettings();
    lastHost = lastUser = "";
    loadSettings();
    EXPECT_EQ(lastHost, "東京-gw.example");
    EXPECT_EQ(lastUser, "Ελένη");

    std::stringstream text;
    text << std::ifstream((folder + L"\\Tessaly\\quillet.ini").c_str(), std::ios::binary).rdbuf();
    EXPECT_NE(text.str().find("LastHost=東京-gw.example\r\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("LastUser=Ελένη\r\n"), std::string::npos) << text.str();

    lastHost = savedHost;
    lastUser = savedUser;
    SetEnvironmentVariableW(L"APPDATA", hadAppData ? saved : nullptr);
    DeleteFileW((folder + L"\\Tessaly\\quillet.ini").c_str());
    RemoveDirectoryW((folder + L"\\Tessaly").c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
