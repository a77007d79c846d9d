// Shared pieces of the view handlers (handlers_*.cpp); only they and
// view_populate.cpp include this.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "json/json.h"
#include "views/view_definitions.h"
#include "views/view_table.h"

// One cell: element[member] as text, or the fallback when missing or not a scalar.
struct CellField {
    std::string_view member;
    std::string_view fallback = {};
};

using ElementFilter = bool (*)(const JsonValue& element);

// One row per element of answer[array] (none when it is not an array) that the
// filter keeps; an element that is not an object gives a row of fallbacks.
struct ArrayRows {
    std::string_view array;
    std::span<const CellField> cells;
    ElementFilter keep = nullptr;
};
void appendArrayRows(const JsonValue& answer, const ArrayRows& list, ViewTable& table);
// The row of one element of list.array, when the filter keeps it.
void appendElementRow(const JsonValue& element, const ArrayRows& list, ViewTable& table);
void appendCells(RowBuilder& row, const JsonValue& element, std::span<const CellField> cells);

// The views whose rows are exactly one array's, one row per item (the view definitions name them).
extern const ArrayRows kWireguardList, kBridgeList, kSwitchList, kArpList, kRouteList, kDhcpLeaseList, kPoolList,
    kServiceList, kPppServerList, kPppProfileList, kPppSecretList, kQueueList, kMeshList, kMeshConfigList, kWifiList,
    kDot1xList, kRadiusList, kNetwatchList, kIpScanList, kTorchList, kPackageList, kPartitionList;

// A label/value row: answer[member] with its fallback, or the text derived
// from the whole answer when derive is set.
struct PropertyRow {
    std::string_view label;
    std::string_view member;
    std::string_view fallback = {};
    std::string (*derive)(const JsonValue& answer) = nullptr;
};
void appendPropertyRows(const JsonValue& answer, std::span<const PropertyRow> rows, ViewTable& table);

// asBool(false) of the value mapped to one of two fixed texts.
inline std::string_view flagText(const JsonValue& value, std::string_view yes, std::string_view no) {
    return value.asBool(false) ? yes : no;
}

// Row builders, one per view key, grouped by file.
// handlers_interfaces.cpp
void interfaceRows(const JsonValue& answer, ViewTable& table);
// handlers_ip.cpp
void addressRows(const JsonValue& answer, ViewTable& table);
void dnsRows(const JsonValue& answer, ViewTable& table);
void dhcpServerRows(const JsonValue& answer, ViewTable& table);
void firewallRows(const JsonValue& answer, ViewTable& table);
void ipv6Rows(const JsonValue& answer, ViewTable& table);
// handlers_system.cpp
void resourceRows(const JsonValue& answer, ViewTable& table);
void clockRows(const JsonValue& answer, ViewTable& table);
void quicksetRows(const JsonValue& answer, ViewTable& table);
void userRows(const JsonValue& answer, ViewTable& table);
void fileRows(const JsonValue& answer, ViewTable& table);
void logRows(const JsonValue& answer, ViewTable& table);
// handlers_tools.cpp
// handlers_protocols.cpp
void mplsRows(const JsonValue& answer, ViewTable& table);
void routingRows(const JsonValue& answer, ViewTable& table);
