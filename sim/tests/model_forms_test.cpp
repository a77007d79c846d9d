// The add and remove actions of the record forms: round trips, refusals and
// bodies that are not what the router expects.
#include "model_helpers.h"

namespace {

// True when some object inside tree has field == value.
bool holds(const json& tree, const std::string& field, const std::string& value) {
    if (tree.is_object()) {
        auto it = tree.find(field);
        if (it != tree.end() && it->is_string() && *it == value) return true;
        for (const auto& [k, v] : tree.items())
            if (holds(v, field, value)) return true;
    } else if (tree.is_array()) {
        for (const auto& v : tree)
            if (holds(v, field, value)) return true;
    }
    return false;
}

struct RoundTrip {
    const char* add;
    json addBody;  // every value a string, as the client sends them
    const char* list;
    const char* member;
    const char* field;
    const char* value;
    const char* remove;
    json removeBody;
};

const RoundTrip roundTrips[] = {
    {"ppp_server_add",
     {{"service_name", "pppoe-test"},
      {"interface", "ether4"},
      {"max_mtu", "1480"},
      {"max_mru", "1480"},
      {"mrru", "1500"},
      {"default_profile", "default"},
      {"auth", "pap,chap,mschap2"}},
     "ppp",
     "servers",
     "service_name",
     "pppoe-test",
     "ppp_server_del",
     {{"service_name", "pppoe-test"}}},
    {"ppp_profile_add",
     {{"name", "gold"},
      {"local_address", "10.50.0.1"},
      {"remote_address", "ppp-clients"},
      {"rate_limit", "50M/100M"},
      {"dns", "9.9.9.9"}},
     "ppp",
     "profiles",
     "name",
     "gold",
     "ppp_profile_del",
     {{"name", "gold"}}},
    {"ppp_secret_add",
     {{"username", "shop@branch"}, {"password", "pw-123"}, {"rate_limit", ""}, {"remote_ip", "*"}},
     "ppp",
     "secrets",
     "username",
     "shop@branch",
     "ppp_secret_del",
     {{"username", "shop@branch"}}},
    {"mesh_add",
     {{"name", "mesh-lab"}, {"protocol", "hwmp-plus"}, {"ports", "ether4,wlan2"}, {"mtu", "1500"}},
     "mesh",
     "meshes",
     "name",
     "mesh-lab",
     "mesh_del",
     {{"name", "mesh-lab"}}},
    {"ip_addr_add",
     {{"address", "192.168.77.1/24"}, {"interface", "ether4"}},
     "ip",
     "addresses",
     "local",
     "192.168.77.1",
     "ip_addr_del",
     {{"address", "192.168.77.1/24"}, {"interface", "ether4"}}},
    {"ip_route_add",
     {{"dst", "10.99.0.0/16"}, {"gateway", "192.168.88.254"}, {"interface", ""}, {"metric", ""}},
     "ip",
     "routes",
     "dst",
     "10.99.0.0/16",
     "ip_route_del",
     {{"dst", "10.99.0.0/16"}, {"gateway", "192.168.88.254"}}},
    {"ip_route_add",
     {{"dst", "10.98.0.0/16"}, {"gateway", ""}, {"interface", "wg0"}, {"metric", "5"}},
     "ip",
     "routes",
     "dst",
     "10.98.0.0/16",
     "ip_route_del",
     {{"dst", "10.98.0.0/16"}, {"gateway", ""}}},
    {"queue_add",
     {{"name", "cams"}, {"interface", "ether3"}, {"rate_mbps", "25"}},
     "queues",
     "queues",
     "name",
     "cams",
     "queue_del",
     {{"name", "cams"}, {"interface", "ether3"}}},
    {"radius_add",
     {{"service", "ppp"},
      {"address", "192.168.88.11"},
      {"secret", "s3cret"},
      {"auth_port", "1812"},
      {"acct_port", "1813"},
      {"timeout", "300ms"}},
     "radius",
     "servers",
     "address",
     "192.168.88.11",
     "radius_del",
     {{"address", "192.168.88.11"}}},
    {"dot1x_add",
     {{"interface", "ether2"}, {"role", "server"}, {"auth_types", "dot1x,mac-auth"}, {"radius", "default"}},
     "dot1x",
     "entries",
     "interface",
     "ether2",
     "dot1x_del",
     {{"interface", "ether2"}}},
    {"if_create",
     {{"kind", "vlan"},
      {"name", "vlan30-cams"},
      {"parent", "bridge"},
      {"vlan_id", "30"},
      {"mtu", ""},
      {"local_ip", ""},
      {"remote_ip", ""},
      {"vni", ""},
      {"bond_mode", "802.3ad"},
      {"comment", "cameras"}},
     "interfaces",
     "interfaces",
     "name",
     "vlan30-cams",
     "if_delete",
     {{"name", "vlan30-cams"}}},
    {"ip_arp_add",
     {{"ip", "192.168.88.77"}, {"mac", "02:AA:BB:CC:DD:EE"}, {"interface", "bridge"}},
     "arp_table",
     "arp",
     "ip",
     "192.168.88.77",
     "ip_arp_del",
     {{"ip", "192.168.88.77"}, {"interface", "bridge"}}},
    {"ip_pool_add",
     {{"name", "lab"}, {"ranges", "10.77.0.10-10.77.0.99,10.77.1.0/24"}, {"next_pool", "none"}, {"comment", ""}},
     "ip_pools",
     "pools",
     "name",
     "lab",
     "ip_pool_del",
     {{"name", "lab"}}},
    {"sys_user_add",
     {{"username", "carla"},
      {"password", "pw"},
      {"group", "full"},
      {"allowed_address", "192.168.88.0/24"},
      {"comment", "office manager"}},
     "sys_users",
     "users",
     "username",
     "carla",
     "sys_user_del",
     {{"username", "carla"}}},
    {"netwatch_add",
     {{"host", "198.51.100.1"}, {"interval", "30s"}, {"timeout", "1s"}, {"comment", ""}},
     "netwatch",
     "items",
     "host",
     "198.51.100.1",
     "netwatch_del",
     {{"host", "198.51.100.1"}}},
};

TEST_F(ModelTest, AddThenRemoveRoundTripsForEveryForm) {
    for (const auto& t : roundTrips) {
        SCOPED_TRACE(t.add);
        ASSERT_FALSE(holds(get(t.list)[t.member], t.field, t.value));
        json added = post(t.add, t.addBody);
        ASSERT_TRUE(isOk(added)) << added.dump();
        EXPECT_TRUE(holds(get(t.list)[t.member], t.field, t.value));

        json again = post(t.add, t.addBody);
        EXPECT_FALSE(isOk(again)) << "duplicate accepted";
        EXPECT_FALSE(again.value("error", "").empty());

        json removed = post(t.remove, t.removeBody);
        ASSERT_TRUE(isOk(removed)) << removed.dump();
        EXPECT_FALSE(holds(get(t.list)[t.member], t.field, t.value));

        json gone = post(t.remove, t.removeBody);
        EXPECT_FALSE(isOk(gone)) << "removing an unknown record accepted";
        EXPECT_FALSE(gone.value("error", "").empty());
    }
}

TEST_F(ModelTest, EveryFormActionNeedsItsRequiredMembers) {
    for (const auto& t : roundTrips) {
        SCOPED_TRACE(t.add);
        json empty = post(t.add, json::object());
        EXPECT_FALSE(isOk(empty));
        EXPECT_FALSE(empty.value("error", "").empty());
        EXPECT_FALSE(isOk(post(t.remove, json::object())));
    }
}

TEST_F(ModelTest, InvalidValuesAreRefusedWithAReason) {
    struct Bad {
        const char* action;
        json body;
        const char* reasonPart;
    };
    const Bad cases[] = {
        {"ip_route_add", {{"dst", "10.1.2.3/16"}, {"gateway", "192.168.88.2"}}, "host bits"},
        {"ip_route_add", {{"dst", "10.1.0.0/16"}, {"gateway", ""}, {"interface", ""}}, "gateway or an interface"},
        {"ip_route_add", {{"dst", "10.1.0.0/16"}, {"gateway", "100.100.100.100"}}, "not on a connected network"},
        {"ip_route_add", {{"dst", "10.1.0.0/16"}, {"interface", "nope0"}}, "no such interface"},
        {"ip_addr_add", {{"address", "300.1.1.1/24"}, {"interface", "ether4"}}, "IPv4"},
        {"ip_addr_add", {{"address", "192.168.88.1/24"}, {"interface", "bridge"}}, "already"},
        {"if_create", {{"kind", "vlan"}, {"name", "v9"}, {"parent", "bridge"}, {"vlan_id", "5000"}}, "vlan_id"},
        {"if_create", {{"kind", "vlan"}, {"name", "v9"}, {"parent", "bridge"}, {"vlan_id", "10"}}, "already exists"},
        {"if_create", {{"kind", "teleport"}, {"name", "t0"}}, "unsupported"},
        {"if_create", {{"kind", "bridge"}, {"name", "ether1"}}, "already exists"},
        {"if_create", {{"kind", "gre"}, {"name", "gre1"}, {"remote_ip", ""}}, "remote_ip"},
        {"if_delete", {{"name", "ether1"}}, "physical"},
        {"if_delete", {{"name", "bridge"}}, "in use"},
        {"ip_arp_add", {{"ip", "192.168.88.9"}, {"mac", "zz:zz"}, {"interface", "bridge"}}, "mac"},
        {"ip_pool_add", {{"name", "x"}, {"ranges", "10.0.0.9-10.0.0.1"}}, "ranges"},
        {"ip_pool_add", {{"name", "x"}, {"ranges", "10.0.0.1-10.0.0.9"}, {"next_pool", "ghost"}}, "no such pool"},
        {"sys_user_add", {{"username", "dora"}, {"password", ""}}, "password"},
        {"sys_user_add", {{"username", "dora"}, {"password", "x"}, {"group", "root"}}, "group"},
        {"sys_user_del", {{"username", "admin"}}, "last enabled full user"},
        {"queue_add", {{"name", "q"}, {"interface", "ether2"}, {"rate_mbps", "fast"}}, "rate_mbps"},
        {"radius_add", {{"service", "ppp"}, {"address", "192.168.88.12"}, {"secret", ""}}, "secret"},
        {"radius_add",
         {{"service", "ppp"}, {"address", "192.168.88.12"}, {"secret", "x"}, {"auth_port", "70000"}},
         "auth_port"},
        {"dot1x_add", {{"interface", "ether3"}}, "already"},
        {"ppp_server_add", {{"service_name", "p"}, {"interface", "ether4"}, {"default_profile", "ghost"}}, "profile"},
        {"ppp_profile_del", {{"name", "default"}}, "built-in"},
        {"ppp_profile_del", {{"name", "pppoe-subscribers"}}, "used by"},
        {"netwatch_add", {{"host", "not an address"}}, "host"},
        {"mesh_add", {{"name", "m"}, {"ports", "ether4,ghost9"}}, "no such interface"},
        {"if_comment", {{"name", "ghost9"}, {"comment", "x"}}, "no such interface"},
        {"ip_route_add", {{"dst", "10.1.0.0/16"}, {"gateway", {1, 2}}}, "must be a text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + std::string(" ") + c.body.dump());
        json a = post(c.action, c.body);
        EXPECT_FALSE(isOk(a));
        EXPECT_NE(a.value("error", "").find(c.reasonPart), std::string::npos) << a.dump();
    }
}

TEST_F(ModelTest, BodiesThatAreNotJsonObjectsAreRefused) {
    for (const char* body :
         {"", "   ", "not json", "{\"name\":", "[1,2]", "\"text\"", "42", "{\"name\":\"x\"} trailing"}) {
        SCOPED_TRACE(body);
        json a = postText("ip_pool_add", body);
        EXPECT_FALSE(isOk(a));
        EXPECT_FALSE(a.value("error", "").empty());
    }
}

TEST_F(ModelTest, ChangesNeedPost) {
    json a = json::parse(raw("ip_pool_del", "GET", R"({"name":"dhcp-lan"})"));
    EXPECT_FALSE(isOk(a));
    EXPECT_TRUE(holds(get("ip_pools")["pools"], "name", "dhcp-lan"));
}

TEST_F(ModelTest, InterfaceCommentKeepsEightBitTextAsSent) {
    // A comment typed in the client's code page is not UTF-8; it must come back byte for byte.
    std::string body = "{\"name\":\"ether3\",\"comment\":\"Caf\xe9 \\\"NAS\\\"\"}";
    ASSERT_TRUE(isOk(json::parse(raw("if_comment", "POST", body))));
    std::string answer = raw("interfaces");
    EXPECT_NE(answer.find("\"comment\":\"Caf\xe9 \\\"NAS\\\"\""), std::string::npos);

    ASSERT_TRUE(isOk(post("if_comment", {{"name", "ether3"}, {"comment", "Caf\xc3\xa9"}})));
    EXPECT_EQ(get("interfaces")["interfaces"][3]["comment"], "Caf\xc3\xa9");
}

TEST_F(ModelTest, InvalidUtf8InterfaceIsServedAndAddressedByItsOwnBytes) {
    SimScale scale;
    scale.invalidUtf8 = true;
    model = createRouterModel(scale);
    // The answer carries the byte itself, not a replacement or an escape.
    EXPECT_NE(raw("interfaces").find("\"name\":\"lab-caf\xe9\""), std::string::npos);
    EXPECT_TRUE(isOk(postText("if_comment", "{\"name\":\"lab-caf\xe9\",\"comment\":\"x\"}")));
    EXPECT_NE(raw("interfaces").find("\"name\":\"lab-caf\xe9\",\"type\":\"VLAN\",\"mtu\":1500,\"operstate\":\"UP\",\"comment\":\"x\""),
              std::string::npos);
    // The name with U+FFFD in place of the byte is another interface.
    EXPECT_FALSE(isOk(post("if_comment", {{"name", "lab-caf\uFFFD"}, {"comment", "y"}})));
}

TEST_F(ModelTest, IdentityNamesTheRouterInItsAnnouncementAndConsole) {
    SimScale scale;
    scale.identity = "\xe6\x9d\xb1\xe4\xba\xac-gw";
    model = createRouterModel(scale);
    EXPECT_EQ(routerIdentity(*model).identity, "\xe6\x9d\xb1\xe4\xba\xac-gw");
    EXPECT_EQ(routerIdentity(*createRouterModel(SimScale{})).identity, "tessaly-office");
    // A second simulator beside the first is another neighbour only with a MAC of its own.
    scale.mac = "02:54:73:0b:00:01";
    EXPECT_EQ(routerIdentity(*createRouterModel(scale)).mac, "02:54:73:0b:00:01");
    EXPECT_NE(routerIdentity(*createRouterModel(SimScale{})).mac, "02:54:73:0b:00:01");
}

TEST_F(ModelTest, RemovingAConnectedRouteMatchesTheEmptyGateway) {
    ASSERT_TRUE(isOk(post("ip_route_del", {{"dst", "192.168.20.0/24"}, {"gateway", ""}})));
    EXPECT_FALSE(holds(get("ip")["routes"], "dst", "192.168.20.0/24"));
    // The default route is listed as "default" and removed by that text.
    ASSERT_TRUE(isOk(post("ip_route_del", {{"dst", "default"}, {"gateway", "203.0.113.1"}})));
    EXPECT_FALSE(holds(get("ip")["routes"], "dst", "default"));
}

TEST_F(ModelTest, RemovingAnInterfaceTakesItsAddressesAndRoutesAlong) {
    ASSERT_TRUE(isOk(post("if_delete", {{"name", "wg-site"}})));
    json ip = get("ip");
    EXPECT_FALSE(holds(ip["routes"], "dev", "wg-site"));
    EXPECT_FALSE(holds(ip["addresses"], "ifname", "wg-site"));
}

}  // namespace

namespace {

TEST_F(ModelTest, PasswordsAndSharedSecretsAreNeverKept) {
    const std::string secret = "Zq7-never-shown-9x";
    ASSERT_TRUE(isOk(post("sys_user_add", {{"username", "erin"}, {"password", secret}, {"group", "read"}})));
    ASSERT_TRUE(isOk(post("ppp_secret_add", {{"username", "erin-ppp"}, {"password", secret}})));
    ASSERT_TRUE(isOk(post("radius_add", {{"service", "ppp"}, {"address", "192.168.88.13"}, {"secret", secret}})));
    ASSERT_TRUE(isOk(post("file_backup", {{"name", "after-secrets"}})));
    for (const char* action : {"sys_users", "ppp", "radius", "log", "files"})
        EXPECT_EQ(raw(action).find(secret), std::string::npos) << action;
    std::string shell = consoleCommand(*model, "/user print") + consoleCommand(*model, "/log print");
    EXPECT_EQ(shell.find(secret), std::string::npos);
    auto decode = [](const std::string& b64) {
        const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string bytes;
        unsigned acc = 0;
        int bits = 0;
        for (char c : b64) {
            size_t v = chars.find(c);
            if (v == std::string::npos) continue;
            acc = (acc << 6) | unsigned(v);
            if ((bits += 6) >= 8) bytes += char((acc >> (bits -= 8)) & 0xFF);
        }
        return bytes;
    };
    json files = get("files");
    for (const auto& f : files["items"]) {
        std::string content = decode(post("file_download", {{"path", f["path"]}})["content_b64"]);
        EXPECT_FALSE(content.empty());
        EXPECT_EQ(content.find(secret), std::string::npos) << f["path"];
    }
}

}  // namespace
