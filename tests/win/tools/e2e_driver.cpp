// Reads windows of another program for the end-to-end scripts: finds top-level
// windows by class (and optionally title), reads control texts and states by
// id, and reports screen positions so the script can click like a person.
//
//   wait WIN TIMEOUT_MS            title of the window once it is visible
//   gone WIN TIMEOUT_MS            succeeds once no such window is visible
//   title WIN                      title of the window
//   text WIN ID                    text of control ID
//   wait-text WIN ID TEXT TIMEOUT  text of control ID once it contains TEXT
//   state WIN ID                   "visible=V enabled=E checked=C focused=F"
//   point WIN [ID]                 "X Y": screen centre of the control (or window)
//   rect WIN [ID]                  "X Y W H": screen rectangle of the control (or window)
//   close WIN                      asks the window to close (WM_CLOSE)
//
// WIN is a window class, or "class|title" to match the exact title too.
// Result code: 0 found, 1 not found or timed out, 2 bad arguments.
//
// One command from the command line: its output unchanged (CR LF stays CR LF)
// and the result as exit code. "e2e_driver serve" instead reads one command per
// line from standard input, arguments separated by tabs, and answers each with a
// line "RESULT LENGTH" followed by LENGTH bytes of output; starting a Wine
// process per step would cost seconds.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct WindowSpec {
    std::string className;
    std::string title;
    bool matchTitle = false;
};

struct FindState {
    const WindowSpec* match;
    HWND found;
};

WindowSpec parseMatch(const std::string& text) {
    WindowSpec match;
    size_t bar = text.find('|');
    if (bar == std::string::npos) {
        match.className = text;
    } else {
        match.className = text.substr(0, bar);
        match.title = text.substr(bar + 1);
        match.matchTitle = true;
    }
    return match;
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
    if (state->match->className != className) return TRUE;
    if (!IsWindowVisible(hwnd)) return TRUE;
    if (state->match->matchTitle && windowText(hwnd) != state->match->title) return TRUE;
    state->found = hwnd;
    return FALSE;
}

HWND findWindow(const WindowSpec& match) {
    FindState state{&match, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

bool timedOut(DWORD start, DWORD timeoutMs) { return GetTickCount() - start >= timeoutMs; }

HWND waitWindow(const WindowSpec& match, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND hwnd = findWindow(match);
        if (hwnd != nullptr || timedOut(start, timeoutMs)) return hwnd;
        Sleep(100);
    }
}

HWND controlOf(HWND window, const std::string& idText) {
    return GetDlgItem(window, std::atoi(idText.c_str()));
}

DWORD millis(const std::string& text) { return static_cast<DWORD>(std::atol(text.c_str())); }

std::string format(const char* pattern, long a, long b, long c = 0, long d = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
    return buffer;
}

int waitForText(const WindowSpec& match, const std::string& id, const std::string& wanted, DWORD timeoutMs,
                std::string& out) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = findWindow(match);
        HWND control = window != nullptr ? controlOf(window, id) : nullptr;
        if (control != nullptr) {
            out = windowText(control);
            if (out.find(wanted) != std::string::npos) return 0;
        }
        if (timedOut(start, timeoutMs)) return 1;
        Sleep(100);
    }
}

std::string controlState(HWND window, HWND control) {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    bool focused = GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui) && gui.hwndFocus == control;
    bool checked = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "visible=%d enabled=%d checked=%d focused=%d\n",
                  IsWindowVisible(control) ? 1 : 0, IsWindowEnabled(control) ? 1 : 0, checked ? 1 : 0,
                  focused ? 1 : 0);
    return buffer;
}

// args[0] is the command; out receives what the command reports.
int runCommand(const std::vector<std::string>& args, std::string& out) {
    out.clear();
    const size_t n = args.size();
    if (n < 2) return 2;
    const std::string& command = args[0];
    const WindowSpec match = parseMatch(args[1]);

    if (command == "wait" && n == 3) {
        HWND hwnd = waitWindow(match, millis(args[2]));
        if (hwnd == nullptr) return 1;
        out = windowText(hwnd) + "\n";
        return 0;
    }
    if (command == "gone" && n == 3) {
        DWORD start = GetTickCount();
        while (findWindow(match) != nullptr) {
            if (timedOut(start, millis(args[2]))) return 1;
            Sleep(100);
        }
        return 0;
    }
    if (command == "wait-text" && n == 5) return waitForText(match, args[2], args[3], millis(args[4]), out);

    HWND window = findWindow(match);
    if (window == nullptr) return 1;
    if (command == "title" && n == 2) {
        out = windowText(window) + "\n";
        return 0;
    }
    if (command == "close" && n == 2) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if ((command == "point" || command == "rect") && (n == 2 || n == 3)) {
        HWND target = n == 3 ? controlOf(window, args[2]) : window;
        if (target == nullptr) return 1;
        RECT r{};
        GetWindowRect(target, &r);
        out = command == "point" ? format("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2)
                                 : format("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (n != 3) return 2;
    HWND control = controlOf(window, args[2]);
    if (control == nullptr) return 1;
    if (command == "text") {
        out = windowText(control);
        return 0;
    }
    if (command == "state") {
        out = controlState(window, control);
        return 0;
    }
    return 2;
}

void writeAll(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int serve() {
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> args;
        size_t from = 0;
        for (;;) {
            size_t tab = line.find('\t', from);
            args.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        line.clear();
        std::string out;
        int result = runCommand(args, out);
        writeAll(format("%ld %ld\n", result, static_cast<long>(out.size())) + out);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return serve();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out;
    int result = runCommand(args, out);
    if (result == 2) std::fputs("usage: e2e_driver wait|gone|title|text|wait-text|state|point|rect|close WIN [...]\n", stderr);
    writeAll(out);
    return result;
}
