// Shared by the view population tests: run one key against a fixed answer and
// read the rows back as plain strings.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "fake_transport.h"
#include "views/interface_rates.h"
#include "views/view_definitions.h"
#include "views/view_populate.h"
#include "views/view_table.h"

// A view's load as the window makes it: the rows from the tests' session, then the live cells
// filled from the telemetry the window keeps.
inline void populateTable(std::string_view key, ViewTable& table) {
    populateTable(key, routerSession(), table);
    const ViewDefinition* definition = viewDefinition(key);
    if (!definition || !definition->roles.liveRates) return;
    std::vector<RowIndex> every(table.rowCount());
    for (size_t i = 0; i < every.size(); ++i) every[i] = RowIndex(i);
    applyInterfaceRates(table, every, lastTelemetry().root());
}

using ViewRows = std::vector<std::vector<std::string>>;

inline ViewRows tableRows(const ViewTable& table) {
    ViewRows rows;
    for (size_t r = 0; r < table.rowCount(); ++r) {
        rows.emplace_back();
        for (size_t c = 0; c < table.cellCount(r); ++c) rows.back().emplace_back(table.cell(r, c));
    }
    return rows;
}

inline ViewTable populateFrom(std::string_view key, std::string answer) {
    setFakeTransport(fakeAnswer(std::move(answer)));
    ViewTable table;
    populateTable(key, table);
    return table;
}

inline ViewRows rowsFrom(std::string_view key, std::string answer) {
    return tableRows(populateFrom(key, std::move(answer)));
}
