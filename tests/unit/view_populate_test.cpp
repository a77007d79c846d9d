// Dispatch, fetch and failure rules shared by every view key.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fake_transport.h"
#include "json/json.h"
#include "net/api.h"
#include "view_test_util.h"

namespace {

// One expected dispatch rule: populating the view named key must ask for action and give rows of
// exactly columns cells. The two names need not match: addresses, routes, dhcp_leases and dns all
// ask for ip.
struct KeySpec {
    std::string_view key;
    std::string_view action;
    size_t columns;
};

// Column counts of the column table, one entry per key of the dispatch.
constexpr KeySpec kKeys[] = {
    {"interfaces", "interfaces", 10},
    {"wireguard", "interfaces", 6},
    {"bridge", "interfaces", 6},
    {"switch", "interfaces", 6},
    {"arp", "arp_table", 8},
    {"addresses", "ip", 3},
    {"routes", "ip", 5},
    {"dhcp_leases", "ip", 4},
    {"dns", "ip", 2},
    {"dhcp_servers", "dhcp_servers", 6},
    {"pools", "ip_pools", 4},
    {"firewall", "fw_zones", 6},
    {"services", "ip_services", 5},
    {"ipv6", "ipv6", 4},
    {"resources", "system", 2},
    {"clock", "sys_clock", 2},
    {"quickset", "quickset", 2},
    {"users", "sys_users", 6},
    {"packages", "sys_packages", 2},
    {"files", "files", 5},
    {"partition", "partitions", 6},
    {"log", "log", 2},
    {"netwatch", "netwatch", 5},
    {"ip_scan", "ip_scan", 4},
    {"torch", "torch", 6},
    {"ppp", "ppp", 5},
    {"ppp_profiles", "ppp", 5},
    {"ppp_secrets", "ppp", 4},
    {"queues", "queues", 3},
    {"mesh", "mesh", 3},
    {"mesh_config", "mesh", 4},
    {"wifi", "wireless", 3},
    {"mpls", "mpls", 3},
    {"routing", "routing", 2},
    {"dot1x", "dot1x", 4},
    {"radius", "radius", 4},
};

// Views made of fixed labels instead of an array's elements. They give rows even when the answer
// is empty or failed, where an array view may stay empty.
constexpr std::string_view kPropertyKeys[] = {"resources", "clock", "quickset", "routing", "mpls"};

bool isPropertyKey(std::string_view key) {
    for (std::string_view k : kPropertyKeys)
        if (k == key) return true;
    return false;
}

// One answer holding every array any key reads, each with one element that
// passes every filter, and the flat members of the property views.
const char* const kEveryArray = R"({"ok":true,
    "interfaces":[{"name":"wg0","type":"Ethernet","info_kind":"wireguard","master":"br","mtu":1500}],
    "arp":[{}], "addresses":[{"ifname":"e1","addr_info":[{"family":"inet","local":"10.0.0.1"}]}],
    "routes":[{}], "dhcp_leases":[{}], "dns_servers":["1.1.1.1"], "servers":[{}], "pools":[{}],
    "zones":[{}], "services":[{}], "neighbors":[{}], "users":[{}], "packages":[{}], "items":[{}],
    "partitions":[{}], "lines":["one"], "hosts":[{}], "flows":[{}], "profiles":[{}], "secrets":[{}],
    "queues":[{}], "fdb":[{}], "meshes":[{}], "radios":[{}], "entries":[{}], "hostname":"r1"})";

// The telemetry and the transport's handler are reached through free functions, so they outlive a
// test. Resetting both here keeps one test's data from changing the rows of the next, whatever
// order the tests run in.
class ViewPopulate : public ::testing::Test {
protected:
    void TearDown() override {
        lastTelemetry() = JsonDocument();
        setFakeTransport(FakeHandler());
    }
};

TEST_F(ViewPopulate, EveryKeyHasAHandlerAndNothingElse) {
    for (const KeySpec& entry : kKeys) EXPECT_TRUE(hasViewHandler(entry.key)) << entry.key;
    // Near misses of real keys: another case, a trailing space, a missing last letter, and ip,
    // which is an action but not a key. The last is given with length 11, the ten letters of
    // interfaces plus a NUL; a lookup that stopped at the NUL would accept it.
    const std::string_view others[] = {
        "", "terminal", "Routes", "routes ", "route", "ip", std::string_view("interfaces\0", 11)};
    for (std::string_view key : others) EXPECT_FALSE(hasViewHandler(key)) << key;
}

TEST_F(ViewPopulate, UnknownKeyLeavesAnEmptyTableWithoutACall) {
    // The transport would answer any request in full, so the empty table below can't come from a
    // failed call.
    setFakeTransport(fakeAnswer(kEveryArray));
    ViewTable table;
    // The row, the file entry and the status stand for an earlier load. All three must go although
    // the key has no handler, or the table would keep old rows under a new key.
    RowBuilder(table).cell("old");
    table.fileEntries.push_back({"/old", true, true});
    table.statusMessage = "old failure";
    populateTable("Routes", table);
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_TRUE(table.fileEntries.empty());
    EXPECT_TRUE(table.statusMessage.empty());
    EXPECT_TRUE(fakeRequests().empty());
}

TEST_F(ViewPopulate, EachKeyCallsItsActionOnce) {
    for (const KeySpec& entry : kKeys) {
        // populateFrom has to start from an empty request list on each turn, or the count would
        // pass one from the second key on.
        ViewTable table = populateFrom(entry.key, kEveryArray);
        std::vector<FakeRequest> requests = fakeRequests();
        ASSERT_EQ(requests.size(), 1u) << entry.key;
        EXPECT_EQ(requests[0].path, "/cgi-bin/tes-quillet-api?action=" + std::string(entry.action)) << entry.key;
        // ip_scan is the one key sent as a POST, with an empty JSON object as its body; the others
        // are GET requests without a body.
        bool scan = entry.key == "ip_scan";
        EXPECT_EQ(requests[0].verb, scan ? "POST" : "GET") << entry.key;
        EXPECT_EQ(requests[0].body, scan ? "{}" : "") << entry.key;
    }
}

TEST_F(ViewPopulate, EveryRowHasOneCellPerColumn) {
    // The telemetry names wg0, the interface also found in kEveryArray, so a view that looks its
    // rows up there finds a match and must still keep its cell count.
    lastTelemetry() = parseJson(R"({"interfaces":[{"name":"wg0","tx_bps":1}]})");
    for (const char* answer : {kEveryArray, "", R"({"ok":false})"}) {
        for (const KeySpec& entry : kKeys) {
            ViewTable table = populateFrom(entry.key, answer);
            // This compares pointers, which works because the loop variable holds kEveryArray
            // itself. With that answer each key must give rows, so the width check below can't
            // pass for want of rows; after a failure that is asked of the property views alone.
            if (answer == kEveryArray || isPropertyKey(entry.key)) {
                EXPECT_GT(table.rowCount(), 0u) << entry.key;
            }
            for (size_t r = 0; r < table.rowCount(); ++r)
                EXPECT_EQ(table.cellCount(r), entry.columns) << entry.key << " row " << r;
            EXPECT_EQ(table.fileEntries.size(), entry.key == "files" ? table.rowCount() : 0u) << entry.key;
        }
    }
}

TEST_F(ViewPopulate, FailedChecksGiveTheRoutersReason) {
    // The status takes two decisions. The answer must be an object whose ok passes: true and "1"
    // do, false and "yes" do not. A failed answer then gives its error if that is text, a number
    // or a boolean, so 42 shows as "42"; an array, a missing error or an unreadable answer falls
    // back to the general message. An error beside a passing ok is not shown.
    const struct {
        const char* answer;
        const char* status;
    } cases[] = {
        {"", "Unable to load router data."},
        {"<html>oops</html>", "Unable to load router data."},
        {"[1,2]", "Unable to load router data."},
        {R"({"ok":false})", "Unable to load router data."},
        {R"({"ok":false,"error":"busy"})", "busy"},
        {R"({"ok":false,"error":42})", "42"},
        {R"({"ok":false,"error":true})", "true"},
        {R"({"ok":false,"error":["x"]})", "Unable to load router data."},
        {R"({"ok":"yes","error":"odd"})", "odd"},
        {R"({"ok":true,"error":"ignored"})", ""},
        {R"({"ok":"1"})", ""},
    };
    for (const auto& c : cases) {
        for (std::string_view key : {"routes", "resources", "files"}) {
            ViewTable table = populateFrom(key, c.answer);
            EXPECT_EQ(table.statusMessage, c.status) << key << " " << c.answer;
        }
    }
}

TEST_F(ViewPopulate, FailedAnswerStillShowsItsArray) {
    // A failure sets the status but does not discard the array that came with it. The route has
    // nothing but dst, so the other cells show what a missing member gives: connected in the
    // second, 0 in the fifth, empty text in the rest.
    ViewTable table = populateFrom("routes", R"({"ok":false,"error":"partial","routes":[{"dst":"10.0.0.0/8"}]})");
    EXPECT_EQ(table.statusMessage, "partial");
    EXPECT_EQ(tableRows(table), (ViewRows{{"10.0.0.0/8", "connected", "", "", "0"}}));
}

TEST_F(ViewPopulate, FailedPropertyViewsShowEveryLabelWithItsFallback) {
    // The exact rows for an answer without values. The labels stay and a missing value becomes its
    // fallback, such as TessalyOS for the host name or 0d 00:00:00 for the uptime. The second mpls
    // row ends in an empty cell to keep the width of the first.
    const struct {
        const char* key;
        ViewRows rows;
    } cases[] = {
        {"resources",
         {{"Hostname", "TessalyOS"},
          {"Version", "3.4.15"},
          {"Board / Hardware", ""},
          {"Architecture", "x86_64"},
          {"Kernel", ""},
          {"Primary MAC", ""},
          {"CPU Load", "0%"},
          {"Memory Used / Total", "0.0 MiB / 0.0 MiB"},
          {"Storage Used / Total", "0.0 MiB / 0.0 MiB"},
          {"Uptime", "0d 00:00:00"},
          {"System Clock", ""},
          {"Device ID", ""}}},
        {"clock", {{"Clock", ""}, {"Time zone", ""}, {"NTP", "Disabled"}, {"NTP servers", ""}}},
        {"quickset",
         {{"Hostname", "TessalyOS"},
          {"Management address", ""},
          {"Uplink interface", ""},
          {"Uplink gateway", ""},
          {"LAN IP", ""},
          {"DNS Servers", ""}}},
        {"routing", {{"FRR Summary", ""}, {"BGP Summary", ""}, {"OSPF Neighbors", ""}}},
        {"mpls", {{"MPLS kernel", "", " labels"}, {"LDP", "Stopped", ""}}},
    };
    for (const auto& c : cases) {
        for (const char* answer : {"", R"({"ok":false,"error":"down"})"}) {
            ViewTable table = populateFrom(c.key, answer);
            EXPECT_EQ(tableRows(table), c.rows) << c.key << " " << answer;
            EXPECT_FALSE(table.statusMessage.empty()) << c.key;
        }
    }
}

TEST_F(ViewPopulate, RepeatedPopulationLeavesNothingBehind) {
    // One table is loaded four times, and each load leaves something the next must remove: three
    // rows with their file entries, then one entry and the status "gone", then a route.
    ViewTable table;
    setFakeTransport(fakeAnswer(R"({"ok":true,"items":[{"name":"a","path":"/a"},{"name":"b"},{"name":"c"}]})"));
    populateTable("files", table);
    ASSERT_EQ(table.rowCount(), 3u);
    ASSERT_EQ(table.fileEntries.size(), 3u);

    // Going from three items to one shows that old entries are dropped rather than overwritten in
    // place, which would leave b and c behind. The failed answer still fills the table and sets
    // the status.
    setFakeTransport(fakeAnswer(R"({"ok":false,"error":"gone","items":[{"name":"z","path":"/z"}]})"));
    populateTable("files", table);
    EXPECT_EQ(tableRows(table), (ViewRows{{"z", "", "0 B", "", ""}}));
    ASSERT_EQ(table.fileEntries.size(), 1u);
    EXPECT_EQ(table.fileEntries[0].path, "/z");
    EXPECT_EQ(table.statusMessage, "gone");

    setFakeTransport(fakeAnswer(R"({"ok":true,"routes":[{"dst":"d"}]})"));
    populateTable("routes", table);
    EXPECT_EQ(tableRows(table), (ViewRows{{"d", "connected", "", "", "0"}}));
    EXPECT_TRUE(table.fileEntries.empty());
    EXPECT_TRUE(table.statusMessage.empty());

    setFakeTransport(fakeAnswer(""));
    populateTable("routes", table);
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_EQ(table.statusMessage, "Unable to load router data.");
}

// Every array any key reads, each element an object with every member any cell reads (values of
// every kind), or no object at all; suffix names a second set of elements.
std::string everyArrayMember(std::string_view suffix) {
    // A view that starts to read another array or member needs it listed here, or the comparison
    // of loads passes without touching it.
    static constexpr std::string_view kArrays[] = {
        "interfaces", "arp",       "addresses", "routes",   "dhcp_leases", "dns_servers", "servers", "pools", "zones",
        "services",   "neighbors", "users",     "packages", "items",       "partitions",  "lines",   "hosts", "flows",
        "profiles",   "secrets",   "queues",    "fdb",      "meshes",      "radios",      "entries"};
    static constexpr std::string_view kMembers[] = {"acct_port",
                                                    "address",
                                                    "allowed_address",
                                                    "auth_port",
                                                    "auth_types",
                                                    "avail",
                                                    "bridge_port",
                                                    "bytes",
                                                    "channel",
                                                    "comment",
                                                    "default_profile",
                                                    "dev",
                                                    "device",
                                                    "dport",
                                                    "dst",
                                                    "expires",
                                                    "flags",
                                                    "forward",
                                                    "gateway",
                                                    "group",
                                                    "host",
                                                    "hostname",
                                                    "iface",
                                                    "input",
                                                    "interface",
                                                    "interval",
                                                    "ip",
                                                    "leasetime",
                                                    "limit",
                                                    "lladdr",
                                                    "local_address",
                                                    "mac",
                                                    "master",
                                                    "max_mru",
                                                    "max_mtu",
                                                    "metric",
                                                    "mount",
                                                    "mtu",
                                                    "name",
                                                    "next_pool",
                                                    "operstate",
                                                    "output",
                                                    "pct",
                                                    "port",
                                                    "ports",
                                                    "proto",
                                                    "protocol",
                                                    "radius",
                                                    "ranges",
                                                    "rate_limit",
                                                    "rate_mbps",
                                                    "remote_address",
                                                    "remote_ip",
                                                    "role",
                                                    "rtt_ms",
                                                    "scope",
                                                    "section",
                                                    "service",
                                                    "service_name",
                                                    "shell",
                                                    "size",
                                                    "sport",
                                                    "src",
                                                    "start",
                                                    "state",
                                                    "status",
                                                    "type",
                                                    "used",
                                                    "username",
                                                    "version",
                                                    "vrf",
                                                    "info_kind",
                                                    "ignore",
                                                    "masq",
                                                    "network",
                                                    "path",
                                                    "removable",
                                                    "restorable",
                                                    "modified",
                                                    "dir",
                                                    "disabled"};
    const std::string_view kinds[] = {"Ethernet", "wireguard", "bridge", ""};
    std::string text;
    for (size_t a = 0; a < std::size(kArrays); ++a) {
        text += '"' + std::string(kArrays[a]) + "\":[";
        for (size_t e = 0; e < 6; ++e) {
            // The seed moves each element one step along the value kinds. The five objects of an
            // array have different seeds within a span of six, so a given member meets five of the
            // seven kinds there.
            size_t seed = a + e;
            text += e ? "," : "";
            // The fifth element is a text for an odd seed and the number 7 for an even one, so
            // building rows must cope with an element that has no members.
            if (e == 4) {
                text += seed % 2 ? R"("a text element")" : "7";
                continue;
            }
            text += '{';
            for (size_t m = 0; m < std::size(kMembers); ++m) {
                text += m ? ",\"" : "\"";
                text += kMembers[m];
                text += "\":";
                // The sum of seed and m picks the kind. In the first element of interfaces, with
                // seed 0, acct_port is "Ethernet", address is 1.5, allowed_address is true,
                // auth_port is null, auth_types is an array, avail is a text with the suffix and
                // bridge_port is empty; bytes starts the round again.
                switch ((seed + m) % 7) {
                    case 0: text += '"' + std::string(kinds[(seed + m) % 4]) + '"'; break;
                    case 1: text += std::to_string(seed * 37 + m) + ".5"; break;
                    case 2: text += (seed + m) % 3 ? "true" : "false"; break;
                    case 3: text += "null"; break;
                    case 4: text += "[1,{\"x\":2}]"; break;
                    case 5:
                        // The one kind that carries the suffix, so it is what tells the first set
                        // of elements from the second. The last letter is written as a JSON
                        // escape, which the parser has to decode.
                        text += '"' + std::string(suffix) + " value " + std::to_string(seed + m) + " caf\\u00e9\"";
                        break;
                    default: text += R"("")"; break;
                }
            }
            text += '}';
        }
        // The comma follows the last array too, so a caller has to add one more member before the
        // closing brace.
        text += "],";
    }
    return text;
}

// What a load showed when it read the whole tree first: the fetch's status, then buildRows.
ViewTable loadFromTheTree(std::string_view key, const std::string& text) {
    JsonDocument answer = parseJson(text);
    // A text that ended too early counts as no answer at all, even if whole arrays came before the
    // cut.
    if (answer.cutShort()) answer = JsonDocument();
    ViewTable table;
    const ViewDefinition* definition = viewDefinition(key);
    // A scan counts as answered when its object brings a hosts array, with or without ok; for the
    // other fetches ok decides. buildRows runs either way, since a failed answer may still hold
    // rows.
    bool answered = definition->fetch == Fetch::ScanPost
                        ? answer.kind() == JsonKind::Object &&
                              (answer.get("hosts").kind() == JsonKind::Array || isOk(answer.root()))
                        : isOk(answer.root());
    if (!answered) table.statusMessage = loadFailureText(answer.root(), 0);
    // The limit comes from the size of the answer and has to be in place before buildRows adds
    // rows.
    table.setByteLimit(rowByteLimit(answer.textSize()));
    buildRows(key, answer.root(), table);
    return table;
}

TEST_F(ViewPopulate, LoadsShowWhatTheWholeTreeWouldHaveShown) {
    const std::string first = everyArrayMember("first");
    const std::string second = everyArrayMember("second");
    // For the three cut texts the expected table is that of an empty answer: the property labels,
    // no array rows and the general failure text. A load that adds rows while it reads has to take
    // them back when the end is missing. The last cut removes just the final comma, so the arrays
    // are complete and the closing brace alone is lacking.
    std::string answers[] = {
        "{\"ok\":true," + first + "\"hostname\":\"r1\"}",
        // Later duplicates win: a second array, or a scalar after the array.
        "{\"ok\":true," + first + second + "\"hostname\":\"r1\"}",
        "{\"ok\":true," + first + "\"routes\":5,\"items\":null,\"interfaces\":{},\"hosts\":\"x\"}",
        R"({"ok":false,"error":"partial",)" + second + R"("hostname":"r1"})",
        R"({"error":"no ok",)" + first + "\"x\":0}",
        // Cut short inside an array, inside an element, and after the last one.
        "{\"ok\":true," + first.substr(0, first.size() / 3),
        "{\"ok\":true," + first.substr(0, first.size() * 2 / 3),
        "{\"ok\":true," + first.substr(0, first.size() - 1),
    };
    for (const std::string& answer : answers) {
        for (const KeySpec& entry : kKeys) {
            // The answers are long, so the trace shows the first 60 characters and the last 20,
            // which tell the cut ones apart. The subtraction needs an answer of at least 20
            // characters.
            SCOPED_TRACE(std::string(entry.key) + " " + answer.substr(0, 60) + "..." +
                         answer.substr(answer.size() - 20));
            ViewTable tree = loadFromTheTree(entry.key, answer);
            ViewTable load = populateFrom(entry.key, answer);
            EXPECT_EQ(tableRows(load), tableRows(tree));
            EXPECT_EQ(load.statusMessage, tree.statusMessage);
            ASSERT_EQ(load.fileEntries.size(), tree.fileEntries.size());
            for (size_t i = 0; i < load.fileEntries.size(); ++i)
                EXPECT_EQ(load.fileEntries[i].path, tree.fileEntries[i].path);
        }
    }
}

TEST_F(ViewPopulate, BuildRowsAppendsWithoutACall) {
    // buildRows neither clears the table nor sets a status nor calls the transport, so a caller
    // has to do the clearing. Two runs over two routes give four rows, and an unknown key adds
    // none.
    setFakeTransport(fakeAnswer(""));
    JsonDocument answer = parseJson(R"({"routes":[{"dst":"a"},{"dst":"b"}]})");
    ViewTable table;
    buildRows("routes", answer.root(), table);
    buildRows("routes", answer.root(), table);
    buildRows("nothing", answer.root(), table);
    EXPECT_EQ(table.rowCount(), 4u);
    EXPECT_TRUE(table.statusMessage.empty());
    EXPECT_TRUE(fakeRequests().empty());
}

}  // namespace
