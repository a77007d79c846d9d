/*
 * Builds the GUI state the windows share before the login window is created: the screen DPI,
 * fonts, settings, brushes, window classes and login window size. initApplication runs these steps
 * in a fixed order, because the fonts and the login size need screenDpi, the theme brushes follow
 * the loaded settings, and the classes take brush handles. The two rebuild functions replace theme
 * brushes later, through the same globals.
 */
#include "app/app_win32.h"
#include "app/gui_win32.h"

#include <commctrl.h>

#include "app/dpi.h"
#include "app/settings.h"
#include "app/startup_layout.h"
#include "app/theme.h"
#include "app/wide_win32.h"

int screenDpi = 96;
HFONT titleFont, uiFont, boldFont, monoFont;
HBRUSH frameBrush, headerBrush, whiteBrush, accentBrush;
HBRUSH workspaceBrush;
bool signedIn, switchRouter;
int loginWidth, loginHeight;

namespace {

bool initialised;
bool classesRegistered;

void measureDpi() {
    // Without a screen DC, screenDpi keeps its initial 96, which means no scaling.
    HDC screen = GetDC(nullptr);
    if (!screen) return;
    screenDpi = effectiveDpi(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
}

bool registerClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HBRUSH background) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0;
}

}  // namespace

void rebuildThemeBrushes() {
    const Theme& theme = currentTheme();
    for (HBRUSH* brush : {&frameBrush, &headerBrush, &workspaceBrush}) {
        if (*brush) DeleteObject(*brush);
        *brush = nullptr;
    }
    frameBrush = CreateSolidBrush(theme.frameBackground);
    headerBrush = CreateSolidBrush(theme.headerBackground);
    workspaceBrush = CreateSolidBrush(theme.workspaceBackground);
}

void rebuildWorkspaceBrush() {
    // The old brush is deleted before its handle is overwritten, or each rebuild would leak a GDI
    // object.
    if (workspaceBrush) DeleteObject(workspaceBrush);
    workspaceBrush = CreateSolidBrush(currentTheme().workspaceBackground);
}

bool initApplication(HINSTANCE instance) {
    // A second call hands back the first call's result, so a failed registration is reported again
    // and not retried.
    if (initialised) return classesRegistered;
    initialised = true;

    measureDpi();

    INITCOMMONCONTROLSEX icc{sizeof icc,
                             ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    const DpiFonts& fonts = fontsAt(screenDpi);
    titleFont = fonts.title;
    uiFont = fonts.ui;
    boldFont = fonts.bold;
    monoFont = fonts.mono;

    loadSettings();

    rebuildThemeBrushes();
    whiteBrush = CreateSolidBrush(RGB(255, 255, 255));
    accentBrush = CreateSolidBrush(kAccentColor);

    classesRegistered = registerClass(instance, kLoginClass, LoginProc, whiteBrush);
    // The &= still evaluates its right side when the flag is false, so one failed class does not
    // stop the later registrations.
    classesRegistered &= registerClass(instance, kFrameClass, FrameProc, frameBrush);
    classesRegistered &= registerClass(instance, kMdiChildClass, MdiChildProc, whiteBrush);
    classesRegistered &= registerClass(instance, kPromptClass, PromptProc,
                                       reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));

    RECT work{};
    int workWidth = 0, workHeight = 0;
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        // The work area need not start at zero: running from 60 to 1920, it is 1860 wide. If the
        // query fails, both sizes go on as 0.
        workWidth = work.right - work.left;
        workHeight = work.bottom - work.top;
    }
    WindowSize size = loginWindowSize(screenDpi, workWidth, workHeight);
    loginWidth = size.width;
    loginHeight = size.height;
    return classesRegistered;
}
