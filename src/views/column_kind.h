// What a column holds, and sort keys that order its cells by value. Portable.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "views/view_refresh.h"

enum class ColumnKind : uint8_t {
    Text,      // the window's text collation
    Number,    // "1500", "-3", "200.5", "1e+20", "36%"
    Rate,      // bits per second: "999 bps", "107.1 kbps", "1.02 Mbps", "2.50 Gbps"
    Size,      // bytes: "1023 B", "1.0 KiB", "1.00 MiB"; also "64M", "6.8G", "512K"
    Duration,  // "31m", "23h58m", "12h", "10s", "300ms", "1w2d", "3d 04:17:09"
    Address,   // IPv4 or IPv6, with an optional "/prefix", or a range "a-b"; IPv4 before IPv6
    Date,      // "2024-05-01 12:00:00", "2024-05-01T12:00", "2024-05-01"
};

// Each parser reads the whole cell (ASCII spaces at either end aside) or fails.
bool parseNumberCell(std::string_view text, double& value);
bool parseRateCell(std::string_view text, double& bitsPerSecond);
bool parseSizeCell(std::string_view text, double& bytes);
bool parseDurationCell(std::string_view text, double& seconds);
// Seconds from a fixed origin, for ordering only (every month counts 31 days).
bool parseDateCell(std::string_view text, double& orderValue);

struct AddressValue {
    bool ipv6 = false;
    std::array<uint8_t, 16> bytes{};  // IPv4 in the first four
    int prefix = 0;                   // 32 or 128 when none is written
    bool range = false;
    std::array<uint8_t, 16> rangeEnd{};  // same family as the start
};
bool parseAddressCell(std::string_view text, AddressValue& value);

// The value of a cell of a numeric kind (Number, Rate, Size, Duration, Date); false for Text,
// Address and a cell that does not parse.
bool numericCellValue(ColumnKind kind, std::string_view text, double& value);

// The kind of a view's column; Text for a key or column the view table does not have.
ColumnKind columnKindOf(std::string_view viewKey, int column);

// Key of one cell: empty text first (as the text sort puts it), then the cells that parse as the
// kind by value, then the others in the order textKey gives them. Equal values give equal keys.
// Text appends textKey's key alone.
void appendValueSortKey(ColumnKind kind, std::string_view text, SortKeyAppender textKey, std::string& keys);
