// The login-window tests' fixture; the helpers it uses are shared with the other Windows tests.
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
#include "login/login_ids.h"
#include "login/login_window_win32.h"
#include "win_test_support.h"

namespace logintest {

using namespace wintest;

// A login window as the session loop creates it, on a fresh settings state.
class LoginWindowTest : public ::testing::Test {
protected:
    HWND window = nullptr;
    ULONG_PTR cookie = 0;
    std::string savedHost, savedUser, savedAppData;

    void SetUp() override {
        startApplication();
        if (HANDLE context = commonControlsContext(); context != INVALID_HANDLE_VALUE) ActivateActCtx(context, &cookie);
        // A settings file of the case's own: no recent router or column of another case shows here.
        char buffer[MAX_PATH] = {};
        savedAppData = GetEnvironmentVariableA("APPDATA", buffer, sizeof buffer) ? buffer : "";
        GetTempPathA(sizeof buffer, buffer);
        static int cases = 0;
        const std::string appData = std::string(buffer) + "tes-login-" + std::to_string(GetCurrentProcessId()) + "-" +
                                    std::to_string(cases++);
        CreateDirectoryA(appData.c_str(), nullptr);
        // Wine reuses process ids between runs: a folder of an earlier run may hold its settings.
        DeleteFileA((appData + "\\Tessaly\\quillet.ini").c_str());
        SetEnvironmentVariableA("APPDATA", appData.c_str());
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
        SetEnvironmentVariableA("APPDATA", savedAppData.empty() ? nullptr : savedAppData.c_str());
    }

    HWND open() {
        window = CreateWindowExW(0, kLoginClass, widen(kAppTitle).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 CW_USEDEFAULT, CW_USEDEFAULT, dpiScale(1130), dpiScale(585), nullptr, nullptr,
                                 GetModuleHandleW(nullptr), &testSession());
        EXPECT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        focusLoginStart(window);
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
    bool pump(const std::function<bool()>& done, int timeoutMs = 5000) { return pumpUntil(window, done, timeoutMs); }
    void command(int id) { SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
};

}  // namespace logintest
