// Single-shot router changes from a view: record forms, the interface comment and the operation
// they share. The request runs on a worker; its answer reloads the view or says why not.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_session.h"
#include "app/messages.h"
#include "app/wide_win32.h"
#include "app/worker_win32.h"
#include "json/json.h"
#include "login/prompt_win32.h"
#include "net/api.h"
#include "net/secure_wipe.h"
#include "views/forms.h"
#include "views/view_definitions.h"
#include "views/view_state_win32.h"

namespace {

// Used when the router did answer and refused, but sent no error text. The longer message below is
// for replies that leave the outcome open.
constexpr const char* kNotConfirmed = "The router did not confirm the change.";
constexpr const char* kNotConfirmedUnknown =
    "The router did not confirm the change.\nRefresh the view to see whether it was made.";

// The body may carry a password or a shared secret: the worker wipes it once sent.
struct OperationRequest {
    std::unique_ptr<RouterCall> call;
    std::string action;
    std::string body;
    Operation operation;
    ~OperationRequest() { secureWipe(body); }
};

// Runs on the worker and touches only the request, not the view's state. The body is wiped right
// after sending, before any download is decoded, so it does not linger until the request is
// destroyed. Content is set only for a download the router answered with success.
std::unique_ptr<ApiReply> sendOperation(OperationRequest& request) {
    auto reply = std::make_unique<ApiReply>();
    reply->answer = apiPost(*request.call, request.action, request.body, &reply->transportError);
    secureWipe(request.body);
    if (request.operation == Operation::Download && isOk(reply->answer.root()))
        if (std::optional<std::string> bytes = downloadContent(reply->answer.root())) reply->content = std::move(*bytes);
    return reply;
}

}  // namespace

// Starts one operation and returns at once; onRouterReply finishes it. A nonzero operationTicket
// means one is already out, and a second is then dropped, not queued. Callers that must know
// whether it started check the ticket afterwards, as openAddForm does.
void runRouterOperation(ViewState& state, Operation operation, const std::string& action, std::string body) {
    // A load may be out (a Refresh while a question waited): the answer reloads anyway.
    if (!state.session || state.operationTicket) {
        secureWipe(body);
        return;
    }
    auto request = std::make_unique<OperationRequest>();
    request->call = std::make_unique<RouterCall>(state.session->router);
    request->action = action;
    request->body = std::move(body);
    request->operation = operation;
    const WPARAM ticket = nextTicket();
    if (!postFromWorker<ApiReply>(state.window, WM_ROUTER_REPLY, ticket,
                                  [request = std::move(request)] { return sendOperation(*request); }))
        return;
    // Set only after the worker has started, so a failed start does not leave the view waiting for
    // a reply. The reply arrives as a window message, which is handled after this function has
    // returned, so it finds the ticket in place.
    state.operationTicket = ticket;
    state.operation = operation;
    showViewStatus(state);
    updateViewButtons(state);
}

void onRouterReply(ViewState& state, WPARAM ticket, LPARAM payload) {
    // Ownership is taken before the ticket is checked, so a reply that no longer matches is still
    // freed.
    std::unique_ptr<ApiReply> reply = takeResult<ApiReply>(payload);
    if (!reply || ticket != state.operationTicket) return;
    // The operation is copied and the state reset before anything below opens a box or form. Those
    // run their own message loop, and messages handled there must find this operation finished.
    const Operation operation = state.operation;
    state.operationTicket = 0;
    state.operation = Operation::None;
    showViewStatus(state);
    updateViewButtons(state);
    HWND window = state.window;
    if (onFileReply(state, operation, *reply)) return;
    const JsonValue& answer = reply->answer.root();
    if (!reply->outOfMemory && isOk(answer)) {
        state.addValues.clear();
        populateView(state);
        return;
    }
    // No answer (or none the router could have meant) leaves open whether the change was made.
    if (reply->outOfMemory || reply->transportError != 0 || answer.kind() != JsonKind::Object) {
        state.addValues.clear();
        messageBox(window, kNotConfirmedUnknown, "Router operation", MB_OK | MB_ICONWARNING);
        return;
    }
    std::string reason = reply->answer.get("error").asString(kNotConfirmed);
    // The router refused the new record. The typed values are swapped out of the state and the
    // form opens again with them and the reason; openAddForm wipes them when it is done.
    if (operation == Operation::Add && !state.addValues.fields.empty()) {
        std::vector<PromptField> typed;
        typed.swap(state.addValues.fields);
        openAddForm(state, std::move(typed), reason);
        return;
    }
    messageBox(window, reason, "Router operation", MB_OK | MB_ICONWARNING);
}

// Compares the pointer without reading through it: a view can be closed while a prompt waits,
// leaving the caller's reference dangling. Callers copy the window handle before the prompt for
// the same reason.
bool viewAlive(HWND window, const ViewState* state) { return IsWindow(window) && viewState(window) == state; }

// Turns the selected list item into a table row, since the list may show rows in another order or
// only some of them. With visibleRows {4, 0, 2}, item 1 gives row 0. The result is -1 without a
// list, a selection or a matching entry.
int selectedRow(const ViewState& state) {
    if (!state.listView) return -1;
    int item = int(SendMessageW(state.listView, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (item < 0 || size_t(item) >= state.visibleRows.size()) return -1;
    return int(state.visibleRows[size_t(item)]);
}

void editInterfaceComment(ViewState& state) {
    const ViewDefinition* definition = viewDefinition(state.viewKey);
    if (!definition || definition->roles.comment < 0 || definition->roles.name < 0 || !viewIdle(state)) return;
    int row = selectedRow(state);
    if (row < 0) return;
    // Read before the prompt: a reload meanwhile may put another interface at this row.
    std::string name(state.table->cell(size_t(row), size_t(definition->roles.name)));
    std::vector<PromptField> fields{
        {"Comment", std::string(state.table->cell(size_t(row), size_t(definition->roles.comment))), false}};
    HWND window = state.window;
    if (!prompt(window, "Interface comment", fields) || !viewAlive(window, &state)) return;
    runRouterOperation(state, Operation::Comment, "if_comment",
                       jsonObjectFromPairs({{"name", name}, {"comment", fields[0].value}}));
}

// Takes over the fields and wipes their values on each way out, because they may hold secrets.
// Also serves the files view, where the same form starts a backup instead of adding a record.
void openAddForm(ViewState& state, std::vector<PromptField> fields, const std::string& reason) {
    const FormSpec* form = addFormFor(state.viewKey);
    if (!form || !viewIdle(state)) {
        for (PromptField& field : fields) secureWipe(field.value);
        return;
    }
    HWND window = state.window;
    const ViewDefinition* definition = viewDefinition(state.viewKey);
    const bool backup = definition && definition->kind == ViewKind::Files;
    if (prompt(window, addFormTitle(state.viewKey), fields, reason) && viewAlive(window, &state)) {
        std::string body = addRecordBody(*form, fields);
        state.addValues.clear();
        // Kept so that a refusal can bring the form back filled in. Backup values are not kept.
        if (!backup) state.addValues.fields.swap(fields);
        runRouterOperation(state, backup ? Operation::Backup : Operation::Add, form->action, std::move(body));
        // No ticket means nothing was sent, so no reply will come to use or clear the kept values.
        if (!state.operationTicket) state.addValues.clear();
    }
    for (PromptField& field : fields) secureWipe(field.value);
}

void addRecord(ViewState& state) {
    const FormSpec* form = addFormFor(state.viewKey);
    if (form) openAddForm(state, promptFieldsFor(*form), "");
}

void removeRecord(ViewState& state) {
    const FormSpec* form = removeFormFor(state.viewKey);
    int row = selectedRow(state);
    if (!form || row < 0 || !viewIdle(state)) return;
    // The body names the row as shown now, whatever happens while the question waits.
    std::optional<std::string> body = removeRecordBody(state.viewKey, *form, *state.table, RowIndex(row));
    if (!body) return;
    HWND window = state.window;
    // No is the default button, so pressing Enter at once does not remove the record.
    int answer = messageBox(window, "Remove the selected router record?", "Remove record",
                            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    if (answer != IDYES || !viewAlive(window, &state)) return;
    runRouterOperation(state, Operation::Remove, form->action, std::move(*body));
}
