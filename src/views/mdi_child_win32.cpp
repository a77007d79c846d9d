// The MDI child class: one procedure that hands each window to its kind, chosen at creation.
#include "views/mdi_child_win32.h"

#include <new>
#include <string>

#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "frame/frame_win32.h"
#include "frame/graph_window_win32.h"
#include "terminal/terminal_window_win32.h"
#include "views/view_definitions.h"
#include "views/view_window_win32.h"

namespace {

// The class is wide: the window's own text is kept and given out here, in UTF-16, whichever kind
// the window is and whichever default procedure that kind calls.
bool isWindowTextMessage(UINT message) {
    return message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH;
}

}  // namespace

MdiChildState* mdiChildState(HWND window) {
    return window ? reinterpret_cast<MdiChildState*>(GetWindowLongPtrW(window, GWLP_USERDATA)) : nullptr;
}

int applyChildDpi(MdiChildState& state, HWND window, WPARAM wParam, LPARAM suggested) {
    const int old = state.dpi;
    state.dpi = LOWORD(wParam);
    refontChildren(window, old, state.dpi);
    if (suggested) {
        takeSuggestedRect(window, suggested);
    } else if (!IsZoomed(window) && !IsIconic(window)) {
        // A maximized child follows the workspace, which the frame has already laid out.
        RECT r{};
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(window, nullptr, rescaleForDpi(r.left, old, state.dpi), rescaleForDpi(r.top, old, state.dpi),
                     rescaleForDpi(r.right - r.left, old, state.dpi), rescaleForDpi(r.bottom - r.top, old, state.dpi),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return old;
}

LRESULT CALLBACK MdiChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* mdi = reinterpret_cast<const MDICREATESTRUCTW*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        const auto* creation = mdi ? reinterpret_cast<const ViewCreation*>(mdi->lParam) : nullptr;
        // The key is copied: the caller's text need not outlive the creation.
        const std::string key = creation && creation->viewKey ? creation->viewKey : "";
        AppSession* session = creation ? creation->session : nullptr;
        if (creation && creation->graph) return createGraphWindow(window, session, *creation->graph);
        const ViewDefinition* definition = viewDefinition(key);
        if (definition && definition->kind == ViewKind::Terminal) return createTerminalWindow(window, session);
        return createViewWindow(window, key, session);
    }
    // The frame shows the maximized view's buttons in its header.
    if (message == WM_SIZE || message == WM_DESTROY || message == WM_MDIACTIVATE) noteChildPlaced();
    MdiChildState* state = mdiChildState(window);
    if (!state || isWindowTextMessage(message)) return DefMDIChildProcW(window, message, wParam, lParam);
    // Running out of memory fails what the message was doing, never the process.
    try {
        switch (state->kind) {
            case ChildKind::Terminal: return terminalWindowProc(window, message, wParam, lParam);
            case ChildKind::View: return viewWindowProc(window, message, wParam, lParam);
            case ChildKind::Graph: return graphWindowProc(window, message, wParam, lParam);
        }
    } catch (const std::bad_alloc&) {
        if (state->kind == ChildKind::View) viewOutOfMemory(window, message);
        return 0;
    }
    return DefMDIChildProcW(window, message, wParam, lParam);
}
