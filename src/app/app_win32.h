// The session loop's windows: class names, procedures and start-up.
#pragma once
#include <windows.h>

constexpr const char* kAppTitle = "Tessaly Desktop 3.4.15";
constexpr const char* kLoginClass = "TesLoginClass";
constexpr const char* kFrameClass = "TesFrameClass";
constexpr const char* kMdiChildClass = "TesMdiChild";
constexpr const wchar_t* kMdiChildClassWide = L"TesMdiChild";
constexpr const char* kPromptClass = "TesPromptClass";

extern bool signedIn, switchRouter;
// Login window size from start-up (scaled, capped by the work area).
extern int loginWidth, loginHeight;

// Start-up without the session loop (used by main and by the tests).
// Idempotent: a second call does nothing.
bool initApplication(HINSTANCE instance);

LRESULT CALLBACK LoginProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK FrameProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MdiChildProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK PromptProc(HWND, UINT, WPARAM, LPARAM);
