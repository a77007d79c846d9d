// Process-wide GUI resources created at start-up (GUI thread only).
#pragma once
#include <windows.h>

extern int screenDpi;
extern HFONT titleFont, uiFont, boldFont, monoFont;
extern HBRUSH frameBrush, headerBrush, whiteBrush, accentBrush;
// The MDI workspace's brush; exists while a frame does (or since the last theme change).
extern HBRUSH workspaceBrush;

// A 96-DPI pixel size at the screen's DPI.
int dpiScale(int n);
// Re-creates frameBrush, headerBrush and workspaceBrush from the current theme row.
void rebuildThemeBrushes();
// Re-creates workspaceBrush alone (a new frame).
void rebuildWorkspaceBrush();
