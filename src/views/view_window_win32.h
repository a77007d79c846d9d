// A data view window, and what other windows reach of it.
#pragma once
#include <windows.h>

#include <string>

struct AppSession;
class JsonValue;

// WM_CREATE of a data view, and its procedure afterwards (the MDI child class hands them over).
LRESULT createViewWindow(HWND window, const std::string& viewKey, AppSession* session);
LRESULT viewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Memory ran out while the view handled message: a load's answer fails as a load, an operation's
// as an unconfirmed change; the view frees its rows.
void viewOutOfMemory(HWND window, UINT message);

// The active view's own keys for a message of the frame's loop: Tab and Shift+Tab through find box,
// list, toolbar and tabs, and past either end to outside; Down or Enter from the find box to the list;
// Escape from the list to the find box; Ctrl+1 to Ctrl+9 in the list sort by that column. True when
// the message was taken.
bool translateViewKeys(HWND mdiClient, const MSG& msg, HWND outside);

// The list view of a view window, or null (another window, a terminal, or a view going away).
HWND viewListOf(HWND window);
// Extended list styles from the grid-line setting; list colours from the current theme.
void styleViewList(HWND list);
void colourViewList(HWND list);
// Writes telemetry rates into the shown rows of a view with live rates in place: no reload, no re-filter.
void showLiveRates(HWND window, const JsonValue& telemetry);
