#include <winsock2.h>
#include <windows.h>

#include "app/app_session.h"
#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "app/startup_layout.h"
#include "app/wide_win32.h"
#include "app/worker_win32.h"
#include "frame/frame_win32.h"
#include "login/login_window_win32.h"
#include "net/transport_win32.h"

namespace {

// Workers still in a request when the last window closed get this long to finish.
constexpr DWORD kWorkerGraceMs = 1000;

int startupShowCommand() {
    STARTUPINFOW info{};
    info.cb = sizeof info;
    GetStartupInfoW(&info);
    return (info.dwFlags & STARTF_USESHOWWINDOW) ? info.wShowWindow : SW_SHOWDEFAULT;
}

void runLoginLoop(HWND login) {
    MSG msg;
    // Wide throughout, so a typed character reaches a wide control exactly.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(login, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void runFrameLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (translateFrameKeys(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The process never waits on the network: workers still in a request after a short grace are
// ended with the process instead of being waited for (each holds only copies of its own).
[[noreturn]] void leave(int code) {
    const bool idle = waitForWorkers(kWorkerGraceMs);
    WSACleanup();
    freeDpiFonts();
    if (!idle) ExitProcess(UINT(code));
    exit(code);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WSADATA wsa;
    if (WSAStartup(0x0202, &wsa) != 0) return 1;
    initApplication(instance);
    const int show = startupShowCommand();
    // Lives until the process ends: a worker left in a request may still read it.
    static AppSession session;
    session.router.transport = routerExchange;

    for (;;) {
        signedIn = false;
        switchRouter = false;

        HWND login = CreateWindowExW(0, kLoginClass, widen(kAppTitle).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                     CW_USEDEFAULT, loginWidth, loginHeight, nullptr, nullptr, instance, &session);
        if (!login) leave(1);
        ShowWindow(login, show);
        focusLoginStart(login);
        runLoginLoop(login);
        if (!signedIn) leave(0);

        const RouterSession& router = session.router;
        std::string title = frameTitle(router.userName, router.endpoint.host);
        HWND frame = CreateWindowExW(0, kFrameClass, widen(title).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                     CW_USEDEFAULT, CW_USEDEFAULT, 1360, 820, nullptr, nullptr, instance, &session);
        if (!frame) leave(1);
        ShowWindow(frame, SW_SHOWMAXIMIZED);
        runFrameLoop();
        if (!switchRouter) leave(0);
    }
}
