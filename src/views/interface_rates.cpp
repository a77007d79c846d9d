/*
 * Joins the telemetry answer to the interfaces table by name and overwrites four rate cells in
 * each matching row. An index by name is built first, then every shown row is looked up in it. The
 * index holds pointers into the telemetry, which therefore has to outlive it.
 */
#include "views/interface_rates.h"

#include "views/view_format.h"

namespace {
constexpr size_t kNameCell = 1, kTxCell = kInterfaceRateColumns[0], kRxCell = kInterfaceRateColumns[1],
                 kTxPacketsCell = kInterfaceRateColumns[2], kRxPacketsCell = kInterfaceRateColumns[3];
}

RateIndex rateIndex(const JsonValue& telemetry) {
    RateIndex index;
    const JsonValue& list = telemetry.get("interfaces");
    for (size_t i = 0; i < list.size(); ++i) index.insert_or_assign(list.at(i).get("name").asString(""), &list.at(i));
    return index;
}

bool applyInterfaceRates(ViewTable& table, std::span<const RowIndex> shownRows, const JsonValue& telemetry) {
    RateIndex byName = rateIndex(telemetry);
    bool changed = false;
    for (RowIndex row : shownRows) {
        // The highest cell written is 7, so a row needs at least 8 cells. Row numbers past the
        // table's end are passed over too.
        if (row >= table.rowCount() || table.cellCount(row) <= kRxPacketsCell) continue;
        auto found = byName.find(table.cell(row, kNameCell));
        if (found == byName.end()) continue;
        const JsonValue& entry = *found->second;
        table.setCell(row, kTxCell, rateText(entry.get("tx_bps").asNumber(0)));
        table.setCell(row, kRxCell, rateText(entry.get("rx_bps").asNumber(0)));
        table.setCell(row, kTxPacketsCell, entry.get("tx_pps").asString(""));
        table.setCell(row, kRxPacketsCell, entry.get("rx_pps").asString(""));
        changed = true;
    }
    return changed;
}
