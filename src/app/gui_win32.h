// GUI resources shared by the windows (GUI thread only): brushes, and fonts kept per DPI.
#pragma once
#include <windows.h>

// The system DPI, measured at start-up.
extern int screenDpi;
// The fonts at the system DPI (the fontsAt(screenDpi) entry).
extern HFONT titleFont, uiFont, boldFont, monoFont;
extern HBRUSH frameBrush, headerBrush, whiteBrush, accentBrush;
// The MDI workspace's brush; exists while a frame does (or since the last theme change).
extern HBRUSH workspaceBrush;

// Sent to a window whose monitor's scale changed: LOWORD(wParam) the new DPI, lParam the
// suggested window RECT* (null when the frame passes the change on to an MDI child).
constexpr UINT kDpiChangedMessage = 0x02E0;

struct DpiFonts {
    HFONT title, ui, bold, mono;
};
// The fonts for a DPI, created on first use and kept until freeDpiFonts.
const DpiFonts& fontsAt(int dpi);
void freeDpiFonts();

// The DPI a window lays itself out at: its monitor's for a per-monitor aware window, the
// system's otherwise.
int windowDpi(HWND window);
// Tests: every window reports this DPI (0: the system's), as a second monitor would.
void setTestWindowDpi(int dpi);

// A 96-DPI pixel size at the screen's DPI, or at a given DPI.
int dpiScale(int n);
int dpiScale(int n, int dpi);
// A size laid out at one DPI, as it is at another (through its 96-DPI size).
int rescaleForDpi(int n, int fromDpi, int toDpi);

// Gives each direct child the font of the same role at the new DPI.
void refontChildren(HWND parent, int fromDpi, int toDpi);
// Moves a top-level window to the rectangle a DPI change suggests.
void takeSuggestedRect(HWND window, LPARAM suggested);

// Re-creates frameBrush, headerBrush and workspaceBrush from the current theme row.
void rebuildThemeBrushes();
// Re-creates workspaceBrush alone (a new frame).
void rebuildWorkspaceBrush();
