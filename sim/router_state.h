// The simulated router's tables and the helpers its action handlers share.
// Only the model's own files include this; the server sees router_model.h.
#pragma once
#include "router_model.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// Thrown by validators inside a handler; the dispatcher turns it into
// {"ok":false,"error":reason}.
struct Refusal {
    std::string reason;
};
[[noreturn]] void refuse(std::string reason);

struct IfAddr {
    bool v6 = false;
    std::string local;
    int prefixlen = 0;
    std::string scope;
};

struct Interface {
    std::string name, type, kind, comment, master, mac;
    int mtu = 1500;
    bool up = true;
    bool disabled = false;
    bool physical = false;        // a port of the board: never removed
    Json extra = Json::object();  // kind-specific members (parent, vlan_id, vni, ...)
    std::vector<IfAddr> addrs;
    double trafficBps = 0;  // typical load, drives telemetry and torch
};

// Compact so that a million-route table stays small.
struct Route {
    uint32_t dst = 0;
    uint32_t gateway = 0;
    uint32_t metric = 0;
    uint16_t dev = 0;  // index into RouterModel::devNames
    uint8_t prefix = 0;
    uint8_t proto = 0;  // index into routeProtocols
    bool hasGateway = false;
};
extern const char* const routeProtocols[];
enum RouteProto : uint8_t { ProtoKernel, ProtoStatic, ProtoDhcp, ProtoBgp, ProtoOspf };

struct Lease {
    std::string ip, mac, hostname, expires;
};

struct FileItem {
    std::string name, dir, type, modified, content;
    bool removable = true;
    bool restorable = false;
    std::string path() const { return dir + "/" + name; }
};

struct RouterModel {
    SimScale scale;
    std::string hostname, version, board, arch, kernel, mac, deviceId, platform;
    std::chrono::steady_clock::time_point started;
    double rebootAt = -1;  // model seconds of the last pretended reboot, -1 = none
    long bootUptime = 0;   // uptime at model start

    std::vector<Interface> interfaces;
    std::vector<std::string> devNames;
    std::vector<Route> routes;
    long generatedRoutes = 0;
    std::vector<Lease> leases;
    long generatedLeases = 0;
    std::vector<std::string> dnsServers;

    Json arp, dhcpServers, pools, zones, services;
    Json ipv6Routes, ipv6Neighbors;
    Json users, packages, partitions, netwatch, scanHosts, flows;
    Json pppServers, pppProfiles, pppSecrets, queues, fdb, meshes, radios, dot1x, radius;
    Json clockInfo, quickset, mplsInfo;

    std::vector<std::string> logLines;  // after the generated history
    long generatedLogLines = 0;
    std::vector<FileItem> files;

    // Serialised big answers, rebuilt after a change.
    std::string ipCache, logCache;
    bool ipCacheValid = false;
    bool logCacheValid = false;
};

// --- seeding: router_seed.cpp and each handler file for its own tables
void seedRouter(RouterModel& m);
void seedNetTables(RouterModel& m);
void seedSystemTables(RouterModel& m);
void seedFiles(RouterModel& m);
void seedServiceTables(RouterModel& m);
uint16_t devIndex(RouterModel& m, const std::string& name);

// --- shared helpers (router_text.cpp)
double modelSeconds(const RouterModel& m);
long uptimeSeconds(const RouterModel& m, double seconds);
void pretendReboot(RouterModel& m, const std::string& why);
void logEvent(RouterModel& m, const std::string& text);
std::string wallClockText(long offsetSeconds = 0);

// Bytes that are not valid UTF-8 (8-bit texts from the client's code page) are
// carried through the JSON library as private-use characters and restored on output.
std::string mapInputBytes(std::string_view in);
void unmapOutputBytes(std::string& text);

void appendJsonString(std::string& out, std::string_view s);
void appendUint(std::string& out, uint64_t v);
void appendIpv4(std::string& out, uint32_t addr);
std::string ipv4Text(uint32_t addr);
bool parseIpv4(std::string_view s, uint32_t& out);
bool parseIpv4Net(std::string_view s, uint32_t& addr, int& prefix);  // "/n" optional
bool isIpAddress(const std::string& s);                              // IPv4 or IPv6
bool isPlainName(std::string_view s);                                // letters, digits, . _ -
bool parseNumber(std::string_view s, long lo, long hi, long& out);
std::string base64Encode(std::string_view bytes);
bool base64Decode(std::string_view text, std::string& bytes);
void wipe(std::string& s);

// Request members: strings (numbers are accepted and written in decimal).
std::string textMember(const Json& body, const char* name);
std::string requiredMember(const Json& body, const char* name);

// {"ok":true, ...members}
std::string okAnswer(Json members = Json::object());
Json* findRecord(Json& table, const char* key, const std::string& value);

// --- action handlers, one group per file
struct Call {
    const std::string& query;
    const std::string& method;
    Json body;  // parsed POST body (an object), empty object for GET
    size_t bodySize = 0;
};
using Handler = std::string (*)(RouterModel&, Call&);
struct ActionEntry {
    const char* name;
    Handler handler;
    bool changes;  // needs POST
};
extern const ActionEntry netActions[];
extern const ActionEntry systemActions[];
extern const ActionEntry fileActions[];
extern const ActionEntry serviceActions[];
extern const ActionEntry consoleActions[];

Interface* findInterface(RouterModel& m, const std::string& name);
std::string backupText(const RouterModel& m);
std::string generatedLogLine(long index);
long memUsedKb(double seconds);
double cpuPct(double seconds);  // deterministic history before the stored lines
