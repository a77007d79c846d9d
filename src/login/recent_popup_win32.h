// The login address field's pop-up of the routers signed in to most recently.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

#include "login/recent_routers.h"

using RecentChoice = std::function<void(const RecentRouter&)>;

// Gives the address EDIT its pop-up: shown while typing (the entries whose address starts with the
// text) or on Alt+Down (every entry); Up and Down move, Enter or a click chooses, Escape closes.
// choose fills the login window; the pop-up goes with the EDIT.
void attachRecentPopup(HWND edit, RecentRouters routers, RecentChoice choose);
// What the pop-up lists now, top to bottom; empty while it is hidden.
std::vector<RecentRouter> recentPopupEntries(HWND edit);

// The settings file's list, and a successful sign-in added to it.
RecentRouters loadRecentRoutersSetting();
void rememberSignIn(const RecentRouter& entry);
