// Tab groups, toolbar layout and button enabling of a view window. Portable.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>
#include "views/view_definitions.h"
#include "views/view_table.h"


// The tabs a window created with this key shows; empty when it has no tab strip.
std::span<const ViewTab> tabGroupFor(std::string_view creationKey);
// The last tab whose key equals key; 0 when none does.
size_t initialTabIndex(std::span<const ViewTab> tabs, std::string_view key);

struct ToolbarButton {
    int id;
    const char* text;
    int width;  // pixels at the requested DPI
    int x;
};

struct ToolbarLayout {
    std::vector<ToolbarButton> buttons;  // left to right
    int findEditX;                       // left edge of the find box
};

// Buttons of a window created with this key. Each 96-DPI constant is scaled on its own, as the
// window scales every size, so dpi 96 gives the unscaled layout.
ToolbarLayout toolbarFor(std::string_view creationKey, int dpi);

struct ViewButtonStates {
    bool add, remove, download, restore, comment;
};

// Enabled state of the toolbar after the key changes (Download and Restore exist only in the
// Files view, Comment only in windows of the interface group).
ViewButtonStates viewButtonStates(std::string_view key);

struct FileButtonStates {
    bool download, restore, remove;
};

// Files view: what the selected entry allows; all disabled without one or without a path.
FileButtonStates fileButtonStates(const FileEntry* selected);
// The entry behind list item `item` (-1 = no selection), or null.
const FileEntry* fileEntryAtItem(const ViewTable& table, std::span<const RowIndex> visibleRows, int item);
