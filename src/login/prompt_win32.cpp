// Modal prompt: a title, one labelled edit per value, OK and Cancel, run by its own message loop.
#include "login/prompt_win32.h"

#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "app/wide_win32.h"
#include "net/secure_wipe.h"

namespace {

// In 96-DPI units. Both the layout in onCreate and the window height in prompt add it, so the two
// stay in step. The note control itself is 4 units shorter, which leaves a gap above the first
// field.
constexpr int kNoteHeight = 44;

// Lives on the stack of prompt(), and the window only holds a pointer to it, so the window has to
// be gone before prompt() returns. The fields are a copy: the caller's vector stays untouched
// unless the prompt is accepted.
struct PromptContext {
    std::string title;
    std::string note;
    std::vector<PromptField> fields;
    bool accepted = false;
    // Runs parallel to fields: edits[i] shows fields[i], and onAccept relies on that pairing.
    std::vector<HWND> edits;
    HWND disabledOwner = nullptr;  // the window this prompt disabled, if any
    int dpi = 96;                  // its owner's
};

// Null until onCreate stores the pointer and again after WM_NCDESTROY clears it, so handlers that
// can run outside that span test the result.
PromptContext* contextOf(HWND hwnd) { return reinterpret_cast<PromptContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// x, y, w, h are 96-DPI units; text is UTF-8.
HWND addChild(HWND parent, DWORD exStyle, const wchar_t* cls, std::string_view text, DWORD style, int id, int x, int y,
              int w, int h, HFONT DpiFonts::*font) {
    // Reads the parent's context without a null test, so the context must be stored before the
    // first child is added.
    const int dpi = contextOf(parent)->dpi;
    std::wstring wide = widen(text);
    HWND child = CreateWindowExW(exStyle, cls, wide.c_str(), WS_CHILD | WS_VISIBLE | style, dpiScale(x, dpi),
                                 dpiScale(y, dpi), dpiScale(w, dpi), dpiScale(h, dpi), parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    // The wide copy may hold a proposed secret.
    wipeWide(wide);
    // The font is chosen by pointer to member so that it is looked up at the prompt's own DPI. The
    // etched lines have no text and pass null.
    if (child && font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(fontsAt(dpi).*font), FALSE);
    return child;
}

LRESULT onCreate(HWND hwnd, const CREATESTRUCTW* cs) {
    auto* ctx = static_cast<PromptContext*>(cs->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ctx));

    addChild(hwnd, 0, L"STATIC", ctx->title, SS_CENTERIMAGE, 0, 18, 10, 430, 26, &DpiFonts::bold);
    addChild(hwnd, 0, L"STATIC", "", SS_ETCHEDHORZ, 0, 14, 40, 438, 2, nullptr);
    // Top of the next row. With a note and two fields the rows start at 96 and 132, y ends at 168,
    // and the buttons sit at 184.
    int y = 52;
    if (!ctx->note.empty()) {
        addChild(hwnd, 0, L"STATIC", ctx->note, SS_LEFT | SS_NOPREFIX, kPromptNoteId, 18, y, 428, kNoteHeight - 4,
                 &DpiFonts::ui);
        y += kNoteHeight;
    }
    for (size_t i = 0; i < ctx->fields.size(); ++i) {
        const PromptField& field = ctx->fields[i];
        addChild(hwnd, 0, L"STATIC", field.label, SS_CENTERIMAGE, 0, 18, y, 172, 26, &DpiFonts::ui);
        DWORD style = WS_TABSTOP | ES_AUTOHSCROLL | (field.secret ? ES_PASSWORD : 0);
        ctx->edits.push_back(addChild(hwnd, WS_EX_CLIENTEDGE, L"EDIT", field.value, style,
                                      kPromptFirstEditId + static_cast<int>(i), 196, y, 250, 26, &DpiFonts::ui));
        y += 36;
    }
    addChild(hwnd, 0, L"STATIC", "", SS_ETCHEDHORZ, 0, 14, y + 4, 438, 2, nullptr);
    addChild(hwnd, 0, L"BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 268, y + 16, 86, 28, &DpiFonts::bold);
    addChild(hwnd, 0, L"BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 360, y + 16, 86, 28, &DpiFonts::ui);
    return 0;
}

// The whole text: an existing long value must come back unchanged when only OK is pressed.
void readEdit(HWND edit, std::string& value) { readWindowText(edit, value); }

// The owner is enabled first: destroying the active window while its owner is still disabled
// hands the activation to another program.
void closePrompt(HWND hwnd) {
    // Clearing disabledOwner after enabling it keeps a second call from enabling the owner again.
    if (PromptContext* ctx = contextOf(hwnd); ctx && ctx->disabledOwner) {
        EnableWindow(ctx->disabledOwner, TRUE);
        ctx->disabledOwner = nullptr;
    }
    DestroyWindow(hwnd);
}

void onAccept(HWND hwnd, PromptContext* ctx) {
    // The texts are read before closePrompt, because destroying the window destroys the edits with
    // it.
    for (size_t i = 0; i < ctx->edits.size(); ++i) readEdit(ctx->edits[i], ctx->fields[i].value);
    ctx->accepted = true;
    closePrompt(hwnd);
}

RECT ownerRect(HWND owner) {
    RECT r{};
    if (!owner || !GetWindowRect(owner, &r)) GetWindowRect(GetDesktopWindow(), &r);
    return r;
}

// Returns when the prompt window is gone.
void runModalLoop(HWND hwnd) {
    MSG msg;
    while (IsWindow(hwnd)) {
        // No window filter, so the thread's other windows still get their messages, such as
        // repaints, while the prompt is open.
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // Let the outer loop see the quit as well.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // GetMessageW returns -1 on an error, and msg then holds nothing to dispatch.
        if (got < 0) break;
        // Keys typed into another window are that window's.
        const bool forPrompt = msg.hwnd == hwnd || IsChild(hwnd, msg.hwnd);
        // Leaves the loop with accepted still false; the call after the loop closes the window.
        if (forPrompt && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
        if (forPrompt && msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
            // Posted rather than handled here: a later pass delivers it to PromptProc, which
            // closes the window, and the IsWindow test then ends the loop.
            PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
            continue;
        }
        // Moves the focus between the WS_TABSTOP children on Tab. It dispatches what it handles,
        // so dispatching again would deliver the message twice.
        if (IsDialogMessageW(hwnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (IsWindow(hwnd)) closePrompt(hwnd);
}

}  // namespace

LRESULT CALLBACK PromptProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CTLCOLORSTATIC:
            if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kPromptNoteId) {
                SetTextColor(reinterpret_cast<HDC>(wParam), RGB(153, 30, 30));
                SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
                // A system colour brush belongs to Windows, so nobody has to delete it.
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            break;
        case WM_CREATE: return onCreate(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lParam));
        case WM_COMMAND:
            if (PromptContext* ctx = contextOf(hwnd); ctx && LOWORD(wParam) == IDOK) {
                onAccept(hwnd, ctx);
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                closePrompt(hwnd);
                return 0;
            }
            break;
        // Handled here because DefWindowProcW would destroy the window without enabling the owner
        // first.
        case WM_CLOSE: closePrompt(hwnd); return 0;
        case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool prompt(HWND owner, const std::string& title, std::vector<PromptField>& fields, const std::string& note) {
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    const int dpi = windowDpi(root);
    PromptContext ctx{title, note, fields, false, {}, nullptr, dpi};

    const int width = dpiScale(474, dpi);
    // Has to match the rows laid out in onCreate: at 96 DPI, two fields and a note give 146 + 72 +
    // 44 = 262.
    const int height = dpiScale(146, dpi) + dpiScale(36, dpi) * static_cast<int>(fields.size()) +
                       (note.empty() ? 0 : dpiScale(kNoteHeight, dpi));
    RECT r = ownerRect(owner);
    const int left = r.left + ((r.right - r.left) - width) / 2;
    const int top = r.top + ((r.bottom - r.top) - height) / 2;

    // The whole top-level window waits: a frame command must not close or reload the view behind the prompt.
    const bool disabledRoot = root && !EnableWindow(root, FALSE);
    if (disabledRoot) ctx.disabledOwner = root;
    HWND hwnd =
        CreateWindowExW(WS_EX_DLGMODALFRAME, kPromptClass, widen(title).c_str(), WS_POPUPWINDOW | WS_VISIBLE | WS_DLGFRAME,
                        left, top, width, height, root, nullptr, GetModuleHandleW(nullptr), &ctx);
    if (hwnd) {
        // WM_CREATE ran inside CreateWindowExW, so the edits already exist here.
        if (!ctx.edits.empty()) SetFocus(ctx.edits.front());
        runModalLoop(hwnd);
    }
    // Also covers a failed window creation, where closePrompt never ran. The root may have been
    // destroyed during the loop, hence the IsWindow test.
    if (disabledRoot && IsWindow(root)) {
        EnableWindow(root, TRUE);
        SetForegroundWindow(root);
    }
    if (ctx.accepted) {
        // The caller's old values are wiped before the swap hands them to ctx.fields. After a
        // cancel, ctx.fields still holds the prompt's own copies, and the loop below wipes those.
        for (PromptField& field : fields) secureWipe(field.value);
        fields.swap(ctx.fields);
    }
    for (PromptField& field : ctx.fields) secureWipe(field.value);
    return ctx.accepted;
}
