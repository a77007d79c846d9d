// The small office router the simulator starts with, and the generated bulk of
// big tables for load tests.
#include "router_state.h"

#include <algorithm>
#include <cstdio>

// Fills a RouterModel with a fixed office setup, driven by seedRouter: identity fields first, then
// interfaces, routes, leases and log. The order matters, because the router's own MAC is read from
// the seeded bridge and the log is dated from bootUptime. Extra routes requested through the scale
// settings are built here as real entries, whereas for extra leases and log lines only a clamped
// count is stored. Interfaces, routes and log lines are appended, so the model should start out
// empty.
const char* const routeProtocols[] = {"kernel", "static", "dhcp", "bgp", "ospf"};

// Routes store a small index instead of a device name. The name is searched for linearly and
// appended on first use, so repeated calls with one name return the same index. Entries must not
// be reordered or removed while routes refer to them.
uint16_t devIndex(RouterModel& m, const std::string& name) {
    for (size_t i = 0; i < m.devNames.size(); ++i)
        if (m.devNames[i] == name) return static_cast<uint16_t>(i);
    m.devNames.push_back(name);
    return static_cast<uint16_t>(m.devNames.size() - 1);
}

namespace {

constexpr long maxRoutes = 3L << 20;          // 100.64.0.0/10 and 10.128.0.0/9 cut into /30s
constexpr long maxLeases = (1L << 20) - 512;  // 172.16.0.0/12 from .1.0 on
constexpr long maxLogLines = 2000000;

// One row of the interface table. An empty master means the interface belongs to no bridge, and up
// and disabled are separate: ether5 is down but enabled, while pppoe-out1 is administratively
// disabled.
struct IfSeed {
    const char* name;
    const char* type;
    const char* kind;
    const char* master;
    int mtu;
    bool up, disabled, physical;
    const char* comment;
    double bps;
};

// Row order is significant, since the position of a row becomes the last byte of its MAC address.
// Insert new rows at the end, or the link-local addresses further down stop matching.
const IfSeed ifSeeds[] = {
    {"lo", "Loopback", "", "", 65536, true, false, true, "", 2e3},
    {"ether1", "Ethernet", "", "", 1500, true, false, true, "WAN uplink (fibre CPE)", 48e6},
    {"ether2", "Ethernet", "", "bridge", 1500, true, false, true, "Büro", 31e6},
    {"ether3", "Ethernet", "", "bridge", 1500, true, false, true, "Café printer / NAS", 4.2e6},
    {"ether4", "Ethernet", "", "bridge", 1500, true, false, true, "meeting room", 1.8e6},
    {"ether5", "Ethernet", "", "bridge", 1500, false, false, true, "", 0},
    {"sfp1", "Ethernet", "", "", 1500, false, false, true, "spare SFP cage", 0},
    {"wlan1", "Wireless", "wlan", "bridge", 1500, true, false, true, "5 GHz staff", 12e6},
    {"wlan2", "Wireless", "wlan", "bridge", 1500, true, false, true, "2.4 GHz legacy", 0.9e6},
    {"bridge", "Bridge", "bridge", "", 1500, true, false, false, "LAN", 46e6},
    {"vlan10-guest", "VLAN", "vlan", "", 1500, true, false, false, "Gäste 📶", 3.1e6},
    {"vlan20-voip", "VLAN", "vlan", "", 1500, true, false, false, "desk phones", 0.4e6},
    {"wg0", "WireGuard", "wireguard", "", 1420, true, false, false, "remote staff", 2.6e6},
    {"wg-site", "WireGuard", "wireguard", "", 1420, true, false, false, "tunnel to 東京-gw", 7.5e6},
    {"pppoe-out1", "PPPoE", "pppoe", "", 1492, false, true, false, "backup DSL uplink", 0},
};

void seedInterfaces(RouterModel& m) {
    int n = 0;
    for (const auto& s : ifSeeds) {
        Interface itf;
        itf.name = s.name;
        itf.type = s.type;
        itf.kind = s.kind;
        itf.master = s.master;
        itf.mtu = s.mtu;
        itf.up = s.up;
        itf.disabled = s.disabled;
        itf.physical = s.physical;
        itf.comment = s.comment;
        itf.trafficBps = s.bps;
        char mac[32];
        // The counter advances for lo too, although its result is discarded there, so ether1 gets
        // suffix 01 and ether2 gets 02.
        std::snprintf(mac, sizeof mac, "02:54:73:0a:88:%02x", n++);
        itf.mac = itf.name == "lo" ? "00:00:00:00:00:00" : mac;
        m.interfaces.push_back(std::move(itf));
    }
    // Dereferences the lookup without a check, so it may only be given names that are already in
    // m.interfaces.
    auto at = [&](const char* name) -> Interface& { return *findInterface(m, name); };
    // The bridge and both VLANs share the MAC of ether2, replacing the ones numbered in the loop.
    at("bridge").mac = at("ether2").mac;
    at("vlan10-guest").mac = at("ether2").mac;
    at("vlan20-voip").mac = at("ether2").mac;
    at("vlan10-guest").extra = {{"parent", "bridge"}, {"vlan_id", 10}};
    at("vlan20-voip").extra = {{"parent", "bridge"}, {"vlan_id", 20}};
    at("wg0").mac = "";
    at("wg-site").mac = "";
    at("wg0").extra = {{"listen_port", 51820}};
    // This remote address has its own /32 route through ether1 in seedRoutes; change both
    // together.
    at("wg-site").extra = {{"listen_port", 51821}, {"remote_ip", "198.51.100.77"}};
    at("pppoe-out1").mac = "";
    at("pppoe-out1").extra = {{"parent", "sfp1"}};

    auto addr = [&](const char* ifname, bool v6, const char* local, int len, const char* scope) {
        at(ifname).addrs.push_back({v6, local, len, scope});
    };
    addr("lo", false, "127.0.0.1", 8, "host");
    addr("lo", true, "::1", 128, "host");
    addr("ether1", false, "203.0.113.10", 24, "global");
    addr("ether1", true, "2001:db8:ff::10", 64, "global");
    // Link-local addresses are derived from the MAC by the EUI-64 scheme: 02:54:73:0a:88:01 has
    // its 02 bit flipped and ff:fe inserted in the middle, giving fe80::54:73ff:fe0a:8801. The
    // bridge address ends in 8802 because it uses the MAC of ether2.
    addr("ether1", true, "fe80::54:73ff:fe0a:8801", 64, "link");
    addr("bridge", false, "192.168.88.1", 24, "global");
    addr("bridge", true, "fd00:88::1", 64, "global");
    addr("bridge", true, "2001:db8:88::1", 64, "global");
    addr("bridge", true, "fe80::54:73ff:fe0a:8802", 64, "link");
    addr("vlan10-guest", false, "192.168.10.1", 24, "global");
    addr("vlan10-guest", true, "fd00:10::1", 64, "global");
    addr("vlan20-voip", false, "192.168.20.1", 24, "global");
    addr("wg0", false, "10.10.0.1", 24, "global");
    addr("wg-site", false, "10.20.0.1", 30, "global");
    addr("wg-site", true, "fd00:20::1", 126, "global");

    if (m.scale.invalidUtf8) {
        Interface old;
        // The byte e9 is é in Latin-1 but is not valid UTF-8 on its own. The escape has to stay at
        // the end of the literal, as a following hex digit would be read as part of it.
        old.name = mapInputBytes("lab-caf\xe9");
        old.type = "VLAN";
        old.kind = "vlan";
        old.mtu = 1500;
        old.comment = mapInputBytes("named on a Latin-1 console: caf\xe9");
        old.mac = at("ether2").mac;
        old.extra = {{"parent", "bridge"}, {"vlan_id", 30}};
        m.interfaces.push_back(std::move(old));
    }
}

void seedRoutes(RouterModel& m) {
    struct RouteSeed {
        const char* dst;
        const char* gw;
        const char* dev;
        RouteProto proto;
        uint32_t metric;
    };
    const RouteSeed seeds[] = {
        {"0.0.0.0/0", "203.0.113.1", "ether1", ProtoDhcp, 1},
        {"10.10.0.0/24", "", "wg0", ProtoKernel, 0},
        {"10.20.0.0/30", "", "wg-site", ProtoKernel, 0},
        {"10.30.0.0/16", "10.20.0.2", "wg-site", ProtoStatic, 10},
        {"10.40.0.0/16", "10.20.0.2", "wg-site", ProtoOspf, 20},
        {"172.31.255.0/24", "10.20.0.2", "wg-site", ProtoOspf, 20},
        {"192.168.10.0/24", "", "vlan10-guest", ProtoKernel, 0},
        {"192.168.20.0/24", "", "vlan20-voip", ProtoKernel, 0},
        {"192.168.88.0/24", "", "bridge", ProtoKernel, 0},
        {"198.51.100.77/32", "203.0.113.1", "ether1", ProtoStatic, 1},
        {"203.0.113.0/24", "", "ether1", ProtoKernel, 0},
    };
    for (const auto& s : seeds) {
        Route r;
        int prefix = 0;
        parseIpv4Net(s.dst, r.dst, prefix);
        r.prefix = static_cast<uint8_t>(prefix);
        // An empty gateway string marks a directly connected network, and the gateway field is
        // then left at its default.
        r.hasGateway = *s.gw != 0;
        if (r.hasGateway) parseIpv4(s.gw, r.gateway);
        r.dev = devIndex(m, s.dev);
        r.proto = s.proto;
        r.metric = s.metric;
        m.routes.push_back(r);
    }
    // The branch office peers over the site tunnel and hands us its table.
    long n = std::clamp(m.scale.routes, 0L, maxRoutes);
    m.generatedRoutes = n;
    m.routes.reserve(m.routes.size() + size_t(n));
    uint32_t peer = 0;
    parseIpv4("10.20.0.2", peer);
    // Resolved once before the loop, which avoids a name search for each of up to 3,145,728
    // routes.
    uint16_t dev = devIndex(m, "wg-site");
    for (long i = 0; i < n; ++i) {
        Route r;
        r.dst = i < (1L << 20) ? 0x64400000u + uint32_t(i) * 4 : 0x0A800000u + uint32_t(i - (1L << 20)) * 4;
        r.prefix = 30;
        r.hasGateway = true;
        r.gateway = peer;
        r.dev = dev;
        r.proto = ProtoBgp;
        // Metrics cycle from 20 to 26, so index 6 gets 26 and index 7 is back at 20.
        r.metric = 20 + uint32_t(i % 7);
        m.routes.push_back(r);
    }
}

// Assigns the named leases, replacing any existing list, and records how many more are wanted
// without creating them. The DNS server list is set here as well.
void seedLeases(RouterModel& m) {
    m.leases = {
        {"192.168.88.10", "02:1a:2b:00:00:10", "nas-office", "23h41m"},
        {"192.168.88.11", "02:1a:2b:00:00:11", "printer-2f", "22h07m"},
        {"192.168.88.23", "02:1a:2b:00:00:23", "laptop-anna", "11h15m"},
        {"192.168.88.24", "02:1a:2b:00:00:24", "laptop-ben", "9h52m"},
        {"192.168.88.31", "02:1a:2b:00:00:31", "desk-reception", "17h30m"},
        {"192.168.88.45", "02:1a:2b:00:00:45", "phone-carla", "3h12m"},
        {"192.168.88.52", "02:1a:2b:00:00:52", "meeting-tv", "20h01m"},
        {"192.168.10.101", "02:6c:11:00:01:01", "guest-tablet", "47m"},
        {"192.168.10.102", "02:6c:11:00:01:02", "", "31m"},
        {"192.168.20.11", "02:0f:55:00:20:11", "voip-desk-11", "23h58m"},
        {"192.168.20.12", "02:0f:55:00:20:12", "voip-desk-12", "23h58m"},
    };
    m.generatedLeases = std::clamp(m.scale.leases, 0L, maxLeases);
    m.dnsServers = {"192.168.88.1", "1.1.1.1", "9.9.9.9", "2001:db8:ff::53"};
}

void seedLog(RouterModel& m) {
    m.generatedLogLines = std::clamp(m.scale.logLines, 0L, maxLogLines);
    // Boot lies in the past, so it is a negative offset in seconds. With the uptime of 274629 set
    // in seedRouter, the entry at 20000 is passed on as -254629. Keep each entry below the uptime
    // and in ascending order, as lines are appended in table order.
    long boot = -m.bootUptime;
    const struct {
        long at;
        const char* text;
    } lines[] = {
        {0, "info system: router started, TessalyOS 7.16.2 on TR-4011"},
        {2, "info interface: ether1 link up (1Gbps/full)"},
        {2, "info interface: ether2 link up (1Gbps/full)"},
        {3, "info interface: ether3 link up (1Gbps/full)"},
        {3, "info interface: ether4 link up (100Mbps/full)"},
        {4, "info bridge: bridge port ether2 entered forwarding state"},
        {5, "info dhcp-client: ether1 got 203.0.113.10/24 from 203.0.113.1"},
        {6, "info wireguard: wg-site handshake with 198.51.100.77:51821 complete"},
        {9, "info ospf: neighbor 10.20.0.2 on wg-site is Full"},
        {12, "info bgp: peer 10.20.0.2 (AS 64513) established"},
        {15, "info wireless: wlan1 started on channel 36, 80 MHz"},
        {15, "info wireless: wlan2 started on channel 6, 20 MHz"},
        {40, "info ntp: clock synchronised to time1.example.net (stratum 2)"},
        {600, "info dhcp: lease 192.168.88.23 assigned to 02:1a:2b:00:00:23 (laptop-anna)"},
        {1800, "warning pppoe: pppoe-out1 is disabled, backup uplink not active"},
        {3600, "info system: user admin logged in from 192.168.88.23 via api"},
        {7200, "warning firewall: 14 inbound connection attempts dropped on ether1"},
        {9000, "info dhcp: lease 192.168.10.101 assigned to 02:6c:11:00:01:01 (guest-tablet)"},
        {9600, "error netwatch: 203.0.113.254 is down"},
        {11000, "info wireguard: wg0 peer anna-laptop handshake complete"},
        {20000, "info system: configuration backup tessaly-office-weekly.backup saved"},
    };
    for (const auto& l : lines) m.logLines.push_back(wallClockText(boot + l.at) + " " + l.text);
}

}  // namespace

// Returns the first interface with an exactly matching name, or null if there is none. The pointer
// refers to the element inside m.interfaces, so don't keep it while interfaces are being added.
Interface* findInterface(RouterModel& m, const std::string& name) {
    for (auto& i : m.interfaces)
        if (i.name == name) return &i;
    return nullptr;
}

void seedRouter(RouterModel& m) {
    m.hostname = "tessaly-office";
    m.version = "7.16.2";
    m.platform = "TessalyOS";
    m.board = "TR-4011";
    m.arch = "arm64";
    m.kernel = "6.6.52";
    m.deviceId = "TR4011-7F3A-91C2";
    // 3 days, 4 hours, 17 minutes and 9 seconds, in seconds. It must be set before seedLog runs.
    m.bootUptime = 3 * 86400 + 4 * 3600 + 17 * 60 + 9;
    seedInterfaces(m);
    // The router reports the bridge's MAC, which seedInterfaces has by now copied from ether2. The
    // lookup is unchecked and relies on the bridge row being in the table.
    m.mac = findInterface(m, "bridge")->mac;
    seedRoutes(m);
    seedLeases(m);
    seedLog(m);
}
