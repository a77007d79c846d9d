// Shared by the Windows tests: application start-up, message pumping, window texts, control and
// window lookup, list-view reading, and answering the modal prompt from a helper thread.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "app/app_session.h"
#include "app/app_win32.h"
#include "app/wide_win32.h"
#include "app/worker_win32.h"
#include "login/prompt_win32.h"
#include "net/transport_win32.h"

// The tests' one session object, handed to their login windows and frames as the program's
// session loop hands its own.
inline AppSession& testSession() {
    static AppSession session;
    static const bool ready = (session.router.transport = routerExchange, true);
    (void)ready;
    return session;
}
inline RouterSession& routerSession() { return testSession().router; }

namespace wintest {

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
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_QUIT) continue;
            if (dialog && IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!any) Sleep(5);
    }
}

inline void pumpFor(HWND dialog, int ms) {
    pumpUntil(
        dialog, [] { return false; }, ms);
}

// Keys pressed together as a person would (modifiers first), then let go in reverse order.
inline void typeKeys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> input;
    for (WORD key : keys) input.push_back({INPUT_KEYBOARD, {.ki = {key, 0, 0, 0, 0}}});
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        input.push_back({INPUT_KEYBOARD, {.ki = {*key, 0, KEYEVENTF_KEYUP, 0, 0}}});
    SendInput(UINT(input.size()), input.data(), sizeof(INPUT));
}

// Texts are read wide and given as UTF-8.
inline std::string textOf(HWND control) { return windowText(control); }

inline std::string listText(HWND list, int item, int column) {
    wchar_t buffer[512] = {};
    LVITEMW request{};
    request.iSubItem = column;
    request.pszText = buffer;
    request.cchTextMax = int(std::size(buffer));
    SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&request));
    return narrow(buffer);
}

inline int selectedItem(HWND list) { return int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }

inline void selectItem(HWND list, int item) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
}

// Position of a child in its parent's client coordinates.
inline RECT childRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Finds a top-level window of this process by class and/or title (UTF-8) from a helper thread.
inline HWND waitForWindow(const wchar_t* className, const char* title, int timeoutMs = 5000) {
    const std::wstring wideTitle = title ? widen(title) : std::wstring();
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        HWND found = FindWindowW(className, title ? wideTitle.c_str() : nullptr);
        if (found && IsWindowVisible(found)) return found;
        Sleep(20);
    }
    return nullptr;
}
inline HWND waitForWindow(const char* className, const char* title, int timeoutMs = 5000) {
    return waitForWindow(className ? widen(className).c_str() : nullptr, title, timeoutMs);
}

inline std::string classOf(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, int(std::size(buffer)));
    return narrow(buffer);
}

// First descendant of parent with the class (any when null) and title (any when null).
inline HWND findDescendant(HWND parent, const char* className, const char* title = nullptr) {
    struct Search {
        const char* className;
        const char* title;
        HWND found;
    } search{className, title, nullptr};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (s->className && lstrcmpiA(classOf(child).c_str(), s->className) != 0) return TRUE;
            if (s->title && textOf(child) != s->title) return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Every direct child of parent with the class, in Z order (MDI children: the active one first).
inline std::vector<HWND> childrenOfClass(HWND parent, const char* className) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (lstrcmpiA(classOf(child).c_str(), className) == 0) found.push_back(child);
    return found;
}

// Runs open() on this thread (it shows a modal prompt titled title and returns when the prompt
// is gone) while a helper thread waits for the prompt and calls act on it. False when no such
// prompt appeared.
inline bool drivePrompt(const char* title, const std::function<void()>& open,
                        const std::function<void(HWND prompt)>& act, int timeoutMs = 5000) {
    bool found = false;
    std::thread driver([&] {
        HWND dialog = waitForWindow(kPromptClass, title, timeoutMs);
        if (!dialog) return;
        found = true;
        act(dialog);
    });
    open();
    driver.join();
    return found;
}

// What to do with a prompt: the texts to put into its fields (the first values.size() fields),
// then OK or Cancel. shown receives the field texts the prompt opened with.
struct PromptAnswer {
    std::vector<std::string> values;
    bool accept = true;
    std::vector<std::string>* shown = nullptr;
};

inline HWND promptField(HWND prompt, size_t index) {
    return GetDlgItem(prompt, kPromptFirstEditId + static_cast<int>(index));
}

inline bool answerPrompt(const char* title, const std::function<void()>& open, const PromptAnswer& answer,
                         int timeoutMs = 5000) {
    return drivePrompt(
        title, open,
        [&](HWND prompt) {
            if (answer.shown) {
                answer.shown->clear();
                for (size_t i = 0; HWND edit = promptField(prompt, i); ++i) answer.shown->push_back(textOf(edit));
            }
            for (size_t i = 0; i < answer.values.size(); ++i)
                    SendMessageW(promptField(prompt, i), WM_SETTEXT, 0,
                             reinterpret_cast<LPARAM>(widen(answer.values[i]).c_str()));
            PostMessageW(prompt, WM_COMMAND, answer.accept ? IDOK : IDCANCEL, 0);
        },
        timeoutMs);
}

inline std::wstring clipboardWide(HWND owner) {
    std::wstring text;
    if (!OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* units = static_cast<const wchar_t*>(GlobalLock(data))) text = units;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}
inline std::string clipboardText(HWND owner) { return narrow(clipboardWide(owner)); }

}  // namespace wintest
