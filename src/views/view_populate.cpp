#include "views/view_populate.h"

#include <new>

#include "json/json.h"
#include "net/api.h"
#include "views/view_handlers.h"

namespace {

constexpr std::string_view kLoadFailed = "Unable to load router data.";

enum class Fetch {
    CheckedGet,  // apiGetChecked: a failed answer leaves the router's reason
    ScanPost,    // POST "{}" read without the ok test
};

struct ViewHandler {
    std::string_view key;
    std::string_view action;
    Fetch fetch;
    RowsFromAnswer rows;
};

constexpr Fetch kGet = Fetch::CheckedGet;

constexpr ViewHandler kViewHandlers[] = {
    {"interfaces", "interfaces", kGet, interfaceRows},
    {"wireguard", "interfaces", kGet, wireguardRows},
    {"bridge", "interfaces", kGet, bridgeRows},
    {"switch", "interfaces", kGet, switchRows},
    {"arp", "arp_table", kGet, arpRows},
    {"addresses", "ip", kGet, addressRows},
    {"routes", "ip", kGet, routeRows},
    {"dhcp_leases", "ip", kGet, dhcpLeaseRows},
    {"dns", "ip", kGet, dnsRows},
    {"dhcp_servers", "dhcp_servers", kGet, dhcpServerRows},
    {"pools", "ip_pools", kGet, poolRows},
    {"firewall", "fw_zones", kGet, firewallRows},
    {"services", "ip_services", kGet, serviceRows},
    {"ipv6", "ipv6", kGet, ipv6Rows},
    {"resources", "system", kGet, resourceRows},
    {"clock", "sys_clock", kGet, clockRows},
    {"quickset", "quickset", kGet, quicksetRows},
    {"users", "sys_users", kGet, userRows},
    {"packages", "sys_packages", kGet, packageRows},
    {"files", "files", kGet, fileRows},
    {"partition", "partitions", kGet, partitionRows},
    {"log", "log", kGet, logRows},
    {"netwatch", "netwatch", kGet, netwatchRows},
    {"ip_scan", "ip_scan", Fetch::ScanPost, ipScanRows},
    {"torch", "torch", kGet, torchRows},
    {"ppp", "ppp", kGet, pppServerRows},
    {"ppp_profiles", "ppp", kGet, pppProfileRows},
    {"ppp_secrets", "ppp", kGet, pppSecretRows},
    {"queues", "queues", kGet, queueRows},
    {"mesh", "mesh", kGet, meshRows},
    {"mesh_config", "mesh", kGet, meshConfigRows},
    {"wifi", "wireless", kGet, wifiRows},
    {"mpls", "mpls", kGet, mplsRows},
    {"routing", "routing", kGet, routingRows},
    {"dot1x", "dot1x", kGet, dot1xRows},
    {"radius", "radius", kGet, radiusRows},
};

const ViewHandler* findHandler(std::string_view key) {
    for (const ViewHandler& handler : kViewHandlers)
        if (handler.key == key) return &handler;
    return nullptr;
}

// The scan is read without the ok test, but an answer that cannot be a scan
// result still says why the list is empty.
bool scanAnswered(const JsonValue& answer) {
    if (answer.kind() != JsonKind::Object) return false;
    return answer.get("hosts").kind() == JsonKind::Array || isOk(answer);
}

JsonDocument fetchAnswer(const ViewHandler& handler, ViewTable& table) {
    if (handler.fetch == Fetch::CheckedGet) return apiGetChecked(handler.action, table.statusMessage);
    JsonDocument answer = apiPost(routerSession(), handler.action, "{}");
    if (!scanAnswered(answer.root())) table.statusMessage = errorText(answer.root(), kLoadFailed);
    return answer;
}

}  // namespace

void populateTable(std::string_view viewKey, ViewTable& table) {
    table.clear();
    const ViewHandler* handler = findHandler(viewKey);
    if (!handler) return;
    JsonDocument answer = fetchAnswer(*handler, table);
    table.setByteLimit(rowByteLimit(answer.textSize()));
    buildRows(viewKey, answer.root(), table);
}

bool hasViewHandler(std::string_view viewKey) { return findHandler(viewKey) != nullptr; }

void buildRows(std::string_view viewKey, const JsonValue& answer, ViewTable& table) {
    const ViewHandler* handler = findHandler(viewKey);
    if (!handler) return;
    bool failed = false;
    try {
        handler->rows(answer, table);
    } catch (const std::bad_alloc&) {
        failed = true;  // a handler's own texts (a path, a formatted size) ran out of memory
    }
    // Rows past the limit (or past the memory there was) are no table at all.
    if (failed || table.overLimit()) {
        table.release();
        table.statusMessage = kLoadFailed;
    }
}
