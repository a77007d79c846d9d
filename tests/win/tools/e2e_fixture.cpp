// A small MDI program the window driver is checked against: a tree, tabs, a pop-up menu, and MDI
// children with an ordinary and a virtual (owner-data) list view. The static text with id 202 reports
// the last thing that happened to it ("command ID CODE", "column N", "item N", "tree TEXT", "tab N"),
// so a script can click a point the driver gave and read back what was hit.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

// Turns what the user does to the controls into one line of text in a static control. main
// registers the frame and child classes and creates the frame; its WM_CREATE runs onCreate, which
// builds the controls, then the MDI client, then three children whose lists ChildProc fills. From
// then on the message loop drives FrameProc and ChildProc, which pass clicks and selections to
// tell. The handles report and mdiClient are shared and set in onCreate, so openChild and the MDI
// calls in main depend on it having run.
constexpr const char* kFrameClass = "TesFixtureFrame";
constexpr const char* kChildClass = "TesFixtureChild";
// The list in each MDI child has the same kListId, which works because GetDlgItem looks an id up
// under one parent.
constexpr int kTreeId = 201, kReportId = 202, kTabsId = 203, kMenuButtonId = 204, kListId = 300;
constexpr int kMenuFirst = 301;
constexpr int kVirtualRows = 100000;

HWND report, mdiClient;

void tell(const std::string& text) { SetWindowTextA(report, text.c_str()); }

// For a child window the menu parameter carries the control id, which GetDlgItem and WM_COMMAND
// use later.
HWND child(HWND parent, const char* cls, const char* text, DWORD style, int id, int x, int y, int w, int h) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

HTREEITEM addTreeItem(HWND tree, HTREEITEM parent, const char* text) {
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>(text);
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

void addColumns(HWND list, std::initializer_list<const char*> titles) {
    int index = 0;
    for (const char* title : titles) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<char*>(title);
        column.cx = 110;
        SendMessageA(list, LVM_INSERTCOLUMNA, index++, reinterpret_cast<LPARAM>(&column));
    }
}

void fillPlainList(HWND list) {
    addColumns(list, {"Name", "Address", "Comment"});
    const char* rows[][3] = {{"ether1", "10.0.0.1/24", "uplink"},
                             {"ether2", "192.168.88.1/24", ""},
                             {"bridge", "", "tab\there"},
                             {"wlan1", "172.16.0.1/16", "guest"}};
    // An insert takes only column 0, so the row goes in first and its other two cells are set
    // afterwards.
    for (int r = 0; r < 4; ++r) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = const_cast<char*>(rows[r][0]);
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        for (int c = 1; c < 3; ++c) {
            item.iSubItem = c;
            item.pszText = const_cast<char*>(rows[r][c]);
            SendMessageA(list, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&item));
        }
    }
    // From left to right the columns now show as Comment, Name, Address, but keep their indexes 2,
    // 0, 1. A click on the leftmost header therefore reports "column 2".
    int order[] = {2, 0, 1};
    SendMessageA(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order));
    LVITEMA selected{};
    selected.stateMask = LVIS_SELECTED;
    selected.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
}

// Supplies cell text for the virtual list on request. The buffer is static because the list view
// reads pszText after this function has returned; the next request overwrites it.
void onDispInfo(NMLVDISPINFOA* info) {
    if (!(info->item.mask & LVIF_TEXT)) return;
    // Texts from the owner's own buffer: the list view copies them for the caller.
    static char text[64];
    // Row 7 gives "row 7", "14" and an empty text.
    int row = info->item.iItem;
    switch (info->item.iSubItem) {
        case 0: std::snprintf(text, sizeof text, "row %d", row); break;
        case 1: std::snprintf(text, sizeof text, "%d", row * 2); break;
        default: text[0] = '\0'; break;
    }
    info->item.pszText = text;
}

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE: {
            // For an MDI child, lpCreateParams points to the MDICREATESTRUCT that openChild
            // filled, and its lParam holds the isVirtual flag.
            auto* mdi = reinterpret_cast<MDICREATESTRUCTA*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            bool isVirtual = mdi->lParam != 0;
            HWND list = child(hwnd, WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS | (isVirtual ? LVS_OWNERDATA : 0),
                              kListId, 0, 0, 100, 100);
            SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
            if (isVirtual) {
                addColumns(list, {"Row", "Double", "Empty"});
                // Sets only a row count; no texts are stored. The list asks for the cells it needs
                // through LVN_GETDISPINFOA.
                SendMessageA(list, LVM_SETITEMCOUNT, kVirtualRows, 0);
            } else {
                fillPlainList(list);
            }
            break;
        }
        // The list is created at a nominal 100 by 100 and gets its real size here. The message
        // must still go on to DefMDIChildProcA, which needs WM_SIZE to handle maximized children.
        case WM_SIZE: MoveWindow(GetDlgItem(hwnd, kListId), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE); break;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->code == LVN_GETDISPINFOA) onDispInfo(reinterpret_cast<NMLVDISPINFOA*>(lParam));
            if (header->code == LVN_COLUMNCLICK)
                tell("column " + std::to_string(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem));
            // A click on the empty area below the rows carries index -1 and reports "item -1".
            if (header->code == NM_CLICK)
                tell("item " + std::to_string(reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem));
            return 0;
        }
    }
    return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

// WM_MDICREATE is sent, not posted, so ChildProc has built and filled the list before this
// returns, and the structure can live on the stack.
HWND openChild(const char* title, bool isVirtual, DWORD style) {
    MDICREATESTRUCTA create{};
    create.szClass = kChildClass;
    create.szTitle = title;
    create.hOwner = GetModuleHandleA(nullptr);
    create.x = create.y = create.cx = create.cy = CW_USEDEFAULT;
    create.style = style;
    create.lParam = isVirtual ? 1 : 0;
    return reinterpret_cast<HWND>(SendMessageA(mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
}

void onCreate(HWND hwnd) {
    HWND tree =
        child(hwnd, WC_TREEVIEWA, "", WS_BORDER | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS,
              kTreeId, 0, 0, 200, 300);
    addTreeItem(tree, TVI_ROOT, "Interfaces");
    addTreeItem(tree, TVI_ROOT, "IP >");
    HTREEITEM routing = addTreeItem(tree, TVI_ROOT, "Routing");
    addTreeItem(tree, routing, "OSPF");
    // Expanding has an effect only once the item has a child, so this follows the insertion of
    // "OSPF".
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(routing));
    HTREEITEM tools = addTreeItem(tree, TVI_ROOT, "Tools");
    addTreeItem(tree, tools, "Ping");  // collapsed: no point to click
    report = child(hwnd, "STATIC", "ready", 0, kReportId, 0, 310, 200, 24);
    HWND tabs = child(hwnd, WC_TABCONTROLA, "", 0, kTabsId, 210, 0, 500, 30);
    const char* tabTitles[] = {"General", "Addresses", "Routes"};
    for (int i = 0; i < 3; ++i) {
        TCITEMA tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = const_cast<char*>(tabTitles[i]);
        SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&tab));
    }
    child(hwnd, "BUTTON", "Menu", BS_PUSHBUTTON, kMenuButtonId, 0, 340, 200, 28);
    CLIENTCREATESTRUCT client{};
    // MDI children are numbered from here as 1000, 1001 and 1002, clear of the control and menu
    // ids.
    client.idFirstChild = 1000;
    mdiClient = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 210, 40, 900, 600,
                                hwnd, reinterpret_cast<HMENU>(1), GetModuleHandleA(nullptr), &client);
    openChild("Minimized view", false, WS_MINIMIZE);
    openChild("Plain list", false, 0);
    openChild("Virtual list", true, 0);
}

// Blocks until the menu closes. The choice arrives afterwards as a WM_COMMAND to the frame, with
// ids from 301; the grayed item cannot be chosen.
void showMenu(HWND hwnd) {
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, kMenuFirst, "Addresses");
    AppendMenuA(menu, MF_STRING, kMenuFirst + 1, "Routes");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | MF_CHECKED, kMenuFirst + 2, "Show Table Gridlines");
    AppendMenuA(menu, MF_STRING | MF_GRAYED, kMenuFirst + 3, "Unavailable");
    RECT button{};
    // GetWindowRect gives screen coordinates, as TrackPopupMenu expects, so the menu opens at the
    // button's top right corner.
    GetWindowRect(GetDlgItem(hwnd, kMenuButtonId), &button);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, button.right, button.top, 0, hwnd, nullptr);
    DestroyMenu(menu);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE: onCreate(hwnd); return 0;
        case WM_COMMAND:
            // Reported before showMenu, so the text is already current while the menu is open.
            // Pressing the button gives "command 204 0", then choosing "Routes" gives "command 302
            // 0"; dismissing the menu leaves the first text.
            tell("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
            if (LOWORD(wParam) == kMenuButtonId) showMenu(hwnd);
            return 0;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->code == TVN_SELCHANGEDA) {
                char text[128] = {};
                TVITEMA item{};
                item.mask = TVIF_TEXT;
                // The notification identifies the new item by handle but does not carry its text,
                // so the text is fetched from the tree.
                item.hItem = reinterpret_cast<NMTREEVIEWA*>(lParam)->itemNew.hItem;
                item.pszText = text;
                item.cchTextMax = sizeof text;
                SendMessageA(header->hwndFrom, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
                tell(std::string("tree ") + text);
            }
            // Sent after the selection has changed, so the index read is the new tab's:
            // "Addresses" gives "tab 1".
            if (header->code == TCN_SELCHANGE)
                tell("tab " + std::to_string(SendMessageA(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        // A client area of 1000 by 600 leaves the MDI client 790 by 560.
        case WM_SIZE:
            // Beside the tree, below the tabs, so DefFrameProc does not spread it over them.
            MoveWindow(mdiClient, 210, 40, LOWORD(lParam) - 210, HIWORD(lParam) - 40, TRUE);
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefFrameProcA(hwnd, mdiClient, msg, wParam, lParam);
}

}  // namespace

int main() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // The list, tree and tab classes must be registered before the frame is created, because its
    // WM_CREATE already uses them.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSA wc{};
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = kFrameClass;
    RegisterClassA(&wc);
    wc.lpfnWndProc = ChildProc;
    wc.lpszClassName = kChildClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, kFrameClass, "Driver fixture", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20, 20, 1140,
                                 700, nullptr, nullptr, instance, nullptr);
    ShowWindow(frame, SW_SHOW);
    // Follows ShowWindow because tiling divides the MDI client's current area, which FrameProc
    // sets on WM_SIZE.
    SendMessageA(mdiClient, WM_MDITILE, MDITILE_VERTICAL, 0);
    MSG msg;
    // Ends on WM_QUIT, which returns 0, and on an error, which returns -1.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (TranslateMDISysAccel(mdiClient, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
