// A window's child controls as a table of data: class, text, id, rectangle at 96 DPI, styles,
// font, and the member of the window's state that keeps the handle.
#pragma once
#include <windows.h>

#include "app/gui_win32.h"
#include "app/wide_win32.h"

template <typename State>
struct ControlSpec {
    const wchar_t* className;
    const char* text;  // UTF-8
    int id;
    int x, y, w, h;
    DWORD style;
    DWORD exStyle;
    HFONT DpiFonts::*font;
    HWND State::*slot;
};

// Creates one control at the window's DPI, each size scaled on its own, and stores its handle in
// the state.
template <typename State>
HWND createControl(HWND parent, const ControlSpec<State>& c, State& state, int dpi) {
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    HWND control = CreateWindowExW(c.exStyle, c.className, widen(c.text).c_str(), c.style, dpiScale(c.x, dpi),
                                   dpiScale(c.y, dpi), dpiScale(c.w, dpi), dpiScale(c.h, dpi), parent,
                                   reinterpret_cast<HMENU>(INT_PTR(c.id)), instance, nullptr);
    if (control && c.font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fontsAt(dpi).*c.font), FALSE);
    if (c.slot) state.*c.slot = control;
    return control;
}

// Puts a control back where createControl puts it at another DPI.
template <typename State>
void placeControl(HWND control, const ControlSpec<State>& c, int dpi) {
    if (control)
        MoveWindow(control, dpiScale(c.x, dpi), dpiScale(c.y, dpi), dpiScale(c.w, dpi), dpiScale(c.h, dpi), TRUE);
}
