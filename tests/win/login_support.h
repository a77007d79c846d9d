// Helpers for the login-window tests: app start-up, message pumping, window driving.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "app/settings.h"

namespace logintest {

// Common controls 6 (cue banners, themed list) as the application's manifest asks for.
inline HANDLE commonControlsContext() {
    static HANDLE context = [] {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        std::string path = std::string(folder) + "tessaly-login-test.manifest";
        const char manifest[] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
            "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" "
            "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" processorArchitecture=\"*\" "
            "publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/></dependentAssembly></dependency>\n"
            "</assembly>\n";
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, manifest, sizeof manifest - 1, &written, nullptr);
            CloseHandle(file);
        }
        ACTCTXA request{};
        request.cbSize = sizeof request;
        request.lpSource = path.c_str();
        return CreateActCtxA(&request);
    }();
    return context;
}

inline void startApplication() {
    static bool ready = [] {
        WSADATA data;
        WSAStartup(0x0202, &data);
        return initApplication(GetModuleHandleA(nullptr));
    }();
    ASSERT_TRUE(ready);
}

// DPI the running prefix is expected to have (set by the 144-DPI CTest entry).
inline int expectedDpi() {
    const char* text = std::getenv("TESSALY_EXPECT_DPI");
    return text ? std::atoi(text) : 0;
}

// Runs the GUI thread's messages as the session loop does until done() or the time-out.
inline bool pumpUntil(HWND dialog, const std::function<bool()>& done, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        MSG msg;
        bool any = false;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_QUIT) continue;
            if (dialog && IsWindow(dialog) && IsDialogMessageA(dialog, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!any) Sleep(5);
    }
}

inline void pumpFor(HWND dialog, int ms) {
    pumpUntil(dialog, [] { return false; }, ms);
}

inline std::string textOf(HWND control) {
    char buffer[4096] = {};
    GetWindowTextA(control, buffer, sizeof buffer);
    return buffer;
}

inline std::string listText(HWND list, int item, int column) {
    char buffer[512] = {};
    LVITEMA request{};
    request.iSubItem = column;
    request.pszText = buffer;
    request.cchTextMax = sizeof buffer;
    SendMessageA(list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&request));
    return buffer;
}

inline int selectedItem(HWND list) {
    return int(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

inline void selectItem(HWND list, int item) {
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
}

// Position of a child in its parent's client coordinates.
inline RECT childRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A login window as the session loop creates it, on a fresh settings state.
class LoginWindowTest : public ::testing::Test {
protected:
    HWND window = nullptr;
    ULONG_PTR cookie = 0;
    std::string savedHost, savedUser;

    void SetUp() override {
        startApplication();
        if (HANDLE context = commonControlsContext(); context != INVALID_HANDLE_VALUE)
            ActivateActCtx(context, &cookie);
        savedHost = lastHost;
        savedUser = lastUser;
        lastHost.clear();
        lastUser = "root";
    }

    void TearDown() override {
        closeWindow();
        if (cookie) DeactivateActCtx(0, cookie);
        lastHost = savedHost;
        lastUser = savedUser;
    }

    HWND open() {
        window = CreateWindowExA(0, kLoginClass, kAppTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 CW_USEDEFAULT, CW_USEDEFAULT, dpiScale(1130), dpiScale(585), nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        SetFocus(item(101));
        pumpFor(window, 50);
        return window;
    }

    void closeWindow() {
        if (window && IsWindow(window)) DestroyWindow(window);
        window = nullptr;
        pumpFor(nullptr, 20);
    }

    HWND item(int id) const { return GetDlgItem(window, id); }
    std::string text(int id) const { return textOf(item(id)); }
    bool pump(const std::function<bool()>& done, int timeoutMs = 5000) {
        return pumpUntil(window, done, timeoutMs);
    }
    void command(int id) { SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
};

// Finds a top-level window of this process by class and/or title from a helper thread.
inline HWND waitForWindow(const char* className, const char* title, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        HWND found = FindWindowA(className, title);
        if (found && IsWindowVisible(found)) return found;
        Sleep(20);
    }
    return nullptr;
}

}  // namespace logintest
