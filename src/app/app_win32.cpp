#include "app/app_win32.h"
#include "app/dpi.h"

int screenDpi = 96;
HFONT titleFont, uiFont, boldFont, monoFont;
HBRUSH frameBrush, headerBrush, whiteBrush, accentBrush;
bool signedIn, switchRouter;

int dpiScale(int n) { return scaleForDpi(n, screenDpi); }
