// Views of the PPP, queue, mesh, wireless, MPLS, routing, 802.1X and RADIUS answers.
#include <string>

#include "views/view_handlers.h"

namespace {

// service_name has to stay first, because kServiceName in the remove forms reads cell 0; the same
// holds for the leading name or username in the profile, secret, queue and mesh tables below.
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
// address must stay in cell 1 for the remove form. The port fallbacks repeat the defaults of the
// add form.
constexpr CellField kRadiusCells[] = {{"service"}, {"address"}, {"auth_port", "1812"}, {"acct_port", "1813"}};

// No derive function is set, so the members are shown as they come; the three rows appear even
// when the answer lacks a member.
constexpr PropertyRow kRoutingRows[] = {
    {"FRR Summary", "frr_summary"},
    {"BGP Summary", "bgp_summary"},
    {"OSPF Neighbors", "ospf_neighbors"},
};

}  // namespace

const ArrayRows kPppServerList{"servers", kPppServerCells};

const ArrayRows kPppProfileList{"profiles", kPppProfileCells};

const ArrayRows kPppSecretList{"secrets", kPppSecretCells};

const ArrayRows kQueueList{"queues", kQueueCells};
// Reads the "fdb" entries, while kMeshConfigList below reads the meshes that the add and remove
// forms work on.
const ArrayRows kMeshList{"fdb", kFdbCells};

const ArrayRows kMeshConfigList{"meshes", kMeshCells};

const ArrayRows kWifiList{"radios", kRadioCells};

void mplsRows(const JsonValue& answer, ViewTable& table) {
    // Two fixed rows of three cells, written even for an empty answer; a missing platform_labels
    // leaves " labels" without a number.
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
const ArrayRows kDot1xList{"entries", kDot1xCells};

const ArrayRows kRadiusList{"servers", kRadiusCells};
