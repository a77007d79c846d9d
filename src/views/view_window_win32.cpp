#include "app/app_win32.h"

// Views are filled in later; until then an MDI child is a plain empty window.
LRESULT CALLBACK MdiChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
