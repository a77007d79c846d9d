// State shared by the frame's window procedure, its commands and its workers.
#pragma once
#include <windows.h>

#include "app/handle_win32.h"

enum FrameControl : int {
    kMdiClientId = 1,
    kTreeId = 109,
    kCmdTile = 201,
    kCmdCascade = 202,
    kCmdRefresh = 203,
    kCmdUpdateBadge = 204,
    kCmdSettings = 205,
    kCmdCloseAll = 206,
    kCmdSafeMode = 207,
    kCmdCheckUpdates = 430,
    kCmdWebPanel = 431,
    kCmdAbout = 432,
    kCmdDisconnect = 433,
    kCmdGridLines = 434,
    kCmdFirstTheme = 440,
};
constexpr UINT kStatusTimerId = 2;
constexpr UINT kStatusTimerMs = 2500;

struct FrameState {
    HWND window = nullptr;
    HWND header = nullptr, tree = nullptr, mdiClient = nullptr, status = nullptr;
    HWND settings = nullptr, safeMode = nullptr, badge = nullptr;
    HWND tile = nullptr, cascade = nullptr, closeAll = nullptr, refresh = nullptr;
    WNDPROC previousClientProc = nullptr;
    KernelHandle updateCheck;
    KernelHandle statusPoll;
};

FrameState* frameState(HWND frame);

// Commands (frame_commands_win32.cpp); false when the id is not the frame's own.
bool runFrameCommand(FrameState& state, int id, HWND source);
// Runs a tree row's command on click, double-click or Enter.
void onTreeNotify(FrameState& state, const NMHDR& header);
// Every view window currently open in the frame's MDI client.
template <typename F>
void forEachMdiChild(HWND client, F&& visit) {
    for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) visit(child);
}

// Workers (frame_workers_win32.cpp).
void startUpdateCheck(FrameState& state);
void onStatusTimer(FrameState& state);
// Both free the payload, also when the frame has no state any more.
void onUpdateInfo(FrameState* state, LPARAM payload);
void onStatusReport(FrameState* state, LPARAM payload);
// Joins both workers and frees their queued results.
void stopFrameWorkers(FrameState& state);
