// Single-shot router changes from a view: record forms, the interface comment and the operation they share.
#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "login/prompt_win32.h"
#include "net/api.h"
#include "net/secure_wipe.h"
#include "net/session.h"
#include "views/forms.h"
#include "views/view_state_win32.h"

namespace {
constexpr size_t kNameColumn = 1;
constexpr size_t kCommentColumn = 9;
}  // namespace

void runRouterOperation(HWND owner, ViewState& state, const std::string& action, const std::string& body) {
    JsonDocument reply = apiPost(routerSession(), action, body);
    if (reply.get("ok").asBool(false)) {
        populateView(state);
        return;
    }
    std::string reason = reply.get("error").asString("The router did not confirm the change.");
    MessageBoxA(owner, reason.c_str(), "Router operation", MB_OK | MB_ICONWARNING);
}

bool viewAlive(HWND window, const ViewState* state) { return IsWindow(window) && viewState(window) == state; }

int selectedRow(const ViewState& state) {
    if (!state.listView) return -1;
    int item = int(SendMessageA(state.listView, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (item < 0 || size_t(item) >= state.visibleRows.size()) return -1;
    return int(state.visibleRows[size_t(item)]);
}

void editInterfaceComment(ViewState& state) {
    if (state.viewKey != "interfaces") return;
    int row = selectedRow(state);
    if (row < 0) return;
    // Read before the prompt: a reload meanwhile may put another interface at this row.
    std::string name(state.table.cell(size_t(row), kNameColumn));
    std::vector<PromptField> fields{{"Comment", std::string(state.table.cell(size_t(row), kCommentColumn)), false}};
    HWND window = state.window;
    if (!prompt(window, "Interface comment", fields) || !viewAlive(window, &state)) return;
    std::string body = jsonObjectFromPairs({{"name", name}, {"comment", fields[0].value}});
    runRouterOperation(window, state, "if_comment", body);
}

void addRecord(ViewState& state) {
    const FormSpec* form = addFormFor(state.viewKey);
    if (!form) return;
    HWND window = state.window;
    std::vector<PromptField> fields = promptFieldsFor(*form);
    if (prompt(window, addFormTitle(state.viewKey), fields) && viewAlive(window, &state)) {
        std::string body = addRecordBody(*form, fields);
        runRouterOperation(window, state, form->action, body);
        secureWipe(body);
    }
    for (PromptField& field : fields) secureWipe(field.value);
}

void removeRecord(ViewState& state) {
    const FormSpec* form = removeFormFor(state.viewKey);
    int row = selectedRow(state);
    if (!form || row < 0) return;
    // The body names the row as shown now, whatever happens while the question waits.
    std::optional<std::string> body = removeRecordBody(state.viewKey, *form, state.table, RowIndex(row));
    if (!body) return;
    HWND window = state.window;
    int answer = MessageBoxA(window, "Remove the selected router record?", "Remove record",
                             MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    if (answer != IDYES || !viewAlive(window, &state)) return;
    runRouterOperation(window, state, form->action, *body);
}
