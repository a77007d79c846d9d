// The frame's worker threads: the update check at creation and (later) the status poll.
#include <windows.h>
#include <process.h>

#include <atomic>
#include <memory>

#include "app/messages.h"
#include "app/post_result_win32.h"
#include "frame/frame_internal_win32.h"
#include "frame/status_report.h"
#include "frame/status_text.h"
#include "frame/telemetry.h"
#include "net/api.h"
#include "net/session.h"
#include "net/transport.h"
#include "views/view_window_win32.h"

namespace {

// Set by the timer when it starts a poll, cleared by the poll as its last step: one at a time.
std::atomic<bool> pollBusy;

unsigned __stdcall statusPollThread(void* parameter) {
    HWND frame = static_cast<HWND>(parameter);
    const RouterSession& session = routerSession();
    if (session.allowUnencrypted) {
        std::string body = routerRequest(session, session.endpoint.host, kTelemetryPort, false, "GET", kTelemetryPath,
                                         std::string(), kTelemetryTimeoutMs, nullptr);
        JsonDocument telemetry = body.empty() ? JsonDocument() : parseJson(body);
        if (telemetry.get("ok").asBool(false) && !telemetry.cutShort()) {
            auto report = std::make_unique<StatusReport>();
            report->text = statusText(telemetry.root(), session.userName, session.endpoint.host);
            report->document = std::move(telemetry);
            postResult(frame, WM_STATUS_REPORT, std::move(report));
        }
    }
    pollBusy = false;
    return 0;
}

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

void onStatusTimer(FrameState& state) {
    // Without the operator's consent nothing is sent to the unencrypted telemetry service.
    if (!routerSession().allowUnencrypted || pollBusy.exchange(true)) return;
    join(state.statusPoll);
    state.statusPoll.reset(startThread(statusPollThread, state.window));
    if (!state.statusPoll) pollBusy = false;
}

void onStatusReport(FrameState* state, LPARAM payload) {
    auto report = takeResult<StatusReport>(payload);
    if (!state || !report) return;
    SetWindowTextA(state->status, report->text.c_str());
    lastTelemetry() = std::move(report->document);
    forEachMdiChild(state->mdiClient, [](HWND child) { showLiveRates(child, lastTelemetry().root()); });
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
