#include "views/view_tabs.h"

#include <iterator>

#include "app/dpi.h"
#include "views/forms.h"
#include "views/view_ids.h"
#include "views/view_table.h"

namespace {

constexpr ViewTab kInterfaceTabs[] = {{"Interface", "interfaces"},
                                      {"Bridge", "bridge"},
                                      {"Switch", "switch"},
                                      {"WireGuard", "wireguard"},
                                      {"Mesh / FDB", "mesh"}};
constexpr ViewTab kIpTabs[] = {
    {"Addresses", "addresses"},      {"ARP", "arp"}, {"Routes", "routes"},           {"DHCP Leases", "dhcp_leases"},
    {"DHCP Server", "dhcp_servers"}, {"DNS", "dns"}, {"Firewall / NAT", "firewall"}, {"Pool", "pools"},
    {"Services", "services"}};
constexpr ViewTab kSystemTabs[] = {
    {"Resources", "resources"}, {"Users", "users"}, {"Packages", "packages"}, {"Partitions", "partition"}};
constexpr ViewTab kMeshTabs[] = {{"Forwarding database", "mesh"}, {"Mesh configuration", "mesh_config"}};
constexpr ViewTab kPppTabs[] = {{"PPPoE servers", "ppp"}, {"Profiles", "ppp_profiles"}, {"Secrets", "ppp_secrets"}};
constexpr ViewTab kToolTabs[] = {{"Torch", "torch"}, {"Netwatch", "netwatch"}, {"IP Scan", "ip_scan"}};

struct KeyTabs {
    std::string_view creationKey;
    std::span<const ViewTab> tabs;
};

constexpr KeyTabs kTabTable[] = {
    {"interfaces", kInterfaceTabs},
    {"bridge", kInterfaceTabs},
    {"switch", kInterfaceTabs},
    {"wireguard", kInterfaceTabs},
    {"arp", kIpTabs},
    {"addresses", kIpTabs},
    {"routes", kIpTabs},
    {"dhcp_leases", kIpTabs},
    {"dhcp_servers", kIpTabs},
    {"dns", kIpTabs},
    {"firewall", kIpTabs},
    {"pools", kIpTabs},
    {"services", kIpTabs},
    {"resources", kSystemTabs},
    {"users", kSystemTabs},
    {"packages", kSystemTabs},
    {"partition", kSystemTabs},
    {"mesh", kMeshTabs},
    {"ppp", kPppTabs},
    {"netwatch", kToolTabs},
    {"ip_scan", kToolTabs},
    {"torch", kToolTabs},
};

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

bool hasInterfacesTab(std::span<const ViewTab> tabs) {
    for (const ViewTab& tab : tabs)
        if (std::string_view(tab.viewKey) == "interfaces") return true;
    return false;
}

}  // namespace

std::span<const ViewTab> tabGroupFor(std::string_view creationKey) {
    for (const KeyTabs& entry : kTabTable)
        if (entry.creationKey == creationKey) return entry.tabs;
    return {};
}

size_t initialTabIndex(std::span<const ViewTab> tabs, std::string_view key) {
    size_t index = 0;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].viewKey == key) index = i;
    return index;
}

ToolbarLayout toolbarFor(std::string_view creationKey, int dpi) {
    std::vector<ButtonDef> defs;
    if (creationKey == "files") {
        defs.assign(std::begin(kFilesButtons), std::end(kFilesButtons));
    } else {
        defs.assign(std::begin(kRecordButtons), std::end(kRecordButtons));
        if (hasInterfacesTab(tabGroupFor(creationKey))) defs.push_back(kCommentButton);
        defs.push_back(kRefreshButton);
    }
    ToolbarLayout layout;
    int x = scaleForDpi(kToolbarStartX, dpi);
    for (const ButtonDef& def : defs) {
        int width = scaleForDpi(def.width, dpi);
        layout.buttons.push_back({def.id, def.text, width, x});
        x += width + scaleForDpi(kButtonGap, dpi);
    }
    layout.findEditX = x + scaleForDpi(kFindEditGap, dpi);
    return layout;
}

ViewButtonStates viewButtonStates(std::string_view key) {
    ViewButtonStates states{};
    states.add = addFormFor(key) != nullptr;
    states.remove = key != "files" && removeFormFor(key) != nullptr;
    states.comment = key == "interfaces";
    return states;
}

FileButtonStates fileButtonStates(const FileEntry* selected) {
    if (!selected || selected->path.empty()) return {};
    return {true, selected->restorable, selected->removable};
}

const FileEntry* fileEntryAtItem(const ViewTable& table, std::span<const RowIndex> visibleRows, int item) {
    if (item < 0 || size_t(item) >= visibleRows.size()) return nullptr;
    RowIndex row = visibleRows[size_t(item)];
    return row < table.fileEntries.size() ? &table.fileEntries[row] : nullptr;
}
