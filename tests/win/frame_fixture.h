// A signed-in frame against the stand-in router, for the frame and view tests.
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "app/settings.h"
#include "frame/frame_win32.h"
#include "login_support.h"
#include "test_router.h"
#include "views/view_state_win32.h"

namespace frametest {

// Three interfaces: one up, one down, one disabled ("X").
constexpr const char* kInterfacesAnswer =
    R"({"ok":true,"interfaces":[)"
    R"({"flags":"R","name":"ether1","type":"Ethernet","mtu":1500,"operstate":"UP","comment":"uplink"},)"
    R"({"flags":"X","name":"wlan1","type":"Wireless","mtu":1500,"operstate":"DOWN","comment":""},)"
    R"({"flags":"R","name":"bridge","type":"Bridge","mtu":1500,"operstate":"DOWN","info_kind":"bridge"}]})";

// Names longer than 63 characters are cut. If the call fails the zeroed buffer makes the result an
// empty string.
inline std::string className(HWND window) {
    char buffer[64] = {};
    GetClassNameA(window, buffer, sizeof buffer);
    return buffer;
}

// A file that cannot be opened reads as an empty string, just like an empty file, so a test that
// cares has to expect some content.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Router calls run on workers: pumps until no open view has a load or an operation out.
inline bool settleViews(int ms = 10000) {
    // Returns false if a view is still busy when the time is up.
    return logintest::pumpUntil(
        nullptr,
        [] {
            // Fetched anew on every check because the frame can go away while messages are pumped.
            // With no client there is nothing to wait for and the result is true.
            HWND client = frameMdiClient();
            // A child without a view state, such as a terminal, is passed over and never holds up
            // the wait.
            for (HWND child = client ? GetWindow(client, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT))
                if (ViewState* state = viewState(child); state && !viewIdle(*state)) return false;
            return true;
        },
        ms);
}

// Gives each test its own settings folder and puts the process-wide theme, grid setting and
// APPDATA back afterwards. SetUp does not open the frame, so a test can still change the router's
// answers before it calls openFrame().
class SignedInFrame : public ::testing::Test {
protected:
    void SetUp() override {
        logintest::startApplication();
        // The context is left active when SetUp returns, because the windows whose controls depend
        // on it are created later.
        ULONG_PTR cookie = 0;
        if (HANDLE context = logintest::commonControlsContext(); context != INVALID_HANDLE_VALUE)
            ActivateActCtx(context, &cookie);
        char buffer[MAX_PATH] = {};
        // An unset variable is remembered as an empty string, and TearDown then deletes it again
        // instead of leaving it empty.
        savedAppData_ = GetEnvironmentVariableA("APPDATA", buffer, sizeof buffer) ? buffer : "";
        GetTempPathA(sizeof buffer, buffer);
        // The counter is shared by all tests of the process, so each gets a different folder and
        // sees no settings of another.
        appData_ = std::string(buffer) + "tes-frame-" + std::to_string(GetCurrentProcessId()) + "-" +
                   std::to_string(counter_++);
        CreateDirectoryA(appData_.c_str(), nullptr);
        // Wine reuses process ids between runs: a folder of an earlier run may hold its settings.
        DeleteFileA((appData_ + "\\Tessaly\\quillet.ini").c_str());
        // Has to be set before the frame opens, so that the settings file ends up where iniText()
        // reads it and not in the user's own folder.
        SetEnvironmentVariableA("APPDATA", appData_.c_str());
        savedTheme_ = themeIndex;
        savedGrid_ = showGridLines;
        router.answer("interfaces", kInterfacesAnswer);
        router.answer("update_check", R"({"ok":true,"update_available":false})");
        router.signIn();
    }
    void TearDown() override {
        // Restored while the frame exists, so its window class gets the brush back too.
        if (themeIndex != savedTheme_) selectTheme(savedTheme_);
        // A test may have destroyed the frame already, so the handle is checked first.
        if (frame && IsWindow(frame)) DestroyWindow(frame);
        MSG quit;
        // A quit message left in the queue would end the message loops of the next test.
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        showGridLines = savedGrid_;
        SetEnvironmentVariableA("APPDATA", savedAppData_.empty() ? nullptr : savedAppData_.c_str());
    }

    void openFrame() {
        frame = CreateWindowExW(0, kFrameClass, L"admin@127.0.0.1 - Tessaly Desktop",
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 1360, 820, nullptr, nullptr,
                                GetModuleHandleW(nullptr), &testSession());
        // A failure here leaves only this function; the calling test goes on.
        ASSERT_NE(frame, nullptr);
        pump(50);
        settle();
    }

    void pump(int ms) { logintest::pumpFor(nullptr, ms); }
    bool pumpUntil(const std::function<bool()>& done, int ms = 5000) { return logintest::pumpUntil(nullptr, done, ms); }

    HWND client() const { return frameMdiClient(); }
    HWND control(int id) const { return GetDlgItem(frame, id); }
    std::vector<HWND> views() const {
        std::vector<HWND> found;
        // Walks the children from the top of the Z order down. The class check leaves out windows
        // that MDI itself puts in the client, such as the titles of minimized children.
        for (HWND child = GetWindow(client(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (className(child) == narrow(kMdiChildClass)) found.push_back(child);
        return found;
    }
    // The most recently opened view (MDI puts it first).
    HWND newestView() const {
        // The front of the list is the topmost child, so this is the newest view only until
        // another one is activated.
        auto all = views();
        return all.empty() ? nullptr : all.front();
    }
    // Returns when the command and the loads it started are done, so request counts can be
    // compared right after it. Without a source it looks like a menu command, with one like a
    // control's.
    void command(int id, HWND source = nullptr) {
        SendMessageA(frame, WM_COMMAND, WPARAM(id), reinterpret_cast<LPARAM>(source));
        pump(20);
        settle();
    }
    bool settle(int ms = 10000) { return settleViews(ms); }
    void closeAll() { command(206); }
    std::string iniText() const { return readFile(appData_ + "\\Tessaly\\quillet.ini"); }

    TestRouter router;
    HWND frame = nullptr;

private:
    std::string appData_, savedAppData_;
    int savedTheme_ = 0;
    bool savedGrid_ = true;
    static inline int counter_ = 0;
};

// Only for data views: there is no null check, and a terminal has no view state.
inline ViewState& stateOf(HWND view) { return *viewState(view); }
// The key a child window was opened with: a data view's current key, or "terminal".
inline std::string keyOf(HWND child) {
    if (ViewState* state = viewState(child)) return state->viewKey;
    return mdiChildState(child) && mdiChildState(child)->kind == ChildKind::Terminal ? "terminal" : "";
}

inline std::string listCell(HWND view, int item, int column) {
    return logintest::listText(stateOf(view).listView, item, column);
}
inline int itemCount(HWND view) { return int(SendMessageA(stateOf(view).listView, LVM_GETITEMCOUNT, 0, 0)); }
inline int columnCount(HWND view) {
    // A list view has no message for its number of columns, so the header control is asked.
    HWND header = reinterpret_cast<HWND>(SendMessageA(stateOf(view).listView, LVM_GETHEADER, 0, 0));
    return int(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
}

}  // namespace frametest
