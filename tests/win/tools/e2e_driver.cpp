// Reads windows of another program for the end-to-end scripts: finds windows by class (and
// optionally title), reads control texts, states, list views, trees and tabs, and reports screen
// positions so the script can click like a person.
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
//   command WIN ID [CODE]          posts WM_COMMAND (MAKEWPARAM(ID, CODE), 0) to the window
//   type TEXT                      types TEXT into whatever has the keyboard through SendInput with
//                                  KEYEVENTF_UNICODE, one key press per UTF-16 unit, as an input
//                                  method would; reaches characters no keyboard layout has
//   chars WIN ID TEXT              posts each character of TEXT to control ID as WM_CHAR, then Enter
//                                  (WM_KEYDOWN VK_RETURN), as a person typing a line
//   handles WIN                    handles open in the process that owns the window (counted in
//                                  the system's handle table, which Wine keeps as Windows does)
//   probe WIN FILE                 sends WM_NULL every 50 ms until the window goes; FILE holds
//                                  "LONGEST_MS PROBES" (run it as a process of its own)
//   children WIN [CLASS]           one line per child window (every descendant of CLASS when given):
//                                  "CLASS<TAB>TITLE<TAB>id=I visible=V show=normal|maximized|minimized
//                                  active=A client=WxH"; active=1 marks the active MDI child
//   list WIN ID [FIRST [COUNT]]    list view: the header titles, then one line per item (from FIRST,
//                                  at most COUNT), cells in display order, tab-separated; tabs and
//                                  line breaks inside a cell become spaces
//   count WIN ID                   number of items of a list view, tree view or tab control
//   selected WIN ID                selected item of a list view or tab control, or -1; for a tree
//                                  view the selected item's text
//   items WIN ID                   tab texts of a tab control, or the items of a tree view (two
//                                  spaces of indent per level), one per line
//   item-point WIN ID INDEX        "X Y": centre of list item INDEX's first column, if on screen
//   header-point WIN ID COLUMN     "X Y": centre of the list view's header item COLUMN, if on screen
//   tree-point WIN ID TEXT         "X Y": centre of the first shown tree item whose text is TEXT
//   tab-point WIN ID INDEX         "X Y": centre of tab INDEX
//   ensure-visible WIN ID INDEX    scrolls list item INDEX into view (no person does it this way)
//   menu-point TEXT                "X Y": centre of the item TEXT in the shown pop-up menu
//   menu-items                     items of the shown pop-up menu, one per line: "-" for a
//                                  separator, a leading "*" when checked, "!" when disabled;
//                                  texts as shown ("&&" as "&", mnemonic marks left out)
//
// Texts are read in UTF-16 and reported in UTF-8; arguments are UTF-8.
//
// WIN is a window class, or "class|title" to match the exact title too, of a top-level window;
// "WIN>WIN..." names a descendant inside it, for example "TesFrameClass>TesMdiChild|IP Addresses"
// (each step the first visible descendant that matches; an empty class matches any class). ID is
// a control id, searched among the window's descendants, or "." for the window itself.
// Result code: 0 found, 1 not found or timed out, 2 bad arguments.
//
// One command from the command line: its output unchanged (CR LF stays CR LF) and the result as
// exit code. "e2e_driver serve" instead reads one command per line from standard input, arguments
// separated by tabs, and answers each with a line "RESULT LENGTH" followed by LENGTH bytes of
// output; starting a Wine process per step would cost seconds.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../handle_count.h"

namespace {

struct WindowSpec {
    std::string className;
    std::string title;
    bool matchTitle = false;
};

using WindowPath = std::vector<WindowSpec>;

WindowSpec parseSpec(const std::string& text) {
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

WindowPath parsePath(const std::string& text) {
    WindowPath path;
    size_t from = 0;
    for (;;) {
        size_t step = text.find('>', from);
        path.push_back(parseSpec(text.substr(from, step - from)));
        if (step == std::string::npos) return path;
        from = step + 1;
    }
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(0, size)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(std::max(0, size)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
    return out;
}

std::string windowText(HWND hwnd) {
    // WM_GETTEXT crosses process boundaries; GetWindowTextW would not ask the
    // other process for its controls' texts.
    LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return std::string();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT copied = SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return utf8(text);
}

std::string classOf(HWND hwnd) {
    char name[256] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

bool sameClass(HWND hwnd, const std::string& className) {
    return lstrcmpiA(classOf(hwnd).c_str(), className.c_str()) == 0;
}

bool matches(HWND hwnd, const WindowSpec& wanted) {
    if (!wanted.className.empty() && !sameClass(hwnd, wanted.className)) return false;
    if (!IsWindowVisible(hwnd)) return false;
    return !wanted.matchTitle || windowText(hwnd) == wanted.title;
}

BOOL CALLBACK collectWindow(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

// Top-level windows when parent is null, otherwise every descendant, in enumeration order.
std::vector<HWND> windowsUnder(HWND parent) {
    std::vector<HWND> found;
    if (parent == nullptr) {
        EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&found));
    } else {
        EnumChildWindows(parent, collectWindow, reinterpret_cast<LPARAM>(&found));
    }
    return found;
}

HWND resolve(HWND parent, const WindowPath& path, size_t step) {
    for (HWND candidate : windowsUnder(parent)) {
        if (!matches(candidate, path[step])) continue;
        if (step + 1 == path.size()) return candidate;
        if (HWND inner = resolve(candidate, path, step + 1)) return inner;
    }
    return nullptr;
}

HWND findWindow(const WindowPath& path) { return resolve(nullptr, path, 0); }

bool timedOut(DWORD start, DWORD timeoutMs) { return GetTickCount() - start >= timeoutMs; }

HWND waitWindow(const WindowPath& path, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND hwnd = findWindow(path);
        if (hwnd != nullptr || timedOut(start, timeoutMs)) return hwnd;
        Sleep(100);
    }
}

HWND controlOf(HWND window, const std::string& idText) {
    if (idText == ".") return window;
    char* end = nullptr;
    long id = std::strtol(idText.c_str(), &end, 10);
    if (idText.empty() || *end != '\0') return nullptr;
    if (HWND direct = GetDlgItem(window, static_cast<int>(id))) return direct;
    for (HWND candidate : windowsUnder(window)) {
        if (GetDlgCtrlID(candidate) == id) return candidate;
    }
    return nullptr;
}

DWORD millis(const std::string& text) { return static_cast<DWORD>(std::atol(text.c_str())); }

bool parseIndex(const std::string& text, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

std::string format(const char* pattern, long a, long b, long c = 0, long d = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
    return buffer;
}

std::string pointText(const RECT& r) { return format("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// Memory in the process that owns a window: messages of common controls that carry pointers
// (LVM_GETITEMTEXTW and the like) need their structures and text buffers there.
class RemoteMemory {
public:
    RemoteMemory(HWND owner, size_t size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(owner, &pid);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_ != nullptr)
            base_ =
                static_cast<char*>(VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteMemory() {
        if (base_ != nullptr) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
        if (process_ != nullptr) CloseHandle(process_);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    bool ready() const { return base_ != nullptr; }
    char* at(size_t offset) const { return base_ + offset; }
    LPARAM param(size_t offset) const { return reinterpret_cast<LPARAM>(at(offset)); }

    template <class T>
    bool put(size_t offset, const T& value) const {
        return WriteProcessMemory(process_, at(offset), &value, sizeof value, nullptr) != FALSE;
    }
    template <class T>
    bool get(size_t offset, T& value) const {
        return ReadProcessMemory(process_, at(offset), &value, sizeof value, nullptr) != FALSE;
    }
    // length UTF-16 units at an address of the other process (not necessarily inside this block),
    // as UTF-8.
    std::string text(const void* remote, size_t length) const {
        std::wstring value(length, L'\0');
        SIZE_T got = 0;
        if (length > 0 && !ReadProcessMemory(process_, remote, value.data(), length * sizeof(wchar_t), &got)) got = 0;
        value.resize(got / sizeof(wchar_t));
        if (size_t nul = value.find(L'\0'); nul != std::wstring::npos) value.resize(nul);
        return utf8(value);
    }

private:
    HANDLE process_ = nullptr;
    char* base_ = nullptr;
};

// Layout of one remote block: a structure, then a text buffer.
constexpr size_t kStructOffset = 0;
constexpr size_t kTextOffset = 1024;
constexpr size_t kTextCapacity = 8192;  // UTF-16 units
constexpr size_t kRemoteSize = kTextOffset + kTextCapacity * sizeof(wchar_t);

std::string cellText(const RemoteMemory& remote, HWND list, int item, int column) {
    LVITEMW request{};
    request.iSubItem = column;
    request.pszText = reinterpret_cast<LPWSTR>(remote.at(kTextOffset));
    request.cchTextMax = static_cast<int>(kTextCapacity);
    if (!remote.put(kStructOffset, request)) return std::string();
    LRESULT length = SendMessageA(list, LVM_GETITEMTEXTW, item, remote.param(kStructOffset));
    if (length <= 0) return std::string();
    // The control may answer with a pointer to its own copy instead of filling the buffer.
    LVITEMW answer{};
    remote.get(kStructOffset, answer);
    const void* source = answer.pszText != nullptr ? static_cast<const void*>(answer.pszText) : remote.at(kTextOffset);
    return remote.text(source, std::min<size_t>(static_cast<size_t>(length), kTextCapacity));
}

std::string headerTitle(const RemoteMemory& remote, HWND header, int column) {
    HDITEMW request{};
    request.mask = HDI_TEXT;
    request.pszText = reinterpret_cast<LPWSTR>(remote.at(kTextOffset));
    request.cchTextMax = static_cast<int>(kTextCapacity);
    if (!remote.put(kStructOffset, request)) return std::string();
    if (!SendMessageA(header, HDM_GETITEMW, column, remote.param(kStructOffset))) return std::string();
    HDITEMW answer{};
    remote.get(kStructOffset, answer);
    return remote.text(answer.pszText != nullptr ? static_cast<const void*>(answer.pszText) : remote.at(kTextOffset),
                       kTextCapacity);
}

HWND headerOf(HWND list) { return reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0)); }

// Column indices in display order.
std::vector<int> columnOrder(const RemoteMemory& remote, HWND list) {
    int columns = static_cast<int>(SendMessageA(headerOf(list), HDM_GETITEMCOUNT, 0, 0));
    std::vector<int> order(static_cast<size_t>(columns > 0 ? columns : 0));
    if (order.empty()) return order;
    if (order.size() * sizeof(int) > kRemoteSize ||
        !SendMessageA(list, LVM_GETCOLUMNORDERARRAY, order.size(), remote.param(kStructOffset))) {
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        return order;
    }
    for (size_t i = 0; i < order.size(); ++i) remote.get(kStructOffset + i * sizeof(int), order[i]);
    return order;
}

std::string oneLine(std::string cell) {
    for (char& c : cell) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return cell;
}

int listRows(HWND list, long first, long count, std::string& out) {
    RemoteMemory remote(list, kRemoteSize);
    if (!remote.ready()) return 1;
    std::vector<int> order = columnOrder(remote, list);
    HWND header = headerOf(list);
    for (size_t p = 0; p < order.size(); ++p) out += (p ? "\t" : "") + oneLine(headerTitle(remote, header, order[p]));
    out += "\n";
    long items = static_cast<long>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    long end = count < 0 || first + count > items ? items : first + count;
    for (long item = first < 0 ? 0 : first; item < end; ++item) {
        for (size_t p = 0; p < order.size(); ++p)
            out += (p ? "\t" : "") + oneLine(cellText(remote, list, static_cast<int>(item), order[p]));
        out += "\n";
    }
    return 0;
}

// A rectangle in the client coordinates of control, on the screen, cut to what the parent list
// actually shows; false when nothing of it is on screen.
bool visibleScreenRect(HWND control, HWND clip, RECT r, RECT& screen) {
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&r), 2);
    RECT shown{};
    GetClientRect(clip, &shown);
    MapWindowPoints(clip, nullptr, reinterpret_cast<POINT*>(&shown), 2);
    return IntersectRect(&screen, &r, &shown) != FALSE;
}

int listItemPoint(HWND list, long index, std::string& out) {
    RemoteMemory remote(list, kRemoteSize);
    if (!remote.ready()) return 1;
    RECT r{};
    r.left = LVIR_LABEL;
    remote.put(kStructOffset, r);
    if (!SendMessageA(list, LVM_GETITEMRECT, index, remote.param(kStructOffset))) return 1;
    remote.get(kStructOffset, r);
    // Rows hidden under the header are not clickable either.
    RECT headerRect{};
    HWND header = headerOf(list);
    if (header != nullptr && IsWindowVisible(header)) {
        GetWindowRect(header, &headerRect);
        MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&headerRect), 2);
        if (r.top < headerRect.bottom) r.top = headerRect.bottom;
    }
    RECT screen{};
    if (r.top >= r.bottom || !visibleScreenRect(list, list, r, screen)) return 1;
    out = pointText(screen);
    return 0;
}

int headerPoint(HWND list, long column, std::string& out) {
    HWND header = headerOf(list);
    if (header == nullptr) return 1;
    RemoteMemory remote(header, kRemoteSize);
    if (!remote.ready()) return 1;
    if (!SendMessageA(header, HDM_GETITEMRECT, column, remote.param(kStructOffset))) return 1;
    RECT r{}, screen{};
    remote.get(kStructOffset, r);
    if (!visibleScreenRect(header, list, r, screen)) return 1;
    out = pointText(screen);
    return 0;
}

int tabPoint(HWND tabs, long index, std::string& out) {
    RemoteMemory remote(tabs, kRemoteSize);
    if (!remote.ready()) return 1;
    if (!SendMessageA(tabs, TCM_GETITEMRECT, index, remote.param(kStructOffset))) return 1;
    RECT r{}, screen{};
    remote.get(kStructOffset, r);
    if (!visibleScreenRect(tabs, tabs, r, screen)) return 1;
    out = pointText(screen);
    return 0;
}

std::string tabText(const RemoteMemory& remote, HWND tabs, int index) {
    TCITEMW request{};
    request.mask = TCIF_TEXT;
    request.pszText = reinterpret_cast<LPWSTR>(remote.at(kTextOffset));
    request.cchTextMax = static_cast<int>(kTextCapacity);
    if (!remote.put(kStructOffset, request)) return std::string();
    if (!SendMessageA(tabs, TCM_GETITEMW, index, remote.param(kStructOffset))) return std::string();
    TCITEMW answer{};
    remote.get(kStructOffset, answer);
    return remote.text(answer.pszText != nullptr ? static_cast<const void*>(answer.pszText) : remote.at(kTextOffset),
                       kTextCapacity);
}

HTREEITEM treeNext(HWND tree, HTREEITEM item, WPARAM how) {
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

std::string treeText(const RemoteMemory& remote, HWND tree, HTREEITEM item) {
    TVITEMW request{};
    request.mask = TVIF_TEXT;
    request.hItem = item;
    request.pszText = reinterpret_cast<LPWSTR>(remote.at(kTextOffset));
    request.cchTextMax = static_cast<int>(kTextCapacity);
    if (!remote.put(kStructOffset, request)) return std::string();
    if (!SendMessageA(tree, TVM_GETITEMW, 0, remote.param(kStructOffset))) return std::string();
    TVITEMW answer{};
    remote.get(kStructOffset, answer);
    return remote.text(answer.pszText != nullptr ? static_cast<const void*>(answer.pszText) : remote.at(kTextOffset),
                       kTextCapacity);
}

// Depth first, every item whether its parent is expanded or not; visit returns false to stop.
void walkTree(HWND tree, HTREEITEM first, int depth, const std::function<bool(HTREEITEM, int)>& visit, bool& stop) {
    for (HTREEITEM item = first; item != nullptr && !stop; item = treeNext(tree, item, TVGN_NEXT)) {
        if (!visit(item, depth)) {
            stop = true;
            return;
        }
        walkTree(tree, treeNext(tree, item, TVGN_CHILD), depth + 1, visit, stop);
    }
}

void walkTree(HWND tree, const std::function<bool(HTREEITEM, int)>& visit) {
    bool stop = false;
    walkTree(tree, treeNext(tree, nullptr, TVGN_ROOT), 0, visit, stop);
}

int treePoint(HWND tree, const std::string& wanted, std::string& out) {
    RemoteMemory remote(tree, kRemoteSize);
    if (!remote.ready()) return 1;
    int result = 1;
    walkTree(tree, [&](HTREEITEM item, int) {
        if (treeText(remote, tree, item) != wanted) return true;
        // TVM_GETITEMRECT takes the item in the rectangle it fills; false when the item is not shown.
        RECT r{}, screen{};
        static_assert(sizeof item <= sizeof r);
        std::memcpy(&r, &item, sizeof item);
        remote.put(kStructOffset, r);
        if (!SendMessageA(tree, TVM_GETITEMRECT, TRUE, remote.param(kStructOffset))) return true;
        remote.get(kStructOffset, r);
        if (!visibleScreenRect(tree, tree, r, screen)) return true;
        out = pointText(screen);
        result = 0;
        return false;
    });
    return result;
}

bool isClass(HWND hwnd, const char* className) { return sameClass(hwnd, className); }

int countOf(HWND control, std::string& out) {
    LRESULT count;
    if (isClass(control, WC_LISTVIEWA)) {
        count = SendMessageA(control, LVM_GETITEMCOUNT, 0, 0);
    } else if (isClass(control, WC_TREEVIEWA)) {
        count = SendMessageA(control, TVM_GETCOUNT, 0, 0);
    } else if (isClass(control, WC_TABCONTROLA)) {
        count = SendMessageA(control, TCM_GETITEMCOUNT, 0, 0);
    } else {
        return 2;
    }
    out = format("%ld\n", static_cast<long>(count), 0);
    return 0;
}

int selectedOf(HWND control, std::string& out) {
    if (isClass(control, WC_LISTVIEWA)) {
        out = format("%ld\n", static_cast<long>(SendMessageA(control, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)), 0);
        return 0;
    }
    if (isClass(control, WC_TABCONTROLA)) {
        out = format("%ld\n", static_cast<long>(SendMessageA(control, TCM_GETCURSEL, 0, 0)), 0);
        return 0;
    }
    if (isClass(control, WC_TREEVIEWA)) {
        HTREEITEM item = treeNext(control, nullptr, TVGN_CARET);
        if (item == nullptr) return 1;
        RemoteMemory remote(control, kRemoteSize);
        if (!remote.ready()) return 1;
        out = treeText(remote, control, item) + "\n";
        return 0;
    }
    return 2;
}

int itemsOf(HWND control, std::string& out) {
    RemoteMemory remote(control, kRemoteSize);
    if (!remote.ready()) return 1;
    if (isClass(control, WC_TABCONTROLA)) {
        int count = static_cast<int>(SendMessageA(control, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) out += tabText(remote, control, i) + "\n";
        return 0;
    }
    if (isClass(control, WC_TREEVIEWA)) {
        walkTree(control, [&](HTREEITEM item, int depth) {
            out += std::string(static_cast<size_t>(depth) * 2, ' ') + treeText(remote, control, item) + "\n";
            return true;
        });
        return 0;
    }
    return 2;
}

std::string childLine(HWND child) {
    HWND parent = GetParent(child);
    bool active = parent != nullptr && isClass(parent, "MDIClient") &&
                  reinterpret_cast<HWND>(SendMessageA(parent, WM_MDIGETACTIVE, 0, 0)) == child;
    const char* show = IsZoomed(child) ? "maximized" : IsIconic(child) ? "minimized" : "normal";
    RECT client{};
    GetClientRect(child, &client);
    char fields[160];
    std::snprintf(fields, sizeof fields, "id=%d visible=%d show=%s active=%d client=%ldx%ld\n", GetDlgCtrlID(child),
                  IsWindowVisible(child) ? 1 : 0, show, active ? 1 : 0, static_cast<long>(client.right),
                  static_cast<long>(client.bottom));
    return classOf(child) + "\t" + oneLine(windowText(child)) + "\t" + fields;
}

int childrenOf(HWND window, const std::string* className, std::string& out) {
    if (className == nullptr) {
        for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            out += childLine(child);
        return 0;
    }
    for (HWND child : windowsUnder(window)) {
        if (sameClass(child, *className)) out += childLine(child);
    }
    return 0;
}

// Calls a user32 function inside the process that owns a window. Wine keeps menus in the process
// that made them, so GetMenuItemCount and friends fail on another process's menu there; a small
// stub run by CreateRemoteThread makes the same calls from inside. Where the direct calls work
// (Windows shares menus between processes) no thread is started.
class MenuReader {
public:
    MenuReader(HWND menuWindow, HMENU menu) : menu_(menu) {
        if (GetMenuItemCount(menu) >= 0) return;
        DWORD pid = 0;
        GetWindowThreadProcessId(menuWindow, &pid);
        process_ = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                   PROCESS_VM_READ | PROCESS_VM_WRITE,
                               FALSE, pid);
        if (process_ == nullptr) return;
        remoteUser32_ = moduleBase(process_, "user32.dll");
        base_ = static_cast<char*>(
            VirtualAllocEx(process_, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
        if (base_ == nullptr || remoteUser32_ == nullptr ||
            !WriteProcessMemory(process_, base_, kCallStub, sizeof kCallStub, nullptr)) {
            remoteUser32_ = nullptr;
        }
    }
    ~MenuReader() {
        if (base_ != nullptr) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
        if (process_ != nullptr) CloseHandle(process_);
    }
    MenuReader(const MenuReader&) = delete;
    MenuReader& operator=(const MenuReader&) = delete;

    int count() {
        if (process_ == nullptr) return GetMenuItemCount(menu_);
        return static_cast<int>(call("GetMenuItemCount", menuArg()));
    }
    UINT state(int index) {
        if (process_ == nullptr) return GetMenuState(menu_, static_cast<UINT>(index), MF_BYPOSITION);
        return static_cast<UINT>(call("GetMenuState", menuArg(), static_cast<uint64_t>(index), MF_BYPOSITION));
    }
    // The item's text as the menu shows it: "&&" is one "&", a single "&" marks the mnemonic.
    std::string text(int index) { return utf8(shownMenuText(rawText(index))); }

private:
    static std::wstring shownMenuText(const std::wstring& raw) {
        std::wstring shown;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == L'&' && i + 1 < raw.size()) ++i;
            else if (raw[i] == L'&') continue;
            shown += raw[i];
        }
        return shown;
    }
    std::wstring rawText(int index) {
        wchar_t buffer[kTextSize / sizeof(wchar_t)] = {};
        const int units = int(std::size(buffer));
        if (process_ == nullptr) {
            GetMenuStringW(menu_, static_cast<UINT>(index), buffer, units, MF_BYPOSITION);
            return buffer;
        }
        WriteProcessMemory(process_, base_ + kTextAt, buffer, sizeof buffer, nullptr);
        call("GetMenuStringW", menuArg(), static_cast<uint64_t>(index), address(kTextAt), units - 1, MF_BYPOSITION);
        ReadProcessMemory(process_, base_ + kTextAt, buffer, sizeof buffer - sizeof(wchar_t), nullptr);
        return buffer;
    }

public:
    bool rect(int index, RECT& r) {
        if (process_ == nullptr) return GetMenuItemRect(nullptr, menu_, static_cast<UINT>(index), &r) != FALSE;
        if (!call("GetMenuItemRect", 0, menuArg(), static_cast<uint64_t>(index), address(kRectAt))) return false;
        return ReadProcessMemory(process_, base_ + kRectAt, &r, sizeof r, nullptr) != FALSE;
    }
    bool ready() const { return process_ == nullptr || remoteUser32_ != nullptr; }

private:
    // x64: rcx points at {function, a1, a2, a3, a4, a5, result}; calls function(a1..a5), stores rax.
    static constexpr unsigned char kCallStub[] = {
        0x53,                          // push rbx
        0x48, 0x83, 0xEC, 0x30,        // sub rsp, 0x30 (shadow space, fifth argument)
        0x48, 0x89, 0xCB,              // mov rbx, rcx
        0x48, 0x8B, 0x43, 0x28,        // mov rax, [rbx+0x28]
        0x48, 0x89, 0x44, 0x24, 0x20,  // mov [rsp+0x20], rax
        0x48, 0x8B, 0x4B, 0x08,        // mov rcx, [rbx+0x08]
        0x48, 0x8B, 0x53, 0x10,        // mov rdx, [rbx+0x10]
        0x4C, 0x8B, 0x43, 0x18,        // mov r8, [rbx+0x18]
        0x4C, 0x8B, 0x4B, 0x20,        // mov r9, [rbx+0x20]
        0xFF, 0x13,                    // call [rbx]
        0x48, 0x89, 0x43, 0x30,        // mov [rbx+0x30], rax
        0x31, 0xC0,                    // xor eax, eax
        0x48, 0x83, 0xC4, 0x30,        // add rsp, 0x30
        0x5B,                          // pop rbx
        0xC3,                          // ret
    };
    static constexpr size_t kBlockAt = 0x80, kRectAt = 0x100, kTextAt = 0x200, kTextSize = 512;
    static constexpr size_t kSize = kTextAt + kTextSize;

    static HMODULE moduleBase(HANDLE process, const char* name) {
        HMODULE modules[512];
        DWORD bytes = 0;
        if (!EnumProcessModules(process, modules, sizeof modules, &bytes)) return nullptr;
        for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
            char base[MAX_PATH] = {};
            if (GetModuleBaseNameA(process, modules[i], base, sizeof base) && lstrcmpiA(base, name) == 0)
                return modules[i];
        }
        return nullptr;
    }

    uint64_t menuArg() const { return reinterpret_cast<uint64_t>(menu_); }
    uint64_t address(size_t offset) const { return reinterpret_cast<uint64_t>(base_ + offset); }

    uint64_t call(const char* function, uint64_t a1, uint64_t a2 = 0, uint64_t a3 = 0, uint64_t a4 = 0,
                  uint64_t a5 = 0) {
        if (remoteUser32_ == nullptr) return 0;
        HMODULE local = GetModuleHandleA("user32.dll");
        auto localFunction = reinterpret_cast<char*>(GetProcAddress(local, function));
        if (localFunction == nullptr) return 0;
        uint64_t block[7] = {reinterpret_cast<uint64_t>(reinterpret_cast<char*>(remoteUser32_) +
                                                        (localFunction - reinterpret_cast<char*>(local))),
                             a1,
                             a2,
                             a3,
                             a4,
                             a5,
                             0};
        if (!WriteProcessMemory(process_, base_ + kBlockAt, block, sizeof block, nullptr)) return 0;
        HANDLE thread = CreateRemoteThread(process_, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(base_),
                                           base_ + kBlockAt, 0, nullptr);
        if (thread == nullptr) return 0;
        DWORD waited = WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
        if (waited != WAIT_OBJECT_0) return 0;
        ReadProcessMemory(process_, base_ + kBlockAt, block, sizeof block, nullptr);
        return block[6];
    }

    HMENU menu_;
    HANDLE process_ = nullptr;
    HMODULE remoteUser32_ = nullptr;
    char* base_ = nullptr;
};

// The pop-up menu on screen: its window and menu handle.
bool shownMenu(HWND& window, HMENU& menu) {
    window = findWindow({parseSpec("#32768")});
    if (window == nullptr) return false;
    menu = reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0));
    return menu != nullptr;
}

int menuItems(std::string& out) {
    HWND window = nullptr;
    HMENU menu = nullptr;
    if (!shownMenu(window, menu)) return 1;
    MenuReader reader(window, menu);
    int count = reader.ready() ? reader.count() : -1;
    if (count < 0) return 1;
    for (int i = 0; i < count; ++i) {
        UINT state = reader.state(i);
        if (state & MF_SEPARATOR) {
            out += "-\n";
            continue;
        }
        std::string marks = std::string(state & MF_CHECKED ? "*" : "") + (state & (MF_GRAYED | MF_DISABLED) ? "!" : "");
        out += marks + reader.text(i) + "\n";
    }
    return 0;
}

int menuPoint(const std::string& wanted, std::string& out) {
    HWND window = nullptr;
    HMENU menu = nullptr;
    if (!shownMenu(window, menu)) return 1;
    MenuReader reader(window, menu);
    int count = reader.ready() ? reader.count() : -1;
    for (int i = 0; i < count; ++i) {
        if (reader.text(i) != wanted) continue;
        RECT r{};
        if (!reader.rect(i, r)) return 1;
        out = pointText(r);
        return 0;
    }
    return 1;
}

int waitForText(const WindowPath& path, const std::string& id, const std::string& wanted, DWORD timeoutMs,
                std::string& out) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = findWindow(path);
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
                  IsWindowVisible(control) ? 1 : 0, IsWindowEnabled(control) ? 1 : 0, checked ? 1 : 0, focused ? 1 : 0);
    return buffer;
}

// "probe WIN FILE": how long the window's thread takes to answer, asked every 50 ms until the
// window goes; FILE always holds the longest wait so far in milliseconds and the number of probes.
int probe(HWND window, const std::string& file) {
    DWORD longest = 0, probes = 0;
    while (IsWindow(window)) {
        const DWORD start = GetTickCount();
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer) &&
            !IsWindow(window))
            break;
        longest = std::max(longest, GetTickCount() - start);
        ++probes;
        if (FILE* out = std::fopen(file.c_str(), "wb")) {
            std::fprintf(out, "%lu %lu\n", static_cast<unsigned long>(longest), static_cast<unsigned long>(probes));
            std::fclose(out);
        }
        Sleep(50);
    }
    return 0;
}

int typeUnicode(const std::string& text) {
    for (wchar_t unit : wide(text)) {
        INPUT press[2] = {};
        for (INPUT& key : press) {
            key.type = INPUT_KEYBOARD;
            key.ki.wScan = unit;
            key.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        press[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        if (SendInput(2, press, sizeof(INPUT)) != 2) return 1;
        Sleep(20);
    }
    return 0;
}

// Commands on a control: "NAME WIN ID [ARG...]".
int runControlCommand(const std::string& command, HWND window, HWND control, const std::vector<std::string>& args,
                      std::string& out) {
    const size_t n = args.size();
    long index = 0;
    if (command == "chars" && n == 4) {
        for (wchar_t unit : wide(args[3])) PostMessageW(control, WM_CHAR, WPARAM(unit), 1);
        PostMessageW(control, WM_KEYDOWN, VK_RETURN, 1);
        return 0;
    }
    if (command == "text" && n == 3) {
        out = windowText(control);
        return 0;
    }
    if (command == "state" && n == 3) {
        out = controlState(window, control);
        return 0;
    }
    if (command == "list" && n >= 3 && n <= 5) {
        long first = 0, count = -1;
        if (n >= 4 && !parseIndex(args[3], first)) return 2;
        if (n == 5 && !parseIndex(args[4], count)) return 2;
        return isClass(control, WC_LISTVIEWA) ? listRows(control, first, count, out) : 2;
    }
    if (command == "count" && n == 3) return countOf(control, out);
    if (command == "selected" && n == 3) return selectedOf(control, out);
    if (command == "items" && n == 3) return itemsOf(control, out);
    if (command == "tree-point" && n == 4) return isClass(control, WC_TREEVIEWA) ? treePoint(control, args[3], out) : 2;
    if (n != 4 || !parseIndex(args[3], index)) return 2;
    if (command == "item-point") return isClass(control, WC_LISTVIEWA) ? listItemPoint(control, index, out) : 2;
    if (command == "header-point") return isClass(control, WC_LISTVIEWA) ? headerPoint(control, index, out) : 2;
    if (command == "tab-point") return isClass(control, WC_TABCONTROLA) ? tabPoint(control, index, out) : 2;
    if (command == "ensure-visible") {
        if (!isClass(control, WC_LISTVIEWA)) return 2;
        return SendMessageA(control, LVM_ENSUREVISIBLE, index, FALSE) ? 0 : 1;
    }
    return 2;
}

// args[0] is the command; out receives what the command reports.
int runCommand(const std::vector<std::string>& args, std::string& out) {
    out.clear();
    const size_t n = args.size();
    if (n == 0) return 2;
    const std::string& command = args[0];
    if (command == "menu-items") return n == 1 ? menuItems(out) : 2;
    if (command == "menu-point") return n == 2 ? menuPoint(args[1], out) : 2;
    if (command == "type") return n == 2 ? typeUnicode(args[1]) : 2;
    if (n < 2) return 2;
    const WindowPath path = parsePath(args[1]);

    if (command == "wait" && n == 3) {
        HWND hwnd = waitWindow(path, millis(args[2]));
        if (hwnd == nullptr) return 1;
        out = windowText(hwnd) + "\n";
        return 0;
    }
    if (command == "gone" && n == 3) {
        DWORD start = GetTickCount();
        while (findWindow(path) != nullptr) {
            if (timedOut(start, millis(args[2]))) return 1;
            Sleep(100);
        }
        return 0;
    }
    if (command == "wait-text" && n == 5) return waitForText(path, args[2], args[3], millis(args[4]), out);

    HWND window = findWindow(path);
    if (window == nullptr) return 1;
    if (command == "title" && n == 2) {
        out = windowText(window) + "\n";
        return 0;
    }
    if (command == "close" && n == 2) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == "probe" && n == 3) return probe(window, args[2]);
    if (command == "handles" && n == 2) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        out = format("%ld\n", static_cast<long>(handleCount(processId)), 0);
        return 0;
    }
    if (command == "command" && (n == 3 || n == 4)) {
        long id = 0, code = 0;
        if (!parseIndex(args[2], id) || (n == 4 && !parseIndex(args[3], code))) return 2;
        return PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, code), 0) ? 0 : 1;
    }
    if (command == "children" && (n == 2 || n == 3)) return childrenOf(window, n == 3 ? &args[2] : nullptr, out);
    if ((command == "point" || command == "rect") && (n == 2 || n == 3)) {
        HWND target = n == 3 ? controlOf(window, args[2]) : window;
        if (target == nullptr) return 1;
        RECT r{};
        GetWindowRect(target, &r);
        out = command == "point" ? pointText(r)
                                 : format("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (n < 3) return 2;
    HWND control = controlOf(window, args[2]);
    if (control == nullptr) return 1;
    return runControlCommand(command, window, control, args, out);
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
    // The command line in UTF-16, so that non-ASCII arguments arrive whatever the code page.
    std::vector<std::string> args;
    int count = 0;
    if (LPWSTR* wideArgs = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) args.push_back(utf8(wideArgs[i]));
        LocalFree(wideArgs);
    }
    std::string out;
    int result = runCommand(args, out);
    if (result == 2)
        std::fputs("usage: e2e_driver COMMAND WIN [...]; the commands are listed in e2e_driver.cpp\n", stderr);
    writeAll(out);
    return result;
}
