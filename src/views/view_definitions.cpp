// Every view key in one table: what a window of the key is called and how big it opens, what it
// asks the router, how its rows are built, its columns and tab group, and what kind of window it is.
#include "views/view_definitions.h"

#include "views/view_handlers.h"

namespace {

// Short names for the sort orders used below. A column without one falls back to ColumnKind::Text,
// so numeric columns name theirs: compared as plain text, 10 comes before 9.
constexpr ColumnKind kNumber = ColumnKind::Number, kRate = ColumnKind::Rate, kSize = ColumnKind::Size,
                     kDuration = ColumnKind::Duration, kAddress = ColumnKind::Address, kDate = ColumnKind::Date;

// Other code relies on these positions. The live rates go to cells 4 to 7, here Tx, Rx, Tx p/s and
// Rx p/s, and kInterfaceRoles points at cells 1, 8 and 9. Inserting a column ahead of any of them
// means changing those numbers and the row builder too. Tx and Rx are Rate because
// applyInterfaceRates writes text made by rateText there, while the packet counts are written as
// they come.
constexpr ColumnDef kInterfaces[] = {{"F", 34},
                                     {"Name", 115},
                                     {"Type", 85},
                                     {"MTU", 65, kNumber},
                                     {"Tx", 100, kRate},
                                     {"Rx", 100, kRate},
                                     {"Tx p/s", 70, kNumber},
                                     {"Rx p/s", 70, kNumber},
                                     {"State", 80},
                                     {"Comment", 160}};
// Shared by the wireguard, bridge and switch views, so the row lists of all three have to give
// their cells in this order.
constexpr ColumnDef kPorts[] = {{"Port", 105},        {"Type", 90},         {"Bridge / Master", 125},
                                {"MTU", 70, kNumber}, {"MAC Address", 150}, {"Link", 85}};
constexpr ColumnDef kMesh[] = {{"MAC Address", 165}, {"Bridge Port", 125}, {"State", 105}};
constexpr ColumnDef kMeshConfig[] = {{"Name", 120}, {"Protocol", 130}, {"Ports", 240}, {"MTU", 75, kNumber}};
constexpr ColumnDef kArp[] = {{"F", 38},   {"IP Address", 130, kAddress}, {"MAC Address", 145}, {"Interface", 100},
                              {"VRF", 60}, {"Bridge Port", 100},          {"Host Name", 130},   {"Status", 90}};
constexpr ColumnDef kAddresses[] = {{"Address", 170, kAddress}, {"Interface", 130}, {"Scope", 95}};
constexpr ColumnDef kRoutes[] = {{"Dst. Address", 170, kAddress},
                                 {"Gateway", 145, kAddress},
                                 {"Interface", 105},
                                 {"Protocol", 95},
                                 {"Metric", 65, kNumber}};
// Expires is a length of time, not a point in time, hence Duration. Date is used just for Modified
// in kFiles.
constexpr ColumnDef kDhcpLeases[] = {
    {"Address", 135, kAddress}, {"MAC Address", 150}, {"Host Name", 155}, {"Expires", 125, kDuration}};
constexpr ColumnDef kDhcpServers[] = {
    {"Pool", 115}, {"Interface", 105}, {"Start", 75, kNumber}, {"Limit", 75, kNumber}, {"Lease Time", 95, kDuration},
    {"Status", 85}};
constexpr ColumnDef kDns[] = {{"DNS Server", 190, kAddress}, {"Status", 160}};
constexpr ColumnDef kFirewall[] = {{"Zone", 115},   {"Input", 80}, {"Output", 80},
                                   {"Forward", 80}, {"MASQ", 65},  {"Networks", 190}};
constexpr ColumnDef kPools[] = {{"Name", 135}, {"Ranges", 230, kAddress}, {"Next Pool", 100}, {"Comment", 210}};
constexpr ColumnDef kServices[] = {
    {"Service", 135}, {"Proto", 70}, {"Listen", 145, kAddress}, {"Port", 75, kNumber}, {"State", 85}};
constexpr ColumnDef kIpv6[] = {{"Type", 95}, {"IPv6 Address", 270, kAddress}, {"Interface", 105}, {"Scope / MAC", 170}};
constexpr ColumnDef kPpp[] = {
    {"Service", 145}, {"Interface", 125}, {"Default profile", 135}, {"MTU", 80, kNumber}, {"MRU", 80, kNumber}};
constexpr ColumnDef kPppProfiles[] = {{"Name", 145},
                                      {"Local address", 125, kAddress},
                                      {"Remote address", 135, kAddress},
                                      {"Rate limit", 100},
                                      {"DNS", 150}};
constexpr ColumnDef kPppSecrets[] = {
    {"Username", 145}, {"Service", 125}, {"Remote IP", 135, kAddress}, {"Rate limit", 100}};
// The unit stands in the title and the column sorts as Number; Rate is kept for the Tx and Rx
// columns of the interfaces view.
constexpr ColumnDef kQueues[] = {{"Name", 145}, {"Interface", 145}, {"Rate (Mbps)", 125, kNumber}};
constexpr ColumnDef kWifi[] = {{"Radio", 125}, {"Status", 115}, {"Channel", 95}};
constexpr ColumnDef kMpls[] = {{"Subsystem", 145}, {"State", 100}, {"Details", 340}};
constexpr ColumnDef kRouting[] = {{"Protocol", 135}, {"Summary", 540}};
constexpr ColumnDef kDot1x[] = {{"Interface", 115}, {"Role", 100}, {"Auth Types", 170}, {"RADIUS", 125}};
constexpr ColumnDef kRadius[] = {
    {"Service", 100}, {"Address", 155, kAddress}, {"Auth Port", 90, kNumber}, {"Acct Port", 90, kNumber}};
// Property views have two columns, the label and its value. Neither gets a kind, since one value
// column mixes names, addresses and other text.
constexpr ColumnDef kQuickset[] = {{"Parameter", 190}, {"Current Value", 380}};
constexpr ColumnDef kResources[] = {{"Property", 185}, {"Value", 420}};
constexpr ColumnDef kClock[] = {{"Property", 160}, {"Value", 415}};
// One column more than kUserCells has keys: F takes the flag that userRows writes first, and the
// keys follow from Name on.
constexpr ColumnDef kUsers[] = {{"F", 34},        {"Name", 120}, {"Group", 100}, {"Allowed Address", 135},
                                {"Comment", 180}, {"Shell", 95}};
constexpr ColumnDef kPackages[] = {{"Package", 270}, {"Version", 190}};
// Follows kPartitionCells one for one; a key added or moved there needs the same change here.
constexpr ColumnDef kPartition[] = {{"Device", 135},     {"Mount", 115},           {"Size", 85, kSize},
                                    {"Used", 85, kSize}, {"Available", 85, kSize}, {"Use %", 70, kNumber}};
// Matches the order in which fileRows adds its cells. Location shows the dir field; the full path
// has no column and is kept in the file entry.
constexpr ColumnDef kFiles[] = {
    {"Name", 220}, {"Type", 90}, {"Size", 90, kSize}, {"Modified", 145, kDate}, {"Location", 190}};
constexpr ColumnDef kLog[] = {{"#", 50, kNumber}, {"Message", 680}};
constexpr ColumnDef kNetwatch[] = {
    {"Host", 145, kAddress}, {"Status", 85}, {"RTT (ms)", 90, kNumber}, {"Interval", 85, kDuration}, {"Comment", 190}};
constexpr ColumnDef kIpScan[] = {
    {"IP Address", 145, kAddress}, {"MAC Address", 160}, {"Interface", 105}, {"State", 105}};
// Bytes sorts as Number because the cell is the bytes field itself, whereas the size in kFiles is
// text made by sizeText.
constexpr ColumnDef kTorch[] = {{"Proto", 70},
                                {"Src Address", 145, kAddress},
                                {"Dst Address", 145, kAddress},
                                {"Src Port", 80, kNumber},
                                {"Dst Port", 80, kNumber},
                                {"Bytes", 95, kNumber}};

// Each tab pairs a label with a view key, which must match a key in kDefinitions exactly, as the
// view's columns are looked up by it. The mesh view is listed here, yet its own definition names
// kMeshTabs, so being a tab of a group does not by itself give a view that group.
constexpr ViewTab kInterfaceTabs[] = {{"Interface", "interfaces"},
                                      {"Bridge", "bridge"},
                                      {"Switch", "switch"},
                                      {"WireGuard", "wireguard"},
                                      {"Mesh / FDB", "mesh"}};
// Every view listed here names this group in its own definition. A new tab therefore needs both an
// entry here and kIpTabs in its definition.
constexpr ViewTab kIpTabs[] = {
    {"Addresses", "addresses"},      {"ARP", "arp"}, {"Routes", "routes"},           {"DHCP Leases", "dhcp_leases"},
    {"DHCP Server", "dhcp_servers"}, {"DNS", "dns"}, {"Firewall / NAT", "firewall"}, {"Pool", "pools"},
    {"Services", "services"}};
// These are view keys, not router actions: the view is "partition", while its definition asks the
// router for "partitions".
constexpr ViewTab kSystemTabs[] = {
    {"Resources", "resources"}, {"Users", "users"}, {"Packages", "packages"}, {"Partitions", "partition"}};
// The mesh_config definition has no title, size or tabs of its own; it supplies the request, rows
// and columns behind this second tab.
constexpr ViewTab kMeshTabs[] = {{"Forwarding database", "mesh"}, {"Mesh configuration", "mesh_config"}};
// Profiles and Secrets are set up like mesh_config: only ppp has a title, a size and this tab
// group.
constexpr ViewTab kPppTabs[] = {{"PPPoE servers", "ppp"}, {"Profiles", "ppp_profiles"}, {"Secrets", "ppp_secrets"}};
constexpr ViewTab kToolTabs[] = {{"Torch", "torch"}, {"Netwatch", "netwatch"}, {"IP Scan", "ip_scan"}};

// Interfaces: the cells the window reads by meaning, and the ones the status poll refreshes.
constexpr ColumnRoles kInterfaceRoles{1, 8, 9, true};

// The usual fetch, named briefly to keep the table readable. Two rows differ: ip_scan names
// Fetch::ScanPost itself, and terminal uses kNone because it has no router action.
constexpr Fetch kGet = Fetch::CheckedGet;
constexpr Fetch kNone = Fetch::None;

// Each row reads: key, title, width, height, router action, fetch, row function, row list,
// columns, tabs, kind, then optional roles and activation. A view sets either the function or the
// list and leaves the other null; terminal sets neither. Several views may share one action and
// take different parts of its answer: addresses, routes, dhcp_leases and dns all ask for "ip". The
// columns must fit the cells the function or list produces, in number and order. Keys must be
// unique, since the lookup stops at the first match.
constexpr ViewDefinition kDefinitions[] = {
    {"interfaces", "Interfaces", 880, 460, "interfaces", kGet, interfaceRows, nullptr, kInterfaces, kInterfaceTabs, ViewKind::Table, kInterfaceRoles, RowActivation::TrafficGraph},
    {"wireguard", "WireGuard", 880, 460, "interfaces", kGet, nullptr, &kWireguardList, kPorts, kInterfaceTabs, ViewKind::Table},
    {"bridge", "Bridge", 880, 460, "interfaces", kGet, nullptr, &kBridgeList, kPorts, kInterfaceTabs, ViewKind::Table},
    {"switch", "Switch", 880, 460, "interfaces", kGet, nullptr, &kSwitchList, kPorts, kInterfaceTabs, ViewKind::Table},
    {"arp", "ARP", 900, 480, "arp_table", kGet, nullptr, &kArpList, kArp, kIpTabs, ViewKind::Table},
    {"addresses", "IP Addresses", 580, 380, "ip", kGet, addressRows, nullptr, kAddresses, kIpTabs, ViewKind::Table},
    {"routes", "IP Routes", 740, 400, "ip", kGet, nullptr, &kRouteList, kRoutes, kIpTabs, ViewKind::Table},
    {"dhcp_leases", "DHCP Leases", 680, 380, "ip", kGet, nullptr, &kDhcpLeaseList, kDhcpLeases, kIpTabs, ViewKind::Table},
    {"dns", "DNS Settings", 520, 320, "ip", kGet, dnsRows, nullptr, kDns, kIpTabs, ViewKind::Table},
    {"dhcp_servers", "DHCP Server", 700, 360, "dhcp_servers", kGet, dhcpServerRows, nullptr, kDhcpServers, kIpTabs, ViewKind::Table},
    {"pools", "IP Pool", 740, 380, "ip_pools", kGet, nullptr, &kPoolList, kPools, kIpTabs, ViewKind::Table},
    {"firewall", "Firewall Zones & NAT", 760, 400, "fw_zones", kGet, firewallRows, nullptr, kFirewall, kIpTabs, ViewKind::Table},
    {"services", "IP Services", 660, 380, "ip_services", kGet, nullptr, &kServiceList, kServices, kIpTabs, ViewKind::Table},
    {"ipv6", "IPv6", 880, 460, "ipv6", kGet, ipv6Rows, nullptr, kIpv6, {}, ViewKind::Table},
    {"resources", "System Resources", 620, 360, "system", kGet, resourceRows, nullptr, kResources, kSystemTabs, ViewKind::Table, {}, RowActivation::ResourceGraph},
    {"clock", "Clock & NTP", 650, 360, "sys_clock", kGet, clockRows, nullptr, kClock, {}, ViewKind::Table},
    {"quickset", "Quick Set", 880, 460, "quickset", kGet, quicksetRows, nullptr, kQuickset, {}, ViewKind::Table},
    {"users", "Users", 760, 400, "sys_users", kGet, userRows, nullptr, kUsers, kSystemTabs, ViewKind::Table},
    {"packages", "Packages", 580, 440, "sys_packages", kGet, nullptr, &kPackageList, kPackages, kSystemTabs, ViewKind::Table},
    {"files", "Files", 880, 460, "files", kGet, fileRows, nullptr, kFiles, {}, ViewKind::Files},
    {"partition", "Partitions", 880, 460, "partitions", kGet, nullptr, &kPartitionList, kPartition, kSystemTabs, ViewKind::Table},
    {"log", "Log", 880, 460, "log", kGet, logRows, nullptr, kLog, {}, ViewKind::Table},
    {"netwatch", "Netwatch", 740, 380, "netwatch", kGet, nullptr, &kNetwatchList, kNetwatch, kToolTabs, ViewKind::Table},
    {"ip_scan", "IP Scan", 660, 400, "ip_scan", Fetch::ScanPost, nullptr, &kIpScanList, kIpScan, kToolTabs, ViewKind::Table},
    {"torch", "Torch", 760, 420, "torch", kGet, nullptr, &kTorchList, kTorch, kToolTabs, ViewKind::Table},
    {"ppp", "PPP", 880, 460, "ppp", kGet, nullptr, &kPppServerList, kPpp, kPppTabs, ViewKind::Table},
    {"ppp_profiles", nullptr, 0, 0, "ppp", kGet, nullptr, &kPppProfileList, kPppProfiles, {}, ViewKind::Table},
    {"ppp_secrets", nullptr, 0, 0, "ppp", kGet, nullptr, &kPppSecretList, kPppSecrets, {}, ViewKind::Table},
    {"queues", "Queues", 880, 460, "queues", kGet, nullptr, &kQueueList, kQueues, {}, ViewKind::Table},
    {"mesh", "Mesh / FDB", 880, 460, "mesh", kGet, nullptr, &kMeshList, kMesh, kMeshTabs, ViewKind::Table},
    {"mesh_config", nullptr, 0, 0, "mesh", kGet, nullptr, &kMeshConfigList, kMeshConfig, {}, ViewKind::Table},
    {"wifi", "WiFi", 880, 460, "wireless", kGet, nullptr, &kWifiList, kWifi, {}, ViewKind::Table},
    {"mpls", "MPLS / LDP", 880, 460, "mpls", kGet, mplsRows, nullptr, kMpls, {}, ViewKind::Table},
    {"routing", "Routing", 880, 460, "routing", kGet, routingRows, nullptr, kRouting, {}, ViewKind::Table},
    {"dot1x", "Dot1X", 880, 460, "dot1x", kGet, nullptr, &kDot1xList, kDot1x, {}, ViewKind::Table},
    {"radius", "RADIUS", 880, 460, "radius", kGet, nullptr, &kRadiusList, kRadius, {}, ViewKind::Table},
    {"terminal", "Terminal", 760, 460, "", kNone, nullptr, nullptr, {}, {}, ViewKind::Terminal},
};

}  // namespace

// The span covers a constant table, so it and pointers to its entries stay valid for as long as
// the program runs.
std::span<const ViewDefinition> viewDefinitions() { return kDefinitions; }

// Finds a definition by exact, case-sensitive key. The result points into the constant table, so
// callers may keep it and must not free it.
const ViewDefinition* viewDefinition(std::string_view key) {
    for (const ViewDefinition& definition : kDefinitions)
        if (definition.key == key) return &definition;
    // Unknown keys end here, and so does the empty key MdiChildProc uses when it was given none.
    // Callers have to test for null, as viewColumns does by returning an empty span.
    return nullptr;
}
