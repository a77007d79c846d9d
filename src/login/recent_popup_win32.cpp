// The login address field's pop-up of the routers signed in to most recently: a window of its own
// that never takes the focus, so typing goes on in the field while it shows.
#include "login/recent_popup_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "app/gui_win32.h"
#include "app/settings.h"
#include "app/wide_win32.h"

namespace {

// Together with addressProc this identifies the subclass, so attaching and removing must use the
// same value.
constexpr UINT_PTR kAddressSubclass = 0x5245;
constexpr wchar_t kPopupClass[] = L"TesRecentPopup";
constexpr int kRowHeight = 26;

// One per address edit, allocated by attachRecentPopup and deleted by addressProc on WM_NCDESTROY.
// The subclass data, the edit's window property and the pop-up's user data all point at it, so it
// must not move or be copied elsewhere while attached.
struct RecentPopup {
    HWND edit = nullptr, popup = nullptr;
    RecentRouters routers;
    RecentChoice choose;
    std::vector<size_t> shown;  // indices into routers, top to bottom
    // A position in shown, not in routers; -1 while no row is selected.
    int selected = -1;
    POINT pointerAtShow{};  // a pop-up shown under a resting pointer selects nothing
};

constexpr wchar_t kPopupProperty[] = L"TesRecentPopup";

// Null for an edit without a pop-up, which is how attachRecentPopup notices a second call.
RecentPopup* popupOf(HWND edit) { return static_cast<RecentPopup*>(GetPropW(edit, kPopupProperty)); }

bool visible(const RecentPopup& p) { return p.popup && IsWindowVisible(p.popup); }

// Keeps the window for the next show. Emptying shown also makes a late choose do nothing, since no
// row is in range any more.
void hide(RecentPopup& p) {
    if (p.popup) ShowWindow(p.popup, SW_HIDE);
    p.shown.clear();
    p.selected = -1;
}

void paint(HWND window, const RecentPopup& p) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    const int dpi = windowDpi(p.edit);
    HGDIOBJ oldFont = SelectObject(dc, fontsAt(dpi).ui);
    SetBkMode(dc, TRANSPARENT);
    const int rowHeight = dpiScale(kRowHeight, dpi), margin = dpiScale(6, dpi);
    for (size_t i = 0; i < p.shown.size(); ++i) {
        const RecentRouter& entry = p.routers[p.shown[i]];
        const bool selected = int(i) == p.selected;
        RECT row{0, int(i) * rowHeight, client.right, int(i + 1) * rowHeight};
        FillRect(dc, &row, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text{row.left + margin, row.top, row.right - margin, row.bottom};
        // The user is drawn first, at the right; its measured width then limits the address. In a
        // 300-pixel row with margin 6 and a user 50 wide, the address runs from 6 to 294 - 50 - 6
        // = 238 and is cut with an ellipsis there.
        DrawTextW(dc, widen(entry.user).c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SIZE userSize{};
        const std::wstring user = widen(entry.user);
        GetTextExtentPoint32W(dc, user.c_str(), int(user.size()), &userSize);
        text.right = std::max(text.left, text.right - userSize.cx - margin);
        DrawTextW(dc, widen(entry.address).c_str(), -1, &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // The device context must get its old font back before EndPaint releases it.
    SelectObject(dc, oldFont);
    EndPaint(window, &paint);
}

void choose(RecentPopup& p, int row) {
    if (row < 0 || size_t(row) >= p.shown.size()) return;
    // Looked up before hide, which empties shown and would leave the row pointing at nothing.
    const RecentRouter entry = p.routers[p.shown[size_t(row)]];
    hide(p);
    if (p.choose) p.choose(entry);
    // The caret goes behind the filled-in address, so typing continues at its end.
    const int end = GetWindowTextLengthW(p.edit);
    SendMessageW(p.edit, EM_SETSEL, end, end);
}

LRESULT CALLBACK popupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* p = reinterpret_cast<RecentPopup*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        // A click must not activate the pop-up: the edit would lose the focus, and its
        // WM_KILLFOCUS hides the list before the click could choose a row.
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        case WM_PAINT:
            // Messages sent during CreateWindowExW arrive before createPopup has stored the
            // pointer.
            if (!p) break;
            paint(window, *p);
            return 0;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN: {
            if (!p) break;
            // The high word is the client y: at 96 DPI, y = 60 gives 60 / 26 = 2, the third row.
            // Rows past the end are rejected by choose and by the size test below.
            const int row = short(HIWORD(lParam)) / dpiScale(kRowHeight, windowDpi(p->edit));
            if (message == WM_LBUTTONDOWN) {
                choose(*p, row);
            } else if (POINT at{}; GetCursorPos(&at) && (at.x != p->pointerAtShow.x || at.y != p->pointerAtShow.y) &&
                       row != p->selected && size_t(row) < p->shown.size()) {
                p->selected = row;
                // No erase is needed, since paint fills the background of each row itself.
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createPopup(RecentPopup& p) {
    static bool registered = false;
    // The class is registered once for the process; after a failure the flag stays false and the
    // next call tries again.
    if (!registered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DROPSHADOW;
        windowClass.lpfnWndProc = popupProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kPopupClass;
        registered = RegisterClassExW(&windowClass) != 0;
    }
    // Owned by the edit's top-level window, which keeps the pop-up above it. Size and place stay
    // zero until show sets them.
    HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPopupClass, L"", WS_POPUP | WS_BORDER, 0, 0,
                                 0, 0, GetAncestor(p.edit, GA_ROOT), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (popup) SetWindowLongPtrW(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&p));
    return popup;
}

// Runs again for each change of the text: it replaces the list, drops the selection and refits the
// one window to the new number of rows.
void show(RecentPopup& p, std::vector<size_t> entries) {
    if (entries.empty()) {
        hide(p);
        return;
    }
    if (!p.popup) p.popup = createPopup(p);
    if (!p.popup) return;
    p.shown = std::move(entries);
    p.selected = -1;
    GetCursorPos(&p.pointerAtShow);
    RECT field{};
    GetWindowRect(p.edit, &field);
    // Three rows at 96 DPI with a one-pixel border need 3 * 26 + 2 = 80.
    const int height =
        int(p.shown.size()) * dpiScale(kRowHeight, windowDpi(p.edit)) + 2 * GetSystemMetrics(SM_CYBORDER);
    SetWindowPos(p.popup, HWND_TOP, field.left, field.bottom, field.right - field.left, height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(p.popup, nullptr, TRUE);
}

// With nothing selected, Down starts at the first row and Up at the last. After that the selection
// stops at the ends: with three rows, Down from row 2 stays at 2. The list must not be empty, or
// clamp would get an upper bound below its lower one; addressProc calls this only while the pop-up
// is visible.
void move(RecentPopup& p, int step) {
    const int count = int(p.shown.size());
    p.selected = p.selected < 0 ? (step > 0 ? 0 : count - 1) : std::clamp(p.selected + step, 0, count - 1);
    InvalidateRect(p.popup, nullptr, FALSE);
}

bool popupKey(WPARAM key) { return key == VK_RETURN || key == VK_ESCAPE || key == VK_UP || key == VK_DOWN; }

// Messages that change the text as typed; a text set by the program shows no pop-up.
bool typing(UINT message, WPARAM wParam) {
    // Backspace arrives as WM_CHAR, but Delete produces no character and has to be caught as a
    // key.
    return message == WM_CHAR || message == WM_PASTE || message == WM_CUT || message == WM_CLEAR ||
           message == WM_UNDO || (message == WM_KEYDOWN && wParam == VK_DELETE);
}

LRESULT CALLBACK addressProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto& p = *reinterpret_cast<RecentPopup*>(data);
    switch (message) {
        case WM_GETDLGCODE: {
            // The window's dialog keys (Enter, Escape) belong to the pop-up while it shows.
            LRESULT code = DefSubclassProc(edit, message, wParam, lParam);
            // lParam is null when the edit is asked for its code in general rather than about one
            // key.
            const MSG* key = reinterpret_cast<const MSG*>(lParam);
            if (visible(p) && key && key->message == WM_KEYDOWN && popupKey(key->wParam)) code |= DLGC_WANTMESSAGE;
            return code;
        }
        case WM_SYSKEYDOWN:
            // Alt turns the key into WM_SYSKEYDOWN. The full list is shown whatever the field
            // holds.
            if (wParam == VK_DOWN && !p.routers.empty()) {
                std::vector<size_t> all(p.routers.size());
                for (size_t i = 0; i < all.size(); ++i) all[i] = i;
                show(p, std::move(all));
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (visible(p) && popupKey(wParam)) {
                // The edit never sees these keys while the list shows, so Up and Down leave its
                // caret alone.
                if (wParam == VK_DOWN || wParam == VK_UP) move(p, wParam == VK_DOWN ? 1 : -1);
                if (wParam == VK_ESCAPE) hide(p);
                if (wParam == VK_RETURN) {
                    if (p.selected >= 0) choose(p, p.selected);
                    else hide(p);
                }
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == L'\r' || wParam == 0x1b) {
                if (visible(p)) return 0;
            }
            break;
        case WM_KILLFOCUS: hide(p); break;
        case WM_NCDESTROY: {
            // The subclass and the property go before the delete, so nothing can reach the freed
            // object. The final DefSubclassProc uses only the message's own arguments.
            RemoveWindowSubclass(edit, addressProc, kAddressSubclass);
            RemovePropW(edit, kPopupProperty);
            if (p.popup) DestroyWindow(p.popup);
            delete &p;
            return DefSubclassProc(edit, message, wParam, lParam);
        }
        default: break;
    }
    if (!typing(message, wParam)) return DefSubclassProc(edit, message, wParam, lParam);
    // Comparing the text around the edit's own handling filters out messages that change nothing,
    // such as Backspace in an empty field.
    const std::string before = windowText(edit);
    LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    const std::string after = windowText(edit);
    // An emptied field hides the list, because matchingRouters would return every entry for an
    // empty text.
    if (after != before) {
        if (after.empty())
            hide(p);
        else
            show(p, matchingRouters(p.routers, after));
    }
    return result;
}

}  // namespace

void attachRecentPopup(HWND edit, RecentRouters routers, RecentChoice choose) {
    // A second call for the same edit is ignored and the first list and callback stay.
    if (!edit || popupOf(edit)) return;
    auto* p = new RecentPopup;
    p->edit = edit;
    p->routers = std::move(routers);
    p->choose = std::move(choose);
    // Until this succeeds nothing else points at the object, so it can simply be deleted on
    // failure.
    if (!SetWindowSubclass(edit, addressProc, kAddressSubclass, reinterpret_cast<DWORD_PTR>(p))) {
        delete p;
        return;
    }
    SetPropW(edit, kPopupProperty, p);
}

std::vector<RecentRouter> recentPopupEntries(HWND edit) {
    std::vector<RecentRouter> entries;
    const RecentPopup* p = popupOf(edit);
    if (!p || !visible(*p)) return entries;
    for (size_t index : p->shown) entries.push_back(p->routers[index]);
    return entries;
}

RecentRouters loadRecentRoutersSetting() {
    std::vector<std::string> values;
    for (size_t i = 0; i < kRecentRouterLimit; ++i)
        values.push_back(settingsValue(kRecentRoutersSection, recentRouterKey(i), kRecentRouterValueBuffer));
    return recentRoutersFromValues(values);
}

void rememberSignIn(const RecentRouter& entry) {
    RecentRouters routers = loadRecentRoutersSetting();
    // A rejected entry leaves the settings as they were.
    if (!rememberRouter(routers, entry)) return;
    // The new entry shifts the others, so all keys are rewritten. Those past the list's end are
    // emptied, or an old entry would come back on the next load.
    for (size_t i = 0; i < kRecentRouterLimit; ++i)
        setSettingsValue(kRecentRoutersSection, recentRouterKey(i),
                         i < routers.size() ? recentRouterValue(routers[i]) : std::string());
}
