// The command shell (console action and websocket lines), the telemetry
// document and the identity of the announcements.
#include "model_helpers.h"

#include <set>

namespace {

TEST_F(ModelTest, TerminalActionAnswersHelpAndKnownCommands) {
    json help = post("terminal", {{"cmd", "/help"}});
    ASSERT_TRUE(isOk(help));
    std::string text = help["output"];
    for (const char* cmd : {"/system resource print", "/interface print", "/ip address print", "/log print"}) {
        EXPECT_NE(text.find(cmd), std::string::npos) << cmd;
        json a = post("terminal", {{"cmd", cmd}});
        EXPECT_TRUE(isOk(a)) << cmd;
        EXPECT_FALSE(a["output"].get<std::string>().empty()) << cmd;
    }
    EXPECT_NE(post("terminal", {{"cmd", "/interface print"}})["output"].get<std::string>().find("wg-site"),
              std::string::npos);
    EXPECT_NE(post("terminal", {{"cmd", "/ip address print"}})["output"].get<std::string>().find("192.168.88.1/24"),
              std::string::npos);

    json bad = post("terminal", {{"cmd", "/frobnicate now"}});
    EXPECT_FALSE(isOk(bad));
    EXPECT_NE(bad["error"].get<std::string>().find("frobnicate"), std::string::npos);
    EXPECT_FALSE(isOk(post("terminal", json::object())));
}

TEST_F(ModelTest, ShellLinesUseCrLfAndThePromptNamesTheRouter) {
    EXPECT_EQ(consolePrompt(*model), "[admin@tessaly-office] > ");
    std::string out = consoleCommand(*model, "  /system   resource print ");
    EXPECT_NE(out.find("uptime"), std::string::npos);
    EXPECT_NE(out.find("\r\n"), std::string::npos);
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == '\n') {
            EXPECT_TRUE(i > 0 && out[i - 1] == '\r');
        }
    EXPECT_NE(out.substr(out.size() - 2), "\r\n") << "no trailing line break";
    EXPECT_EQ(consoleCommand(*model, ""), "");
    EXPECT_NE(consoleCommand(*model, "bogus").find("bad command name"), std::string::npos);
}

TEST_F(ModelTest, RenamingTheRouterReachesPromptTelemetryAndIdentity) {
    SimIdentity id = routerIdentity(*model);
    EXPECT_EQ(id.identity, "tessaly-office");
    EXPECT_EQ(id.version, "7.16.2");
    EXPECT_EQ(id.platform, "TessalyOS");
    EXPECT_EQ(id.interfaceName, "bridge");
    EXPECT_EQ(id.mac.size(), 17u);

    consoleCommand(*model, "/system identity set name=branch-gw");
    EXPECT_EQ(routerIdentity(*model).identity, "branch-gw");
    EXPECT_EQ(consolePrompt(*model), "[admin@branch-gw] > ");
    EXPECT_EQ(json::parse(telemetryJson(*model, 1))["hostname"], "branch-gw");
    EXPECT_EQ(get("system")["hostname"], "branch-gw");
    EXPECT_NE(consoleCommand(*model, "/system identity set name=bad;name").find("invalid"), std::string::npos);
}

TEST_F(ModelTest, TelemetryHasTheStatusMembersAndMovesWithTime) {
    json a = json::parse(telemetryJson(*model, 10));
    json b = json::parse(telemetryJson(*model, 70));
    EXPECT_EQ(a["ok"], true);
    for (const char* f : {"cpu_pct", "mem_used_kb", "mem_total_kb", "uptime_sec", "active_flows"})
        EXPECT_TRUE(a[f].is_number()) << f;
    EXPECT_TRUE(a["hostname"].is_string());
    EXPECT_EQ(b["uptime_sec"].get<long>() - a["uptime_sec"].get<long>(), 60);
    EXPECT_LT(a["mem_used_kb"].get<double>(), a["mem_total_kb"].get<double>());
    EXPECT_TRUE(a["cpu_pct"] != b["cpu_pct"] || a["mem_used_kb"] != b["mem_used_kb"]);

    std::set<std::string> listed;
    json interfaces = get("interfaces");
    for (const auto& i : interfaces["interfaces"]) listed.insert(i["name"]);
    bool moving = false;
    for (size_t i = 0; i < a["interfaces"].size(); ++i) {
        const json& e = a["interfaces"][i];
        EXPECT_TRUE(listed.count(e["name"])) << e.dump();
        for (const char* f : {"tx_bps", "rx_bps", "tx_pps", "rx_pps"}) EXPECT_TRUE(e[f].is_number()) << f;
        moving |= e["rx_bps"] != b["interfaces"][i]["rx_bps"];
    }
    EXPECT_EQ(a["interfaces"].size(), listed.size());
    EXPECT_TRUE(moving);
}

}  // namespace
