// The frame's worker threads: the update check at creation and (later) the status poll.
#include <windows.h>
#include <process.h>

#include <memory>

#include "app/messages.h"
#include "app/post_result_win32.h"
#include "frame/frame_internal_win32.h"
#include "frame/status_report.h"
#include "frame/telemetry.h"
#include "net/api.h"
#include "net/session.h"

namespace {

unsigned __stdcall updateCheckThread(void* parameter) {
    HWND frame = static_cast<HWND>(parameter);
    auto answer = std::make_unique<JsonDocument>(apiGet(routerSession(), "update_check"));
    if (reportsUpdate(answer->root())) postResult(frame, WM_UPDATE_INFO, std::move(answer));
    return 0;
}

HANDLE startThread(unsigned(__stdcall* body)(void*), void* parameter) {
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, parameter, 0, nullptr));
}

void join(KernelHandle& thread) {
    if (!thread) return;
    WaitForSingleObject(thread.get(), INFINITE);
    thread.reset();
}

}  // namespace

void startUpdateCheck(FrameState& state) { state.updateCheck.reset(startThread(updateCheckThread, state.window)); }

// The status poll arrives with the live status line; until then the line keeps its "Connected to" text.
void onStatusTimer(FrameState&) {}

void onStatusReport(FrameState* state, LPARAM payload) {
    auto report = takeResult<StatusReport>(payload);
    if (!state || !report) return;
    SetWindowTextA(state->status, report->text.c_str());
    lastTelemetry() = std::move(report->document);
}

void onUpdateInfo(FrameState* state, LPARAM payload) {
    auto answer = takeResult<JsonDocument>(payload);
    if (answer) setUpdateInfo(answer->root());
    if (state && state->badge && !updateInfo().latestVersion.empty()) {
        ShowWindow(state->badge, SW_SHOW);
        InvalidateRect(state->badge, nullptr, TRUE);
    }
}

void stopFrameWorkers(FrameState& state) {
    // A running request ends within its transport time-out.
    join(state.updateCheck);
    join(state.statusPoll);
    dropQueuedResults<StatusReport>(state.window, WM_STATUS_REPORT);
    dropQueuedResults<JsonDocument>(state.window, WM_UPDATE_INFO);
}
