// Single-shot router changes from a view: the interface comment and the operation they share.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "login/prompt_win32.h"
#include "net/api.h"
#include "net/session.h"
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
    std::vector<PromptField> fields{{"Comment", std::string(state.table.cell(size_t(row), kCommentColumn)), false}};
    if (!prompt(state.window, "Interface comment", fields)) return;
    std::string body = jsonObjectFromPairs({{"name", std::string(state.table.cell(size_t(row), kNameColumn))},
                                            {"comment", fields[0].value}});
    runRouterOperation(state.window, state, "if_comment", body);
}
