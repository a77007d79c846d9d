// Views of the PPP, queue, mesh, wireless, MPLS, routing, 802.1X and RADIUS answers.
#include <string>

#include "views/view_handlers.h"

namespace {

constexpr CellField kPppServerCells[] = {
    {"service_name"}, {"interface"}, {"default_profile"}, {"max_mtu"}, {"max_mru"},
};
constexpr CellField kPppProfileCells[] = {
    {"name"}, {"local_address"}, {"remote_address"}, {"rate_limit"}, {"dns"},
};
constexpr CellField kPppSecretCells[] = {{"username"}, {"service"}, {"remote_ip"}, {"rate_limit"}};
constexpr CellField kQueueCells[] = {{"name"}, {"interface"}, {"rate_mbps"}};
constexpr CellField kFdbCells[] = {{"mac"}, {"dev"}, {"state"}};
constexpr CellField kMeshCells[] = {{"name"}, {"protocol"}, {"ports"}, {"mtu"}};
constexpr CellField kRadioCells[] = {{"name"}, {"status"}, {"channel"}};
constexpr CellField kDot1xCells[] = {{"interface"}, {"role"}, {"auth_types"}, {"radius"}};
constexpr CellField kRadiusCells[] = {{"service"}, {"address"}, {"auth_port", "1812"}, {"acct_port", "1813"}};

constexpr PropertyRow kRoutingRows[] = {
    {"FRR Summary", "frr_summary"},
    {"BGP Summary", "bgp_summary"},
    {"OSPF Neighbors", "ospf_neighbors"},
};

}  // namespace

void pppServerRows(const JsonValue& answer, ViewTable& table) {
    appendArrayRows(answer, "servers", kPppServerCells, table);
}

void pppProfileRows(const JsonValue& answer, ViewTable& table) {
    appendArrayRows(answer, "profiles", kPppProfileCells, table);
}

void pppSecretRows(const JsonValue& answer, ViewTable& table) {
    appendArrayRows(answer, "secrets", kPppSecretCells, table);
}

void queueRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, "queues", kQueueCells, table); }
void meshRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, "fdb", kFdbCells, table); }

void meshConfigRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, "meshes", kMeshCells, table); }

void wifiRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, "radios", kRadioCells, table); }

void mplsRows(const JsonValue& answer, ViewTable& table) {
    RowBuilder(table)
        .cell("MPLS kernel")
        .cell(answer.get("kernel_mpls"))
        .cell(answer.get("platform_labels").asString("") + " labels");
    RowBuilder(table)
        .cell("LDP")
        .cell(flagText(answer.get("ldpd_running"), "Running", "Stopped"))
        .cell(answer.get("routes"));
}

void routingRows(const JsonValue& answer, ViewTable& table) { appendPropertyRows(answer, kRoutingRows, table); }
void dot1xRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, "entries", kDot1xCells, table); }

void radiusRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, "servers", kRadiusCells, table); }
