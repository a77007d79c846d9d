// Fills a view's table from the router: the key's action and row builder from the view
// definitions. Portable; the calls block for the router (the window runs them on a worker).
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "views/view_refresh.h"
#include "views/view_table.h"

class JsonValue;
class RouterCall;

// A load's result as a worker hands it to the window.
struct ViewLoad {
    ViewTable table;
    bool outOfMemory = false;
    // A find or sort over the view's table: the rows to show, and the sorted column's order when
    // it was built for this result.
    std::vector<RowIndex> visibleRows;
    std::shared_ptr<const ColumnOrder> order;
    int orderColumn = -1;
};

// Clears the table (rows, file entries, status message), then fetches the key's answer and builds
// its rows; an unknown key, or one that fetches nothing, leaves the table empty. A failed call
// leaves its reason in statusMessage. Live cells (interface rates) are left empty: the window
// fills them from its telemetry.
void populateTable(std::string_view viewKey, const RouterCall& call, ViewTable& table);
bool hasViewHandler(std::string_view viewKey);

// The row-building half of populateTable: appends the rows of the key made from
// an answer already fetched; calls nothing. Set the table's byte limit first
// (rowByteLimit of the answer's size): rows that pass it, or run out of memory,
// leave the table empty with the status message "Unable to load router data.".
void buildRows(std::string_view viewKey, const JsonValue& answer, ViewTable& table);
