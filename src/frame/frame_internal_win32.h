// State shared by the frame's window procedure, its commands and its workers.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>

struct AppSession;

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
    kCmdRestoreView = 208,
    kCmdCloseView = 209,
    kCmdCheckUpdates = 430,
    kCmdWebPanel = 431,
    kCmdAbout = 432,
    kCmdDisconnect = 433,
    kCmdGridLines = 434,
    kCmdFirstTheme = 440,
};
constexpr UINT kStatusTimerId = 2;
// A view was maximized, restored, resized or closed: the header's view buttons follow (posted, once).
constexpr UINT WM_FRAME_CHILD_PLACED = WM_APP + 0x200;
constexpr UINT kStatusTimerMs = 2500;

struct FrameState {
    HWND window = nullptr;
    HWND header = nullptr, tree = nullptr, mdiClient = nullptr, status = nullptr;
    HWND settings = nullptr, safeMode = nullptr, badge = nullptr;
    HWND tile = nullptr, cascade = nullptr, closeAll = nullptr, refresh = nullptr;
    HWND viewRestore = nullptr, viewClose = nullptr;  // shown while a view is maximized
    int dpi = 96;                                     // the DPI the frame is laid out at
    bool childPlacedPending = false;
    WNDPROC previousClientProc = nullptr;
    AppSession* session = nullptr;
    // Set while a status poll is out: one at a time. Shared with the poll's worker, which may
    // outlive the frame.
    std::shared_ptr<std::atomic<bool>> pollBusy = std::make_shared<std::atomic<bool>>(false);
    // The router commands out now, each by the ticket of its answer (0: none).
    WPARAM rebootTicket = 0, supoutTicket = 0, updateCheckTicket = 0;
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

// The answer of a router command run on a worker (frame_commands_win32.cpp); frees the payload.
void onCommandReply(FrameState* state, WPARAM ticket, LPARAM payload);

// Workers (frame_workers_win32.cpp).
void startUpdateCheck(FrameState& state);
void onStatusTimer(FrameState& state);
// Both free the payload, also when the frame has no state any more.
void onUpdateInfo(FrameState* state, LPARAM payload);
void onStatusReport(FrameState* state, LPARAM payload);
// Leaves running workers to end on their own and frees their queued results.
void stopFrameWorkers(FrameState& state);
