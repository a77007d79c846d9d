// Modal steps a person takes while a window waits: a prompt answered, a message box pressed, a
// file chosen in a common dialog. A helper thread takes them while the window's thread pumps.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frame_fixture.h"
#include "win_test_support.h"

namespace frametest {

// One step of a modal run, on the helper thread; false when its window never came.
using Step = std::function<bool()>;

inline HWND visibleDialog(const char* title, HWND except = nullptr) {
    for (int waited = 0; waited < 5000; waited += 20) {
        for (HWND found = FindWindowExA(nullptr, nullptr, "#32770", title); found;
             found = FindWindowExA(nullptr, found, "#32770", title))
            if (found != except && IsWindowVisible(found)) return found;
        Sleep(20);
    }
    return nullptr;
}

inline std::string boxText(HWND box) { return wintest::textOf(GetDlgItem(box, 0xFFFF)); }

inline std::wstring boxTextWide(HWND box) {
    wchar_t buffer[512] = {};
    GetWindowTextW(GetDlgItem(box, 0xFFFF), buffer, 512);
    return buffer;
}

inline Step pressBox(const char* title, int button, std::string* text = nullptr, std::wstring* wide = nullptr) {
    return [=] {
        HWND box = visibleDialog(title);
        if (!box) return false;
        if (text) *text = boxText(box);
        if (wide) *wide = boxTextWide(box);
        PostMessageA(box, WM_COMMAND, button, 0);
        return true;
    };
}

inline Step answerPrompt(const char* title, std::vector<std::string> values, bool accept = true,
                  std::vector<std::string>* shown = nullptr, std::function<void(HWND)> before = {}) {
    return [=] {
        HWND prompt = wintest::waitForWindow(kPromptClass, title);
        if (!prompt) return false;
        if (shown) {
            shown->clear();
            for (size_t i = 0; HWND edit = wintest::promptField(prompt, i); ++i)
                shown->push_back(wintest::textOf(edit));
        }
        if (before) before(prompt);
        for (size_t i = 0; i < values.size(); ++i)
            SendMessageA(wintest::promptField(prompt, i), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(values[i].c_str()));
        PostMessageA(prompt, WM_COMMAND, accept ? IDOK : IDCANCEL, 0);
        return true;
    };
}

// Waits until a window a previous step saw (a prompt it answered) is gone, so the next step finds the next one.
inline Step waitGone(const HWND& window) {
    return [&window] {
        for (int waited = 0; waited < 5000; waited += 10) {
            if (!IsWindow(window)) return true;
            Sleep(10);
        }
        return false;
    };
}

// The file name box of an open or save dialog.
inline HWND fileNameBox(HWND dialog) {
    if (HWND combo = GetDlgItem(dialog, 0x47c)) return combo;  // cmb13
    return GetDlgItem(dialog, 0x480);                          // edt1
}

// Types path (when given) into a file dialog and presses OK; shown receives the name it proposed.
inline Step chooseFile(const char* title, std::string path, std::string* shown = nullptr, bool confirmReplace = false) {
    return [=] {
        HWND dialog = visibleDialog(title);
        if (!dialog) return false;
        HWND box = fileNameBox(dialog);
        if (shown) *shown = wintest::textOf(box);
        if (!path.empty()) SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
        if (confirmReplace) {
            HWND question = visibleDialog(nullptr, dialog);  // its title differs between systems
            if (!question) return false;
            PostMessageA(question, WM_COMMAND, IDYES, 0);
        }
        return true;
    };
}

// Runs open() here while the helper thread takes the steps; a step that fails closes whatever is left open.
// With waitForAnswers the views' requests that open() started have been answered when it returns.
inline bool drive(const std::function<void()>& open, std::vector<Step> steps, bool waitForAnswers = true) {
    std::atomic<bool> opened{false};
    bool ok = true;
    DWORD gui = GetCurrentThreadId();
    std::thread helper([&] {
        for (Step& step : steps)
            if (!(ok = step())) break;
        while (!ok && !opened) {
            EnumThreadWindows(
                gui,
                [](HWND window, LPARAM) -> BOOL {
                    if (IsWindowVisible(window) &&
                        (wintest::classOf(window) == "#32770" || wintest::classOf(window) == narrow(kPromptClass)))
                        PostMessageA(window, WM_CLOSE, 0, 0);
                    return TRUE;
                },
                0);
            Sleep(100);
        }
    });
    std::atomic<bool> done{false};
    open();
    opened = true;
    // Answers arrive as messages: the boxes they bring need this thread to keep pumping.
    std::thread watcher([&] {
        helper.join();
        done = true;
    });
    logintest::pumpUntil(nullptr, [&] { return done.load(); }, 60000);
    watcher.join();
    if (waitForAnswers) settleViews();
    return ok;
}

}  // namespace frametest
