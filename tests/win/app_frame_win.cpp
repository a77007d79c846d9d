// The signed-in frame as the session loop sees it: an MDI client, the header line and the
// two ways out (switch router, exit), each ending the frame loop with a quit message.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "frame/frame_win32.h"
#include "net/session.h"

namespace {

// n counts the characters copied without the terminator. It is 0 for an empty title or a failed
// call, and both give an empty string; longer text is cut to 255 characters.
std::string windowText(HWND w) {
    char buffer[256];
    int n = GetWindowTextA(w, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? n : 0);
}

std::string className(HWND w) {
    char buffer[64];
    int n = GetClassNameA(w, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? n : 0);
}

// MF_BYCOMMAND looks the item up by its command id, also inside submenus, so the test does not
// depend on where in the menu it sits.
std::string menuText(HMENU menu, UINT id) {
    char buffer[128];
    int n = GetMenuStringA(menu, id, buffer, sizeof buffer, MF_BYCOMMAND);
    return std::string(buffer, n > 0 ? n : 0);
}

TEST(AppFrame, ClientHeaderMenuAndWaysOut) {
    ASSERT_TRUE(initApplication(GetModuleHandleA(nullptr)));
    RouterSession& session = routerSession();
    // Set before the frame is created, because the header line is expected to show this user and
    // host.
    session.userName = "admin";
    session.endpoint.host = "10.0.0.1";

    struct Case {
        const char* name;
        WORD command;
        bool switches;
    } cases[] = {{"Disconnect / Switch Router", 433, true}, {"Exit", 435, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves this true, so without the reset the Exit case would start with the
        // wrong value.
        switchRouter = false;
        HWND frame = CreateWindowExA(0, kFrameClass, "admin@10.0.0.1 - Tessaly Desktop",
                                     WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 1360, 820,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(frame, nullptr);

        HWND client = frameMdiClient();
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(GetParent(client), frame);
        // Window class names are case-insensitive, so the system's own spelling does not matter.
        EXPECT_EQ(lstrcmpiA(className(client).c_str(), "MDICLIENT"), 0) << className(client);
        EXPECT_EQ(GetDlgCtrlID(client), 1);

        bool headerFound = false;
        for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            headerFound |= lstrcmpiA(className(child).c_str(), "STATIC") == 0 && windowText(child).find("Signed in to admin@10.0.0.1") !=
                                                                  std::string::npos;
        EXPECT_TRUE(headerFound);

        HMENU bar = GetMenu(frame);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(menuText(bar, 433), "Disconnect / Switch Router");
        EXPECT_EQ(menuText(bar, 435), "Exit");

        // The command destroys the frame before SendMessage returns, so the checks below can
        // follow directly and each case needs a new frame.
        SendMessageA(frame, WM_COMMAND, c.command, 0);
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_EQ(switchRouter, c.switches);
        EXPECT_EQ(frameMdiClient(), nullptr);
        MSG msg;
        // PM_REMOVE takes the quit message off the thread's queue; left there, it would satisfy
        // the next case or end a later message loop.
        EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the frame loop would not end";
    }
    // These are process-wide, so they are put back for the tests that run afterwards.
    switchRouter = false;
    session.userName.clear();
    session.endpoint.host.clear();
}

}  // namespace
