// One row per view key: title, size, router action, row builder, columns, tab group and kind.
// Portable. The add and remove forms of a key are the form tables' (views/forms.h).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "views/view_columns.h"
#include "views/view_table.h"

class JsonValue;
struct ArrayRows;

struct ViewTab {
    const char* label;
    const char* viewKey;
};

enum class ViewKind : uint8_t { Table, Files, Terminal };

enum class Fetch : uint8_t {
    None,        // the window fetches nothing (the terminal)
    CheckedGet,  // GET read with the ok test: a failed answer leaves the router's reason
    ScanPost,    // POST "{}" read without the ok test
};

// Turns a router answer into rows (and, for files, file entries).
using RowsFromAnswer = void (*)(const JsonValue& answer, ViewTable& table);

// Cells the window reads by meaning; -1 where the key has none.
struct ColumnRoles {
    int name = -1;
    int state = -1;    // "UP" and "DOWN" colour the row
    int comment = -1;  // the Comment button edits it
    bool liveRates = false;  // the status poll rewrites the rate cells
};

// What a double-click or Enter on a row opens.
enum class RowActivation : uint8_t { None, TrafficGraph, ResourceGraph };

struct ViewDefinition {
    std::string_view key;
    const char* title;  // null for keys reached only through a tab
    int width, height;  // at 96 DPI, as the tree or the menus open it
    std::string_view action;
    Fetch fetch;
    // Either the rows of the whole answer, or (rows null) the array each of whose items makes one
    // row, read item by item while the answer arrives.
    RowsFromAnswer rows;
    const ArrayRows* items;
    std::span<const ColumnDef> columns;  // cell order
    std::span<const ViewTab> tabs;       // the tab group of a window created with this key
    ViewKind kind;
    ColumnRoles roles = {};
    RowActivation activation = RowActivation::None;
};

std::span<const ViewDefinition> viewDefinitions();
// Exact, case-sensitive; null for an unknown key.
const ViewDefinition* viewDefinition(std::string_view key);
