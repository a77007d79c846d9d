// Fills a view's table from the router: one handler per view key. Portable.
#pragma once
#include <string_view>

#include "views/view_table.h"

class JsonValue;

// Clears the table (rows, file entries, status message), then runs the handler of
// the key (exact, case-sensitive); an unknown key leaves the table empty. A failed
// call leaves its reason in statusMessage. Synchronous: blocks for the router call.
void populateTable(std::string_view viewKey, ViewTable& table);
bool hasViewHandler(std::string_view viewKey);

// The row-building half of populateTable: appends the rows of the key made from
// an answer already fetched; calls nothing. Set the table's byte limit first
// (rowByteLimit of the answer's size): rows that pass it, or run out of memory,
// leave the table empty with the status message "Unable to load router data.".
void buildRows(std::string_view viewKey, const JsonValue& answer, ViewTable& table);
