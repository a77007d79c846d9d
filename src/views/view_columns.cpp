#include "views/view_columns.h"

#include "app/dpi.h"

namespace {

constexpr ColumnDef kInterfaces[] = {{"F", 34},   {"Name", 115},  {"Type", 85},   {"MTU", 65},   {"Tx", 100},
                                     {"Rx", 100}, {"Tx p/s", 70}, {"Rx p/s", 70}, {"State", 80}, {"Comment", 160}};
constexpr ColumnDef kPorts[] = {{"Port", 105}, {"Type", 90},         {"Bridge / Master", 125},
                                {"MTU", 70},   {"MAC Address", 150}, {"Link", 85}};
constexpr ColumnDef kMesh[] = {{"MAC Address", 165}, {"Bridge Port", 125}, {"State", 105}};
constexpr ColumnDef kMeshConfig[] = {{"Name", 120}, {"Protocol", 130}, {"Ports", 240}, {"MTU", 75}};
constexpr ColumnDef kArp[] = {{"F", 38},   {"IP Address", 130},  {"MAC Address", 145}, {"Interface", 100},
                              {"VRF", 60}, {"Bridge Port", 100}, {"Host Name", 130},   {"Status", 90}};
constexpr ColumnDef kAddresses[] = {{"Address", 170}, {"Interface", 130}, {"Scope", 95}};
constexpr ColumnDef kRoutes[] = {
    {"Dst. Address", 170}, {"Gateway", 145}, {"Interface", 105}, {"Protocol", 95}, {"Metric", 65}};
constexpr ColumnDef kDhcpLeases[] = {{"Address", 135}, {"MAC Address", 150}, {"Host Name", 155}, {"Expires", 125}};
constexpr ColumnDef kDhcpServers[] = {{"Pool", 115}, {"Interface", 105}, {"Start", 75},
                                      {"Limit", 75}, {"Lease Time", 95}, {"Status", 85}};
constexpr ColumnDef kDns[] = {{"DNS Server", 190}, {"Status", 160}};
constexpr ColumnDef kFirewall[] = {{"Zone", 115},   {"Input", 80}, {"Output", 80},
                                   {"Forward", 80}, {"MASQ", 65},  {"Networks", 190}};
constexpr ColumnDef kPools[] = {{"Name", 135}, {"Ranges", 230}, {"Next Pool", 100}, {"Comment", 210}};
constexpr ColumnDef kServices[] = {{"Service", 135}, {"Proto", 70}, {"Listen", 145}, {"Port", 75}, {"State", 85}};
constexpr ColumnDef kIpv6[] = {{"Type", 95}, {"IPv6 Address", 270}, {"Interface", 105}, {"Scope / MAC", 170}};
constexpr ColumnDef kPpp[] = {{"Service", 145}, {"Interface", 125}, {"Default profile", 135}, {"MTU", 80}, {"MRU", 80}};
constexpr ColumnDef kPppProfiles[] = {
    {"Name", 145}, {"Local address", 125}, {"Remote address", 135}, {"Rate limit", 100}, {"DNS", 150}};
constexpr ColumnDef kPppSecrets[] = {{"Username", 145}, {"Service", 125}, {"Remote IP", 135}, {"Rate limit", 100}};
constexpr ColumnDef kQueues[] = {{"Name", 145}, {"Interface", 145}, {"Rate (Mbps)", 125}};
constexpr ColumnDef kWifi[] = {{"Radio", 125}, {"Status", 115}, {"Channel", 95}};
constexpr ColumnDef kMpls[] = {{"Subsystem", 145}, {"State", 100}, {"Details", 340}};
constexpr ColumnDef kRouting[] = {{"Protocol", 135}, {"Summary", 540}};
constexpr ColumnDef kDot1x[] = {{"Interface", 115}, {"Role", 100}, {"Auth Types", 170}, {"RADIUS", 125}};
constexpr ColumnDef kRadius[] = {{"Service", 100}, {"Address", 155}, {"Auth Port", 90}, {"Acct Port", 90}};
constexpr ColumnDef kQuickset[] = {{"Parameter", 190}, {"Current Value", 380}};
constexpr ColumnDef kResources[] = {{"Property", 185}, {"Value", 420}};
constexpr ColumnDef kClock[] = {{"Property", 160}, {"Value", 415}};
constexpr ColumnDef kUsers[] = {{"F", 34},        {"Name", 120}, {"Group", 100}, {"Allowed Address", 135},
                                {"Comment", 180}, {"Shell", 95}};
constexpr ColumnDef kPackages[] = {{"Package", 270}, {"Version", 190}};
constexpr ColumnDef kPartition[] = {{"Device", 135}, {"Mount", 115},    {"Size", 85},
                                    {"Used", 85},    {"Available", 85}, {"Use %", 70}};
constexpr ColumnDef kFiles[] = {{"Name", 220}, {"Type", 90}, {"Size", 90}, {"Modified", 145}, {"Location", 190}};
constexpr ColumnDef kLog[] = {{"#", 50}, {"Message", 680}};
constexpr ColumnDef kNetwatch[] = {{"Host", 145}, {"Status", 85}, {"RTT (ms)", 90}, {"Interval", 85}, {"Comment", 190}};
constexpr ColumnDef kIpScan[] = {{"IP Address", 145}, {"MAC Address", 160}, {"Interface", 105}, {"State", 105}};
constexpr ColumnDef kTorch[] = {{"Proto", 70},    {"Src Address", 145}, {"Dst Address", 145},
                                {"Src Port", 80}, {"Dst Port", 80},     {"Bytes", 95}};

struct KeyColumns {
    std::string_view key;
    std::span<const ColumnDef> columns;
};

constexpr KeyColumns kColumnTable[] = {
    {"interfaces", kInterfaces},
    {"wireguard", kPorts},
    {"bridge", kPorts},
    {"switch", kPorts},
    {"mesh", kMesh},
    {"mesh_config", kMeshConfig},
    {"arp", kArp},
    {"addresses", kAddresses},
    {"routes", kRoutes},
    {"dhcp_leases", kDhcpLeases},
    {"dhcp_servers", kDhcpServers},
    {"dns", kDns},
    {"firewall", kFirewall},
    {"pools", kPools},
    {"services", kServices},
    {"ipv6", kIpv6},
    {"ppp", kPpp},
    {"ppp_profiles", kPppProfiles},
    {"ppp_secrets", kPppSecrets},
    {"queues", kQueues},
    {"wifi", kWifi},
    {"mpls", kMpls},
    {"routing", kRouting},
    {"dot1x", kDot1x},
    {"radius", kRadius},
    {"quickset", kQuickset},
    {"resources", kResources},
    {"clock", kClock},
    {"users", kUsers},
    {"packages", kPackages},
    {"partition", kPartition},
    {"files", kFiles},
    {"log", kLog},
    {"netwatch", kNetwatch},
    {"ip_scan", kIpScan},
    {"torch", kTorch},
};

}  // namespace

std::span<const ColumnDef> viewColumns(std::string_view viewKey) {
    for (const KeyColumns& entry : kColumnTable)
        if (entry.key == viewKey) return entry.columns;
    return {};
}

std::vector<ColumnSpec> columnSpecs(std::string_view viewKey, int dpi) {
    std::vector<ColumnSpec> columns;
    for (const ColumnDef& column : viewColumns(viewKey))
        columns.push_back({column.title, scaleForDpi(column.width, dpi)});
    return columns;
}
