// Interfaces, ARP, addresses, routes, leases, DNS, DHCP servers, pools,
// firewall zones, listening services and IPv6.
#include "router_state.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Accepts six pairs of hex digits with ':' or '-' between them and writes them in lower case with
// colons, so "2A-" becomes "2a:". This gives the stored entries one spelling. On failure out may
// hold a partial result, so callers must not use it.
bool parseMac(const std::string& text, std::string& out) {
    if (text.size() != 17) return false;
    out.clear();
    for (size_t i = 0; i < 17; ++i) {
        char c = text[i];
        // In groups of three characters the third is the separator, which puts separators at 2, 5,
        // 8, 11 and 14; the length of 17 ends the text after the sixth pair.
        if (i % 3 == 2) {
            if (c != ':' && c != '-') return false;
            out += ':';
        } else {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return true;
}

// Turns a missing interface into a refusal, so callers can use the result without a test. The
// reference leads into m.interfaces and must not be used after that list grows or shrinks.
Interface& existingInterface(RouterModel& m, const std::string& name) {
    Interface* itf = findInterface(m, name);
    if (!itf) refuse("no such interface: " + name);
    return *itf;
}

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined in C++. For 24 the
// shift is 8 and the mask 0xFFFFFF00. The prefix has to lie between 0 and 32.
uint32_t maskOf(int prefix) { return prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix); }

// "default", "0.0.0.0/0" or a network with a clean prefix.
void parseDestination(const std::string& text, uint32_t& dst, int& prefix) {
    if (text == "default") {
        dst = 0;
        prefix = 0;
        return;
    }
    if (!parseIpv4Net(text, dst, prefix)) refuse("dst must be an IPv4 network such as 10.1.0.0/16");
    if (dst & ~maskOf(prefix)) refuse("dst has host bits set: " + text);
}

// Writes the JSON by hand, straight into the answer, without building a document for each route.
// Names and punctuation have to be kept valid here, since nothing checks the result.
void appendRoute(std::string& out, const std::vector<std::string>& quotedDevs, const Route& r) {
    out += "{\"dst\":\"";
    if (r.prefix == 0 && r.dst == 0) {
        out += "default";
    } else {
        appendIpv4(out, r.dst);
        out += '/';
        appendUint(out, r.prefix);
    }
    out += '"';
    // A connected route has no "gateway" member at all, so a reader tells the two kinds apart by
    // its presence.
    if (r.hasGateway) {
        out += ",\"gateway\":\"";
        appendIpv4(out, r.gateway);
        out += '"';
    }
    out += ",\"dev\":";
    // quotedDevs holds the names already quoted and escaped, in the order of m.devNames, so the
    // route's index fits both lists.
    out += quotedDevs[r.dev];
    out += ",\"protocol\":\"";
    out += routeProtocols[r.proto];
    out += "\",\"metric\":";
    appendUint(out, r.metric);
    out += '}';
}

// The texts go through appendJsonString, which supplies the quotes. The member names must match
// those in appendGeneratedLease, because both kinds end up in one list.
void appendLease(std::string& out, const Lease& l) {
    out += "{\"ip\":";
    appendJsonString(out, l.ip);
    out += ",\"mac\":";
    appendJsonString(out, l.mac);
    out += ",\"hostname\":";
    appendJsonString(out, l.hostname);
    out += ",\"expires\":";
    appendJsonString(out, l.expires);
    out += '}';
}

// Derives the whole lease from its number, so large lease counts need no storage and the same i
// gives the same lease each time.
void appendGeneratedLease(std::string& out, long i) {
    char buf[160];
    uint32_t ip = 0xAC100100u + uint32_t(i);
    // Spreads the remaining time over 1 to 1440 minutes: for lease 300, 11100 % 1440 + 1 is 1021,
    // printed as "17h01m". The added 1 keeps a lease from showing no time left.
    long minutes = (i * 37) % 1440 + 1;
    int n = std::snprintf(buf, sizeof buf,
                          "{\"ip\":\"%u.%u.%u.%u\",\"mac\":\"02:d4:%02x:%02x:%02x:%02x\",\"hostname\":\"client-%06ld\","
                          "\"expires\":\"%ldh%02ldm\"}",
                          ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255, unsigned(i >> 24) & 255,
                          unsigned(i >> 16) & 255, unsigned(i >> 8) & 255, unsigned(i) & 255, i, minutes / 60,
                          minutes % 60);
    // snprintf returns the length it wanted to write, so a longer format would need a larger buf
    // to keep n within it.
    out.append(buf, size_t(n));
}

Json interfaceJson(const Interface& i) {
    // A disabled interface shows X alone. Otherwise R stands for running and S for having a
    // master, so a running bridge port shows "RS".
    std::string flags = i.disabled ? "X" : std::string(i.up ? "R" : "") + (i.master.empty() ? "" : "S");
    Json j = {{"flags", flags},
              {"name", i.name},
              {"type", i.type},
              {"mtu", i.mtu},
              {"operstate", i.up && !i.disabled ? "UP" : "DOWN"},
              {"comment", i.comment},
              {"info_kind", i.kind},
              {"master", i.master},
              {"mac", i.mac}};
    // The members that depend on the kind, such as vlan_id or parent, are added last; one with the
    // same name as a member above would replace it.
    for (auto& [k, v] : i.extra.items()) j[k] = v;
    return j;
}

// --- interfaces

std::string actInterfaces(RouterModel& m, Call&) {
    Json list = Json::array();
    for (const auto& i : m.interfaces) list.push_back(interfaceJson(i));
    return okAnswer({{"interfaces", std::move(list)}});
}

// One row describes a kind for actIfCreate: the label shown to users, the MTU used when the
// request gives none, and the checks that apply.
struct KindSpec {
    const char* kind;
    const char* type;
    int mtu;
    // needsParent demands an existing parent interface, needsRemote demands remote_ip, and hasMac
    // makes actIfCreate assign a MAC.
    bool needsParent, needsRemote, hasMac;
};
// The kind is compared after lowering the request's text, so the first column must be in lower
// case. A new kind with members of its own also needs a branch in actIfCreate.
const KindSpec kinds[] = {
    {"vlan", "VLAN", 1500, true, false, true},
    {"bridge", "Bridge", 1500, false, false, true},
    {"wireguard", "WireGuard", 1420, false, false, false},
    {"vxlan", "VXLAN", 1450, false, false, true},
    {"gre", "GRE", 1476, false, true, false},
    {"ipip", "IPIP", 1480, false, true, false},
    {"eoip", "EoIP", 1458, false, true, true},
    {"bond", "Bond", 1500, false, false, true},
    {"dummy", "Dummy", 1500, false, false, true},
    {"macvlan", "MACVLAN", 1500, true, false, true},
};
// These are the mode names of the Linux bonding driver, compared exactly, case included.
const char* const bondModes[] = {"802.3ad",   "balance-rr",  "active-backup", "balance-xor",
                                 "broadcast", "balance-tlb", "balance-alb"};

// The new interface is a local object until the checks are through, so a refusal at any point
// leaves the model as it was.
std::string actIfCreate(RouterModel& m, Call& c) {
    std::string kind = requiredMember(c.body, "kind");
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    const KindSpec* kindRow = nullptr;
    for (const auto& k : kinds)
        if (kind == k.kind) kindRow = &k;
    if (!kindRow) refuse("unsupported interface type: " + kind);
    std::string name = requiredMember(c.body, "name");
    // Linux keeps an interface name in 16 bytes with the closing zero, which leaves 15 for the
    // name.
    if (!isPlainName(name) || name.size() > 15) refuse("name must be 1 to 15 letters, digits, '.', '_' or '-'");
    // Names must be unique because parents, masters, ARP entries and routes refer to an interface
    // by name or by an index into the names.
    if (findInterface(m, name)) refuse("interface " + name + " already exists");

    Interface itf;
    itf.name = name;
    itf.type = kindRow->type;
    itf.kind = kindRow->kind;
    itf.mtu = kindRow->mtu;
    itf.comment = textMember(c.body, "comment");
    std::string mtu = textMember(c.body, "mtu");
    long v = 0;
    // An empty mtu keeps the default of the kind. v is reused by the numeric checks further down,
    // so each one has to store its value before the next begins.
    if (!mtu.empty()) {
        if (!parseNumber(mtu, 68, 65535, v)) refuse("mtu must be a number from 68 to 65535");
        itf.mtu = int(v);
    }
    std::string parent = textMember(c.body, "parent");
    if (kindRow->needsParent) {
        if (parent.empty()) refuse("parent is required for a " + kind + " interface");
        // Called just for its refusal when the parent does not exist. For kinds that need no
        // parent, a parent in the request is ignored.
        existingInterface(m, parent);
        itf.extra["parent"] = parent;
    }
    if (kind == "vlan") {
        if (!parseNumber(textMember(c.body, "vlan_id"), 1, 4094, v)) refuse("vlan_id must be a number from 1 to 4094");
        // The same VLAN number may exist on different parents; it is the pair of parent and number
        // that must be unique. The message names the interface that already holds it.
        for (const auto& o : m.interfaces)
            if (o.kind == "vlan" && o.extra.value("parent", "") == parent && o.extra.value("vlan_id", 0) == v)
                refuse("VLAN " + std::to_string(v) + " already exists on " + parent + " (" + o.name + ")");
        itf.extra["vlan_id"] = v;
    }
    if (kind == "vxlan") {
        if (!parseNumber(textMember(c.body, "vni"), 1, 16777215, v)) refuse("vni must be a number from 1 to 16777215");
        itf.extra["vni"] = v;
    }
    // An address that is present is checked for every kind, but it is stored just for the four
    // tunnel kinds named below. remote_ip may be left out unless the kind needs it, and local_ip
    // may be left out in general.
    for (const char* key : {"local_ip", "remote_ip"}) {
        std::string ip = textMember(c.body, key);
        if (ip.empty()) {
            if (kindRow->needsRemote && std::string(key) == "remote_ip")
                refuse("remote_ip is required for a " + kind + " tunnel");
            continue;
        }
        if (!isIpAddress(ip)) refuse(std::string(key) + " must be an IP address");
        if (kind == "vxlan" || kind == "gre" || kind == "ipip" || kind == "eoip") itf.extra[key] = ip;
    }
    if (kind == "bond") {
        std::string mode = textMember(c.body, "bond_mode");
        // An omitted mode becomes 802.3ad, which then passes the same lookup as a mode from the
        // request.
        if (mode.empty()) mode = "802.3ad";
        if (std::find(std::begin(bondModes), std::end(bondModes), mode) == std::end(bondModes))
            refuse("unknown bond_mode: " + mode);
        itf.extra["bond_mode"] = mode;
    }
    if (kindRow->hasMac) {
        char mac[32];
        // The last two bytes hold the number of interfaces before this one is added: 12 gives
        // 00:0c and 300 gives 01:2c.
        std::snprintf(mac, sizeof mac, "02:54:73:0b:%02x:%02x", unsigned(m.interfaces.size() >> 8) & 255,
                      unsigned(m.interfaces.size()) & 255);
        itf.mac = mac;
    }
    logEvent(m, "info interface: " + kind + " interface " + name + " created");
    m.interfaces.push_back(std::move(itf));
    // The cached "ip" answer lists interfaces with their state, so it has to be rebuilt even
    // though the new interface has no address yet.
    m.ipCacheValid = false;
    return okAnswer({{"name", name}});
}

// Runs the refusals first and then removes what hangs on the interface: bridge membership, routes,
// ARP entries and at last the interface itself.
std::string actIfDelete(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "name");
    Interface& itf = existingInterface(m, name);
    if (itf.physical) refuse(name + " is a physical interface and cannot be removed");
    // Interfaces built on top of this one, such as VLANs, block the removal, and the message names
    // the first of them.
    for (const auto& o : m.interfaces)
        if (o.extra.value("parent", "") == name) refuse(name + " is in use by " + o.name);
    // Ports of a removed bridge or bond stay and simply lose their master.
    for (auto& o : m.interfaces)
        if (o.master == name) o.master.clear();
    auto dev = std::find(m.devNames.begin(), m.devNames.end(), name);
    if (dev != m.devNames.end()) {
        // Routes hold the index of the name, so the routes are removed but the name stays in
        // devNames. Erasing it would shift the later indexes and tie other routes to the wrong
        // device.
        auto idx = uint16_t(dev - m.devNames.begin());
        std::erase_if(m.routes, [&](const Route& r) { return r.dev == idx; });
    }
    // The entries to keep are collected in a new list, which avoids erasing from the list during
    // the walk.
    Json kept = Json::array();
    for (auto& e : m.arp)
        if (e.value("interface", "") != name) kept.push_back(e);
    m.arp = std::move(kept);
    // itf refers to the erased element, or to its neighbour, from here on; the log line therefore
    // uses name.
    m.interfaces.erase(m.interfaces.begin() + (&itf - m.interfaces.data()));
    m.ipCacheValid = false;
    logEvent(m, "info interface: interface " + name + " removed");
    return okAnswer();
}

std::string actIfComment(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "name");
    Interface& itf = existingInterface(m, name);
    // An empty comment clears the old one. The cached "ip" answer holds no comments, so it stays
    // valid.
    itf.comment = textMember(c.body, "comment");
    return okAnswer();
}

// --- ARP

std::string actArpTable(RouterModel& m, Call&) { return okAnswer({{"arp", m.arp}}); }

std::string actArpAdd(RouterModel& m, Call& c) {
    std::string ip = requiredMember(c.body, "ip");
    uint32_t addr = 0;
    if (!parseIpv4(ip, addr)) refuse("ip must be an IPv4 address");
    std::string mac;
    if (!parseMac(requiredMember(c.body, "mac"), mac)) refuse("mac must look like 02:00:00:aa:bb:cc");
    std::string ifname = requiredMember(c.body, "interface");
    existingInterface(m, ifname);
    // The address is written back in its usual form, so the duplicate check below can compare
    // texts.
    ip = ipv4Text(addr);
    // An entry is identified by address and interface together, so the same address may appear on
    // two interfaces. The ARP table is not part of the cached "ip" answer, so no reset is needed
    // here.
    for (const auto& e : m.arp)
        if (e.value("ip", "") == ip && e.value("interface", "") == ifname)
            refuse("an ARP entry for " + ip + " on " + ifname + " already exists");
    m.arp.push_back({{"flags", "S"},
                     {"ip", ip},
                     {"mac", mac},
                     {"interface", ifname},
                     {"vrf", "main"},
                     {"bridge_port", ""},
                     {"hostname", ""},
                     {"status", "permanent"}});
    return okAnswer();
}

std::string actArpDel(RouterModel& m, Call& c) {
    std::string ip = requiredMember(c.body, "ip");
    // The interface is optional: without it, the first entry with this address goes, whichever
    // interface it is on.
    std::string ifname = textMember(c.body, "interface");
    for (size_t i = 0; i < m.arp.size(); ++i) {
        const Json& e = m.arp[i];
        if (e.value("ip", "") == ip && (ifname.empty() || e.value("interface", "") == ifname)) {
            // e refers into the list and is invalid after this, and the indexes behind it shift,
            // so the function returns at once. One request removes one entry.
            m.arp.erase(i);
            return okAnswer();
        }
    }
    // Reached when nothing matched. refuse does not return, which is why no return statement
    // follows.
    refuse("no ARP entry for " + ip + (ifname.empty() ? "" : " on " + ifname));
}

// --- the "ip" answer: addresses, routes, leases and DNS servers

const std::string& ipAnswer(RouterModel& m) {
    // The answer can hold very many routes and leases, so it is kept as text and built again just
    // after a change. Code that alters interfaces, addresses, routes, leases or DNS servers must
    // clear ipCacheValid, or readers get the old text.
    if (m.ipCacheValid) return m.ipCache;
    std::string& out = m.ipCache;
    out.clear();
    // A rough estimate of 88 bytes a route and 100 a generated lease, which avoids repeated
    // copying as the text grows. A wrong estimate costs time, not correctness.
    out.reserve(m.routes.size() * 88 + size_t(m.generatedLeases) * 100 + 8192);
    Json addrs = Json::array();
    for (const auto& i : m.interfaces) {
        Json info = Json::array();
        for (const auto& a : i.addrs)
            info.push_back({{"family", a.v6 ? "inet6" : "inet"},
                            {"local", a.local},
                            {"prefixlen", a.prefixlen},
                            {"scope", a.scope}});
        addrs.push_back({{"ifname", i.name}, {"operstate", i.up && !i.disabled ? "UP" : "DOWN"}, {"addr_info", info}});
    }
    out += "{\"ok\":true,\"addresses\":";
    out += addrs.dump();
    out += ",\"routes\":[";
    // Each device name is escaped once here and not once per route, which pays off when thousands
    // of routes share a few devices.
    std::vector<std::string> quotedDevs;
    for (const auto& name : m.devNames) {
        quotedDevs.emplace_back();
        appendJsonString(quotedDevs.back(), name);
    }
    for (size_t i = 0; i < m.routes.size(); ++i) {
        if (i) out += ',';
        appendRoute(out, quotedDevs, m.routes[i]);
    }
    out += "],\"dhcp_leases\":[";
    bool first = true;
    for (const auto& l : m.leases) {
        if (!first) out += ',';
        first = false;
        appendLease(out, l);
    }
    // Generated leases follow the stored ones in the same list. first is carried over from the
    // loop above, so the comma is right even when there are no stored leases.
    for (long i = 0; i < m.generatedLeases; ++i) {
        if (!first) out += ',';
        first = false;
        appendGeneratedLease(out, i);
    }
    out += "],\"dns_servers\":";
    out += Json(m.dnsServers).dump();
    out += '}';
    // Set at the very end: if something throws while the text is being built, the flag stays false
    // and the next call starts again from an empty string.
    m.ipCacheValid = true;
    return out;
}

// Returns a copy of the cached text, so handleRouterAction can work on the answer without altering
// the cache.
std::string actIp(RouterModel& m, Call&) { return ipAnswer(m); }

std::string actAddrAdd(RouterModel& m, Call& c) {
    std::string text = requiredMember(c.body, "address");
    uint32_t addr = 0;
    int prefix = 0;
    if (!parseIpv4Net(text, addr, prefix))
        refuse("address must be an IPv4 address with a prefix, such as 192.168.50.1/24");
    Interface& itf = existingInterface(m, requiredMember(c.body, "interface"));
    // addr still has its host bits here, since this is the address of the router itself; the
    // network is worked out below for the route.
    std::string local = ipv4Text(addr);
    // Address and prefix must both match to count as a duplicate, so the same address with another
    // prefix is accepted.
    for (const auto& a : itf.addrs)
        if (!a.v6 && a.local == local && a.prefixlen == prefix)
            refuse(local + "/" + std::to_string(prefix) + " is already set on " + itf.name);
    itf.addrs.push_back({false, local, prefix, "global"});
    if (prefix < 32) {
        Route r;
        r.dst = addr & maskOf(prefix);
        r.prefix = uint8_t(prefix);
        r.dev = devIndex(m, itf.name);
        r.proto = ProtoKernel;
        // A second address in the same network on the same interface finds the route already there
        // and does not add it twice.
        bool exists = std::any_of(m.routes.begin(), m.routes.end(), [&](const Route& o) {
            return o.dst == r.dst && o.prefix == r.prefix && o.dev == r.dev && !o.hasGateway;
        });
        if (!exists) m.routes.push_back(r);
    }
    m.ipCacheValid = false;
    logEvent(m, "info address: " + local + "/" + std::to_string(prefix) + " added on " + itf.name);
    return okAnswer();
}

// The address has to be given with its prefix, because actAddrAdd allows one address with two
// different prefixes on an interface.
std::string actAddrDel(RouterModel& m, Call& c) {
    std::string text = requiredMember(c.body, "address");
    Interface& itf = existingInterface(m, requiredMember(c.body, "interface"));
    uint32_t addr = 0;
    int prefix = 0;
    if (!parseIpv4Net(text, addr, prefix)) refuse("address must be an IPv4 address with a prefix");
    std::string local = ipv4Text(addr);
    // IPv6 addresses are passed over; the comparison uses the text ipv4Text makes, the same form
    // actAddrAdd stores.
    auto it = std::find_if(itf.addrs.begin(), itf.addrs.end(),
                           [&](const IfAddr& a) { return !a.v6 && a.local == local && a.prefixlen == prefix; });
    if (it == itf.addrs.end()) refuse("no address " + text + " on " + itf.name);
    itf.addrs.erase(it);
    uint16_t dev = devIndex(m, itf.name);
    uint32_t net = addr & maskOf(prefix);
    auto r = std::find_if(m.routes.begin(), m.routes.end(), [&](const Route& o) {
        return o.proto == ProtoKernel && o.dst == net && o.prefix == prefix && o.dev == dev && !o.hasGateway;
    });
    if (r != m.routes.end()) m.routes.erase(r);
    m.ipCacheValid = false;
    logEvent(m, "info address: " + local + "/" + std::to_string(prefix) + " removed from " + itf.name);
    return okAnswer();
}

std::string actRouteAdd(RouterModel& m, Call& c) {
    Route r;
    // The prefix is parsed into an int, the type parseDestination writes, and narrowed afterwards;
    // its range of 0 to 32 fits uint8_t.
    int prefix = 0;
    parseDestination(requiredMember(c.body, "dst"), r.dst, prefix);
    r.prefix = uint8_t(prefix);
    std::string gw = textMember(c.body, "gateway");
    std::string ifname = textMember(c.body, "interface");
    // A route needs to lead somewhere. With just an interface it is stored without a gateway; with
    // just a gateway, the interface is looked up below.
    if (gw.empty() && ifname.empty()) refuse("a gateway or an interface is required");
    if (!gw.empty()) {
        if (!parseIpv4(gw, r.gateway)) refuse("gateway must be an IPv4 address");
        r.hasGateway = true;
    }
    if (!ifname.empty()) {
        // Refuses an unknown name before devIndex is asked for its index. When the interface is
        // named, the gateway is not compared with the connected networks.
        existingInterface(m, ifname);
        r.dev = devIndex(m, ifname);
    } else {
        // Resolve the outgoing interface through the connected networks.
        int best = -1;
        // The longest matching prefix wins: a gateway inside both a connected /16 and a connected
        // /24 takes the device of the /24. best starts at -1 so that a match with prefix 0 would
        // still count, and between equal prefixes the first stays.
        for (const auto& o : m.routes)
            if (o.proto == ProtoKernel && !o.hasGateway && o.prefix > best && (r.gateway & maskOf(o.prefix)) == o.dst) {
                best = o.prefix;
                r.dev = o.dev;
            }
        if (best < 0) refuse("gateway " + gw + " is not on a connected network");
    }
    std::string metric = textMember(c.body, "metric");
    long v = 0;
    if (!metric.empty()) {
        if (!parseNumber(metric, 0, 65535, v)) refuse("metric must be a number from 0 to 65535");
        r.metric = uint32_t(v);
    }
    r.proto = ProtoStatic;
    // The metric is not compared, so a route that differs just in its metric is a duplicate. With
    // a gateway the device is ignored as well; without one the device tells two routes apart.
    for (const auto& o : m.routes)
        if (o.dst == r.dst && o.prefix == r.prefix && o.hasGateway == r.hasGateway && o.gateway == r.gateway &&
            (r.hasGateway || o.dev == r.dev))
            refuse("this route already exists");
    m.routes.push_back(r);
    m.ipCacheValid = false;
    logEvent(m, "info route: static route " + ipv4Text(r.dst) + "/" + std::to_string(prefix) + " added");
    return okAnswer();
}

std::string actRouteDel(RouterModel& m, Call& c) {
    uint32_t dst = 0, gw = 0;
    int prefix = 0;
    std::string dstText = requiredMember(c.body, "dst");
    parseDestination(dstText, dst, prefix);
    std::string gwText = textMember(c.body, "gateway");
    if (!gwText.empty() && !parseIpv4(gwText, gw)) refuse("gateway must be an IPv4 address");
    bool hasGw = !gwText.empty();
    // Without a gateway in the request, just routes without one match. Protocol, metric and device
    // are not compared, so connected routes can be removed too, and the first match is the one
    // that goes.
    auto it = std::find_if(m.routes.begin(), m.routes.end(), [&](const Route& o) {
        return o.dst == dst && o.prefix == prefix && o.hasGateway == hasGw && (!hasGw || o.gateway == gw);
    });
    if (it == m.routes.end()) refuse("no such route: " + dstText + (hasGw ? " via " + gwText : ""));
    m.routes.erase(it);
    m.ipCacheValid = false;
    logEvent(m, "info route: route " + dstText + " removed");
    return okAnswer();
}

// --- DHCP servers, pools, firewall, services, IPv6

std::string actDhcpServers(RouterModel& m, Call&) { return okAnswer({{"servers", m.dhcpServers}}); }
// Unlike the zones and services, this list can change at run time, through actPoolAdd and
// actPoolDel.
std::string actPools(RouterModel& m, Call&) { return okAnswer({{"pools", m.pools}}); }
std::string actZones(RouterModel& m, Call&) { return okAnswer({{"zones", m.zones}}); }
std::string actServices(RouterModel& m, Call&) { return okAnswer({{"services", m.services}}); }

// Takes either "first-last" or a network with a prefix; a bare address is neither. Both ends are
// compared as numbers, so the first may equal the last but not exceed it.
bool validRange(const std::string& range) {
    uint32_t a = 0, b = 0;
    int prefix = 0;
    size_t dash = range.find('-');
    if (dash == std::string::npos) return range.find('/') != std::string::npos && parseIpv4Net(range, a, prefix);
    return parseIpv4(range.substr(0, dash), a) && parseIpv4(range.substr(dash + 1), b) && a <= b;
}

std::string actPoolAdd(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "name");
    if (!isPlainName(name)) refuse("name may hold only letters, digits, '.', '_' and '-'");
    if (findRecord(m.pools, "name", name)) refuse("pool " + name + " already exists");
    std::string ranges = requiredMember(c.body, "ranges");
    size_t start = 0;
    // "<=" lets an empty last part be seen: after the comma in "x," start equals the size, the
    // part is empty, and validRange refuses it. With "<" a trailing comma would slip through.
    while (start <= ranges.size()) {
        size_t comma = ranges.find(',', start);
        std::string part = ranges.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!validRange(part)) refuse("ranges must be address ranges such as 10.0.0.10-10.0.0.99 or 10.0.1.0/24");
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::string next = textMember(c.body, "next_pool");
    if (next.empty()) next = "none";
    // The next pool must already exist. The new pool is not in the list yet, so it cannot name
    // itself.
    if (next != "none" && !findRecord(m.pools, "name", next)) refuse("no such pool: " + next);
    m.pools.push_back(
        {{"name", name}, {"ranges", ranges}, {"next_pool", next}, {"comment", textMember(c.body, "comment")}});
    return okAnswer();
}

std::string actPoolDel(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "name");
    Json* p = findRecord(m.pools, "name", name);
    if (!p) refuse("no such pool: " + name);
    // The difference of the two pointers is the index, because a JSON array keeps its elements
    // side by side. p was found in the list, so element 0 exists.
    m.pools.erase(size_t(p - &m.pools[0]));
    return okAnswer();
}

// The addresses are gathered from the interfaces at each call, so nothing has to be reset when
// they change; routes and neighbours come from the seeded lists.
std::string actIpv6(RouterModel& m, Call&) {
    Json addrs = Json::array();
    for (const auto& i : m.interfaces)
        for (const auto& a : i.addrs)
            if (a.v6)
                addrs.push_back(
                    {{"address", a.local + "/" + std::to_string(a.prefixlen)}, {"iface", i.name}, {"scope", a.scope}});
    return okAnswer({{"addresses", addrs}, {"routes", m.ipv6Routes}, {"neighbors", m.ipv6Neighbors}});
}

}  // namespace

// Needs m.leases to be filled already, because each stored lease gives one ARP entry with the same
// address, MAC and host name.
void seedNetTables(RouterModel& m) {
    m.arp = Json::array();
    for (const auto& l : m.leases) {
        // rfind with position 0 tests for a prefix. The subnet decides between the guest VLAN, the
        // voice VLAN and the bridge.
        bool guest = l.ip.rfind("192.168.10.", 0) == 0, voip = l.ip.rfind("192.168.20.", 0) == 0;
        // The first condition that holds picks the port, so a guest gets wlan1 whatever the host
        // name is. Names that match nothing fall through to ether2.
        const char* port = guest || l.hostname.rfind("laptop", 0) == 0 || l.hostname.rfind("phone", 0) == 0 ? "wlan1"
                           : l.hostname == "nas-office"                                                     ? "ether3"
                           : l.hostname == "meeting-tv"                                                     ? "ether4"
                                                                                                            : "ether2";
        m.arp.push_back({{"flags", "D"},
                         {"ip", l.ip},
                         {"mac", l.mac},
                         {"interface", guest  ? "vlan10-guest"
                                       : voip ? "vlan20-voip"
                                              : "bridge"},
                         {"vrf", "main"},
                         {"bridge_port", port},
                         {"hostname", l.hostname},
                         {"status", l.hostname == "desk-reception" ? "stale" : "reachable"}});
    }
    // The neighbour on the uplink; its MAC is the one the IPv6 neighbour table below gives for the
    // gateway on ether1.
    m.arp.push_back({{"flags", "D"},
                     {"ip", "203.0.113.1"},
                     {"mac", "02:cc:00:71:13:01"},
                     {"interface", "ether1"},
                     {"vrf", "main"},
                     {"bridge_port", ""},
                     {"hostname", ""},
                     {"status", "reachable"}});
    m.arp.push_back({{"flags", "S"},
                     {"ip", "192.168.88.5"},
                     {"mac", "02:1a:2b:00:00:05"},
                     {"interface", "bridge"},
                     {"bridge_port", "ether2"},
                     {"hostname", "ups-monitor"},
                     {"status", "permanent"}});
    // The J in the raw string's delimiter lets the text hold quotes and brackets unescaped. A
    // typing error in these literals shows when a model is created, since parse then throws.
    m.dhcpServers = Json::parse(R"J([
        {"section":"lan","interface":"bridge","start":100,"limit":150,"leasetime":"12h","ignore":false},
        {"section":"guest","interface":"vlan10-guest","start":100,"limit":100,"leasetime":"1h","ignore":false},
        {"section":"voip","interface":"vlan20-voip","start":10,"limit":40,"leasetime":"24h","ignore":false},
        {"section":"wan","interface":"ether1","start":100,"limit":150,"leasetime":"12h","ignore":true}])J");
    // findRecord looks pools up by name, so the names must differ. A next_pool other than "none"
    // refers to another entry, as dhcp-guest does to guest-overflow.
    m.pools = Json::parse(R"J([
        {"name":"dhcp-lan","ranges":"192.168.88.100-192.168.88.249","next_pool":"none","comment":"office LAN"},
        {"name":"dhcp-guest","ranges":"192.168.10.100-192.168.10.199","next_pool":"guest-overflow","comment":"guest Wi-Fi"},
        {"name":"guest-overflow","ranges":"192.168.10.200-192.168.10.250","comment":""},
        {"name":"dhcp-voip","ranges":"192.168.20.10-192.168.20.49","next_pool":"none","comment":"desk phones"},
        {"name":"ppp-clients","ranges":"10.50.0.2-10.50.0.254","next_pool":"none","comment":"PPPoE subscribers"},
        {"name":"vpn-staff","ranges":"10.10.0.10-10.10.0.200","next_pool":"none","comment":"WireGuard road warriors"}])J");
    m.zones = Json::parse(R"J([
        {"name":"lan","input":"ACCEPT","output":"ACCEPT","forward":"ACCEPT","masq":false,"network":"lan"},
        {"name":"wan","input":"REJECT","output":"ACCEPT","forward":"REJECT","masq":true,"network":"wan wan6 pppoe"},
        {"name":"guest","input":"REJECT","output":"ACCEPT","forward":"REJECT","masq":false,"network":"guest"},
        {"name":"voip","input":"REJECT","output":"ACCEPT","forward":"ACCEPT","masq":false,"network":"voip"},
        {"name":"vpn","input":"ACCEPT","output":"ACCEPT","forward":"ACCEPT","masq":false,"network":"wg0 wg_site"}])J");
    m.services = Json::parse(R"J([
        {"name":"api-https","proto":"tcp","address":"0.0.0.0","port":443,"state":"LISTEN"},
        {"name":"api-http","proto":"tcp","address":"192.168.88.1","port":80,"state":"LISTEN"},
        {"name":"ssh","proto":"tcp","address":"0.0.0.0","port":22,"state":"LISTEN"},
        {"name":"quillet","proto":"tcp","address":"0.0.0.0","port":8291,"state":"LISTEN"},
        {"name":"dns","proto":"udp","address":"0.0.0.0","port":53,"state":"UNCONN"},
        {"name":"dns-tcp","proto":"tcp","address":"0.0.0.0","port":53,"state":"LISTEN"},
        {"name":"dhcp","proto":"udp","address":"0.0.0.0","port":67,"state":"UNCONN"},
        {"name":"ntp","proto":"udp","address":"0.0.0.0","port":123,"state":"UNCONN"},
        {"name":"wireguard","proto":"udp","address":"0.0.0.0","port":51820,"state":"UNCONN"},
        {"name":"wireguard-site","proto":"udp","address":"0.0.0.0","port":51821,"state":"UNCONN"},
        {"name":"discovery","proto":"udp","address":"0.0.0.0","port":5678,"state":"UNCONN"},
        {"name":"api-https6","proto":"tcp","address":"::","port":443,"state":"LISTEN"}])J");
    // An empty gateway marks a directly connected network. The gateway fd00:20::2 of the last
    // route lies inside the /126 listed just before it.
    m.ipv6Routes = Json::parse(R"J([
        {"dst":"::/0","dev":"ether1","gateway":"fe80::cc:ff:fe71:1301"},
        {"dst":"2001:db8:ff::/64","dev":"ether1","gateway":""},
        {"dst":"2001:db8:88::/64","dev":"bridge","gateway":""},
        {"dst":"fd00:88::/64","dev":"bridge","gateway":""},
        {"dst":"fd00:10::/64","dev":"vlan10-guest","gateway":""},
        {"dst":"fd00:20::/126","dev":"wg-site","gateway":""},
        {"dst":"fd00:30::/48","dev":"wg-site","gateway":"fd00:20::2"}])J");
    m.ipv6Neighbors = Json::parse(R"J([
        {"ip":"fe80::cc:ff:fe71:1301","dev":"ether1","lladdr":"02:cc:00:71:13:01"},
        {"ip":"fd00:88::10","dev":"bridge","lladdr":"02:1a:2b:00:00:10"},
        {"ip":"2001:db8:88::23","dev":"bridge","lladdr":"02:1a:2b:00:00:23"},
        {"ip":"fe80::1a:2bff:fe00:24","dev":"bridge","lladdr":"02:1a:2b:00:00:24"},
        {"ip":"fd00:10::65","dev":"vlan10-guest","lladdr":"02:6c:11:00:01:01"}])J");
}

// Rows marked true need a POST with a JSON object, which their handlers read through c.body. A new
// row has to stand before the null one, where the search in findAction stops.
const ActionEntry netActions[] = {
    {"interfaces", actInterfaces, false},
    {"if_create", actIfCreate, true},
    {"if_delete", actIfDelete, true},
    {"if_comment", actIfComment, true},
    {"arp_table", actArpTable, false},
    {"ip_arp_add", actArpAdd, true},
    {"ip_arp_del", actArpDel, true},
    {"ip", actIp, false},
    {"ip_addr_add", actAddrAdd, true},
    {"ip_addr_del", actAddrDel, true},
    {"ip_route_add", actRouteAdd, true},
    {"ip_route_del", actRouteDel, true},
    {"dhcp_servers", actDhcpServers, false},
    {"ip_pools", actPools, false},
    {"ip_pool_add", actPoolAdd, true},
    {"ip_pool_del", actPoolDel, true},
    {"fw_zones", actZones, false},
    {"ip_services", actServices, false},
    {"ipv6", actIpv6, false},
    {nullptr, nullptr, false},
};
