#include "frame/navigation.h"

#include <iterator>
#include <string_view>

namespace {

constexpr NavEntry kNavigation[] = {
    {"Quick Set", "quickset", "Quick Set", false},
    {"WiFi", "wifi", "WiFi", false},
    {"Interfaces", "interfaces", "Interfaces", false},
    {"WireGuard", "wireguard", "WireGuard", false},
    {"Bridge", "bridge", "Bridge", false},
    {"PPP", "ppp", "PPP", false},
    {"Switch", "switch", "Switch", false},
    {"Mesh", "mesh", "Mesh / FDB", false},
    {"IP", "ip_menu", "IP", true},
    {"IPv6", "ipv6", "IPv6", false},
    {"MPLS", "mpls", "MPLS / LDP", false},
    {"Routing", "routing", "Routing", false},
    {"System", "sys_menu", "System", true},
    {"Queues", "queues", "Queues", false},
    {"Dot1X", "dot1x", "Dot1X", false},
    {"Files", "files", "Files", false},
    {"Log", "log", "Log", false},
    {"New Terminal", "terminal", "Terminal", false},
    {"RADIUS", "radius", "RADIUS", false},
    {"Tools", "tools_menu", "Tools", true},
    {"Partition", "partition", "Partitions", false},
    {"Make Supout.rif", "supout", "Make Supout.rif", false},
};

constexpr MenuItem kIpMenu[] = {
    {"ARP", 401},         {"Addresses", 402}, {"DHCP Leases", 403},
    {"DHCP Server", 408}, {"DNS", 409},       {"Firewall / NAT Zones", 404},
    {"Pool", 405},        {"Routes", 406},    {"Services", 407},
};
constexpr MenuItem kSystemMenu[] = {
    {"Resources", 413},          {"Users", 410},       {"Packages", 411},
    {"Console (Terminal)", 414}, {"Clock & NTP", 415}, {"Reboot Router", kCmdRebootRouter},
};
constexpr MenuItem kToolsMenu[] = {
    {"Torch (Live Flows)", 422},
    {"Netwatch", 420},
    {"IP Scan", 421},
};

constexpr ViewCommand kViewCommands[] = {
    {401, "ARP", "arp", 900, 480},
    {402, "IP Addresses", "addresses", 580, 380},
    {403, "DHCP Leases", "dhcp_leases", 680, 380},
    {404, "Firewall Zones & NAT", "firewall", 760, 400},
    {405, "IP Pool", "pools", 740, 380},
    {406, "IP Routes", "routes", 740, 400},
    {407, "IP Services", "services", 660, 380},
    {408, "DHCP Server", "dhcp_servers", 700, 360},
    {409, "DNS Settings", "dns", 520, 320},
    {410, "Users", "users", 760, 400},
    {411, "Packages", "packages", 580, 440},
    {413, "System Resources", "resources", 620, 360},
    {414, "Terminal", "terminal", 760, 460},
    {415, "Clock & NTP", "clock", 650, 360},
    {420, "Netwatch", "netwatch", 740, 380},
    {421, "IP Scan", "ip_scan", 660, 400},
    {422, "Torch", "torch", 760, 420},
};

}  // namespace

std::span<const NavEntry> navigationTable() { return kNavigation; }

std::string_view navLabelSuffix(const NavEntry& entry) { return entry.hasSubmenu ? "  >" : ""; }

std::span<const MenuItem> submenuItems(std::string_view menuKey) {
    if (menuKey == "ip_menu") return kIpMenu;
    if (menuKey == "sys_menu") return kSystemMenu;
    if (menuKey == "tools_menu") return kToolsMenu;
    return {};
}

const ViewCommand* viewCommand(int command) {
    for (const ViewCommand& view : kViewCommands)
        if (view.command == command) return &view;
    return nullptr;
}

ViewCommand navigationView(const NavEntry& entry) {
    bool terminal = std::string_view(entry.viewKey) == "terminal";
    return {0, entry.title, entry.viewKey, terminal ? 760 : 880, 460};
}
