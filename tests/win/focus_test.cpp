// The keyboard follows the active MDI child: activating a view or a terminal puts the focus in it,
// and the frame's Refresh reloads that view, not another.
#include "frame_fixture.h"
#include "win_test_support.h"

#include "terminal/terminal_window_win32.h"
#include "views/view_ids.h"

namespace {

using namespace frametest;

class Focus : public SignedInFrame {};

TEST_F(Focus, FollowsTheActiveChild) {
    router.answer("ip", R"({"ok":true,"routes":[{"dst":"10.0.0.0/8"}]})");
    router.answer("sys_users", R"({"ok":true,"users":[{"username":"admin"}]})");
    routerSession().allowUnencrypted = false;  // the terminal is the console: no service needed
    openFrame();
    SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
    closeAll();
    command(406);
    HWND routes = newestView();
    command(410);
    HWND users = newestView();
    command(414);
    HWND console = newestView();
    ASSERT_TRUE(routes && users && console);
    SetForegroundWindow(frame);

    struct Step {
        HWND child;
        HWND expectedFocus;
    } steps[] = {
        {routes, stateOf(routes).listView},
        {console, terminalState(console)->input},
        {users, stateOf(users).listView},
        {routes, stateOf(routes).listView},
    };
    for (const Step& step : steps) {
        SendMessageA(client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(step.child), 0);
        pump(50);
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(client(), WM_MDIGETACTIVE, 0, 0)), step.child);
        EXPECT_EQ(GetFocus(), step.expectedFocus) << logintest::textOf(step.child);
    }

    // The keyboard given to a child that is not the active one (as the system does when a window
    // closes) makes it the active one: the focus and the active child never part.
    SetFocus(users);
    pump(50);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(client(), WM_MDIGETACTIVE, 0, 0)), users);
    EXPECT_EQ(GetFocus(), stateOf(users).listView);
    SendMessageA(client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(routes), 0);
    pump(50);

    // Refresh reloads the view that has the keyboard.
    const int routeLoads = router.requests("ip"), userLoads = router.requests("sys_users");
    command(203);
    EXPECT_EQ(router.requests("ip"), routeLoads + 1);
    EXPECT_EQ(router.requests("sys_users"), userLoads);
}

}  // namespace
