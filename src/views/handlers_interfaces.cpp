// Views of the "interfaces" and "arp_table" answers.
#include <string>

#include "views/view_handlers.h"

namespace {

// Shared by the three lists below that filter the "interfaces" array, so a change here alters all
// of them.
constexpr CellField kPortCells[] = {
    {"name"}, {"type"}, {"master"}, {"mtu"}, {"mac"}, {"operstate"},
};

constexpr CellField kArpCells[] = {
    {"flags"}, {"ip"}, {"mac"}, {"interface"}, {"vrf", "main"}, {"bridge_port"}, {"hostname"}, {"status"},
};

// The returned view may point into scratch, so the caller's scratch must outlive its use.
std::string_view memberText(const JsonValue& element, std::string_view member, JsonScratch& scratch) {
    return element.get(member).textView("", scratch);
}

bool isWireguard(const JsonValue& element) {
    JsonScratch scratch;
    return memberText(element, "info_kind", scratch) == "wireguard";
}

// Bridge devices and the ports enslaved to a master.
bool isBridgeMember(const JsonValue& element) {
    JsonScratch scratch;
    // One scratch is enough, as the first comparison is finished before the second call reuses it.
    // eth1 with master "br0" passes, and so does br0 itself by its info_kind "bridge".
    return memberText(element, "info_kind", scratch) == "bridge" || !memberText(element, "master", scratch).empty();
}

bool isEthernet(const JsonValue& element) {
    JsonScratch scratch;
    return memberText(element, "type", scratch) == "Ethernet";
}

}  // namespace

// The rate cells stay empty here: the window fills them from its latest telemetry.
void interfaceRows(const JsonValue& answer, ViewTable& table) {
    const JsonValue& list = answer.get("interfaces");
    for (size_t i = 0; i < list.size(); ++i) {
        const JsonValue& element = list.at(i);
        RowBuilder row(table);
        row.cell(element.get("flags")).cell(element.get("name")).cell(element.get("type")).cell(element.get("mtu"));
        // These hold cells 4 to 7, which keeps operstate at 8 and comment at 9; leaving them out
        // would shift both.
        row.cell("").cell("").cell("").cell("");
        row.cell(element.get("operstate")).cell(element.get("comment"));
    }
}

const ArrayRows kWireguardList{"interfaces", kPortCells, isWireguard};

const ArrayRows kBridgeList{"interfaces", kPortCells, isBridgeMember};

const ArrayRows kSwitchList{"interfaces", kPortCells, isEthernet};

// No filter is given, so appendElementRow keeps each element.
const ArrayRows kArpList{"arp", kArpCells};
