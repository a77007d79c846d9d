// The frame's commands: header buttons, navigation rows and menus, settings, router commands.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_session.h"
#include "app/app_win32.h"
#include "app/post_result_win32.h"
#include "app/worker_win32.h"
#include "app/gui_win32.h"
#include "app/messages.h"
#include "app/settings.h"
#include "app/shell_win32.h"
#include "app/theme.h"
#include "app/wide_win32.h"
#include "frame/frame_internal_win32.h"
#include "frame/frame_layout.h"
#include "frame/frame_win32.h"
#include "frame/navigation.h"
#include "frame/status_report.h"
#include "net/api.h"
#include "net/session.h"
#include "views/view_window_win32.h"

namespace {

// Sent to the active view's own window procedure by refreshActiveView, so the number must agree
// with the one the views answer to.
constexpr int kViewRefreshCommand = 604;

void openShellUrl(const std::string& url) {
    openUrlInBrowser(url);
}

// Opens the row's menu at the right edge of source, or of the tree when source is null. The choice
// is not returned here: it reaches state.window as a WM_COMMAND and goes through the frame's
// command handling.
void showSubmenu(FrameState& state, const NavEntry& row, HWND source) {
    if (!source) source = state.tree;
    RECT anchor{};
    GetWindowRect(source, &anchor);
    if (source == state.tree) {
        RECT item{};
        auto caret = reinterpret_cast<HTREEITEM>(SendMessageW(state.tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        memcpy(&item, &caret, sizeof caret);  // the item goes in where the rectangle comes back
        // Moves the menu down to the selected row: a tree at 100 with the row at 44 gives 144.
        // Without a selection, or with the row out of sight, the menu stays at the tree's top
        // edge.
        if (caret && SendMessageW(state.tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&item)))
            anchor.top += item.top;
    }
    HMENU menu = CreatePopupMenu();
    for (const MenuItem& item : submenuItems(row.viewKey))
        AppendMenuW(menu, MF_STRING, UINT_PTR(item.command), widen(menuLabel(item.text)).c_str());
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, anchor.right, anchor.top, 0, state.window, nullptr);
    DestroyMenu(menu);
}

// The frame's router commands run on workers; each answer comes back as WM_ROUTER_REPLY with the
// ticket kept for that command, and a command does nothing while its previous run is out.
enum class RouterCommand { Supout, Reboot, UpdateCheck };

// Returns a reference, so runRouterCommand tests and sets the very field that onCommandReply later
// clears.
WPARAM& commandTicket(FrameState& state, RouterCommand command) {
    switch (command) {
        case RouterCommand::Supout: return state.supoutTicket;
        case RouterCommand::Reboot: return state.rebootTicket;
        case RouterCommand::UpdateCheck: break;
    }
    return state.updateCheckTicket;
}

// Starts one request unless the command's ticket shows one still out. action and body are captured
// as bare pointers and read on the worker after this function has returned, so callers must pass
// string literals or other text that outlives the request.
void runRouterCommand(FrameState& state, RouterCommand command, const char* verb, const char* action, const char* body) {
    WPARAM& ticket = commandTicket(state, command);
    if (ticket || !state.session) return;
    // Kept in a local until the worker has started: if no thread could be had, the stored ticket
    // stays 0 and the command can be asked again. The reply is a posted message, so it is not
    // handled before the ticket is stored.
    const WPARAM next = nextTicket();
    auto call = std::make_unique<RouterCall>(state.session->router);
    const bool post = std::string_view(verb) == "POST";
    if (postFromWorker<ApiReply>(state.window, WM_ROUTER_REPLY, next, [call = std::move(call), post, action, body] {
            auto reply = std::make_unique<ApiReply>();
            reply->answer = post ? apiPost(*call, action, body) : apiGet(*call, action);
            return reply;
        }))
        ticket = next;
}

// An answer without ok counts as a failure. The box has no owner, so the frame stays enabled while
// it is open.
void reportDiagnosticBundle(const JsonValue& answer) {
    std::string text = answer.get("ok").asBool(false) ? "Diagnostic bundle created: " + answer.get("name").asString("") +
                                                            "\nCheck Files window to download."
                                                      : "Failed to create supout.";
    messageBox(nullptr, text, "Make Supout.rif", MB_OK | MB_ICONINFORMATION);
}

// The id must already lie in the navigation range, as runFrameCommand checks, because it is turned
// straight into a table index: kNavFirstCommand + 2 is row 2. The supout row is tested first, so
// it runs its command even if it is marked as having a submenu.
void runNavigationRow(FrameState& state, int id, HWND source) {
    const NavEntry& row = navigationTable()[size_t(id - kNavFirstCommand)];
    if (std::string_view(row.viewKey) == "supout") {
        runRouterCommand(state, RouterCommand::Supout, "POST", "file_backup", "{\"name\":\"supout-diagnostic\"}");
    } else if (row.hasSubmenu) {
        showSubmenu(state, row, source);
    } else {
        ViewCommand view = navigationView(row);
        openView(view.title, view.viewKey, view.width, view.height);
    }
}

void rebootRouter(FrameState& state) {
    // Asked before the question as well as in runRouterCommand; otherwise the user could confirm a
    // reboot that is then silently skipped because one is already out.
    if (state.rebootTicket) return;
    if (messageBox(state.window, "Reboot router now?", "System Reboot", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return;
    runRouterCommand(state, RouterCommand::Reboot, "POST", "sys_power", "{\"action\":\"reboot\"}");
}

void reportReboot(FrameState& state, const JsonValue& answer) {
    // A rebooting router may drop the connection: only a stated refusal is shown.
    std::string refusal = answer.get("error").asString("");
    // An answer with ok false and error "busy" shows "busy"; one with no error, an empty error or
    // an error that is not a string shows nothing.
    if (!answer.get("ok").asBool(false) && answer.get("error").kind() == JsonKind::String && !refusal.empty())
        messageBox(state.window, refusal, "System Reboot", MB_OK | MB_ICONWARNING);
}

// A reported update wins over the ok flag, which is looked at only to tell "up to date" from a
// failed check.
void reportUpdateCheck(FrameState& state, const JsonValue& answer) {
    const char* title = "Check for Updates";
    if (reportsUpdate(answer)) {
        setUpdateInfo(state.session->updateInfo, answer);
        // Posted ahead of the box, whose own message loop delivers it, so the frame learns of the
        // update while the box is still open.
        PostMessageW(state.window, WM_UPDATE_INFO, 0, 0);
        messageBox(state.window, updateFoundText(state.session->updateInfo), title, MB_OK | MB_ICONINFORMATION);
    } else if (answer.get("ok").asBool(false)) {
        messageBox(state.window, upToDateText(answer.get("current_version").asString("3.4.15")), title,
                   MB_OK | MB_ICONINFORMATION);
    } else {
        messageBox(state.window, "The router could not check for updates.", title, MB_OK | MB_ICONWARNING);
    }
}

void offerDownload(FrameState& state) {
    if (!state.session) return;
    const UpdateInfo& info = state.session->updateInfo;
    // rfind at position 0 can match only at the start, so this is a case-sensitive prefix test. It
    // matters because the address goes to the shell, which opens files and other schemes as
    // readily as web pages.
    if (info.latestVersion.empty() || info.downloadUrl.rfind("https://", 0) != 0) return;
    if (messageBox(state.window, downloadOfferText(info), "TessalyOS Update",
                   MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2) == IDYES)
        openShellUrl(info.downloadUrl);
}

void openWebPanel(const FrameState& state) {
    if (!state.session) return;
    const RouterEndpoint& endpoint = state.session->router.endpoint;
    openShellUrl(webPanelUrl(endpoint.secure, endpoint.host, endpoint.port));
}

// Works without a session too; the host is then passed as an empty string.
void showAbout(const FrameState& state) {
    std::string text =
        aboutText(state.dpi, dpiScale(100, state.dpi), state.session ? state.session->router.endpoint.host : "");
    messageBox(state.window, text, "About TES-Quillet", MB_OK | MB_ICONINFORMATION);
}

// Builds the menu anew at each opening, so the check marks follow the current themeIndex and
// showGridLines. A theme's command is kCmdFirstTheme plus its row, which runFrameCommand subtracts
// again: the third theme is sent as kCmdFirstTheme + 2 and becomes selectTheme(2).
void showSettingsMenu(FrameState& state) {
    HMENU themes = CreatePopupMenu();
    for (int i = 0; i < kThemeCount; ++i)
        AppendMenuW(themes, MF_STRING | (i == themeIndex ? MF_CHECKED : 0), UINT_PTR(kCmdFirstTheme + i),
                    widen(kThemes[i].name).c_str());
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(themes), L"Theme");
    AppendMenuW(menu, MF_STRING | (showGridLines ? MF_CHECKED : 0), kCmdGridLines, L"Show Table Gridlines");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kCmdCheckUpdates, L"Check for TessalyOS Updates");
    AppendMenuW(menu, MF_STRING, kCmdWebPanel, L"Open LuCI Web Panel in Browser");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kCmdDisconnect, L"Disconnect / Switch Router");
    AppendMenuW(menu, MF_STRING, kCmdAbout, L"About Tessaly Desktop");
    RECT button{};
    GetWindowRect(state.settings, &button);
    // Opened by its key the menu must own the keyboard, or the arrows go on to the view.
    SetForegroundWindow(state.window);
    // The menu's right edge is lined up with the button's, so it extends to the left.
    TrackPopupMenu(menu, TPM_RIGHTALIGN, button.right, button.bottom, 0, state.window, nullptr);
    DestroyMenu(menu);  // destroys the theme sub-menu too
}

void closeAllViews(FrameState& state) {
    // Collected first: destroying a child while walking the siblings would lose the walk.
    std::vector<HWND> views;
    forEachMdiChild(state.mdiClient, [&](HWND child) { views.push_back(child); });
    // Sent, not posted, so the views are gone when the function returns. The views are destroyed
    // without first receiving a WM_CLOSE, unlike with kCmdCloseView.
    for (HWND view : views) SendMessageW(state.mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(view), 0);
}

void toggleGridLines(FrameState& state) {
    // The flag changes before the loop because styleViewList is given only the list, not the new
    // state.
    showGridLines = !showGridLines;
    saveSettings();
    forEachMdiChild(state.mdiClient, [](HWND child) {
        // Views without a list are passed over.
        if (HWND list = viewListOf(child)) {
            styleViewList(list);
            InvalidateRect(list, nullptr, TRUE);
        }
    });
}

void refreshActiveView(FrameState& state) {
    HWND active = reinterpret_cast<HWND>(SendMessageW(state.mdiClient, WM_MDIGETACTIVE, 0, 0));
    if (active) PostMessageW(active, WM_COMMAND, kViewRefreshCommand, 0);
}

}  // namespace

// Matches the reply to a command by its ticket. A ticket that none of the three fields holds is
// dropped in silence.
void onCommandReply(FrameState* state, WPARAM ticket, LPARAM payload) {
    // Ownership is taken before any check, so the payload is freed on the early return as well.
    std::unique_ptr<ApiReply> reply = takeResult<ApiReply>(payload);
    // An idle command also stores 0, so a reply with ticket 0 would wrongly match it.
    if (!state || !reply || ticket == 0) return;
    // A reference into reply, which therefore has to live until the report's box has closed.
    const JsonValue& answer = reply->answer.root();
    // Each ticket is cleared before its box: the box runs messages, and the command may be asked again.
    if (ticket == state->supoutTicket) {
        state->supoutTicket = 0;
        reportDiagnosticBundle(answer);
    } else if (ticket == state->rebootTicket) {
        state->rebootTicket = 0;
        reportReboot(*state, answer);
    } else if (ticket == state->updateCheckTicket) {
        state->updateCheckTicket = 0;
        reportUpdateCheck(*state, answer);
    }
}

// Turns a click or the Enter key on a row into the command id stored in the row's lParam. The
// tree's handle goes along as the source, which lets showSubmenu place its menu beside the row.
void onTreeNotify(FrameState& state, const NMHDR& header) {
    HTREEITEM item = nullptr;
    if (header.code == NM_CLICK) {
        DWORD position = GetMessagePos();
        TVHITTESTINFO hit{};
        // The position is in screen coordinates, and the casts to short keep the sign: 0xFFF6 is
        // -10, on a monitor left of or above the primary one.
        hit.pt = {short(LOWORD(position)), short(HIWORD(position))};
        ScreenToClient(state.tree, &hit.pt);
        SendMessageW(state.tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        // The space to the right of a label counts as the row, but the expand button and the
        // indent do not, so opening a branch runs nothing.
        if (!hit.hItem || !(hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT))) return;
        // Selected here because showSubmenu later asks the tree for its selected row, which must
        // be the one clicked.
        SendMessageW(state.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hit.hItem));
        item = hit.hItem;
    } else if (header.code == NM_RETURN) {
        item = reinterpret_cast<HTREEITEM>(SendMessageW(state.tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    } else {
        // A double-click's first click has already run the row: running it again would open
        // a second window (or make a second bundle) from one gesture.
        return;
    }
    if (!item) return;
    TVITEMW data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    // An lParam of 0 marks a row without a command.
    if (!SendMessageW(state.tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)) || data.lParam == 0) return;
    // Posted: the tree takes the focus back once it has sent NM_CLICK, so a window opened
    // from inside the notification would leave the keyboard with the tree.
    PostMessageW(state.window, WM_COMMAND, WPARAM(data.lParam), reinterpret_cast<LPARAM>(state.tree));
}

// Tries the navigation rows, then the view commands, then the themes and last the fixed ids, so an
// id that fell into two groups would go to the earlier one. False means the id is not a frame
// command; true means it was recognised, even if there was nothing to do.
bool runFrameCommand(FrameState& state, int id, HWND source) {
    const int navCount = int(navigationTable().size());
    // The upper bound comes from the table's size, which keeps the index used by runNavigationRow
    // within it.
    if (id >= kNavFirstCommand && id < kNavFirstCommand + navCount) {
        runNavigationRow(state, id, source);
        return true;
    }
    if (const ViewCommand* view = viewCommand(id)) {
        openView(view->title, view->viewKey, view->width, view->height);
        return true;
    }
    if (id >= kCmdFirstTheme && id < kCmdFirstTheme + kThemeCount) {
        selectTheme(id - kCmdFirstTheme);
        return true;
    }
    switch (id) {
        case kCmdTile: SendMessageW(state.mdiClient, WM_MDITILE, MDITILE_HORIZONTAL, 0); return true;
        case kCmdCascade: SendMessageW(state.mdiClient, WM_MDICASCADE, 0, 0); return true;
        case kCmdRefresh: refreshActiveView(state); return true;
        case kCmdUpdateBadge: offerDownload(state); return true;
        case kCmdSettings: showSettingsMenu(state); return true;
        case kCmdCloseAll: closeAllViews(state); return true;
        case kCmdRestoreView:
        case kCmdCloseView:
            if (HWND active = reinterpret_cast<HWND>(SendMessageW(state.mdiClient, WM_MDIGETACTIVE, 0, 0))) {
                if (id == kCmdRestoreView)
                    SendMessageW(state.mdiClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(active), 0);
                else
                    SendMessageW(active, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return true;
        case kCmdSafeMode: return true;  // the box keeps its own check state; nothing reads it
        case kCmdRebootRouter: rebootRouter(state); return true;
        // The extra parameter rides along in the action text; the body is not used for a GET.
        case kCmdCheckUpdates: runRouterCommand(state, RouterCommand::UpdateCheck, "GET", "update_check&force=1", ""); return true;
        case kCmdWebPanel: openWebPanel(state); return true;
        case kCmdAbout: showAbout(state); return true;
        case kCmdDisconnect:
            // Set first, because DestroyWindow runs the window's destroy handlers before it
            // returns.
            switchRouter = true;
            DestroyWindow(state.window);
            return true;
        case kCmdGridLines: toggleGridLines(state); return true;
        default: return false;
    }
}

// Also works when there is no frame: the index, the brushes and the saved setting change, and only
// the repainting is skipped. An index outside the table changes nothing.
void selectTheme(int index) {
    if (index < 0 || index >= kThemeCount) return;
    themeIndex = index;
    // Must come after the index is set and before the window class is given frameBrush below.
    rebuildThemeBrushes();
    FrameState* state = frameState(frameMdiClient() ? GetParent(frameMdiClient()) : nullptr);
    if (state) {
        SetClassLongPtrW(state->window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(frameBrush));
        const Theme& theme = currentTheme();
        // The tree keeps its own copy of the colours, so they have to be sent again at each
        // change.
        SendMessageW(state->tree, TVM_SETBKCOLOR, 0, LPARAM(theme.frameBackground));
        SendMessageW(state->tree, TVM_SETTEXTCOLOR, 0, LPARAM(theme.navText));
        InvalidateRect(state->tree, nullptr, TRUE);
        forEachMdiChild(state->mdiClient, [](HWND child) {
            if (HWND list = viewListOf(child)) {
                colourViewList(list);
                InvalidateRect(list, nullptr, TRUE);
            }
        });
        InvalidateRect(state->window, nullptr, TRUE);
        InvalidateRect(state->mdiClient, nullptr, TRUE);
        // Header controls paint with the new brush only when they repaint.
        RedrawWindow(state->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    saveSettings();
}
