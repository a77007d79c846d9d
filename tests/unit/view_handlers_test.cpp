// Each view key: a small answer in, the rows out.
#include <gtest/gtest.h>

#include <string>

#include "fake_transport.h"
#include "json/json.h"
#include "view_test_util.h"

namespace {

// One answer and the complete rows expected from it. Several cases in a test can share a key, so
// the label is what tells them apart in a failure message.
struct RowsCase {
    const char* label;
    const char* key;
    const char* answer;
    ViewRows rows;
};

// Uses a non-fatal check, so one failing case does not hide the results of those after it.
void expectRows(const RowsCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const RowsCase& c = cases[i];
        EXPECT_EQ(rowsFrom(c.key, c.answer), c.rows) << c.label;
    }
}

// Takes the count from the array type, so a case added to a table cannot be left out by a stale
// number. The inner call passes two arguments and therefore reaches the pointer overload above,
// not this template again.
template <size_t N>
void expectRows(const RowsCase (&cases)[N]) {
    expectRows(cases, N);
}

class ViewHandlers : public ::testing::Test {
protected:
    // Telemetry and transport are shared by the whole program and outlive a test. Without this
    // reset, the e1 rates from InterfaceRatesFromTelemetry could fill the cells that
    // InterfaceAndPortViews expects to be empty, depending on test order.
    void TearDown() override {
        lastTelemetry() = JsonDocument();
        setFakeTransport(FakeHandler());
    }
};

// Three views filter the same interface list by different fields, so the devices below differ in
// just the fields those filters read.
TEST_F(ViewHandlers, InterfaceAndPortViews) {
    // br0 enters the bridge view through its info_kind, ether2 through its non-empty master.
    // ether3 is in none of the three filtered views: its master is empty and its type is in lower
    // case. wgx misses the wireguard view because the kind is compared with case, and the bare 7
    // gives no row.
    const char* kPorts = R"({"ok":true,"interfaces":[
        {"flags":"R","name":"br0","type":"Bridge","info_kind":"bridge","mtu":1500,"mac":"m0","operstate":"UP"},
        {"name":"ether2","type":"Ethernet","master":"br0","mtu":1500,"mac":"m2","operstate":"DOWN"},
        {"name":"ether3","type":"ethernet","master":"","operstate":"UP"},
        {"name":"wg0","type":"WireGuard","info_kind":"wireguard","mtu":1420},
        {"name":"wgx","info_kind":"WireGuard"},
        7]})";
    // The filtered views drop an element that is not an object, while interfaces turns the bare
    // "x" into a row of ten empty cells. In arp a missing vrf reads main, but a vrf sent as an
    // empty string stays empty.
    const RowsCase cases[] = {
        {"bridge devices and enslaved ports",
         "bridge",
         kPorts,
         {{"br0", "Bridge", "", "1500", "m0", "UP"}, {"ether2", "Ethernet", "br0", "1500", "m2", "DOWN"}}},
        {"switch: exactly Ethernet", "switch", kPorts, {{"ether2", "Ethernet", "br0", "1500", "m2", "DOWN"}}},
        {"wireguard: exact kind", "wireguard", kPorts, {{"wg0", "WireGuard", "", "1420", "", ""}}},
        {"interfaces without telemetry",
         "interfaces",
         R"({"ok":true,"interfaces":[
            {"flags":"RS","name":"e1","type":"Ethernet","mtu":1500,"operstate":"UP","comment":"uplink"},
            "x"]})",
         {{"RS", "e1", "Ethernet", "1500", "", "", "", "", "UP", "uplink"}, {"", "", "", "", "", "", "", "", "", ""}}},
        {"arp: vrf falls back to main",
         "arp",
         R"({"ok":true,"arp":[
            {"flags":"D","ip":"10.0.0.2","mac":"aa","interface":"br","bridge_port":"e2","hostname":"h","status":"ok"},
            {"vrf":""}]})",
         {{"D", "10.0.0.2", "aa", "br", "main", "e2", "h", "ok"}, {"", "", "", "", "", "", "", ""}}},
    };
    expectRows(cases);
}

TEST_F(ViewHandlers, InterfaceRatesFromTelemetry) {
    // Entries are joined to interfaces by exact name. e1 appears twice and the later entry wins,
    // so its 2500000000 shows as 2.50 Gbps instead of 100 bps. E3 does not match e3, and the bare
    // 5 is passed over.
    lastTelemetry() = parseJson(R"({"interfaces":[
        {"name":"e1","tx_bps":100,"rx_bps":200,"tx_pps":1,"rx_pps":2},
        {"name":"e2","tx_bps":"1500","rx_bps":true,"tx_pps":"7","rx_pps":[1]},
        {"name":"e1","tx_bps":2500000000,"rx_bps":1500000,"tx_pps":3.5,"rx_pps":"4"},
        {"name":"E3","tx_bps":1}, 5]})");
    // The answer decides which rows exist and in what order; telemetry just fills cells 4 to 7.
    ViewRows rows = rowsFrom("interfaces", R"({"ok":true,"interfaces":[{"name":"e1"},{"name":"e2"},{"name":"e3"}]})");
    ASSERT_EQ(rows.size(), 3u);
    // ViewRows(1, row) wraps a single row as a table of one, so it can be compared with a braced
    // ViewRows.
    EXPECT_EQ(ViewRows(1, rows[0]), (ViewRows{{"", "e1", "", "", "2.50 Gbps", "1.50 Mbps", "3.5", "4", "", ""}}));
    // Rates accept numbers sent as text, so "1500" becomes 1.5 kbps, and true counts as 0. Packet
    // rates are copied as text instead, which leaves the array cell empty.
    EXPECT_EQ(ViewRows(1, rows[1]), (ViewRows{{"", "e2", "", "", "1.5 kbps", "0 bps", "7", "", "", ""}}));
    // No telemetry entry leaves all four cells empty, which differs from a known rate of zero,
    // shown as 0 bps.
    EXPECT_EQ(ViewRows(1, rows[2]), (ViewRows{{"", "e3", "", "", "", "", "", "", "", ""}}));
}

// Fallback texts replace a missing value, null, an array or an object. An empty string is a value
// the router sent and stays empty, which is why the routes, pools and radius cases send both
// kinds.
TEST_F(ViewHandlers, IpViews) {
    // In addresses, a row comes from each addr_info entry whose family is exactly inet, so e1
    // gives one row out of three entries and e3 gives none. A missing prefix length still leaves
    // the slash. Flags such as ignore and masq are set by true or the text "1"; the text "yes"
    // does not count.
    const RowsCase cases[] = {
        {"addresses: inet only, slash always",
         "addresses",
         R"({"ok":true,"addresses":[
            {"ifname":"e1","addr_info":[{"family":"inet6","local":"fe80::1"},{"family":"inet","local":"10.0.0.1",
             "prefixlen":24,"scope":"global"},{"family":"link"}]},
            {"ifname":"e2","addr_info":[{"family":"inet","local":"10.0.0.2"}, "inet", {"family":"INET"}]},
            {"ifname":"e3"}, 9]})",
         {{"10.0.0.1/24", "e1", "global"}, {"10.0.0.2/", "e2", ""}}},
        {"routes: fallbacks only for missing values",
         "routes",
         R"({"ok":true,"routes":[
            {"dst":"10.0.0.0/8"},
            {"dst":"","gateway":"","dev":"e1","protocol":"static","metric":""},
            {"dst":null,"gateway":[1],"metric":{"a":1},"dev":5},
            {"dst":"0.0.0.0/0","gateway":"192.0.2.1","metric":100}]})",
         {{"10.0.0.0/8", "connected", "", "", "0"},
          {"", "", "e1", "static", ""},
          {"default", "connected", "5", "", "0"},
          {"0.0.0.0/0", "192.0.2.1", "", "", "100"}}},
        {"leases",
         "dhcp_leases",
         R"({"ok":true,"dhcp_leases":[{"ip":"a","mac":"b","hostname":"c","expires":"1h"}]})",
         {{"a", "b", "c", "1h"}}},
        {"dns: texts, and an object as empty",
         "dns",
         R"({"ok":true,"dns_servers":["9.9.9.9",{"a":1},5]})",
         {{"9.9.9.9", "Dynamic / Active"}, {"", "Dynamic / Active"}, {"5", "Dynamic / Active"}}},
        {"dhcp servers: ignore flag",
         "dhcp_servers",
         R"({"ok":true,"servers":[
            {"section":"lan","interface":"br","start":100,"limit":150,"leasetime":"12h","ignore":false},
            {"section":"wan","ignore":true},{"ignore":"1"},{"ignore":"yes"}]})",
         {{"lan", "br", "100", "150", "12h", "Active"},
          {"wan", "", "", "", "", "Disabled"},
          {"", "", "", "", "", "Disabled"},
          {"", "", "", "", "", "Active"}}},
        {"pools: next pool falls back to none",
         "pools",
         R"({"ok":true,"pools":[
            {"name":"p","ranges":"r","comment":"c"},{"name":"q","next_pool":""}]})",
         {{"p", "r", "none", "c"}, {"q", "", "", ""}}},
        {"firewall: masq",
         "firewall",
         R"({"ok":true,"zones":[
            {"name":"wan","input":"REJECT","output":"ACCEPT","forward":"REJECT","masq":true,"network":"wan wan6"},
            {"name":"a","masq":"1"},{"name":"b","masq":"yes"},{"name":"c"},{"name":"d","masq":0}]})",
         {{"wan", "REJECT", "ACCEPT", "REJECT", "YES", "wan wan6"},
          {"a", "", "", "", "YES", ""},
          {"b", "", "", "", "no", ""},
          {"c", "", "", "", "no", ""},
          {"d", "", "", "", "no", ""}}},
        {"services: proto and state fallbacks",
         "services",
         R"({"ok":true,"services":[
            {"name":"ssh","address":"0.0.0.0","port":22},{"name":"dns","proto":"udp","port":53,"state":"UNCONN"}]})",
         {{"ssh", "tcp", "0.0.0.0", "22", "LISTEN"}, {"dns", "udp", "", "53", "UNCONN"}}},
        {"ipv6: sections in order",
         "ipv6",
         R"({"ok":true,
            "neighbors":[{"ip":"fe80::2","dev":"e1","lladdr":"aa"}],
            "routes":[{"dst":"::/0","dev":"e1","gateway":"fe80::1"}],
            "addresses":[{"address":"fd00::1/64","iface":"br","scope":"global"}]})",
         {{"Address", "fd00::1/64", "br", "global"},
          {"Route", "::/0", "e1", "fe80::1"},
          {"Neighbor", "fe80::2", "e1", "aa"}}},
        {"ipv6: only neighbors",
         "ipv6",
         R"({"ok":true,"routes":"none","neighbors":[{"ip":"x"}]})",
         {{"Neighbor", "x", "", ""}}},
    };
    // Row order is part of the comparison. The ipv6 case sends its sections back to front and
    // still expects Address, Route, Neighbor; a section that is not an array, such as routes sent
    // as "none", adds nothing.
    expectRows(cases);
}

// Views of fixed properties, such as resources, clock and quickset, give one labelled row per
// property, while users, log and torch give rows per array element.
TEST_F(ViewHandlers, SystemViews) {
    // Memory and disk figures are in KiB and may arrive as text, so "1024" still reads as 1.0 MiB.
    // Uptime drops its fraction: 3661.9 becomes 3661 seconds, or 01:01:01. Log lines are numbered
    // after the empty ones are skipped, so the seven elements give 1 to 4. Partition sizes and
    // torch bytes are copied without choosing a unit.
    const RowsCase cases[] = {
        {"resources",
         "resources",
         R"({"ok":true,"hostname":"r1","version":"7.1","board":"TR","arch":"arm64",
            "kernel":"6.1","mac":"02:00","cpu_pct":12.5,"mem_used_kb":524288,"mem_total_kb":1048576,
            "disk_used_kb":"1024","disk_total_kb":2048,"uptime_sec":3661.9,"clock":"now","device_id":"D1"})",
         {{"Hostname", "r1"},
          {"Version", "7.1"},
          {"Board / Hardware", "TR"},
          {"Architecture", "arm64"},
          {"Kernel", "6.1"},
          {"Primary MAC", "02:00"},
          {"CPU Load", "12.5%"},
          {"Memory Used / Total", "512.0 MiB / 1024.0 MiB"},
          {"Storage Used / Total", "1.0 MiB / 2.0 MiB"},
          {"Uptime", "0d 01:01:01"},
          {"System Clock", "now"},
          {"Device ID", "D1"}}},
        {"clock: ntp as text 1",
         "clock",
         R"({"ok":true,"clock":"c","zonename":"UTC","ntp_enabled":"1",
            "ntp_servers":"a, b"})",
         {{"Clock", "c"}, {"Time zone", "UTC"}, {"NTP", "Enabled"}, {"NTP servers", "a, b"}}},
        {"quickset",
         "quickset",
         R"({"ok":true,"hostname":"","mgmt_ip":"m","uplink_dev":"e1","uplink_gw":"g",
            "lan_ip":"l","dns":"d"})",
         {{"Hostname", ""},
          {"Management address", "m"},
          {"Uplink interface", "e1"},
          {"Uplink gateway", "g"},
          {"LAN IP", "l"},
          {"DNS Servers", "d"}}},
        {"users: disabled flag and group fallback",
         "users",
         R"({"ok":true,"users":[
            {"disabled":true,"username":"old","group":"full","allowed_address":"a","comment":"c","shell":"/bin/ash"},
            {"disabled":"0","username":"new"}]})",
         {{"X", "old", "full", "a", "c", "/bin/ash"}, {"", "new", "read", "", "", ""}}},
        {"packages", "packages", R"({"ok":true,"packages":[{"name":"system","version":"7"}]})", {{"system", "7"}}},
        {"partitions as sent",
         "partition",
         R"({"ok":true,"partitions":[
            {"device":"/dev/a","mount":"/","size":"512M","used":301,"avail":"211M","pct":"59%"}]})",
         {{"/dev/a", "/", "512M", "301", "211M", "59%"}}},
        {"log: empty lines skipped, numbers without gaps",
         "log",
         R"({"ok":true,"lines":["a","",null,"b",7,{"x":1},"c"]})",
         {{"1", "a"}, {"2", "b"}, {"3", "7"}, {"4", "c"}}},
        {"netwatch",
         "netwatch",
         R"({"ok":true,"items":[
            {"host":"h","status":"up","rtt_ms":1.2,"interval":"10s","comment":"c"},{"host":"d","rtt_ms":""}]})",
         {{"h", "up", "1.2", "10s", "c"}, {"d", "", "", "", ""}}},
        {"torch",
         "torch",
         R"({"ok":true,"flows":[
            {"proto":"tcp","src":"a","dst":"b","sport":1,"dport":443,"bytes":18734112}]})",
         {{"tcp", "a", "b", "1", "443", "18734112"}}},
    };
    expectRows(cases);
}

// fileEntries runs parallel to the rows: entry i carries the path and permissions for row i. An
// element that gives a row must therefore give an entry as well, even when it is junk, or later
// rows would act on the wrong file.
TEST_F(ViewHandlers, FilesKeepEntriesInStepWithRows) {
    ViewTable table = populateFrom("files", R"({"ok":true,"items":[
        {"name":"a.backup","type":"backup","size":"1536","modified":"m","dir":"/d","path":"/d/a.backup",
         "removable":true,"restorable":true},
        {"name":"b","size":1048576,"removable":"1"},
        "junk"]})");
    // A size sent as text is still formatted, so "1536" gives 1.5 KiB. A missing size counts as
    // zero and shows 0 B, not an empty cell.
    EXPECT_EQ(tableRows(table), (ViewRows{{"a.backup", "backup", "1.5 KiB", "m", "/d"},
                                          {"b", "", "1.00 MiB", "", ""},
                                          {"", "", "0 B", "", ""}}));
    ASSERT_EQ(table.fileEntries.size(), 3u);
    EXPECT_EQ(table.fileEntries[0].path, "/d/a.backup");
    EXPECT_TRUE(table.fileEntries[0].removable);
    EXPECT_TRUE(table.fileEntries[0].restorable);
    // A missing path is kept as an empty string, so the entry still holds its place.
    EXPECT_EQ(table.fileEntries[1].path, "");
    EXPECT_TRUE(table.fileEntries[1].removable);
    EXPECT_FALSE(table.fileEntries[1].restorable);
    EXPECT_FALSE(table.fileEntries[2].removable);
}

// A hosts array is enough by itself: its rows are shown even when ok is missing or false, and the
// error text is then ignored.
TEST_F(ViewHandlers, IpScanReadsHostsWithoutTheOkTest) {
    // Without a hosts array the result depends on ok. True gives an empty table and no message,
    // false with an error shows that error, and anything else, including an answer that does not
    // parse, shows the general message.
    const struct {
        const char* answer;
        size_t rows;
        const char* status;
    } cases[] = {
        {R"({"hosts":[{"ip":"a","mac":"b","dev":"c","state":"d"},{}]})", 2, ""},
        {R"({"ok":false,"error":"busy","hosts":[{"ip":"a"}]})", 1, ""},
        {R"({"ok":true})", 0, ""},
        {R"({"ok":true,"hosts":"none"})", 0, ""},
        {R"({"ok":false,"error":"scan refused"})", 0, "scan refused"},
        {R"({"hosts":{"ip":"a"}})", 0, "Unable to load router data."},
        {R"({})", 0, "Unable to load router data."},
        {R"([{"ip":"a"}])", 0, "Unable to load router data."},
        {"", 0, "Unable to load router data."},
        {"garbage", 0, "Unable to load router data."},
    };
    for (const auto& c : cases) {
        ViewTable table = populateFrom("ip_scan", c.answer);
        EXPECT_EQ(table.rowCount(), c.rows) << c.answer;
        EXPECT_EQ(table.statusMessage, c.status) << c.answer;
    }
    // The empty object in the first answer still counts as a host, giving a row of four empty
    // cells.
    EXPECT_EQ(rowsFrom("ip_scan", cases[0].answer), (ViewRows{{"a", "b", "c", "d"}, {"", "", "", ""}}));
}

// Related views read different arrays of the same answer, so one text can serve several cases. An
// array that is absent, as the profiles are here, gives no rows.
TEST_F(ViewHandlers, ProtocolViews) {
    const char* kPpp = R"({"ok":true,
        "servers":[{"service_name":"s","interface":"e5","default_profile":"p","max_mtu":1480,"max_mru":1492}],
        "secrets":[{"username":"u","service":"pppoe","remote_ip":"*","rate_limit":"5M/10M"}]})";
    const char* kMesh = R"({"ok":true,"fdb":[{"mac":"m","dev":"e2","state":"learned"}],
        "meshes":[{"name":"n","protocol":"hwmp","ports":"a,b","mtu":1500}]})";
    // mpls and routing build a fixed set of rows, so a missing BGP summary leaves an empty cell
    // and not a shorter table. In radius a missing port reads 1812 or 1813, while the empty
    // acct_port stays empty. Queue rates keep the number as sent, without a unit.
    const RowsCase cases[] = {
        {"ppp servers", "ppp", kPpp, {{"s", "e5", "p", "1480", "1492"}}},
        {"ppp profiles missing", "ppp_profiles", kPpp, {}},
        {"ppp secrets", "ppp_secrets", kPpp, {{"u", "pppoe", "*", "5M/10M"}}},
        {"queues as sent",
         "queues",
         R"({"ok":true,"queues":[{"name":"q","interface":"e1","rate_mbps":200.5}]})",
         {{"q", "e1", "200.5"}}},
        {"mesh fdb", "mesh", kMesh, {{"m", "e2", "learned"}}},
        {"mesh config", "mesh_config", kMesh, {{"n", "hwmp", "a,b", "1500"}}},
        {"wifi: every radio",
         "wifi",
         R"({"ok":true,"radios":[{"name":"w1","status":"running","channel":"36"},
            {"name":"w2","status":"disabled"}]})",
         {{"w1", "running", "36"}, {"w2", "disabled", ""}}},
        {"mpls",
         "mpls",
         R"({"ok":true,"kernel_mpls":"loaded","platform_labels":4096,"ldpd_running":true,
            "routes":"3 FECs"})",
         {{"MPLS kernel", "loaded", "4096 labels"}, {"LDP", "Running", "3 FECs"}}},
        {"routing: missing bgp keeps its row",
         "routing",
         R"({"ok":true,"frr_summary":"f","ospf_neighbors":"o"})",
         {{"FRR Summary", "f"}, {"BGP Summary", ""}, {"OSPF Neighbors", "o"}}},
        {"dot1x",
         "dot1x",
         R"({"ok":true,"entries":[{"interface":"e3","role":"server","auth_types":"dot1x",
            "radius":"default"}]})",
         {{"e3", "server", "dot1x", "default"}}},
        {"radius: port fallbacks",
         "radius",
         R"({"ok":true,"servers":[
            {"service":"ppp","address":"a"},{"service":"w","address":"b","auth_port":1645,"acct_port":""}]})",
         {{"ppp", "a", "1812", "1813"}, {"w", "b", "1645", ""}}},
    };
    expectRows(cases);
}

// These bytes are not valid UTF-8: 0xE9 is followed by a hyphen where a continuation byte would
// have to stand. The reader and the row builder must neither reject nor replace them.
TEST_F(ViewHandlers, CodePageTextKeptByteForByte) {
    // Latin-1 bytes, as a router set to the client's code page sends them.
    const std::string name = "Caf\xE9-\xC4rger \x80\xFF";
    // A hex escape takes in every hex digit after it, so the name relies on a character that is
    // not one following each escape. Changing the letter after \xC4 to one from a to f would alter
    // the byte.
    std::string route = "{\"dst\":\"" + name + "\",\"dev\":\"" + name + "\"}";
    ViewRows rows = rowsFrom("routes", "{\"ok\":true,\"routes\":[" + route + "]}");
    // The name passes through two different cells, around the connected fallback for the missing
    // gateway.
    EXPECT_EQ(rows, (ViewRows{{name, "connected", name, "", "0"}}));
    rows = rowsFrom("log", "{\"ok\":true,\"lines\":[\"" + name + "\"]}");
    EXPECT_EQ(rows, (ViewRows{{"1", name}}));
    rows = rowsFrom("resources", "{\"ok\":true,\"hostname\":\"" + name + "\"}");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][1], name);
}

// Extreme numbers must reach the cells as cut text or as zero. The lengths 63 and 95 are the same
// limits that the formatting tests set for single values and pairs.
TEST_F(ViewHandlers, HostileValuesNeverOverrun) {
    ViewRows rows = rowsFrom("resources", R"({"ok":true,"cpu_pct":1e300,"mem_used_kb":1e300,"mem_total_kb":-1e300,
        "disk_used_kb":"NaN","disk_total_kb":"-inf","uptime_sec":1e300})");
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[6][1], "1e+300%");
    // Both figures are huge, so the pair is cut at 95 bytes of text.
    EXPECT_EQ(rows[7][1].size(), 95u);
    // The words NaN and -inf sent as text are not taken as numbers and count as 0.
    EXPECT_EQ(rows[8][1], "0.0 MiB / 0.0 MiB");
    EXPECT_EQ(rows[9][1], "0d 00:00:00");
    // Each entry is pasted into the JSON unchanged, so the inner quotes decide whether it arrives
    // as text or as a number. -5 is in range but negative; 9.3e18 lies just above the int64_t
    // maximum of about 9.22e18.
    const char* uptimes[] = {"-1e300", "-5", "\"nan\"", "\"1e999\"", "9.3e18", "\"-9.3e18\""};
    for (const char* uptime : uptimes) {
        rows = rowsFrom("resources", std::string(R"({"ok":true,"uptime_sec":)") + uptime + "}");
        ASSERT_EQ(rows.size(), 12u);
        EXPECT_EQ(rows[9][1], "0d 00:00:00") << uptime;
    }
    rows = rowsFrom("files", R"({"ok":true,"items":[{"size":1e300},{"size":-1e300},{"size":"1e999"}]})");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][2].size(), 63u);
    EXPECT_EQ(rows[1][2].size(), 63u);
    // Text that overflows a double turns into infinity, unlike the word -inf above, and the size
    // then falls in the largest unit.
    EXPECT_EQ(rows[2][2], "inf MiB");
    // Index 4 is sent and 5 is received, so this covers a huge rate of either sign.
    lastTelemetry() = parseJson(R"({"interfaces":[{"name":"e","tx_bps":1e300,"rx_bps":-1e300}]})");
    rows = rowsFrom("interfaces", R"({"ok":true,"interfaces":[{"name":"e"}]})");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][4].size(), 63u);
    EXPECT_EQ(rows[0][5].size(), 63u);
}

// Wrong element types in bulk must cost no more than rows of fallbacks, and deep nesting must not
// exhaust the stack.
TEST_F(ViewHandlers, LargeArraysOfNonObjects) {
    std::string answer = R"({"ok":true,"routes":[)";
    // The first element is the number 1 and the remaining 19999 are empty arrays, each with its
    // leading comma.
    for (int i = 0; i < 20000; ++i) answer += i ? ",[]" : "1";
    answer += "]}";
    ViewTable table = populateFrom("routes", answer);
    ASSERT_EQ(table.rowCount(), 20000u);
    EXPECT_EQ(tableRows(table)[19999], (std::vector<std::string>{"default", "connected", "", "", "0"}));
    // The brackets are never balanced: 50001 are opened and one is closed. A reader that recursed
    // once per bracket would need as many stack frames, while the expected result is simply no
    // rows.
    table = populateFrom("addresses", R"({"ok":true,"addresses":[)" + std::string(50000, '[') + "]}");
    EXPECT_EQ(table.rowCount(), 0u);
}

}  // namespace
