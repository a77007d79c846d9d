// The state of one data view window, shared by its procedure, its list and its commands.
#pragma once
#include <windows.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/transport.h"
#include "views/forms.h"
#include "views/mdi_child_win32.h"
#include "views/view_refresh.h"
#include "views/view_table.h"
#include "views/view_tabs.h"

struct AppSession;
struct ApiReply;
struct ViewLoad;
class JsonValue;

// What a view's operation does with its answer.
enum class Operation { None, Add, Remove, Comment, Backup, Upload, Download, Restore };

struct ViewState : MdiChildState {
    ViewState() : MdiChildState(ChildKind::View) {}
    AppSession* session = nullptr;
    std::string viewKey;
    int sortColumn = -1;
    bool sortAscending = true;
    int findEditX = 0;
    std::span<const ViewTab> tabs;
    HWND window = nullptr;
    HWND tabControl = nullptr, listView = nullptr, findEdit = nullptr, statusLabel = nullptr;
    // Shared with a worker that filters or sorts it; never changed while shared (copied instead).
    std::shared_ptr<ViewTable> table = std::make_shared<ViewTable>();
    std::vector<RowIndex> visibleRows;
    // Column orders of this table, built at the first sort of a column, dropped when it reloads.
    std::vector<std::shared_ptr<const ColumnOrder>> columnOrders;
    // The find or sort out now on a worker (0: none); a newer one supersedes it.
    WPARAM listTicket = 0;
    AbandonFlag listAbandon;
    // The load out now (0: none); a newer one, a tab change or closing the window abandons it.
    WPARAM loadTicket = 0;
    AbandonFlag loadAbandon;
    // The operation out now (0: none) and what its answer is for.
    WPARAM operationTicket = 0;
    Operation operation = Operation::None;
    std::string operationPath;  // Download: the file's router path, for the default name
    KeptFormValues addValues;   // Add: what was typed, for the form a refusal opens again
};

// The view state of a window, or null (another window, a terminal, a view going away).
ViewState* viewState(HWND window);

// The list (view_list_win32.cpp).
void applyColumns(ViewState& state);
// Shows the rows the find text and the sort pick; a large table is filtered and sorted on a worker,
// and the list keeps its rows until the result comes.
void refreshList(ViewState& state);
// The find or sort result of a worker (listTicket), from onViewRows.
void onListRows(ViewState& state, std::unique_ptr<ViewLoad> result);
// The table to change in place: a copy when a worker still reads it.
ViewTable& writableTable(ViewState& state);
// Empties the view's rows and frees what they hold (memory ran out).
void dropViewRows(ViewState& state);
// Loading (view_load_win32.cpp): starts a load on a worker; keepRows keeps the current rows shown
// until the new ones replace them (Refresh), otherwise the list empties at once (a new key).
void populateView(ViewState& state, bool keepRows = true);
// populateView in two halves, for a window that sends its request before it builds its controls.
void startViewLoad(ViewState& state);
void showViewLoading(ViewState& state, bool keepRows);
void onViewRows(ViewState& state, WPARAM ticket, LPARAM payload);
// Abandons what the view waits for (the window goes away).
void abandonViewRequests(ViewState& state);
// The status label and the buttons that send a request, from what is out now.
void showViewStatus(ViewState& state);
void updateViewButtons(ViewState& state);
// Commands (view_commands_win32.cpp).
void runRouterOperation(ViewState& state, Operation operation, const std::string& action, std::string body);
void onRouterReply(ViewState& state, WPARAM ticket, LPARAM payload);
// Whether window still carries state after a modal step that let other messages run.
bool viewAlive(HWND window, const ViewState* state);
// Whether the view may send a request now (nothing of its own is out).
bool viewIdle(const ViewState& state);
// The row behind the selected list item, or -1.
int selectedRow(const ViewState& state);
void editInterfaceComment(ViewState& state);
void addRecord(ViewState& state);
// The add form with these values; a reason (the router's refusal) shows above them.
void openAddForm(ViewState& state, std::vector<PromptField> fields, const std::string& reason);
void removeRecord(ViewState& state);
// Files view (view_files_win32.cpp): Upload, Download and Restore; false for another id or view.
bool runFileCommand(ViewState& state, int id);
// A Files operation's answer (Download writes the file, Restore reports); false for other operations.
bool onFileReply(ViewState& state, Operation operation, ApiReply& reply);
// Download, Restore and Remove follow the selected entry.
void updateFileButtons(ViewState& state);
// Copy Row (the selected row) or Copy All (every shown row) to the clipboard, titles first.
void copyRows(const ViewState& state, bool everyVisibleRow);
// The list's column titles in cell order.
std::vector<std::string> headerTitles(HWND list);
// Written beside the destination and moved over it only when complete: a failed write keeps the old file.
bool writeReplacing(const std::wstring& destination, std::string_view bytes);
// Sort keys that order cells as CompareStringW does with the user's locale, ignoring case (a SortKeyAppender).
void appendLocaleSortKey(std::string_view text, std::string& keys);
// Answers the list's notifications; false when the window's default handling applies.
bool onListNotify(ViewState& state, const NMHDR& header, LRESULT& result);
// Fills the live rate cells of the given rows from the session's latest telemetry.
void applyLiveRates(ViewState& state, std::span<const RowIndex> rows);
// The same from a telemetry document; true when a shown row changed. The rate columns' kept orders go.
bool applyLiveRates(ViewState& state, std::span<const RowIndex> rows, const JsonValue& telemetry);
