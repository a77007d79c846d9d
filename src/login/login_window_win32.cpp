// The login window: address, user name, password, options, and the LAN neighbour list.
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "app/app_session.h"
#include "app/app_win32.h"
#include "app/control_table_win32.h"
#include "app/gui_win32.h"
#include "app/handle_win32.h"
#include "app/post_result_win32.h"
#include "app/settings.h"
#include "app/theme.h"
#include "app/wide_win32.h"
#include "login/discovery.h"
#include "login/discovery_win32.h"
#include "login/login_ids.h"
#include "login/login_layout.h"
#include "login/login_window_win32.h"
#include "login/prompt_win32.h"
#include "login/recent_popup_win32.h"
#include "net/pin.h"
#include "net/session.h"
#include "net/signin_worker.h"
#include "views/listview_win32.h"

namespace {

// Sizes count wide characters with the terminator, so an address is cut after 255 characters.
constexpr size_t kAddressBuffer = 256;
constexpr size_t kUserBuffer = 128;
constexpr size_t kPasswordBuffer = 128;
// Unscaled height at 96 DPI; the subtitle in kControls ends at 64 + 24 = 88, inside the band.
constexpr int kHeaderBandHeight = 99;

// State of one login window, created in onCreate, reached through GWLP_USERDATA and deleted on
// WM_NCDESTROY. The control handles are tied to their rows by the member pointers in kControls.
struct LoginState {
    HWND window = nullptr;
    AppSession* session = nullptr;
    // Without a session (never in the program) the pin lives with the window.
    std::string ownPin;
    // Returns a reference, so an assignment goes straight into the session when there is one and
    // the pin outlasts this window.
    std::string& pinnedKeyText() { return session ? session->pinnedKeyText : ownPin; }
    HWND address = nullptr, user = nullptr, password = nullptr, unencrypted = nullptr;
    HWND connect = nullptr, tlsKey = nullptr, list = nullptr, details = nullptr, status = nullptr;
    HWND discoveryLabel = nullptr, listHeading = nullptr, detailsHeading = nullptr;
    // True from the start of a sign-in until its result is handled; it blocks a second attempt,
    // pin changes and closing the window.
    bool connecting = false;
    bool updatingList = false;  // list notifications are ignored while set
    std::vector<NeighborRow> shownRows;
    KernelHandle worker;
    int dpi = 96;                     // the DPI the window is laid out at
    // Kept in the order of kControls, because onDpiChanged walks both with one index.
    std::vector<HWND> tableControls;  // one for each row of kControls
};

// Null until onCreate has stored the state and again once WM_NCDESTROY has cleared it, so callers
// check before use.
LoginState* stateOf(HWND window) { return reinterpret_cast<LoginState*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

using LoginControlSpec = ControlSpec<LoginState>;

constexpr DWORD kStatic = WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE;
constexpr DWORD kInput = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Holds no child or visible style of its own; rows combine it with kInput. The status row also
// removes WS_VISIBLE, because layout decides when that box shows.
constexpr DWORD kReadOnlyText = WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;

// Creation order is also the Tab order.
const LoginControlSpec kControls[] = {
    {L"STATIC", "Tessaly Desktop", kTitleText, 28, 19, 400, 42, kStatic, 0, &DpiFonts::title, nullptr},
    {L"STATIC", "Connect directly to a TessalyOS appliance", kSubtitleText, 29, 64, 400, 24, kStatic, 0, &DpiFonts::ui,
     nullptr},
    {L"STATIC", "Router connection", 0, 29, 110, 270, 24, kStatic, 0, &DpiFonts::bold, nullptr},
    {L"STATIC", "LAN neighbors", kListHeading, 357, 110, 555, 24, kStatic, 0, &DpiFonts::bold,
     &LoginState::listHeading},
    {L"STATIC", "Neighbor details", kDetailsHeading, 357, 0, 555, 24, kStatic, 0, &DpiFonts::bold,
     &LoginState::detailsHeading},
    {L"STATIC", "Router address", 0, 29, 145, 286, 23, kStatic, 0, &DpiFonts::ui, nullptr},
    {L"EDIT", "", kAddressEdit, 29, 169, 285, 33, kInput | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, &DpiFonts::ui,
     &LoginState::address},
    {L"STATIC", "Username", 0, 29, 212, 286, 23, kStatic, 0, &DpiFonts::ui, nullptr},
    {L"EDIT", "", kUserEdit, 29, 236, 285, 33, kInput | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, &DpiFonts::ui,
     &LoginState::user},
    {L"STATIC", "Password", 0, 29, 279, 286, 23, kStatic, 0, &DpiFonts::ui, nullptr},
    {L"EDIT", "", kPasswordEdit, 29, 303, 285, 33, kInput | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE,
     &DpiFonts::ui, &LoginState::password},
    {L"BUTTON", "Allow unencrypted router services", kUnencryptedCheck, 29, 350, 285, 26, kInput | BS_AUTOCHECKBOX, 0,
     &DpiFonts::ui, &LoginState::unencrypted},
    {L"BUTTON", "Connect", kConnectButton, 29, 393, 134, 36, kInput | BS_DEFPUSHBUTTON, 0, &DpiFonts::bold,
     &LoginState::connect},
    {L"BUTTON", "TLS key", kTlsKeyButton, 174, 393, 140, 36, kInput | BS_PUSHBUTTON, 0, &DpiFonts::ui,
     &LoginState::tlsKey},
    {WC_LISTVIEWW, "", kNeighborList, 357, 150, 557, 262, kInput | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
     WS_EX_CLIENTEDGE, &DpiFonts::ui, &LoginState::list},
    {L"EDIT", kNoNeighborSelectedText, kDetailsEdit, 0, 0, 0, 0, kInput | kReadOnlyText, WS_EX_CLIENTEDGE,
     &DpiFonts::ui, &LoginState::details},
    {L"EDIT", "", kStatusEdit, 0, 0, 0, 0, (kInput & ~WS_VISIBLE) | kReadOnlyText, WS_EX_CLIENTEDGE, &DpiFonts::ui,
     &LoginState::status},
    {L"STATIC", kDiscoveryListeningText, kDiscoveryLabel, 357, 419, 557, 31, kStatic, 0, &DpiFonts::ui,
     &LoginState::discoveryLabel},
};

void moveControl(HWND control, const LoginRect& r) { MoveWindow(control, r.x, r.y, r.w, r.h, TRUE); }

// Read-only boxes keep their arrows and selection but hand Tab, Shift+Tab and Enter to the window.
LRESULT CALLBACK passOnTabProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // The default answer comes first and only the key-claiming bits are removed from it, so the
    // arrow and selection bits survive. A multiline edit would otherwise keep Tab for itself and
    // trap the keyboard focus.
    LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    if (message == WM_GETDLGCODE) result &= ~LRESULT(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
    return result;
}

void layout(LoginState& s) {
    // Nothing can be placed until the status box exists, as its text decides how the column is
    // divided.
    if (!s.status) return;
    RECT client{};
    GetClientRect(s.window, &client);
    bool hasStatus = GetWindowTextLengthW(s.status) > 0;
    LoginLayout l = computeLoginLayout(client.right, client.bottom, hasStatus, s.dpi);
    moveControl(s.list, l.list);
    moveControl(s.discoveryLabel, l.discoveryLabel);
    moveControl(s.listHeading, l.listHeading);
    moveControl(s.detailsHeading, l.detailsHeading);
    moveControl(s.details, l.details);
    moveControl(s.status, l.status);
    ShowWindow(s.status, l.statusVisible ? SW_SHOW : SW_HIDE);
    // Labels moved over the band or the white area repaint whole, with what they uncovered.
    RedrawWindow(s.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void setStatus(LoginState& s, const std::string& text) {
    // The text must be set before layout runs, since layout measures its length: an empty string
    // hides the box and gives its space back to the list.
    setWindowText(s.status, text);
    layout(s);
}

void setCueBanner(HWND edit, const wchar_t* text) {
    // FALSE makes the hint disappear as soon as the field gets the focus, even while it is still
    // empty.
    SendMessageW(edit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(text));
}

// A pin and unencrypted services exclude each other, so the check box is disabled while a pin is
// set. Disabling does not remove a tick; code that sets a pin has to clear it separately.
void showPinState(LoginState& s) {
    EnableWindow(s.unencrypted, s.pinnedKeyText().empty());
    setWindowText(s.tlsKey, s.pinnedKeyText().empty() ? "TLS key" : "TLS key set");
}

int selectedRow(const LoginState& s) {
    int index = int(SendMessageW(s.list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    // The index is checked against shownRows because callers use it directly as a subscript; -1
    // covers both no selection and a row without data.
    return index >= 0 && size_t(index) < s.shownRows.size() ? index : -1;
}

void refreshDetails(LoginState& s) {
    int row = selectedRow(s);
    std::string text = row >= 0 ? neighborDetailsText(s.shownRows[size_t(row)]) : kNoNeighborSelectedText;
    // Rewriting the same text would reset the caret and scroll position.
    if (windowText(s.details) != text) setWindowText(s.details, text);
}

// A recent router chosen, or the newest one when the window opens.
void fillFromRecent(LoginState& s, const RecentRouter& entry) {
    setWindowText(s.address, entry.address);
    setWindowText(s.user, entry.user);
    s.pinnedKeyText() = entry.pinnedKey;
    // A stored pin wins over a stored tick: an entry with both fills in the pin and leaves the box
    // unticked.
    const bool tick = entry.allowUnencrypted && entry.pinnedKey.empty();
    SendMessageW(s.unencrypted, BM_SETCHECK, tick ? BST_CHECKED : BST_UNCHECKED, 0);
    showPinState(s);
}

void setInputsEnabled(LoginState& s, bool enabled) {
    for (HWND control : {s.address, s.user, s.password, s.connect, s.tlsKey}) EnableWindow(control, enabled);
    // Handled apart from the other controls so that re-enabling after a failed sign-in does not
    // open the box while a pin is set.
    EnableWindow(s.unencrypted, enabled && s.pinnedKeyText().empty());
}

LRESULT onCreate(HWND window, const CREATESTRUCTW& create) {
    // Set well before startDiscoveryThread at the end of this function, so that even a failure to
    // start can be reported to this window.
    discoveryTarget = window;
    auto* s = new LoginState;
    s->window = window;
    s->session = static_cast<AppSession*>(create.lpCreateParams);
    s->dpi = windowDpi(window);
    // Stored before the controls are created, so messages they send to their parent during
    // creation already find the state.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));

    for (const LoginControlSpec& c : kControls) s->tableControls.push_back(createControl(window, c, *s, s->dpi));
    setCueBanner(s->address, L"Hostname or IP address");
    setCueBanner(s->user, L"Router username");
    setCueBanner(s->password, L"");

    RecentRouters recent = loadRecentRoutersSetting();
    // The newest recent router fills address, user, pin and check box together. The saved last
    // host and user are used only when that list is empty.
    if (!recent.empty()) {
        fillFromRecent(*s, recent.front());
    } else {
        if (!lastHost.empty()) setWindowText(s->address, lastHost);
        if (!lastUser.empty()) setWindowText(s->user, lastUser);
    }
    // The callback keeps a raw pointer to the state. That holds because child windows, this edit
    // included, are destroyed before WM_NCDESTROY deletes the state.
    attachRecentPopup(s->address, std::move(recent), [s](const RecentRouter& entry) { fillFromRecent(*s, entry); });

    DWORD listStyles = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
    SendMessageW(s->list, LVM_SETEXTENDEDLISTVIEWSTYLE, listStyles, listStyles);
    SendMessageW(s->list, LVM_SETTEXTCOLOR, 0, RGB(24, 43, 46));
    std::vector<ColumnSpec> columns;
    for (size_t i = 0; i < kNeighborColumnTitles.size(); ++i)
        columns.push_back({kNeighborColumnTitles[i], dpiScale(kNeighborColumnWidths[i], s->dpi)});
    setListColumns(s->list, columns);

    SetWindowSubclass(s->details, passOnTabProc, 0, 0);
    SetWindowSubclass(s->status, passOnTabProc, 0, 0);

    // The session may already carry a pin when the window opens, in which case the button text and
    // check box must show it.
    if (!s->pinnedKeyText().empty()) showPinState(*s);
    layout(*s);
    startDiscoveryThread();
    return 0;
}

void onConnect(LoginState& s) {
    // Enter and the button both lead here. After the checks the inputs are locked and a worker
    // thread takes over; the outcome comes back as WM_SIGNIN_RESULT and is handled by
    // onSignInResult.
    if (s.connecting) return;
    // Read wide and converted once: text outside the code page reaches the router intact.
    wchar_t address[kAddressBuffer] = {};
    wchar_t user[kUserBuffer] = {};
    // This stack copy is wiped on each way out of the function below, so any new early return has
    // to wipe it as well.
    wchar_t password[kPasswordBuffer] = {};
    GetWindowTextW(s.address, address, int(kAddressBuffer));
    GetWindowTextW(s.user, user, int(kUserBuffer));
    GetWindowTextW(s.password, password, int(kPasswordBuffer));

    if (address[0] == L'\0' || user[0] == L'\0') {
        setStatus(s, kMissingInputText);
        // The focus goes to the first field that is missing; with both empty that is the address.
        SetFocus(address[0] == L'\0' ? s.address : s.user);
        SecureZeroMemory(password, sizeof password);
        return;
    }
    bool allowUnencrypted = SendMessageW(s.unencrypted, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // The second button is the default, so pressing Enter in the question answers No and leaves
    // the form as it was.
    if (allowUnencrypted &&
        messageBox(s.window,
                   "Compatibility mode can send session data and credentials unencrypted. Continue "
                   "on this trusted network?",
                   "Connection security", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
        SecureZeroMemory(password, sizeof password);
        return;
    }

    setStatus(s, "");
    s.connecting = true;
    // Locking the fields keeps their contents as submitted, which matters because onSignInResult
    // reads address and user from the controls again.
    setInputsEnabled(s, false);
    setWindowText(s.connect, "Connecting...");

    SignInRequest request;
    request.window = s.window;
    request.address = narrow(address);
    request.userName = narrow(user);
    assignNarrow(password, request.password);
    // The worker gets a pointer to the router session, not a copy, so the session must outlive the
    // thread. Both onSignInResult and onDestroy join the worker before going further.
    request.session = s.session ? &s.session->router : nullptr;
    request.pinnedKey = s.pinnedKeyText();
    request.allowUnencrypted = allowUnencrypted;
    // The request now has its own copy, so the local buffer is wiped before the thread is even
    // started.
    SecureZeroMemory(password, sizeof password);
    s.worker.reset(startSignInWorker(std::move(request)));
    if (!s.worker) {
        // No thread, so no result will ever arrive: back to Idle rather than stuck connecting.
        s.connecting = false;
        setInputsEnabled(s, true);
        setWindowText(s.connect, "Connect");
        setStatus(s, kConnectionFailedPrefix);
    }
}

void joinWorker(LoginState& s) {
    // Waits on the GUI thread without a time limit, so the window does not respond meanwhile.
    // Without a worker it returns at once, and the reset makes a repeated call harmless.
    if (s.worker) WaitForSingleObject(s.worker.get(), INFINITE);
    s.worker.reset();
}

void onSignInResult(HWND window, LoginState& s, std::unique_ptr<SignInResult> result) {
    // Joined first, so the worker has finished with the router session before its fields are read
    // below.
    joinWorker(s);
    s.connecting = false;
    if (!result) return;
    if (result->ok) {
        RouterSession& session = s.session->router;
        lastHost = session.endpoint.host;
        lastUser = session.userName;
        saveSettings();
        // Remembers the address as typed, while lastHost takes the host from the session's
        // endpoint. The controls are read here because they no longer exist after DestroyWindow.
        rememberSignIn({windowText(s.address), windowText(s.user),
                        SendMessageW(s.unencrypted, BM_GETCHECK, 0, 0) == BST_CHECKED, s.pinnedKeyText()});
        // Must be set before DestroyWindow, which runs WM_DESTROY and WM_NCDESTROY before it
        // returns. By then the quit message is posted and the state behind s is deleted, so
        // nothing may touch s afterwards.
        signedIn = true;
        DestroyWindow(window);
        return;
    }
    setInputsEnabled(s, true);
    setWindowText(s.connect, "Connect");
    setStatus(s, kConnectionFailedPrefix + result->message);
    // Typing goes straight into a new password; the reason stays in view above it.
    SetFocus(s.password);
    SendMessageW(s.password, EM_SETSEL, 0, -1);
}

void onTlsKey(LoginState& s) {
    if (s.connecting) return;
    std::vector<PromptField> fields{{"SHA-256 public-key pin", s.pinnedKeyText(), false}};
    // Cancelling the prompt leaves the current pin and status alone.
    if (!prompt(s.window, "Router TLS key", fields) || fields.empty()) return;
    std::string pin = trimPinText(fields[0].value);
    // An empty pin is accepted and clears the stored one; a malformed pin is reported and the
    // previous one stays in force.
    if (!pin.empty() && !isValidPin(pin)) {
        setStatus(s, kBadPinText);
        return;
    }
    s.pinnedKeyText() = pin;
    // onConnect reads the tick whether or not the box is enabled, so it has to be removed before
    // showPinState disables the box.
    if (!pin.empty()) SendMessageW(s.unencrypted, BM_SETCHECK, BST_UNCHECKED, 0);
    showPinState(s);
    setStatus(s, "");
}

void onNeighborsChanged(LoginState& s, WPARAM unavailable) {
    if (unavailable) {
        setWindowText(s.discoveryLabel, kDiscoveryUnavailableText);
        return;
    }
    // Cleared before the snapshot, so a change merged after it brings a fresh notice.
    neighborsNoticePending = false;
    int selected = selectedRow(s);
    // The selection is remembered by IP address because the list is refilled and a row's index
    // need not stay the same.
    std::string selectedIp = selected >= 0 ? s.shownRows[size_t(selected)][kNeighborIpColumn] : "";

    std::vector<NeighborRow> snapshot;
    {
        // Only the copy is made under the lock; filling the list view happens after it is
        // released, so the listener is not held up by window work.
        std::lock_guard<std::mutex> hold(neighborLock);
        snapshot = neighborRows(neighborList);
    }
    // Routers repeat their announcements, and an unchanged snapshot leaves the list alone, along
    // with its selection and scroll position.
    if (snapshot == s.shownRows) return;
    s.shownRows = std::move(snapshot);

    // Refilling and reselecting raise item-changed notifications. Acting on them would briefly
    // show the no-selection text and lose the caret and scroll position in the details, so they
    // are ignored until a single refreshDetails at the end.
    s.updatingList = true;
    fillListView(s.list, s.shownRows);
    for (int column = 0; column < int(kNeighborColumnTitles.size()); ++column) {
        // Automatic sizing overwrites the width, so the old one is read first and the larger is
        // set. At 96 DPI, a width of 108 with a fitted 90 stays 108 because 90 + 14 is 104; a
        // fitted 130 gives 144.
        int before = int(SendMessageW(s.list, LVM_GETCOLUMNWIDTH, column, 0));
        SendMessageW(s.list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(LVSCW_AUTOSIZE, 0));
        int fitted = int(SendMessageW(s.list, LVM_GETCOLUMNWIDTH, column, 0));
        SendMessageW(s.list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(grownColumnWidth(before, fitted, s.dpi), 0));
    }
    // A selected row without an IP address cannot be found again this way, so it ends up
    // unselected.
    if (!selectedIp.empty()) {
        for (size_t i = 0; i < s.shownRows.size(); ++i) {
            if (s.shownRows[i][kNeighborIpColumn] != selectedIp) continue;
            LVITEMW item{};
            item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            item.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(s.list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
            break;
        }
    }
    s.updatingList = false;
    refreshDetails(s);
    setWindowText(s.discoveryLabel, neighborCountText(s.shownRows.size()));
}

// False when no shown row is selected.
bool useSelectedNeighbor(LoginState& s) {
    int row = selectedRow(s);
    if (row < 0) return false;
    setWindowText(s.address, s.shownRows[size_t(row)][kNeighborIpColumn]);
    SetFocus(s.user);
    return true;
}

LRESULT onNotify(LoginState& s, const NMHDR* header) {
    if (header->idFrom != kNeighborList || s.updatingList) return 0;
    switch (header->code) {
        case LVN_ITEMCHANGED: refreshDetails(s); break;
        case NM_DBLCLK:
        case NM_RETURN: useSelectedNeighbor(s); break;
        default: break;
    }
    return 0;
}

LRESULT onEraseBackground(HWND window, HDC dc, int dpi) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, whiteBrush);
    RECT band = client;
    band.bottom = dpiScale(kHeaderBandHeight, dpi);
    FillRect(dc, &band, headerBrush);
    // A nonzero result tells Windows that the background is already painted.
    return 1;
}

LRESULT onControlColor(HDC dc, HWND control) {
    int id = GetDlgCtrlID(control);
    if (id == kTitleText || id == kSubtitleText) {
        // The band's own colours, so a dark theme's band has no light box behind its texts.
        const Theme& theme = currentTheme();
        SetTextColor(dc, theme.headerText);
        SetBkColor(dc, theme.headerBackground);
        return reinterpret_cast<LRESULT>(headerBrush);
    }
    // Read-only edits ask for colours through WM_CTLCOLORSTATIC, which is how the status box gets
    // its red text here. The returned brush matches the text background, or the letters would
    // stand in boxes of another colour.
    SetTextColor(dc, id == kStatusEdit ? RGB(153, 30, 30) : RGB(13, 72, 64));
    SetBkColor(dc, RGB(255, 255, 255));
    return reinterpret_cast<LRESULT>(whiteBrush);
}

void onMinMaxInfo(MINMAXINFO* info, int dpi) {
    RECT work{};
    // On failure the limits that Windows filled in beforehand stay as they are.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return;
    LoginSize minimum = loginMinTrackSize(work.right - work.left, work.bottom - work.top, dpi);
    info->ptMinTrackSize.x = minimum.w;
    info->ptMinTrackSize.y = minimum.h;
}

// Laid out again as a login window created at the new DPI is.
void onDpiChanged(LoginState& s, int dpi, LPARAM suggested) {
    const int old = s.dpi;
    // Updated before the window takes its new rectangle, because the resize can enter layout
    // through WM_SIZE, and that must already use the new DPI.
    s.dpi = dpi;
    refontChildren(s.window, old, dpi);
    // Puts every control back at its table position for the new DPI; the final layout call then
    // moves the right-hand column to fit the actual height.
    for (size_t i = 0; i < s.tableControls.size(); ++i) placeControl(s.tableControls[i], kControls[i], dpi);
    for (int column = 0; column < int(kNeighborColumnTitles.size()); ++column) {
        // Current widths are rescaled instead of going back to the defaults, so columns that have
        // grown keep their proportion: 144 at 96 DPI becomes 216 at 144 DPI.
        const int width = int(SendMessageW(s.list, LVM_GETCOLUMNWIDTH, column, 0));
        SendMessageW(s.list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(rescaleForDpi(width, old, dpi), 0));
    }
    takeSuggestedRect(s.window, suggested);
    layout(s);
}

void onDestroy(HWND window, LoginState* s) {
    // The listener is joined before the state is torn down. It only posts messages and never waits
    // for this thread, so joining it from here cannot deadlock.
    stopDiscoveryThread();
    if (s) {
        // The attempt is abandoned before the wait. The queue is emptied only after the join, as a
        // worker still running could post another result behind the cleanup.
        if (s->worker) abandonSignInWorker();
        joinWorker(*s);
        // A result posted just before the window went away is freed here, not leaked.
        dropQueuedResults<SignInResult>(window, WM_SIGNIN_RESULT);
    }
    PostQuitMessage(0);
}

}  // namespace

void focusLoginStart(HWND login) {
    LoginState* s = stateOf(login);
    if (!s) return;
    // With address and user already filled in, only the password is left to type.
    const bool filled = GetWindowTextLengthW(s->address) > 0 && GetWindowTextLengthW(s->user) > 0;
    SetFocus(filled ? s->password : s->address);
}

LRESULT CALLBACK LoginProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_CREATE, such as the first WM_GETMINMAXINFO; those
    // fall back to screenDpi.
    LoginState* s = stateOf(window);
    switch (message) {
        case WM_CREATE: return onCreate(window, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
        case WM_DESTROY: onDestroy(window, s); return 0;
        case WM_NCDESTROY:
            // The last message a window receives: the slot is cleared before the delete so that
            // stateOf cannot return a dangling pointer.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            delete s;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_SIZE:
            if (s && wParam != SIZE_MINIMIZED) layout(*s);
            return 0;
        case WM_CLOSE:
            // Closing is ignored while a sign-in runs. Success still ends the window, because
            // DestroyWindow does not go through WM_CLOSE.
            if (s && s->connecting) return 0;
            break;
        case WM_ERASEBKGND: return onEraseBackground(window, reinterpret_cast<HDC>(wParam), s ? s->dpi : screenDpi);
        case WM_GETMINMAXINFO: onMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam), s ? s->dpi : screenDpi); return 0;
        case kDpiChangedMessage:
            if (s) onDpiChanged(*s, LOWORD(wParam), lParam);
            return 0;
        case WM_NOTIFY:
            if (s) return onNotify(*s, reinterpret_cast<const NMHDR*>(lParam));
            return 0;
        case WM_COMMAND:
            if (!s) break;
            switch (LOWORD(wParam)) {
                case IDOK:
                    // The dialog-style loop turns Enter into command 1 before the list sees it.
                    if (GetFocus() == s->list && !s->updatingList && useSelectedNeighbor(*s)) return 0;
                    onConnect(*s);
                    return 0;
                case kConnectButton: onConnect(*s); return 0;
                case kTlsKeyButton: onTlsKey(*s); return 0;
                default: break;
            }
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: return onControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_NEIGHBORS_CHANGED:
            if (s) onNeighborsChanged(*s, wParam);
            return 0;
        case WM_SIGNIN_RESULT: {
            // Ownership is taken before the state is checked, so the result is freed even when
            // there is no state left to handle it.
            auto result = takeResult<SignInResult>(lParam);
            if (s) onSignInResult(window, *s, std::move(result));
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
