#include "views/view_handlers.h"

void appendCells(RowBuilder& row, const JsonValue& element, std::span<const CellField> cells) {
    for (const CellField& field : cells) row.cell(element.get(field.member), field.fallback);
}

void appendArrayRows(const JsonValue& answer, std::string_view array, std::span<const CellField> cells,
                     ViewTable& table, ElementFilter keep) {
    const JsonValue& list = answer.get(array);
    for (size_t i = 0; i < list.size(); ++i) {
        const JsonValue& element = list.at(i);
        if (keep && !keep(element)) continue;
        RowBuilder row(table);
        appendCells(row, element, cells);
    }
}

void appendPropertyRows(const JsonValue& answer, std::span<const PropertyRow> rows, ViewTable& table) {
    for (const PropertyRow& property : rows) {
        RowBuilder row(table);
        row.cell(property.label);
        if (property.derive)
            row.cell(property.derive(answer));
        else
            row.cell(answer.get(property.member), property.fallback);
    }
}
