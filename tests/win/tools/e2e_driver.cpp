// Reads windows of another program for the end-to-end scripts: finds top-level
// windows by class (and optionally title), reads control texts and states by
// id, and reports screen positions so the script can click like a person.
//
//   e2e_driver wait WIN TIMEOUT_MS            title of the window once it is visible
//   e2e_driver gone WIN TIMEOUT_MS            succeeds once no such window exists
//   e2e_driver title WIN                      title of the window
//   e2e_driver text WIN ID                    text of control ID
//   e2e_driver wait-text WIN ID TEXT TIMEOUT  text of control ID once it contains TEXT
//   e2e_driver state WIN ID                   "visible=V enabled=E checked=C focused=F"
//   e2e_driver point WIN [ID]                 "X Y": screen centre of the control (or window)
//   e2e_driver rect WIN [ID]                  "X Y W H": screen rectangle of the window (or control)
//   e2e_driver close WIN                      asks the window to close (WM_CLOSE)
//
// WIN is a window class, or "class|title" to match the exact title too.
// Texts are written unchanged (CR LF stays CR LF). Exit code: 0 found,
// 1 not found or timed out, 2 bad arguments.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct WindowSpec {
    std::string className;
    std::string title;
    bool matchTitle = false;
};

struct FindState {
    const WindowSpec* spec;
    HWND found;
};

WindowSpec parseSpec(const char* text) {
    WindowSpec spec;
    const char* bar = std::strchr(text, '|');
    if (bar == nullptr) {
        spec.className = text;
    } else {
        spec.className.assign(text, bar);
        spec.title = bar + 1;
        spec.matchTitle = true;
    }
    return spec;
}

std::string windowText(HWND hwnd) {
    // WM_GETTEXT crosses process boundaries; GetWindowTextA would not ask the
    // other process for its controls' texts.
    LRESULT length = SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    LRESULT copied = SendMessageA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

BOOL CALLBACK matchWindow(HWND hwnd, LPARAM param) {
    FindState* state = reinterpret_cast<FindState*>(param);
    char className[256] = {};
    GetClassNameA(hwnd, className, sizeof className);
    if (state->spec->className != className) return TRUE;
    if (!IsWindowVisible(hwnd)) return TRUE;
    if (state->spec->matchTitle && windowText(hwnd) != state->spec->title) return TRUE;
    state->found = hwnd;
    return FALSE;
}

HWND findWindow(const WindowSpec& spec) {
    FindState state{&spec, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

HWND waitWindow(const WindowSpec& spec, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND hwnd = findWindow(spec);
        if (hwnd != nullptr || GetTickCount() - start >= timeoutMs) return hwnd;
        Sleep(100);
    }
}

void writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

HWND controlOf(HWND window, const char* idText) {
    return GetDlgItem(window, std::atoi(idText));
}

int usage() {
    std::fputs("usage: e2e_driver wait|gone|title|text|wait-text|state|point|rect|close WIN [...]\n", stderr);
    return 2;
}

int notFound(const char* what) {
    std::fprintf(stderr, "e2e_driver: %s not found\n", what);
    return 1;
}

int waitForText(const WindowSpec& spec, const char* idText, const char* wanted, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    std::string last;
    for (;;) {
        HWND window = findWindow(spec);
        HWND control = window != nullptr ? controlOf(window, idText) : nullptr;
        if (control != nullptr) {
            last = windowText(control);
            if (last.find(wanted) != std::string::npos) {
                writeOut(last);
                return 0;
            }
        }
        if (GetTickCount() - start >= timeoutMs) break;
        Sleep(100);
    }
    writeOut(last);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 3) return usage();
    const std::string command = argv[1];
    const WindowSpec spec = parseSpec(argv[2]);

    if (command == "wait" && argc == 4) {
        HWND hwnd = waitWindow(spec, static_cast<DWORD>(std::atol(argv[3])));
        if (hwnd == nullptr) return notFound(argv[2]);
        writeOut(windowText(hwnd) + "\n");
        return 0;
    }
    if (command == "gone" && argc == 4) {
        DWORD start = GetTickCount();
        DWORD timeoutMs = static_cast<DWORD>(std::atol(argv[3]));
        while (findWindow(spec) != nullptr) {
            if (GetTickCount() - start >= timeoutMs) return 1;
            Sleep(100);
        }
        return 0;
    }
    if (command == "wait-text" && argc == 6) {
        return waitForText(spec, argv[3], argv[4], static_cast<DWORD>(std::atol(argv[5])));
    }

    HWND window = findWindow(spec);
    if (window == nullptr) return notFound(argv[2]);

    if (command == "title" && argc == 3) {
        writeOut(windowText(window) + "\n");
        return 0;
    }
    if (command == "rect" && (argc == 3 || argc == 4)) {
        HWND target = argc == 4 ? controlOf(window, argv[3]) : window;
        if (target == nullptr) return notFound(argv[3]);
        RECT r{};
        GetWindowRect(target, &r);
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (command == "close" && argc == 3) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == "point" && (argc == 3 || argc == 4)) {
        HWND target = argc == 4 ? controlOf(window, argv[3]) : window;
        if (target == nullptr) return notFound(argv[3]);
        RECT r{};
        GetWindowRect(target, &r);
        std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return 0;
    }
    if (argc != 4) return usage();
    HWND control = controlOf(window, argv[3]);
    if (control == nullptr) return notFound(argv[3]);
    if (command == "text") {
        writeOut(windowText(control));
        return 0;
    }
    if (command == "state") {
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        bool focused = GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui) &&
                       gui.hwndFocus == control;
        LRESULT checked = SendMessageA(control, BM_GETCHECK, 0, 0);
        std::printf("visible=%d enabled=%d checked=%d focused=%d\n", IsWindowVisible(control) ? 1 : 0,
                    IsWindowEnabled(control) ? 1 : 0, checked == BST_CHECKED ? 1 : 0, focused ? 1 : 0);
        return 0;
    }
    return usage();
}
