// Views of the "ip", "dhcp_servers", "ip_pools", "fw_zones", "ip_services" and "ipv6" answers.
#include <string>

#include "views/view_handlers.h"

namespace {

// "default" and "connected" are display texts for missing members. removeRecordBody turns
// "connected" back into an empty gateway, so the wording has to stay the same in both places.
constexpr CellField kRouteCells[] = {
    {"dst", "default"}, {"gateway", "connected"}, {"dev"}, {"protocol"}, {"metric", "0"},
};
constexpr CellField kLeaseCells[] = {{"ip"}, {"mac"}, {"hostname"}, {"expires"}};
constexpr CellField kPoolCells[] = {{"name"}, {"ranges"}, {"next_pool", "none"}, {"comment"}};
constexpr CellField kServiceCells[] = {
    {"name"}, {"proto", "tcp"}, {"address"}, {"port"}, {"state", "LISTEN"},
};

struct Ipv6Section {
    std::string_view array;
    std::string_view type;
    // Three cells after the type, so that the sections share four columns although their members
    // differ.
    CellField cells[3];
};
constexpr Ipv6Section kIpv6Sections[] = {
    {"addresses", "Address", {{"address"}, {"iface"}, {"scope"}}},
    {"routes", "Route", {{"dst"}, {"dev"}, {"gateway"}}},
    {"neighbors", "Neighbor", {{"ip"}, {"dev"}, {"lladdr"}}},
};

}  // namespace

// Interfaces hold their addresses in a nested addr_info array, so one with two "inet" addresses
// gives two rows that repeat its ifname.
void addressRows(const JsonValue& answer, ViewTable& table) {
    const JsonValue& interfaces = answer.get("addresses");
    for (size_t i = 0; i < interfaces.size(); ++i) {
        const JsonValue& itf = interfaces.at(i);
        const JsonValue& entries = itf.get("addr_info");
        for (size_t e = 0; e < entries.size(); ++e) {
            const JsonValue& entry = entries.at(e);
            JsonScratch scratch;
            if (entry.get("family").textView("", scratch) != "inet") continue;
            std::string address = entry.get("local").asString("");
            address += '/';
            address += entry.get("prefixlen").textView("", scratch);
            RowBuilder(table).cell(address).cell(itf.get("ifname")).cell(entry.get("scope"));
        }
    }
}

const ArrayRows kRouteList{"routes", kRouteCells};

const ArrayRows kDhcpLeaseList{"dhcp_leases", kLeaseCells};

void dnsRows(const JsonValue& answer, ViewTable& table) {
    const JsonValue& servers = answer.get("dns_servers");
    // The entries are plain values, not objects, so the element itself is the first cell; the
    // second is fixed text and does not come from the answer.
    for (size_t i = 0; i < servers.size(); ++i) RowBuilder(table).cell(servers.at(i)).cell("Dynamic / Active");
}

void dhcpServerRows(const JsonValue& answer, ViewTable& table) {
    static constexpr CellField kCells[] = {{"section"}, {"interface"}, {"start"}, {"limit"}, {"leasetime"}};
    const JsonValue& servers = answer.get("servers");
    for (size_t i = 0; i < servers.size(); ++i) {
        const JsonValue& server = servers.at(i);
        RowBuilder row(table);
        appendCells(row, server, kCells);
        // Appended after the five plain cells, because a CellField names a member and a fallback
        // but can't turn a flag into words.
        row.cell(flagText(server.get("ignore"), "Disabled", "Active"));
    }
}

const ArrayRows kPoolList{"pools", kPoolCells};

void firewallRows(const JsonValue& answer, ViewTable& table) {
    static constexpr CellField kCells[] = {{"name"}, {"input"}, {"output"}, {"forward"}};
    const JsonValue& zones = answer.get("zones");
    for (size_t i = 0; i < zones.size(); ++i) {
        const JsonValue& zone = zones.at(i);
        RowBuilder row(table);
        appendCells(row, zone, kCells);
        // masq must follow the four plain cells and precede network, so network can't simply move
        // into kCells.
        row.cell(flagText(zone.get("masq"), "YES", "no")).cell(zone.get("network"));
    }
}

const ArrayRows kServiceList{"services", kServiceCells};

void ipv6Rows(const JsonValue& answer, ViewTable& table) {
    // Rows come out grouped as addresses, routes, then neighbors, whatever order the answer uses.
    for (const Ipv6Section& section : kIpv6Sections) {
        const JsonValue& list = answer.get(section.array);
        for (size_t i = 0; i < list.size(); ++i) {
            RowBuilder row(table);
            row.cell(section.type);
            appendCells(row, list.at(i), section.cells);
        }
    }
}
