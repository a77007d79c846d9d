// Any bytes as the router's answer to every view key (and as the telemetry
// document): no crash, and every row keeps the cell count of its columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/session.h"
#include "json/json.h"
#include "net/transport.h"
#include "views/interface_rates.h"
#include "views/view_populate.h"
#include "views/view_table.h"

namespace {

std::string currentAnswer;

struct KeyColumns {
    std::string_view key;
    size_t columns;
};

constexpr KeyColumns kKeys[] = {
    {"interfaces", 10}, {"wireguard", 6},   {"bridge", 6},       {"switch", 6},       {"arp", 8},      {"addresses", 3},
    {"routes", 5},      {"dhcp_leases", 4}, {"dns", 2},          {"dhcp_servers", 6}, {"pools", 4},    {"firewall", 6},
    {"services", 5},    {"ipv6", 4},        {"resources", 2},    {"clock", 2},        {"quickset", 2}, {"users", 6},
    {"packages", 2},    {"files", 5},       {"partition", 6},    {"log", 2},          {"netwatch", 5}, {"ip_scan", 4},
    {"torch", 6},       {"ppp", 5},         {"ppp_profiles", 5}, {"ppp_secrets", 4},  {"queues", 3},   {"mesh", 3},
    {"mesh_config", 4}, {"wifi", 3},        {"mpls", 3},         {"routing", 2},      {"dot1x", 4},    {"radius", 4},
};

}  // namespace

namespace {

// Stand-in for the platform transport: every request gets the fuzz input.
std::string answerWithInput(const HttpRequest&, uint32_t*) { return currentAnswer; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    currentAnswer.assign(reinterpret_cast<const char*>(data), size);
    // The rates a window would fill from telemetry come from the same input.
    JsonDocument telemetry = parseJson(currentAnswer);
    RouterSession session;
    session.transport = answerWithInput;
    ViewTable table;
    for (const KeyColumns& view : kKeys) {
        populateTable(view.key, session, table);
        if (view.key == std::string_view("interfaces")) {
            std::vector<RowIndex> every(table.rowCount());
            for (size_t i = 0; i < every.size(); ++i) every[i] = RowIndex(i);
            applyInterfaceRates(table, every, telemetry.root());
        }
        for (size_t r = 0; r < table.rowCount(); ++r)
            if (table.cellCount(r) != view.columns) std::abort();
        if (table.fileEntries.size() != (view.key == "files" ? table.rowCount() : 0)) std::abort();
        for (size_t r = 0; r < table.rowCount(); ++r)
            for (size_t c = 0; c < view.columns; ++c) (void)table.cell(r, c).size();
    }
    return 0;
}
