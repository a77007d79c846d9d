#include <winsock2.h>
#include <windows.h>

#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "app/startup_layout.h"
#include "frame/frame_win32.h"
#include "net/session.h"

namespace {

constexpr int kAddressEditId = 101;

int startupShowCommand() {
    STARTUPINFOA info{};
    info.cb = sizeof info;
    GetStartupInfoA(&info);
    return (info.dwFlags & STARTF_USESHOWWINDOW) ? info.wShowWindow : SW_SHOWDEFAULT;
}

void runLoginLoop(HWND login) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(login, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void runFrameLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (TranslateMDISysAccel(frameMdiClient(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int leave(int code) {
    WSACleanup();
    return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WSADATA wsa;
    if (WSAStartup(0x0202, &wsa) != 0) return 1;
    initApplication(instance);
    const int show = startupShowCommand();

    for (;;) {
        signedIn = false;
        switchRouter = false;

        HWND login = CreateWindowExA(0, kLoginClass, kAppTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                     CW_USEDEFAULT, loginWidth, loginHeight, nullptr, nullptr, instance, nullptr);
        if (!login) return leave(1);
        ShowWindow(login, show);
        SetFocus(GetDlgItem(login, kAddressEditId));
        runLoginLoop(login);
        if (!signedIn) return leave(0);

        const RouterSession& session = routerSession();
        std::string title = frameTitle(session.userName, session.endpoint.host);
        HWND frame = CreateWindowExA(0, kFrameClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                     CW_USEDEFAULT, CW_USEDEFAULT, 1360, 820, nullptr, nullptr, instance, nullptr);
        if (!frame) return leave(1);
        ShowWindow(frame, SW_SHOWMAXIMIZED);
        runFrameLoop();
        if (!switchRouter) return leave(0);
    }
}
