/*
 * Pins down how a view's key decides the furniture of its window: the tab group and selected tab,
 * the toolbar with its find box, and which buttons are enabled. The creation key picks the group,
 * and initialTabIndex then finds the selected tab within it. Toolbar positions are compared in
 * pixels at two DPI values. For the files view, a selected list item is mapped through the visible
 * rows to a file entry, whose contents decide the remaining button states.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/forms.h"
#include "views/view_columns.h"
#include "views/view_ids.h"
#include "views/view_tabs.h"

namespace {

std::vector<std::string> tabKeys(std::span<const ViewTab> tabs) {
    std::vector<std::string> keys;
    for (const ViewTab& tab : tabs) keys.push_back(tab.viewKey);
    return keys;
}

std::vector<std::string> tabLabels(std::span<const ViewTab> tabs) {
    std::vector<std::string> labels;
    for (const ViewTab& tab : tabs) labels.push_back(tab.label);
    return labels;
}

// "mesh" is a tab here and also heads kMeshGroup. A window created with the key "mesh" gets the
// latter, so the first group that contains a key is not necessarily the right one.
const std::vector<std::string> kInterfaceGroup = {"interfaces", "bridge", "switch", "wireguard", "mesh"};
const std::vector<std::string> kIpGroup = {"addresses", "arp",      "routes", "dhcp_leases", "dhcp_servers",
                                           "dns",       "firewall", "pools",  "services"};
const std::vector<std::string> kSystemGroup = {"resources", "users", "packages", "partition"};
const std::vector<std::string> kMeshGroup = {"mesh", "mesh_config"};
const std::vector<std::string> kPppGroup = {"ppp", "ppp_profiles", "ppp_secrets"};
const std::vector<std::string> kToolGroup = {"torch", "netwatch", "ip_scan"};
const std::vector<std::string> kNoGroup = {};

// Being a tab is not enough to open a group: "mesh_config" and "ppp_secrets" appear in groups, yet
// as creation keys they give none. Without a group the selected index is 0, the same as for a
// first tab, so callers have to check for an empty group separately.
TEST(ViewTabs, CreationKeyChoosesTheGroupAndTheSelectedTab) {
    struct Case {
        const char* creationKey;
        const std::vector<std::string>& group;
        size_t selected;
    };
    const Case cases[] = {
        {"interfaces", kInterfaceGroup, 0},
        {"bridge", kInterfaceGroup, 1},
        {"switch", kInterfaceGroup, 2},
        {"wireguard", kInterfaceGroup, 3},
        {"addresses", kIpGroup, 0},
        {"arp", kIpGroup, 1},
        {"routes", kIpGroup, 2},
        {"dhcp_leases", kIpGroup, 3},
        {"dhcp_servers", kIpGroup, 4},
        {"dns", kIpGroup, 5},
        {"firewall", kIpGroup, 6},
        {"pools", kIpGroup, 7},
        {"services", kIpGroup, 8},
        {"resources", kSystemGroup, 0},
        {"users", kSystemGroup, 1},
        {"packages", kSystemGroup, 2},
        {"partition", kSystemGroup, 3},
        {"mesh", kMeshGroup, 0},
        {"ppp", kPppGroup, 0},
        {"torch", kToolGroup, 0},
        {"netwatch", kToolGroup, 1},
        {"ip_scan", kToolGroup, 2},
        {"quickset", kNoGroup, 0},
        {"files", kNoGroup, 0},
        {"log", kNoGroup, 0},
        {"terminal", kNoGroup, 0},
        {"clock", kNoGroup, 0},
        {"mesh_config", kNoGroup, 0},
        {"ppp_secrets", kNoGroup, 0},
        {"wifi", kNoGroup, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creationKey);
        auto tabs = tabGroupFor(c.creationKey);
        EXPECT_EQ(tabKeys(tabs), c.group);
        EXPECT_EQ(initialTabIndex(tabs, c.creationKey), c.selected);
    }
}

TEST(ViewTabs, LabelsOfEachGroup) {
    EXPECT_EQ(tabLabels(tabGroupFor("switch")),
              (std::vector<std::string>{"Interface", "Bridge", "Switch", "WireGuard", "Mesh / FDB"}));
    EXPECT_EQ(tabLabels(tabGroupFor("dns")),
              (std::vector<std::string>{"Addresses", "ARP", "Routes", "DHCP Leases", "DHCP Server", "DNS",
                                        "Firewall / NAT", "Pool", "Services"}));
    EXPECT_EQ(tabLabels(tabGroupFor("users")),
              (std::vector<std::string>{"Resources", "Users", "Packages", "Partitions"}));
    EXPECT_EQ(tabLabels(tabGroupFor("mesh")), (std::vector<std::string>{"Forwarding database", "Mesh configuration"}));
    EXPECT_EQ(tabLabels(tabGroupFor("ppp")), (std::vector<std::string>{"PPPoE servers", "Profiles", "Secrets"}));
    EXPECT_EQ(tabLabels(tabGroupFor("ip_scan")), (std::vector<std::string>{"Torch", "Netwatch", "IP Scan"}));
}

TEST(ViewTabs, SelectionWithinAGroup) {
    // A key the group lacks selects the first tab; the interface group's "mesh" is its last tab.
    EXPECT_EQ(initialTabIndex(tabGroupFor("interfaces"), "mesh"), 4u);
    EXPECT_EQ(initialTabIndex(tabGroupFor("interfaces"), "routes"), 0u);
    // An empty group also answers 0, which is not a valid index into it.
    EXPECT_EQ(initialTabIndex({}, "interfaces"), 0u);
    // When a key occurs twice the last match wins: "x" is at 0 and 2, and 2 is selected.
    const ViewTab repeated[] = {{"A", "x"}, {"B", "y"}, {"C", "x"}};
    EXPECT_EQ(initialTabIndex(repeated, "x"), 2u);
}

TEST(ViewTabs, EveryTabLeadsToAKeyWithColumns) {
    // One key from each of the six groups, so each tab in them is visited. A tab whose key has no
    // columns would open an empty list.
    for (const char* key : {"interfaces", "arp", "users", "mesh", "ppp", "torch"})
        for (const ViewTab& tab : tabGroupFor(key)) {
            SCOPED_TRACE(tab.viewKey);
            EXPECT_FALSE(viewColumns(tab.viewKey).empty());
        }
}

// A plain copy of the button fields under test. The defaulted comparison lets whole vectors be
// compared in one expectation.
struct Button {
    int id;
    std::string text;
    int width, x;
    bool operator==(const Button&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// mismatch would be printed as raw bytes.
void PrintTo(const Button& b, std::ostream* os) { *os << b.id << " \"" << b.text << "\" w" << b.width << " x" << b.x; }

std::vector<Button> buttonsOf(const ToolbarLayout& layout) {
    std::vector<Button> buttons;
    for (const ToolbarButton& b : layout.buttons) buttons.push_back({b.id, b.text, b.width, b.x});
    return buttons;
}

TEST(ViewToolbar, ButtonsAndFindBoxPosition) {
    struct Case {
        const char* creationKey;
        int dpi;
        std::vector<Button> buttons;
        int findEditX;
    };
    // Each x is the previous x plus its width plus the gap. At 96 DPI the files buttons start at
    // 6, then 6 + 76 + 5 = 87, then 87 + 76 + 5 = 168. The find box starts 15 past the last
    // button: 421 + 74 + 15 = 510. At 144 DPI the gap is 8 and the last space 23, so quickset
    // gives 9 + 102 + 8 = 119 and ends at 238 + 111 + 23 = 372.
    const Case cases[] = {
        {"files",
         96,
         {{kViewAddId, "Backup", 76, 6},
          {kViewUploadId, "Upload", 76, 87},
          {kViewDownloadId, "Download", 86, 168},
          {kViewRestoreId, "Restore", 76, 259},
          {kViewRemoveId, "Remove", 76, 340},
          {kViewRefreshId, "Refresh", 74, 421}},
         510},
        {"interfaces",
         96,
         {{kViewAddId, "+ New", 68, 6},
          {kViewRemoveId, "Remove", 74, 79},
          {kViewCommentId, "Comment", 82, 158},
          {kViewRefreshId, "Refresh", 74, 245}},
         334},
        // Any window of the interface group has the button, whatever tab it opened on.
        {"wireguard",
         96,
         {{kViewAddId, "+ New", 68, 6},
          {kViewRemoveId, "Remove", 74, 79},
          {kViewCommentId, "Comment", 82, 158},
          {kViewRefreshId, "Refresh", 74, 245}},
         334},
        {"quickset",
         96,
         {{kViewAddId, "+ New", 68, 6}, {kViewRemoveId, "Remove", 74, 79}, {kViewRefreshId, "Refresh", 74, 158}},
         247},
        // A tab group without an "interfaces" tab has no Comment.
        {"mesh",
         96,
         {{kViewAddId, "+ New", 68, 6}, {kViewRemoveId, "Remove", 74, 79}, {kViewRefreshId, "Refresh", 74, 158}},
         247},
        // Each constant scaled on its own: the gap of 5 becomes 8, not a share of a scaled sum.
        {"quickset",
         144,
         {{kViewAddId, "+ New", 102, 9}, {kViewRemoveId, "Remove", 111, 119}, {kViewRefreshId, "Refresh", 111, 238}},
         372},
        {"interfaces",
         144,
         {{kViewAddId, "+ New", 102, 9},
          {kViewRemoveId, "Remove", 111, 119},
          {kViewCommentId, "Comment", 123, 238},
          {kViewRefreshId, "Refresh", 111, 369}},
         503},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.creationKey << "@" << c.dpi);
        ToolbarLayout layout = toolbarFor(c.creationKey, c.dpi);
        EXPECT_EQ(buttonsOf(layout), c.buttons);
        EXPECT_EQ(layout.findEditX, c.findEditX);
    }
}

TEST(ViewButtons, EnabledStatesPerKey) {
    for (const char* key : {"interfaces", "bridge", "routes", "users", "quickset", "mesh", "files"}) {
        SCOPED_TRACE(key);
        ViewButtonStates states = viewButtonStates(key);
        const bool files = std::string_view(key) == "files";
        EXPECT_EQ(states.add, addFormFor(key) != nullptr);
        // Files are the exception: Remove starts disabled there whatever removeFormFor returns,
        // because it depends on the selected entry. Download and Restore start disabled for the
        // same reason.
        EXPECT_EQ(states.remove, !files && removeFormFor(key) != nullptr);
        EXPECT_FALSE(states.download);
        EXPECT_FALSE(states.restore);
        EXPECT_EQ(states.comment, std::string_view(key) == "interfaces");
    }
}

TEST(ViewButtons, FilesSelection) {
    struct Case {
        FileEntry entry;
        bool download, restore, remove;
    };
    // Remove follows the second field and Restore the third, while Download needs just a path. The
    // last case shows that an empty path disables all three even with both flags set.
    const Case cases[] = {
        {{"flash/config.backup", true, true}, true, true, true},
        {{"flash/notes.txt", true, false}, true, false, true},
        {{"rom/firmware.bin", false, false}, true, false, false},
        {{"", true, true}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.path);
        FileButtonStates states = fileButtonStates(&c.entry);
        EXPECT_EQ(states.download, c.download);
        EXPECT_EQ(states.restore, c.restore);
        EXPECT_EQ(states.remove, c.remove);
    }
    // A null entry stands for no selection and must be accepted.
    FileButtonStates none = fileButtonStates(nullptr);
    EXPECT_FALSE(none.download || none.restore || none.remove);
}

TEST(ViewButtons, SelectedItemMapsThroughTheVisibleRows) {
    ViewTable table;
    for (const char* name : {"a", "b", "c"}) RowBuilder(table).cell(name);
    table.fileEntries = {{"a", false, false}, {"b", true, false}};  // one entry short
    // An item number is a position in this list, not a table row. Item 0 is row 1 and so entry
    // "b"; item 2 is row 0 and so entry "a".
    const std::vector<RowIndex> visible = {1, 2, 0};
    EXPECT_EQ(fileEntryAtItem(table, visible, 0), &table.fileEntries[1]);
    EXPECT_EQ(fileEntryAtItem(table, visible, 2), &table.fileEntries[0]);
    // Item 1 is row 2, which exists in the table but has no file entry, so the entry list's own
    // size has to be checked too. The next two lines go past the visible rows and below zero.
    EXPECT_EQ(fileEntryAtItem(table, visible, 1), nullptr);
    EXPECT_EQ(fileEntryAtItem(table, visible, 3), nullptr);
    EXPECT_EQ(fileEntryAtItem(table, visible, -1), nullptr);
}

}  // namespace
