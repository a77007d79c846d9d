/*
 * Turns answer members into table rows as constant descriptions direct, so that a view without
 * special cases needs an ArrayRows or a set of PropertyRow entries and no loop of its own.
 */
#include "views/view_handlers.h"

void appendCells(RowBuilder& row, const JsonValue& element, std::span<const CellField> cells) {
    for (const CellField& field : cells) row.cell(element.get(field.member), field.fallback);
}

void appendElementRow(const JsonValue& element, const ArrayRows& list, ViewTable& table) {
    // Tested before the RowBuilder exists, so a filtered element leaves no row behind.
    if (list.keep && !list.keep(element)) return;
    RowBuilder row(table);
    appendCells(row, element, list.cells);
}

void appendArrayRows(const JsonValue& answer, const ArrayRows& list, ViewTable& table) {
    const JsonValue& elements = answer.get(list.array);
    for (size_t i = 0; i < elements.size(); ++i) appendElementRow(elements.at(i), list, table);
}

void appendPropertyRows(const JsonValue& answer, std::span<const PropertyRow> rows, ViewTable& table) {
    for (const PropertyRow& property : rows) {
        RowBuilder row(table);
        row.cell(property.label);
        // A derive function takes precedence, and member and fallback are then ignored.
        if (property.derive)
            row.cell(property.derive(answer));
        else
            row.cell(answer.get(property.member), property.fallback);
    }
}
