#pragma once
#include <windows.h>

// The MDI client of the current frame window (null when no frame exists).
HWND frameMdiClient();
