// Process-wide GUI resources created at start-up (GUI thread only).
#pragma once
#include <windows.h>

constexpr const char* kAppTitle = "Tessaly Desktop 3.4.15";
constexpr const char* kLoginClass = "TesLoginClass";
constexpr const char* kFrameClass = "TesFrameClass";
constexpr const char* kMdiChildClass = "TesMdiChild";
constexpr const char* kPromptClass = "TesPromptClass";

extern int screenDpi;
extern HFONT titleFont, uiFont, boldFont, monoFont;
extern HBRUSH frameBrush, headerBrush, whiteBrush, accentBrush;
extern bool signedIn, switchRouter;
// Login window size from start-up step 8 (scaled, capped by the work area).
extern int loginWidth, loginHeight;

int dpiScale(int n);
// Start-up steps 2-7 without the session loop (used by main and by the tests).
// Idempotent: a second call does nothing.
bool initApplication(HINSTANCE instance);
// Re-creates frameBrush/headerBrush from the current theme row.
void rebuildThemeBrushes();

LRESULT CALLBACK LoginProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK FrameProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MdiChildProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK PromptProc(HWND, UINT, WPARAM, LPARAM);
