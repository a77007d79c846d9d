// A view's shown rows as a CSV file, and the file name the save dialog proposes. Portable.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "views/view_table.h"

// One field: quoted when it holds a comma, a double quote, CR or LF, or starts or ends with a
// space or tab (a spreadsheet program would trim those otherwise); quotes inside are doubled.
// Invalid UTF-8 becomes U+FFFD, as the list shows it.
void appendCsvField(std::string_view text, std::string& out);

// The file: UTF-8 byte-order mark, the header titles, then one record per shown row, every line
// ended by CR LF. columnOrder lists cell indices in the order the header shows them (after a
// drag); when it is not a permutation of the titles' indices, the titles' own order is used. A row
// without a cell shows an empty field.
std::string csvText(std::span<const std::string> headerTitles, std::span<const int> columnOrder, const ViewTable& table,
                    std::span<const RowIndex> shownRows);

// "<host>-<window title>-<YYYY-MM-DD>.csv" as a name every Windows file system takes: reserved
// characters and control characters become "_", host and title are trimmed and cut to
// kCsvNamePartLimit characters, an empty part becomes "router" or "view", and a device name
// ("CON", "com1.lan", ...) before the first dot gets a "_" in front. The date is the caller's.
constexpr size_t kCsvNamePartLimit = 64;
std::string csvFileName(std::string_view host, std::string_view windowTitle, int year, int month, int day);
