// A window moved to a monitor of another scale lays itself out exactly as one created there.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "login_support.h"

using namespace frametest;

namespace {

// 144 is one and a half times 96, so a length of 100 at the low DPI becomes 150 at the high one.
constexpr int kLowDpi = 96, kHighDpi = 144;

// The height is negative when the font was made by character height. A window that reports no
// font, or one whose font cannot be read, gives 0 instead of failing the test.
LONG fontHeight(HWND window) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    return font && GetObjectW(font, sizeof logFont, &logFont) ? logFont.lfHeight : 0;
}

// One line per direct child: class, id, place, font height; a list adds its column widths, a tree
// its row height.
std::vector<std::string> layoutOf(HWND parent) {
    std::vector<std::string> lines;
    // The walk follows the stacking order from the top, so controls that swap places in it make
    // two layouts differ even if each kept its size.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        // A RECT is mapped as its two corner points, from the screen to the parent's client area.
        // Where the parent itself stands on the screen therefore does not affect the comparison.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        std::ostringstream line;
        const std::string kind = className(child);
        line << kind << '#' << GetDlgCtrlID(child) << " at " << r.left << ',' << r.top << " size " << r.right - r.left
             << 'x' << r.bottom - r.top << " font " << fontHeight(child);
        if (kind == "SysListView32") {
            HWND header = reinterpret_cast<HWND>(SendMessageW(child, LVM_GETHEADER, 0, 0));
            const int columns = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
            line << " columns";
            for (int i = 0; i < columns; ++i) line << ' ' << SendMessageW(child, LVM_GETCOLUMNWIDTH, WPARAM(i), 0);
        }
        if (kind == "SysTreeView32") line << " rows " << SendMessageW(child, TVM_GETITEMHEIGHT, 0, 0);
        lines.push_back(line.str());
    }
    return lines;
}

// Returned as a list of one line so that layoutNow can join it with the lines of layoutOf.
std::vector<std::string> clientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return {"client " + std::to_string(r.right) + 'x' + std::to_string(r.bottom)};
}

RECT windowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// With TESSALY_SHOTS set to a folder, the test waits after a change while a script outside takes
// the screen: it writes NAME.ready there and goes on when NAME.done appears (or after 10 s). The
// test itself compares only the layout; this is for a person to look at the result.
void keepShot(HWND window, const std::string& name) {
    const char* folder = std::getenv("TESSALY_SHOTS");
    if (!folder) return;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    logintest::pumpFor(nullptr, 300);
    const std::string base = std::string(folder) + "/" + name;
    // The file stays empty: its presence alone is the signal.
    if (FILE* ready = std::fopen((base + ".ready").c_str(), "w")) std::fclose(ready);
    // Messages are still handled during the wait, so the window can go on painting. The result is
    // ignored: a missing answer costs ten seconds but fails nothing.
    logintest::pumpUntil(
        nullptr, [&] { return GetFileAttributesA((base + ".done").c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000);
}

// The DPI is set before the message goes out, so a handler that asks for it already gets the new
// value. Both halves of wParam carry the same DPI, and lParam points to the local copy of the
// rectangle, which outlives the handling because SendMessageW returns only afterwards.
void changeDpi(HWND window, int dpi, RECT suggested) {
    setTestWindowDpi(dpi);
    SendMessageW(window, kDpiChangedMessage, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// With a null viewKey the title and the size are not used.
struct DpiScene {
    const char* name;
    const char* viewKey;  // null: the frame's own first view, maximized
    const char* title;
    int width, height;
};

const DpiScene kScenes[] = {
    {"frame with its maximized view", nullptr, nullptr, 0, 0},
    {"view", "interfaces", "Interfaces", 700, 400},
    {"terminal", "terminal", "Terminal", 760, 460},
};

class DpiChange : public SignedInFrame {
protected:
    // Runs even when a failed assertion ends the test early, so the DPI set for one test does not
    // carry over into the next.
    void TearDown() override {
        setTestWindowDpi(0);
        SignedInFrame::TearDown();
    }

    // A frame created at the DPI, showing the scene's window.
    HWND openScene(const DpiScene& scene, int dpi) {
        // Must come before openFrame, or the frame would be created at the DPI set earlier.
        setTestWindowDpi(dpi);
        openFrame();
        if (!scene.viewKey) return newestView();
        closeAll();
        HWND child = openView(scene.title, scene.viewKey, scene.width, scene.height);
        settle();
        return child;
    }

    // The view is not a direct child of the frame, so layoutOf(frame) does not report its size.
    // Its client size and its own children are added after the frame's lines.
    std::vector<std::string> layoutNow(HWND child) const {
        std::vector<std::string> lines = layoutOf(frame);
        for (const auto& part : {clientSize(child), layoutOf(child)})
            lines.insert(lines.end(), part.begin(), part.end());
        return lines;
    }

    void closeFrame() {
        DestroyWindow(frame);
        frame = nullptr;
        pump(50);
    }
};

// Each scene is first created at 144 and recorded, then created at 96, changed to 144 and compared
// with that record, and finally changed back and compared with its own start.
TEST_F(DpiChange, FrameViewAndTerminalMatchOnesCreatedAtTheNewDpi) {
    for (const DpiScene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        HWND child = openScene(scene, kHighDpi);
        ASSERT_NE(child, nullptr);
        const std::vector<std::string> high = layoutNow(child);
        // Taken while the frame still exists and later passed as the suggested rectangle, so both
        // frames can have the same outer size and a difference in layout comes from the scaling.
        const RECT highRect = windowRect(frame);
        closeFrame();

        child = openScene(scene, kLowDpi);
        ASSERT_NE(child, nullptr);
        const std::vector<std::string> low = layoutNow(child);
        const RECT lowRect = windowRect(frame);
        // If both scales gave the same layout, the comparisons below would pass even when the
        // change did nothing.
        ASSERT_NE(high, low);

        changeDpi(frame, kHighDpi, highRect);
        pump(50);
        EXPECT_EQ(layoutNow(child), high);
        keepShot(frame, std::string("changed-to-144-") + (scene.viewKey ? scene.viewKey : "frame"));
        // The way back shows sizes that drift when they are scaled from the current value instead
        // of worked out anew.
        changeDpi(frame, kLowDpi, lowRect);
        pump(50);
        EXPECT_EQ(layoutNow(child), low);
        closeFrame();
    }
}

TEST_F(DpiChange, FontsAreKeptPerDpi) {
    // Equal handles mean the second call gave back the same font instead of making another.
    EXPECT_EQ(fontsAt(kHighDpi).ui, fontsAt(kHighDpi).ui);
    EXPECT_NE(fontsAt(kHighDpi).ui, fontsAt(kLowDpi).ui);
    EXPECT_EQ(fontsAt(screenDpi).ui, uiFont);
    LOGFONTW low{}, high{};
    GetObjectW(fontsAt(kLowDpi).mono, sizeof low, &low);
    GetObjectW(fontsAt(kHighDpi).mono, sizeof high, &high);
    // The height is negated before and after scaling, so dpiScale works on a positive number: -12
    // at 96 must become -18 at 144.
    EXPECT_EQ(high.lfHeight, -dpiScale(-low.lfHeight, kHighDpi));
}

class LoginDpiChange : public logintest::LoginWindowTest {
protected:
    void TearDown() override {
        setTestWindowDpi(0);
        LoginWindowTest::TearDown();
    }
    // Sized for the DPI, as the program sizes it.
    void openAt(int dpi) {
        setTestWindowDpi(dpi);
        // At 144 a width of 1130 is asked for as 1695. The default position may differ between two
        // windows, which is harmless because layoutOf measures from the client area.
        window = CreateWindowExW(0, kLoginClass, widen(kAppTitle).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 CW_USEDEFAULT, CW_USEDEFAULT, dpiScale(1130, dpi), dpiScale(585, dpi), nullptr,
                                 nullptr, GetModuleHandleW(nullptr), &testSession());
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        logintest::pumpFor(window, 50);
    }
};

TEST_F(LoginDpiChange, MatchesOneCreatedAtTheNewDpi) {
    openAt(kHighDpi);
    const std::vector<std::string> high = layoutOf(window);
    // Read before closeWindow, since the handle is of no use afterwards.
    const RECT highRect = windowRect(window);
    closeWindow();

    openAt(kLowDpi);
    const std::vector<std::string> low = layoutOf(window);
    const RECT lowRect = windowRect(window);
    ASSERT_NE(high, low);

    changeDpi(window, kHighDpi, highRect);
    logintest::pumpFor(window, 50);
    EXPECT_EQ(layoutOf(window), high);
    keepShot(window, "changed-to-144-login");
    changeDpi(window, kLowDpi, lowRect);
    logintest::pumpFor(window, 50);
    EXPECT_EQ(layoutOf(window), low);
}

}  // namespace
