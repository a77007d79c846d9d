/*
 * Answers at which DPI a window is laid out and supplies fonts and sizes for it. windowDpi picks
 * the test value, the monitor's DPI or screenDpi; fontsAt turns a DPI into a cached set of four
 * fonts; the scaling functions turn 96-DPI sizes into pixels. The cache owns its fonts, while
 * titleFont and its siblings only repeat handles from it, so freeDpiFonts clears both. None of
 * this state is locked, as it belongs to the GUI thread.
 */
#include "app/gui_win32.h"

#include <vector>

#include "app/dpi.h"
#include "app/startup_layout.h"
#include "app/wide_win32.h"

namespace {

struct FontsEntry {
    int dpi;
    DpiFonts fonts;
};
// Few entries: one per monitor scale the windows have met.
std::vector<FontsEntry> fontCache;
int testDpi;

HFONT createFont(const FontSpec& font, int dpi) {
    // A negative height asks for that character height; a positive one would count the internal
    // leading too.
    return CreateFontW(-dpiScale(font.height, dpi), 0, 0, 0, font.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       font.fixedPitch ? FIXED_PITCH : DEFAULT_PITCH, widen(font.face).c_str());
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetWindowContextFn = HANDLE(WINAPI*)(HWND);
using GetAwarenessFn = int(WINAPI*)(HANDLE);

// Loaded at run time: older systems lack them.
struct DpiFunctions {
    GetDpiForWindowFn dpiForWindow = nullptr;
    GetWindowContextFn windowContext = nullptr;
    GetAwarenessFn awareness = nullptr;
    DpiFunctions() {
        // A function the system lacks stays null, and windowDpi then falls back to screenDpi.
        HMODULE user = GetModuleHandleW(L"user32.dll");
        if (!user) return;
        dpiForWindow =
            reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
        windowContext = reinterpret_cast<GetWindowContextFn>(
            reinterpret_cast<void*>(GetProcAddress(user, "GetWindowDpiAwarenessContext")));
        awareness = reinterpret_cast<GetAwarenessFn>(
            reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
    }
};

constexpr int kPerMonitorAware = 2;

}  // namespace

const DpiFonts& fontsAt(int dpi) {
    for (const FontsEntry& entry : fontCache)
        if (entry.dpi == dpi) return entry.fonts;
    DpiFonts fonts{};
    HFONT* slots[kFontCount] = {&fonts.title, &fonts.ui, &fonts.bold, &fonts.mono};
    for (int i = 0; i < kFontCount; ++i) *slots[i] = createFont(kFontSpecs[i], dpi);
    fontCache.push_back({dpi, fonts});
    return fontCache.back().fonts;
}

void freeDpiFonts() {
    for (const FontsEntry& entry : fontCache)
        for (HFONT font : {entry.fonts.title, entry.fonts.ui, entry.fonts.bold, entry.fonts.mono})
            if (font) DeleteObject(font);
    fontCache.clear();
    // These handles were copies of cached ones and would now name deleted fonts.
    titleFont = uiFont = boldFont = monoFont = nullptr;
}

int windowDpi(HWND window) {
    if (testDpi > 0) return testDpi;
    // The lookup runs once, on the first call that testDpi does not answer.
    static const DpiFunctions system;
    // A window that is not per-monitor aware is laid out at the system DPI, whatever its monitor.
    if (!window || !system.dpiForWindow || !system.windowContext || !system.awareness) return screenDpi;
    HANDLE context = system.windowContext(window);
    if (!context || system.awareness(context) != kPerMonitorAware) return screenDpi;
    const UINT dpi = system.dpiForWindow(window);
    // GetDpiForWindow returns 0 for an invalid window.
    return dpi > 0 ? effectiveDpi(int(dpi)) : screenDpi;
}

void setTestWindowDpi(int dpi) { testDpi = dpi; }

int dpiScale(int n) { return scaleForDpi(n, screenDpi); }
int dpiScale(int n, int dpi) { return scaleForDpi(n, dpi); }

int rescaleForDpi(int n, int fromDpi, int toDpi) {
    // Equal DPIs must skip the two roundings: 1 at 192 DPI would become (96 + 96) / 192 = 1 at 96
    // and then 2. The first test also keeps zero out of the division.
    if (fromDpi <= 0 || fromDpi == toDpi) return n;
    const long long product = static_cast<long long>(n) * 96;
    const int at96 = int((product >= 0 ? product + fromDpi / 2 : product - fromDpi / 2) / fromDpi);
    return scaleForDpi(at96, toDpi);
}

void refontChildren(HWND parent, int fromDpi, int toDpi) {
    const DpiFonts& from = fontsAt(fromDpi);
    const DpiFonts& to = fontsAt(toDpi);
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
        HFONT replacement = font == from.title  ? to.title
                            : font == from.ui   ? to.ui
                            : font == from.bold ? to.bold
                            : font == from.mono ? to.mono
                                                : nullptr;
        // A child whose font matched none of the four roles keeps it.
        if (replacement && replacement != font)
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(replacement), TRUE);
    }
}

void takeSuggestedRect(HWND window, LPARAM suggested) {
    const RECT* r = reinterpret_cast<const RECT*>(suggested);
    if (!r) return;
    // The rectangle holds edges while SetWindowPos wants a size; the flags keep stacking order and
    // activation unchanged.
    SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}
