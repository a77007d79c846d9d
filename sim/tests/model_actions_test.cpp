// Every read action answers ok with the members and element fields the client's
// views read.
#include "model_helpers.h"

#include <set>

namespace {

// Checks the router model's answers through handleRouterAction and the fixture's helpers, without
// any network. A table of read actions drives one broad test of answer shapes; the tests after it
// look at particular values, at changes such as a reboot or a deleted route, and at large
// generated tables. Where a test changes something, it reads the state before and after and
// compares the two, so those steps must keep their order.
struct ReadCase {
    const char* action;
    const char* method;
    const char* member;               // array member; nullptr for a property answer
    std::vector<const char*> fields;  // element fields, or top-level members
};

// An action with several arrays has one row for each, as ip, ipv6, ppp and mesh do. An empty field
// list means the array holds plain strings, as with dns_servers and log. A new read action is
// covered by adding a row.
const ReadCase readCases[] = {
    {"interfaces",
     "GET",
     "interfaces",
     {"flags", "name", "type", "mtu", "operstate", "comment", "info_kind", "master", "mac"}},
    {"arp_table", "GET", "arp", {"flags", "ip", "mac", "interface", "vrf", "bridge_port", "hostname", "status"}},
    {"ip", "GET", "addresses", {"ifname", "addr_info"}},
    {"ip", "GET", "routes", {"dst", "dev", "protocol", "metric"}},
    {"ip", "GET", "dhcp_leases", {"ip", "mac", "hostname", "expires"}},
    {"ip", "GET", "dns_servers", {}},
    {"dhcp_servers", "GET", "servers", {"section", "interface", "start", "limit", "leasetime", "ignore"}},
    {"ip_pools", "GET", "pools", {"name", "ranges", "next_pool", "comment"}},
    {"fw_zones", "GET", "zones", {"name", "input", "output", "forward", "masq", "network"}},
    {"ip_services", "GET", "services", {"name", "proto", "address", "port", "state"}},
    {"ipv6", "GET", "addresses", {"address", "iface", "scope"}},
    {"ipv6", "GET", "routes", {"dst", "dev", "gateway"}},
    {"ipv6", "GET", "neighbors", {"ip", "dev", "lladdr"}},
    {"system",
     "GET",
     nullptr,
     {"hostname", "version", "board", "arch", "kernel", "mac", "cpu_pct", "mem_used_kb", "mem_total_kb", "disk_used_kb",
      "disk_total_kb", "uptime_sec", "clock", "device_id"}},
    {"sys_clock", "GET", nullptr, {"clock", "zonename", "ntp_enabled", "ntp_servers"}},
    {"quickset", "GET", nullptr, {"hostname", "mgmt_ip", "uplink_dev", "uplink_gw", "lan_ip", "dns"}},
    {"sys_users", "GET", "users", {"disabled", "username", "group", "allowed_address", "comment", "shell"}},
    {"sys_packages", "GET", "packages", {"name", "version"}},
    {"files", "GET", "items", {"name", "type", "size", "modified", "dir", "path", "removable", "restorable"}},
    {"partitions", "GET", "partitions", {"device", "mount", "size", "used", "avail", "pct"}},
    {"log", "GET", "lines", {}},
    {"netwatch", "GET", "items", {"host", "status", "rtt_ms", "interval", "comment"}},
    {"ip_scan", "POST", "hosts", {"ip", "mac", "dev", "state"}},
    {"torch", "GET", "flows", {"proto", "src", "dst", "sport", "dport", "bytes"}},
    {"ppp", "GET", "servers", {"service_name", "interface", "default_profile", "max_mtu", "max_mru"}},
    {"ppp", "GET", "profiles", {"name", "local_address", "remote_address", "rate_limit", "dns"}},
    {"ppp", "GET", "secrets", {"username", "service", "remote_ip", "rate_limit"}},
    {"queues", "GET", "queues", {"name", "interface", "rate_mbps"}},
    {"mesh", "GET", "fdb", {"mac", "dev", "state"}},
    {"mesh", "GET", "meshes", {"name", "protocol", "ports", "mtu"}},
    {"wireless", "GET", "radios", {"name", "status", "channel"}},
    {"mpls", "GET", nullptr, {"kernel_mpls", "platform_labels", "ldpd_running", "routes"}},
    {"routing", "GET", nullptr, {"frr_summary", "bgp_summary", "ospf_neighbors"}},
    {"dot1x", "GET", "entries", {"interface", "role", "auth_types", "radius"}},
    {"radius", "GET", "servers", {"service", "address", "auth_port", "acct_port"}},
    {"update_check",
     "GET",
     nullptr,
     {"update_available", "latest_version", "download_url", "notes", "current_version"}},
};

// Members the client shows as text must be scalars, never objects or arrays.
bool scalar(const json& v) { return v.is_string() || v.is_number() || v.is_boolean(); }

TEST_F(ModelTest, EveryReadActionAnswersWithTheMembersTheViewsRead) {
    for (const auto& c : readCases) {
        // Names the row in failure messages. A null member must be replaced by "", since a
        // std::string cannot be made from a null pointer.
        SCOPED_TRACE(std::string(c.action) + " " + (c.member ? c.member : ""));
        json a = json::parse(raw(c.action, c.method, std::string(c.method) == "POST" ? "{}" : ""));
        // A failed ASSERT leaves the whole test, so later rows are not tried; a failed EXPECT lets
        // the loop go on.
        ASSERT_TRUE(isOk(a)) << a.dump();
        if (!c.member) {
            // contains runs first, so a[f] is not reached for an absent member and the failure
            // names the field.
            for (const char* f : c.fields) EXPECT_TRUE(a.contains(f) && scalar(a[f])) << f;
            continue;
        }
        ASSERT_TRUE(a[c.member].is_array());
        // Without this, an empty array of strings would pass, as the loop over its elements would
        // have nothing to check.
        ASSERT_FALSE(a[c.member].empty());
        // A field may be left out of some elements (the client shows its fallback), never of all.
        for (const char* f : c.fields) {
            size_t present = 0;
            for (const auto& e : a[c.member]) {
                ASSERT_TRUE(e.is_object());
                if (!e.contains(f)) continue;
                ++present;
                // addr_info is the one exception because it holds a list of address objects, which
                // the ip test below opens up.
                EXPECT_TRUE(scalar(e[f]) || std::string(f) == "addr_info") << f << " in " << e.dump();
            }
            // Catches a field that was renamed or dropped everywhere: with 5 elements, 1 carrying
            // it is enough and 0 fails.
            EXPECT_GT(present, 0u) << f;
        }
        if (c.fields.empty()) {
            for (const auto& e : a[c.member]) EXPECT_TRUE(e.is_string()) << e.dump();
        }
    }
}

TEST_F(ModelTest, InterfacesFeedTheBridgeSwitchAndWireguardViews) {
    json list = get("interfaces")["interfaces"];
    std::set<std::string> names;
    int bridges = 0, ports = 0, ethernet = 0, wireguard = 0, vlans = 0, up = 0, down = 0;
    for (const auto& i : list) {
        names.insert(i["name"].get<std::string>());
        // Each comparison adds 0 or 1. The elements are read through a const reference, where
        // operator[] does not create missing keys, so every interface must have name, info_kind,
        // master, type and operstate.
        bridges += i["info_kind"] == "bridge";
        // An interface counts as a port when its master is not empty; master must therefore be a
        // string even where there is none.
        ports += !i["master"].get<std::string>().empty();
        ethernet += i["type"] == "Ethernet";
        wireguard += i["info_kind"] == "wireguard";
        vlans += i["info_kind"] == "vlan";
        up += i["operstate"] == "UP";
        down += i["operstate"] == "DOWN";
    }
    EXPECT_GE(list.size(), 12u);
    // The set drops repeats, so equal sizes prove that no name occurs twice.
    EXPECT_EQ(names.size(), list.size()) << "names are unique";
    EXPECT_TRUE(names.count("bridge"));
    EXPECT_GE(bridges, 1);
    EXPECT_GE(ports, 3);
    EXPECT_GE(ethernet, 4);
    EXPECT_GE(wireguard, 1);
    EXPECT_GE(vlans, 1);
    // Any third state would be counted in neither sum and leave the total short of the list size.
    EXPECT_EQ(up + down, int(list.size())) << "state is UP or DOWN";
    // At least one interface has to be down, so that the views have both states to show.
    EXPECT_GT(down, 0);
}

TEST_F(ModelTest, IpAnswerHoldsInetAddressesConnectedAndDefaultRoutes) {
    json a = get("ip");
    int inet = 0, inet6 = 0;
    for (const auto& itf : a["addresses"])
        for (const auto& e : itf["addr_info"]) {
            // Counts addresses, not interfaces: one interface with an inet and an inet6 entry adds
            // 1 to each sum.
            inet += e["family"] == "inet";
            inet6 += e["family"] == "inet6";
            EXPECT_TRUE(e["local"].is_string() && e["prefixlen"].is_number() && e["scope"].is_string());
        }
    EXPECT_GE(inet, 5);
    EXPECT_GE(inet6, 1);
    bool defaultRoute = false, connected = false;
    for (const auto& r : a["routes"]) {
        defaultRoute |= r["dst"] == "default";
        // A route without a gateway key counts as connected; an empty gateway string would not.
        connected |= !r.contains("gateway");  // the client shows "connected"
    }
    EXPECT_TRUE(defaultRoute);
    EXPECT_TRUE(connected);
}

TEST_F(ModelTest, UpdateCheckAnswersWithAndWithoutForce) {
    json plain = get("update_check");
    // force travels in the query string, so this calls raw with a query of its own. The two
    // answers are then told apart by their forced member.
    json forced = json::parse(raw("update_check", "GET", "", "action=update_check&force=1"));
    ASSERT_TRUE(isOk(plain) && isOk(forced));
    EXPECT_EQ(plain["update_available"], true);
    EXPECT_EQ(plain["current_version"], "7.16.2");
    EXPECT_EQ(plain["download_url"].get<std::string>().rfind("https://", 0), 0u);
    EXPECT_EQ(plain["forced"], false);
    EXPECT_EQ(forced["forced"], true);
}

TEST_F(ModelTest, RebootAnswersOkAndRestartsTheUptime) {
    // Must be read before the reboot. The comparison below is strict, so the model has to start
    // with an uptime above zero; one starting at 0 could not get any lower.
    long before = get("system")["uptime_sec"];
    EXPECT_TRUE(isOk(post("sys_power", {{"action", "reboot"}})));
    EXPECT_LT(get("system")["uptime_sec"].get<long>(), before);
    // An unknown power action must be answered as an error; the request is still handled, unlike
    // an unknown action name.
    EXPECT_FALSE(isOk(post("sys_power", {{"action", "explode"}})));
}

TEST_F(ModelTest, UnknownActionIsNotHandled) {
    std::string out;
    // False means that the model does not know the action, which the API turns into a 404. It
    // differs from a known action that answers with an error.
    EXPECT_FALSE(handleRouterAction(*model, "no_such_action", "action=no_such_action", "GET", "", out));
    // The byte 0xff does not occur in valid UTF-8, so this checks that such a name is turned down
    // without an exception.
    EXPECT_FALSE(handleRouterAction(*model, "bad\xff", "action=bad\xff", "GET", "", out));
}

TEST_F(ModelTest, ScaledTablesGrowAndStayValidJson) {
    SimScale scale;
    scale.routes = 20000;
    scale.leases = 5000;
    scale.logLines = 5000;
    // A second model beside the fixture's, which keeps the default scale and serves as the
    // baseline for the sizes below.
    auto big = createRouterModel(scale);
    std::string out;
    ASSERT_TRUE(handleRouterAction(*big, "ip", "action=ip", "GET", "", out));
    json ip = json::parse(out);
    // Generated entries are added to the built-in ones, not put in their place: with 10 built-in
    // routes the answer would hold 20010.
    EXPECT_EQ(ip["routes"].size(), get("ip")["routes"].size() + 20000);
    EXPECT_EQ(ip["dhcp_leases"].size(), get("ip")["dhcp_leases"].size() + 5000);
    std::set<std::string> dsts;
    for (const auto& r : ip["routes"]) dsts.insert(r["dst"].get<std::string>());
    // Covers built-in and generated routes together, so a generated destination may not repeat a
    // built-in one either.
    EXPECT_EQ(dsts.size(), ip["routes"].size()) << "generated routes do not repeat";

    ASSERT_TRUE(handleRouterAction(*big, "log", "action=log", "GET", "", out));
    // A lower bound only, as the log may hold other lines besides the generated ones.
    EXPECT_GE(json::parse(out)["lines"].size(), 5000u);

    // A change shows up in the next answer although the big answer is kept between calls.
    ASSERT_TRUE(
        handleRouterAction(*big, "ip_route_del", "", "POST", R"({"dst":"100.64.0.0/30","gateway":"10.20.0.2"})", out));
    ASSERT_TRUE(isOk(json::parse(out))) << out;
    // Asks the same model again and compares with ip, parsed before the deletion. Exactly one
    // route must be gone: the same count would mean a stale kept answer, and a smaller one that
    // the deletion matched too much.
    ASSERT_TRUE(handleRouterAction(*big, "ip", "action=ip", "GET", "", out));
    EXPECT_EQ(json::parse(out)["routes"].size(), ip["routes"].size() - 1);
}

}  // namespace
