// Live interface rates from the telemetry document, matched to rows by interface name. Portable.
#pragma once
#include <map>
#include <span>
#include <string>

#include "json/json.h"
#include "views/view_table.h"

// Telemetry entries by name; a later entry of a name replaces an earlier one.
using RateIndex = std::map<std::string, const JsonValue*, std::less<>>;
RateIndex rateIndex(const JsonValue& telemetry);

// The interfaces table's cells that the rates write: Tx, Rx, Tx p/s and Rx p/s.
inline constexpr size_t kInterfaceRateColumns[] = {4, 5, 6, 7};

// Writes the rates into the Tx, Rx, Tx p/s and Rx p/s cells of the shown rows of an interfaces
// table, in place. True when a row matched.
bool applyInterfaceRates(ViewTable& table, std::span<const RowIndex> shownRows, const JsonValue& telemetry);
