/*
 * Fixed tables say what the tree and the menus show, and the view definitions add title and size
 * to what they open. A row's key either names a view, which navigationView resolves directly, or a
 * menu, whose items submenuItems lists. The command of a picked item then goes through
 * viewCommand, which maps it to a view key. The tables are joined only by these keys and numbers,
 * so a new menu item needs a row in kViewCommands as well before it opens a view.
 */
#include "frame/navigation.h"

#include <array>
#include <iterator>
#include <string_view>

#include "views/view_definitions.h"

namespace {

// The order matters beyond display: a row's command is 300 plus its index, so a row inserted in
// the middle renumbers those after it. The 22 rows take 300 to 321, clear of the menu commands
// from 401.
constexpr NavEntry kNavigation[] = {
    {"Quick Set", "quickset", false},
    {"WiFi", "wifi", false},
    {"Interfaces", "interfaces", false},
    {"WireGuard", "wireguard", false},
    {"Bridge", "bridge", false},
    {"PPP", "ppp", false},
    {"Switch", "switch", false},
    {"Mesh", "mesh", false},
    {"IP", "ip_menu", true},
    {"IPv6", "ipv6", false},
    {"MPLS", "mpls", false},
    {"Routing", "routing", false},
    {"System", "sys_menu", true},
    {"Queues", "queues", false},
    {"Dot1X", "dot1x", false},
    {"Files", "files", false},
    {"Log", "log", false},
    {"New Terminal", "terminal", false},
    {"RADIUS", "radius", false},
    {"Tools", "tools_menu", true},
    {"Partition", "partition", false},
    {"Make Supout.rif", "supout", false},
};

constexpr MenuItem kIpMenu[] = {
    {"ARP", 401},         {"Addresses", 402}, {"DHCP Leases", 403},
    {"DHCP Server", 408}, {"DNS", 409},       {"Firewall / NAT Zones", 404},
    {"Pool", 405},        {"Routes", 406},    {"Services", 407},
};
// The reboot command has no row in kViewCommands, so viewCommand gives null for it and it must be
// handled apart from the views.
constexpr MenuItem kSystemMenu[] = {
    {"Resources", 413},          {"Users", 410},       {"Packages", 411},
    {"Console (Terminal)", 414}, {"Clock & NTP", 415}, {"Reboot Router", kCmdRebootRouter},
};
constexpr MenuItem kToolsMenu[] = {
    {"Torch (Live Flows)", 422},
    {"Netwatch", 420},
    {"IP Scan", 421},
};

struct CommandKey {
    int command;
    const char* viewKey;
};

constexpr CommandKey kViewCommands[] = {
    {401, "arp"},    {402, "addresses"}, {403, "dhcp_leases"}, {404, "firewall"}, {405, "pools"},
    {406, "routes"}, {407, "services"},  {408, "dhcp_servers"}, {409, "dns"},     {410, "users"},
    {411, "packages"}, {413, "resources"}, {414, "terminal"}, {415, "clock"},    {420, "netwatch"},
    {421, "ip_scan"}, {422, "torch"},
};

// A key without a titled definition gives an empty title and size 0 by 0, so the title is never
// null. The key pointer is kept, not copied, and must outlive the result.
ViewCommand definedView(int command, const char* viewKey) {
    const ViewDefinition* definition = viewDefinition(viewKey);
    if (!definition || !definition->title) return {command, "", viewKey, 0, 0};
    return {command, definition->title, viewKey, definition->width, definition->height};
}

}  // namespace

std::span<const NavEntry> navigationTable() { return kNavigation; }

std::string_view navLabelSuffix(const NavEntry& entry) { return entry.hasSubmenu ? "  >" : ""; }

std::span<const MenuItem> submenuItems(std::string_view menuKey) {
    if (menuKey == "ip_menu") return kIpMenu;
    if (menuKey == "sys_menu") return kSystemMenu;
    if (menuKey == "tools_menu") return kToolsMenu;
    return {};
}

// "Clock & NTP" becomes "Clock && NTP".
std::string menuLabel(std::string_view text) {
    std::string label;
    for (char c : text) {
        if (c == '&') label += '&';
        label += c;
    }
    return label;
}

// The table is built once, on the first call, and static initialisation keeps that safe across
// threads. Returned pointers stay valid until the program ends.
const ViewCommand* viewCommand(int command) {
    static const auto views = [] {
        std::array<ViewCommand, std::size(kViewCommands)> all{};
        for (size_t i = 0; i < all.size(); ++i) all[i] = definedView(kViewCommands[i].command, kViewCommands[i].viewKey);
        return all;
    }();
    for (const ViewCommand& view : views)
        if (view.command == command) return &view;
    return nullptr;
}

// The command is 0 because an entry does not know its own index.
ViewCommand navigationView(const NavEntry& entry) { return definedView(0, entry.viewKey); }
