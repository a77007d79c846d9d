/*
 * Decides what a data view offers around its list: its tabs, its toolbar buttons with their
 * positions, and which of those buttons are enabled. The toolbar is laid out from the key the view
 * was created with, while the enabled states are worked out per key, so a button can be present
 * yet disabled on some tabs. In a Files view, the buttons that act on an entry depend on the
 * selected item, which is traced through the visible rows to its file entry.
 */
#include "views/view_tabs.h"

#include <iterator>

#include "app/dpi.h"
#include "views/forms.h"
#include "views/view_definitions.h"
#include "views/view_ids.h"
#include "views/view_table.h"

namespace {

struct ButtonDef {
    int id;
    const char* text;
    int width;
};

constexpr ButtonDef kFilesButtons[] = {{kViewAddId, "Backup", 76},        {kViewUploadId, "Upload", 76},
                                       {kViewDownloadId, "Download", 86}, {kViewRestoreId, "Restore", 76},
                                       {kViewRemoveId, "Remove", 76},     {kViewRefreshId, "Refresh", 74}};
constexpr ButtonDef kRecordButtons[] = {{kViewAddId, "+ New", 68}, {kViewRemoveId, "Remove", 74}};
constexpr ButtonDef kCommentButton = {kViewCommentId, "Comment", 82};
constexpr ButtonDef kRefreshButton = {kViewRefreshId, "Refresh", 74};

constexpr int kToolbarStartX = 6;
constexpr int kButtonGap = 5;
constexpr int kFindEditGap = 10;

// One tab with a comment role is enough; column 0 counts, and tabs without a definition are
// skipped.
bool hasCommentTab(std::span<const ViewTab> tabs) {
    for (const ViewTab& tab : tabs)
        if (const ViewDefinition* definition = viewDefinition(tab.viewKey); definition && definition->roles.comment >= 0)
            return true;
    return false;
}

}  // namespace

std::span<const ViewTab> tabGroupFor(std::string_view creationKey) {
    const ViewDefinition* definition = viewDefinition(creationKey);
    return definition ? definition->tabs : std::span<const ViewTab>();
}

// Falls back to 0 when no key matches, even for an empty span, so check for tabs before indexing.
// With duplicates the last match wins.
size_t initialTabIndex(std::span<const ViewTab> tabs, std::string_view key) {
    size_t index = 0;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].viewKey == key) index = i;
    return index;
}

ToolbarLayout toolbarFor(std::string_view creationKey, int dpi) {
    std::vector<ButtonDef> defs;
    const ViewDefinition* definition = viewDefinition(creationKey);
    if (definition && definition->kind == ViewKind::Files) {
        defs.assign(std::begin(kFilesButtons), std::end(kFilesButtons));
    } else {
        defs.assign(std::begin(kRecordButtons), std::end(kRecordButtons));
        if (hasCommentTab(tabGroupFor(creationKey))) defs.push_back(kCommentButton);
        defs.push_back(kRefreshButton);
    }
    ToolbarLayout layout;
    int x = scaleForDpi(kToolbarStartX, dpi);
    for (const ButtonDef& def : defs) {
        int width = scaleForDpi(def.width, dpi);
        layout.buttons.push_back({def.id, def.text, width, x});
        // In unscaled units, New, Remove and Refresh start at 6, 79 and 158; x ends at 237, which
        // puts the find field at 247.
        x += width + scaleForDpi(kButtonGap, dpi);
    }
    layout.findEditX = x + scaleForDpi(kFindEditGap, dpi);
    return layout;
}

ViewButtonStates viewButtonStates(std::string_view key) {
    ViewButtonStates states{};
    states.add = addFormFor(key) != nullptr;
    const ViewDefinition* definition = viewDefinition(key);
    // The Files buttons that need a selection follow it (fileButtonStates).
    states.remove = !(definition && definition->kind == ViewKind::Files) && removeFormFor(key) != nullptr;
    states.comment = definition && definition->roles.comment >= 0;
    return states;
}

FileButtonStates fileButtonStates(const FileEntry* selected) {
    if (!selected || selected->path.empty()) return {};
    return {true, selected->restorable, selected->removable};
}

// The item is a list position, not a table row: with visible rows {4, 2}, item 0 gives entry 4.
// The pointer goes stale once the table's entries are cleared or grow.
const FileEntry* fileEntryAtItem(const ViewTable& table, std::span<const RowIndex> visibleRows, int item) {
    if (item < 0 || size_t(item) >= visibleRows.size()) return nullptr;
    RowIndex row = visibleRows[size_t(item)];
    return row < table.fileEntries.size() ? &table.fileEntries[row] : nullptr;
}
