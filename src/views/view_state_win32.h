// The state of one data view window, shared by its procedure and its list.
#pragma once
#include <windows.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "terminal/ws_client_win32.h"
#include "views/view_table.h"
#include "views/view_tabs.h"

struct ViewState {
    std::string viewKey;
    int sortColumn = -1;
    bool sortAscending = true;
    int findEditX = 0;
    std::span<const ViewTab> tabs;
    HWND window = nullptr;
    HWND tabControl = nullptr, listView = nullptr, findEdit = nullptr, statusLabel = nullptr;
    HWND terminalOutput = nullptr, terminalInput = nullptr;
    WNDPROC previousOutputProc = nullptr;
    std::unique_ptr<WsTerminalClient> terminalLink;
    std::string transcript;
    ViewTable table;
    std::vector<RowIndex> visibleRows;
};

ViewState* viewState(HWND window);

// The list (view_list_win32.cpp).
void applyColumns(ViewState& state);
void populateView(ViewState& state);
void refreshList(ViewState& state);
// Commands (view_commands_win32.cpp).
void runRouterOperation(HWND owner, ViewState& state, const std::string& action, const std::string& body);
// Whether window still carries state after a modal step that let other messages run.
bool viewAlive(HWND window, const ViewState* state);
// The row behind the selected list item, or -1.
int selectedRow(const ViewState& state);
void editInterfaceComment(ViewState& state);
void addRecord(ViewState& state);
void removeRecord(ViewState& state);
// Files view (view_files_win32.cpp): Upload, Download and Restore; false for another id or view.
bool runFileCommand(ViewState& state, int id);
// Download, Restore and Remove follow the selected entry.
void updateFileButtons(ViewState& state);
// Sort keys that order cells as lstrcmpiA does (a SortKeyAppender).
void appendLocaleSortKey(std::string_view text, std::string& keys);
// Answers the list's notifications; false when the window's default handling applies.
bool onListNotify(ViewState& state, const NMHDR& header, LRESULT& result);
