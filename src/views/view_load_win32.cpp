// A view's loads run on workers: the window shows "Loading..." and stays usable; the newest
// load's rows replace the table when they arrive, and older answers are dropped unseen.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "app/app_session.h"
#include "app/messages.h"
#include "app/wide_win32.h"
#include "app/worker_win32.h"
#include "net/api.h"
#include "views/interface_rates.h"
#include "views/view_definitions.h"
#include "views/view_ids.h"
#include "views/view_populate.h"
#include "views/view_refresh.h"
#include "views/view_state_win32.h"
#include "views/view_tabs.h"

namespace {

constexpr const char* kLoading = "Loading...";

// Null for None is what lets showViewStatus fall through to the loading text or the record count.
const char* operationText(Operation operation) {
    switch (operation) {
        case Operation::Add: return "Adding...";
        case Operation::Remove: return "Removing...";
        case Operation::Comment: return "Saving comment...";
        case Operation::Backup: return "Backing up...";
        case Operation::Upload: return "Uploading...";
        case Operation::Download: return "Downloading...";
        case Operation::Restore: return "Restoring...";
        case Operation::None: break;
    }
    return nullptr;
}

// An id the window has no control for gives a null handle and is skipped, so callers can pass
// every button id for any view.
void enable(HWND window, int id, bool on) {
    if (HWND button = GetDlgItem(window, id)) EnableWindow(button, on);
}

// The worker's RouterCall shares this flag, so the store reaches a running call; the reset then
// drops only the view's own reference. An empty flag means nothing is out.
void abandon(AbandonFlag& flag) {
    if (flag) flag->store(true);
    flag.reset();
}

// The list must not ask for the old rows while the table is swapped; the old table's orders go
// with it, and a find or sort over it is abandoned.
void replaceTable(ViewState& state, std::shared_ptr<ViewTable> table) {
    state.visibleRows.clear();
    SendMessageW(state.listView, LVM_SETITEMCOUNT, 0, 0);
    if (state.listAbandon) state.listAbandon->store(true);
    state.listAbandon.reset();
    // A find or sort result holds row indices into the old table. With the ticket at 0, onViewRows
    // no longer matches such an answer and drops it.
    state.listTicket = 0;
    state.columnOrders.clear();
    state.table = std::move(table);
}

// Runs on the worker, so it takes only the key and the call and never touches ViewState, which
// belongs to the window.
std::unique_ptr<ViewLoad> loadRows(const std::string& key, const RouterCall& call) {
    auto load = std::make_unique<ViewLoad>();
    populateTable(key, call, load->table);
    return load;
}

}  // namespace

// A running find or sort (listTicket) doesn't count, so it leaves the buttons as they are.
bool viewIdle(const ViewState& state) { return state.loadTicket == 0 && state.operationTicket == 0; }

void showViewStatus(ViewState& state) {
    if (!state.statusLabel) return;
    std::string text;
    // A running operation's text wins over a load's; the table's own message or count, such as "3
    // of 10 records", shows only when neither is out.
    if (const char* busy = operationText(state.operation))
        text = busy;
    else if (state.loadTicket)
        text = kLoading;
    else
        text = statusLabelText(*state.table, state.visibleRows.size());
    setWindowText(state.statusLabel, text);
}

void updateViewButtons(ViewState& state) {
    ViewButtonStates buttons = viewButtonStates(state.viewKey);
    // Buttons that send a request wait for what is out; Refresh stays, it supersedes a load.
    const bool idle = viewIdle(state);
    const bool rowChosen = selectedRow(state) >= 0;
    enable(state.window, kViewAddId, buttons.add && idle);
    enable(state.window, kViewRemoveId, buttons.remove && idle && rowChosen);
    enable(state.window, kViewDownloadId, buttons.download && idle);
    enable(state.window, kViewRestoreId, buttons.restore && idle);
    enable(state.window, kViewCommentId, buttons.comment && idle && rowChosen);
    enable(state.window, kViewUploadId, idle);
    if (idle) updateFileButtons(state);
}

void startViewLoad(ViewState& state) {
    // The older load is given up before the early return below, so a view that can't load is left
    // with ticket 0, which showViewLoading takes as nothing to wait for.
    abandon(state.loadAbandon);
    state.loadTicket = 0;
    const ViewDefinition* definition = viewDefinition(state.viewKey);
    if (!state.session || !definition || definition->fetch == Fetch::None) return;
    auto call = std::make_unique<RouterCall>(state.session->router);
    call->abandoned = std::make_shared<std::atomic<bool>>(false);
    // Copied now because the call is moved into the worker's lambda below.
    AbandonFlag flag = call->abandoned;
    const WPARAM ticket = nextTicket();
    if (postFromWorker<ViewLoad>(state.window, WM_VIEW_ROWS, ticket,
                                 [key = state.viewKey, call = std::move(call)] { return loadRows(key, *call); })) {
        // Stored only once the worker has started; otherwise the ticket stays 0 and the buttons
        // aren't held back by an answer that never comes.
        state.loadTicket = ticket;
        state.loadAbandon = std::move(flag);
    }
}

void populateView(ViewState& state, bool keepRows) {
    if (!state.listView) return;
    // Must come before showViewLoading, which reads loadTicket to tell a running load from one
    // that didn't start.
    startViewLoad(state);
    showViewLoading(state, keepRows);
}

// With keepRows the old rows stay until onViewRows swaps them, unless no load is running: then
// they are replaced by an empty table all the same.
void showViewLoading(ViewState& state, bool keepRows) {
    if (!keepRows) replaceTable(state, std::make_shared<ViewTable>());
    const ViewDefinition* definition = viewDefinition(state.viewKey);
    if (!state.loadTicket) {
        // Nothing to wait for (no worker could start, or a key without an action): an empty table.
        replaceTable(state, std::make_shared<ViewTable>());
        // Only a view that should have fetched reports a failure; one that fetches nothing shows
        // its plain record count.
        if (definition && definition->fetch != Fetch::None) state.table->statusMessage = kLoadFailed;
        refreshList(state);
    }
    showViewStatus(state);
    updateViewButtons(state);
}

void onViewRows(ViewState& state, WPARAM ticket, LPARAM payload) {
    // Ownership is taken before any ticket test, so an unwanted answer is freed on every return
    // path. If load 7 was superseded by load 8, answer 7 matches neither ticket and is dropped
    // here, while 8 goes on to fill the table.
    std::unique_ptr<ViewLoad> load = takeResult<ViewLoad>(payload);
    if (load && ticket != 0 && ticket == state.listTicket) {
        onListRows(state, std::move(load));
        return;
    }
    // A Refresh, a tab change or another load since then: this answer is no longer wanted.
    if (!load || ticket != state.loadTicket) return;
    // Cleared before updateViewButtons runs, since viewIdle would otherwise still count this load
    // and keep the buttons disabled.
    state.loadTicket = 0;
    state.loadAbandon.reset();
    if (load->outOfMemory) {
        replaceTable(state, std::make_shared<ViewTable>());
        state.table->statusMessage = kLoadFailed;
    } else {
        replaceTable(state, std::make_shared<ViewTable>(std::move(load->table)));
    }
    load.reset();
    const ViewDefinition* definition = viewDefinition(state.viewKey);
    if (definition && definition->roles.liveRates) {
        // The loader leaves rate cells empty, so all rows (0, 1, 2 for a table of three) are
        // filled from the last telemetry before the list is refreshed.
        std::vector<RowIndex> every(state.table->rowCount());
        for (size_t i = 0; i < every.size(); ++i) every[i] = RowIndex(i);
        applyLiveRates(state, every);
    }
    refreshList(state);
    updateViewButtons(state);
}

void applyLiveRates(ViewState& state, std::span<const RowIndex> rows) {
    if (!state.session) return;
    applyLiveRates(state, rows, state.session->lastTelemetry.root());
}

// False means the rates weren't applied, and the cached column orders are kept.
bool applyLiveRates(ViewState& state, std::span<const RowIndex> rows, const JsonValue& telemetry) {
    if (!applyInterfaceRates(writableTable(state), rows, telemetry)) return false;
    // New rates make only the rate columns' sort orders stale; the other columns keep theirs. The
    // size check matters because replaceTable leaves columnOrders empty.
    for (size_t column : kInterfaceRateColumns)
        if (column < state.columnOrders.size()) state.columnOrders[column].reset();
    return true;
}

// Leaves the table and its rows alone. Zeroed tickets make late answers unmatched, and viewIdle is
// true afterwards; an operation has no flag here, so only its ticket and text are cleared.
void abandonViewRequests(ViewState& state) {
    abandon(state.loadAbandon);
    abandon(state.listAbandon);
    state.listTicket = 0;
    state.loadTicket = 0;
    state.operationTicket = 0;
    state.operation = Operation::None;
}
