// The frame's worker threads: the update check at creation and the status poll. The frame never
// waits for them: one still out when the frame goes finishes on its own and its post fails.
#include <windows.h>

#include <memory>

#include "app/app_session.h"
#include "app/messages.h"
#include "app/post_result_win32.h"
#include "app/wide_win32.h"
#include "app/worker_win32.h"
#include "frame/frame_internal_win32.h"
#include "frame/graph_window_win32.h"
#include "frame/status_report.h"
#include "frame/status_text.h"
#include "net/api.h"
#include "net/session.h"
#include "net/transport.h"
#include "views/view_window_win32.h"

namespace {

// Owned by the worker's closure, so it is destroyed on every way out of poll. The flag is shared
// with the frame's state and stays valid when that state goes first.
struct PollRequest {
    std::unique_ptr<RouterCall> call;
    std::string userName;
    std::shared_ptr<std::atomic<bool>> busy;
    // Cleared as the poll's last step, whatever it did.
    ~PollRequest() { *busy = false; }
};

// Runs on the worker thread and touches no FrameState: it has the window handle and its own
// request. An empty, refused or cut short reply posts nothing, so the frame keeps the status it
// last showed.
void poll(HWND frame, const PollRequest& request) {
    const RouterCall& call = *request.call;
    std::string body =
        call.requestTo(kTelemetryPort, false, "GET", kTelemetryPath, "", fixedLimits(kTelemetryTimeoutMs), nullptr);
    if (body.empty()) return;
    JsonDocument telemetry = parseJson(body);
    if (!telemetry.get("ok").asBool(false) || telemetry.cutShort()) return;
    auto report = std::make_unique<StatusReport>();
    // The text is made while telemetry still holds the reply; the next line moves the document
    // away.
    report->text = statusText(telemetry.root(), request.userName, call.endpoint.host);
    report->document = std::move(telemetry);
    postResult(frame, WM_STATUS_REPORT, std::move(report));
}

}  // namespace

void startUpdateCheck(FrameState& state) {
    if (!state.session) return;
    HWND frame = state.window;
    // No busy flag is held for this check, so a worker that fails to start needs no undoing.
    startWorker([frame, call = std::make_unique<RouterCall>(state.session->router)] {
        auto answer = std::make_unique<JsonDocument>(apiGet(*call, "update_check"));
        if (reportsUpdate(answer->root())) postResult(frame, WM_UPDATE_INFO, std::move(answer));
    });
}

// The exchange tests and sets the flag in one step and has to come last in the condition: set
// before a failed consent test, it would stay true and end polling for good.
void onStatusTimer(FrameState& state) {
    // Without the operator's consent nothing is sent to the unencrypted telemetry service.
    if (!state.session || !state.session->router.allowUnencrypted || state.pollBusy->exchange(true)) return;
    auto request = std::make_unique<PollRequest>();
    request->busy = state.pollBusy;
    request->call = std::make_unique<RouterCall>(state.session->router);
    request->userName = state.session->router.userName;
    HWND frame = state.window;
    // With no worker running the flag must be false again, or each later tick would take a poll to
    // be under way.
    if (!startWorker([frame, request = std::move(request)] { poll(frame, *request); })) *state.pollBusy = false;
}

// The payload is taken before the checks, so the report has an owner and is freed on the early
// return too.
void onStatusReport(FrameState* state, LPARAM payload) {
    auto report = takeResult<StatusReport>(payload);
    if (!state || !report || !state->session) return;
    setWindowText(state->status, report->text);
    state->session->lastTelemetry = std::move(report->document);
    // Read from the session, as the document in report has been moved from. The tick count is the
    // clock the graphs use for now.
    const JsonValue& telemetry = state->session->lastTelemetry.root();
    state->session->liveHistory.add(telemetry, int64_t(GetTickCount64()));
    forEachMdiChild(state->mdiClient, [&](HWND child) {
        showLiveRates(child, telemetry);
        showNewSamples(child);
    });
}

// Without an answer the badge can still appear, from a version the session already knows.
void onUpdateInfo(FrameState* state, LPARAM payload) {
    auto answer = takeResult<JsonDocument>(payload);
    if (!state || !state->session) return;
    UpdateInfo& info = state->session->updateInfo;
    if (answer) setUpdateInfo(info, answer->root());
    if (state->badge && !info.latestVersion.empty()) {
        ShowWindow(state->badge, SW_SHOW);
        InvalidateRect(state->badge, nullptr, TRUE);
    }
}

// A queued message carries its result as a bare LPARAM, so the type named here must match the one
// posted under that message.
void stopFrameWorkers(FrameState& state) {
    dropQueuedResults<StatusReport>(state.window, WM_STATUS_REPORT);
    dropQueuedResults<JsonDocument>(state.window, WM_UPDATE_INFO);
    dropQueuedResults<ApiReply>(state.window, WM_ROUTER_REPLY);
}
