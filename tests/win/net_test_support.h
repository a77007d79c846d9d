// Windows test helpers for the router connection tests.
#pragma once
#include "handle_count.h"
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "net/transport_win32.h"
#include "win_test_support.h"

// Program started in place of the system curl.exe; empty restores the default.
// Defined by the curl transport; tests only.
void setCurlProgramForTesting(const std::wstring& path);

inline std::wstring testProgramDirectory() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L"\\/") + 1);
}

inline bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string readWholeFile(const std::wstring& path) {
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char chunk[8192];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) text.append(chunk, read);
    CloseHandle(file);
    return text;
}

inline std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Open handles of this process. Wine's GetProcessHandleCount always answers 0:
// there the system handle table is counted instead.
inline int processHandleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return int(count);
    return handleCount(GetCurrentProcessId());
}

// No more handles open than `before`, within a short while: threads that were ended give up
// their handles a moment after their work is over. (Fewer is fine: Wine's pool threads come and go.)
inline ::testing::AssertionResult noHandlesLeftOver(int before) {
    int now = processHandleCount();
    for (int i = 0; i < 100 && now > before; ++i) {
        Sleep(20);
        now = processHandleCount();
    }
    if (now <= before) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << now << " handles open, " << before << " before";
}
