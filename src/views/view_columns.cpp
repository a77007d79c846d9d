/*
 * Looks a view key up in the definitions table and gives its columns, either as defined or as
 * copies with widths scaled to a window's DPI.
 */
#include "views/view_columns.h"

#include "app/dpi.h"
#include "views/view_definitions.h"


std::span<const ColumnDef> viewColumns(std::string_view viewKey) {
    const ViewDefinition* definition = viewDefinition(viewKey);
    return definition ? definition->columns : std::span<const ColumnDef>();
}

std::vector<ColumnSpec> columnSpecs(std::string_view viewKey, int dpi) {
    std::vector<ColumnSpec> columns;
    for (const ColumnDef& column : viewColumns(viewKey))
        columns.push_back({column.title, scaleForDpi(column.width, dpi)});
    return columns;
}
