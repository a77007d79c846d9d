// PPP, queues, mesh, wireless, MPLS, routing protocols, 802.1X and RADIUS.
#include "router_state.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Splits "a,b , c" into trimmed parts; empty parts are kept so callers can refuse them.
std::vector<std::string> splitList(const std::string& text) {
    // The result has at least one part: an empty text gives one empty part, and "a," gives "a" and
    // "". Callers whose member may be left out therefore test for an empty text before they split.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Only spaces are trimmed. A part made of spaces alone leaves b at npos, and substr would
        // throw on that position, so that case is turned into an empty string instead. For " c"
        // both b and e are 1, which keeps one character.
        size_t b = part.find_first_not_of(' '), e = part.find_last_not_of(' ');
        parts.push_back(b == std::string::npos ? std::string() : part.substr(b, e - b + 1));
        if (comma == std::string::npos) return parts;
        // After a trailing comma start equals text.size(). substr accepts that position and
        // returns an empty string, which becomes the last part.
        start = comma + 1;
    }
}

// Throws through refuse at the first part that is not in the list, so returning at all means the
// whole text passed. The comparison is exact and case-sensitive, an empty part matches none of the
// lists used here, and repeated parts are accepted.
void checkAllowed(const std::string& member, const std::string& text, std::initializer_list<const char*> allowed) {
    for (const auto& part : splitList(text)) {
        bool ok = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return part == a; });
        if (!ok) {
            std::string list;
            for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
            refuse(member + " accepts only " + list);
        }
    }
}

// "10M", "20M/50M", "512k/2M".
bool validRate(const std::string& text) {
    // One side of a rate is 1 to 9 digits with at most one unit letter after them. For "512k" d
    // stops at 3, the size is 4 and 'k' is a known unit, so it passes. For "10Mb" d is 2 and two
    // characters are left over, so it fails.
    auto one = [](const std::string& s) {
        size_t d = 0;
        while (d < s.size() && s[d] >= '0' && s[d] <= '9') ++d;
        if (d == 0 || d > 9) return false;
        return d == s.size() || (d + 1 == s.size() && std::string("kKMG").find(s[d]) != std::string::npos);
    };
    // Only the first slash splits the text. In "1M/2M/3M" the right half is "2M/3M", which fails
    // the unit test, and "10M/" fails because its right half has no digits.
    size_t slash = text.find('/');
    if (slash == std::string::npos) return one(text);
    return one(text.substr(0, slash)) && one(text.substr(slash + 1));
}

// An empty text selects the fallback, which is returned without a range check, so a caller must
// pass one that lies between lo and hi. Any other text has to parse within the bounds or the
// request is refused with both bounds in the message.
long numberMember(const Json& body, const char* name, long lo, long hi, long fallback) {
    std::string text = textMember(body, name);
    if (text.empty()) return fallback;
    long v = 0;
    if (!parseNumber(text, lo, hi, v))
        refuse(std::string(name) + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
}

// Refuses by throwing, so handlers call it before they change a table. It checks the name at that
// moment only; the records keep the interface as text, not as a link to the Interface object.
void checkInterface(RouterModel& m, const std::string& name) {
    if (!findInterface(m, name)) refuse("no such interface: " + name);
}

// Shared by the delete handlers whose key alone decides which record goes. The what text is used
// only in the refusal, as in "no such mesh: x".
void removeRecord(Json& table, const char* key, const std::string& value, const char* what) {
    Json* r = findRecord(table, key, value);
    if (!r) refuse(std::string("no such ") + what + ": " + value);
    // findRecord points into the table's array, so the distance from the first element is the
    // index that erase wants: the third record gives 2. The null check has to come first, because
    // table[0] on an empty array would add a null element.
    table.erase(size_t(r - &table[0]));
}

// --- PPP

std::string actPpp(RouterModel& m, Call&) {
    // The secrets can be returned whole because their records hold no password: actPppSecretAdd
    // drops it and the seeded rows have none.
    return okAnswer({{"servers", m.pppServers}, {"profiles", m.pppProfiles}, {"secrets", m.pppSecrets}});
}

// All checks run before the single push_back, so a refusal thrown midway leaves the table as it
// was. The other add handlers below keep the same order, and new checks belong above the push_back
// too.
std::string actPppServerAdd(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "service_name");
    if (!isPlainName(name)) refuse("service_name may hold only letters, digits, '.', '_' and '-'");
    if (findRecord(m.pppServers, "service_name", name)) refuse("PPPoE service " + name + " already exists");
    std::string ifname = requiredMember(c.body, "interface");
    checkInterface(m, ifname);
    long mtu = numberMember(c.body, "max_mtu", 64, 65535, 1480);
    long mru = numberMember(c.body, "max_mru", 64, 65535, 1480);
    // mrru stays a text because it is either the word disabled or a number. The parsed v serves
    // only the range check; the record keeps what was sent, while max_mtu and max_mru are stored
    // as numbers.
    std::string mrru = textMember(c.body, "mrru");
    if (mrru.empty()) mrru = "disabled";
    long v = 0;
    if (mrru != "disabled" && !parseNumber(mrru, 1500, 65535, v)) refuse("mrru must be disabled or 1500 to 65535");
    // The fallback profile is looked up like a named one. It is found once seedServiceTables has
    // run, since that creates "default" and actPppProfileDel refuses to remove it.
    std::string profile = textMember(c.body, "default_profile");
    if (profile.empty()) profile = "default";
    if (!findRecord(m.pppProfiles, "name", profile)) refuse("no such profile: " + profile);
    std::string auth = textMember(c.body, "auth");
    // The default list leaves out mschap1, so that method has to be asked for by name. The text is
    // stored as it was sent, not as the trimmed parts that checkAllowed looks at.
    if (auth.empty()) auth = "pap,chap,mschap2";
    checkAllowed("auth", auth, {"pap", "chap", "mschap1", "mschap2"});
    m.pppServers.push_back({{"service_name", name},
                            {"interface", ifname},
                            {"default_profile", profile},
                            {"max_mtu", mtu},
                            {"max_mru", mru},
                            {"mrru", mrru},
                            {"auth", auth}});
    return okAnswer();
}

std::string actPppServerDel(RouterModel& m, Call& c) {
    removeRecord(m.pppServers, "service_name", requiredMember(c.body, "service_name"), "PPPoE service");
    return okAnswer();
}

// Every member except the name is optional, and one left out is stored as an empty string, the
// same form the seeded default profile uses.
std::string actPppProfileAdd(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "name");
    if (!isPlainName(name)) refuse("name may hold only letters, digits, '.', '_' and '-'");
    if (findRecord(m.pppProfiles, "name", name)) refuse("profile " + name + " already exists");
    // Scratch output for parseIpv4. Only the success of the parse matters, since the profile
    // stores the original texts.
    uint32_t a = 0;
    std::string local = textMember(c.body, "local_address");
    if (!local.empty() && !parseIpv4(local, a)) refuse("local_address must be an IPv4 address");
    // Two kinds of value share this member: an IPv4 address is tried first, then the name of an
    // existing pool. The record does not say which one it holds, so code reading it has to tell
    // them apart again.
    std::string remote = textMember(c.body, "remote_address");
    if (!remote.empty() && !parseIpv4(remote, a) && !findRecord(m.pools, "name", remote))
        refuse("remote_address must be an IPv4 address or the name of a pool");
    std::string rate = textMember(c.body, "rate_limit");
    if (!rate.empty() && !validRate(rate)) refuse("rate_limit must look like 10M or 20M/50M");
    std::string dns = textMember(c.body, "dns");
    // splitList turns an empty text into one empty part, so this guard keeps an omitted dns from
    // being tested as an address.
    if (!dns.empty())
        for (const auto& s : splitList(dns))
            if (!isIpAddress(s)) refuse("dns must be IP addresses separated by commas");
    m.pppProfiles.push_back(
        {{"name", name}, {"local_address", local}, {"remote_address", remote}, {"rate_limit", rate}, {"dns", dns}});
    return okAnswer();
}

std::string actPppProfileDel(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "name");
    // New servers fall back to "default" and actPppSecretAdd writes it into each new secret, so
    // removing it would leave records naming a profile that is gone.
    if (name == "default" || name == "default-encryption")
        refuse("the built-in profile " + name + " cannot be removed");
    // Servers refer to their profile by name, so one still in use must stay. The refusal names the
    // first server found: with the seeded tables, deleting pppoe-subscribers is refused because of
    // pppoe-branch.
    for (const auto& s : m.pppServers)
        if (s.value("default_profile", "") == name)
            refuse("profile " + name + " is used by " + s.value("service_name", std::string()));
    removeRecord(m.pppProfiles, "name", name, "profile");
    return okAnswer();
}

std::string actPppSecretAdd(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "username");
    // Only whether a password was given matters here; it is not kept.
    std::string password = textMember(c.body, "password");
    // The flag is taken before the wipe because the text cannot be consulted afterwards. The wipe
    // comes ahead of the refusals below, since refuse throws and would skip a later one; a missing
    // password is therefore reported further down.
    bool hasPassword = !password.empty();
    wipe(password);
    // isPlainName does not allow '@', so a copy with each '@' turned into '.' is tested instead.
    // "kiosk@branch" is checked as "kiosk.branch" but looked up and stored unchanged.
    std::string plain = name;
    std::replace(plain.begin(), plain.end(), '@', '.');
    if (!isPlainName(plain)) refuse("username may hold only letters, digits, '.', '_', '-' and '@'");
    if (findRecord(m.pppSecrets, "username", name)) refuse("PPP secret " + name + " already exists");
    if (!hasPassword) refuse("password is required");
    std::string rate = textMember(c.body, "rate_limit");
    if (!rate.empty() && !validRate(rate)) refuse("rate_limit must look like 10M or 20M/50M");
    std::string remote = textMember(c.body, "remote_ip");
    uint32_t a = 0;
    // An omitted address is stored as "*", so the record always holds either that mark or an IPv4
    // address and is not left empty.
    if (remote.empty()) remote = "*";
    if (remote != "*" && !parseIpv4(remote, a)) refuse("remote_ip must be * or an IPv4 address");
    // service and profile are fixed here; the request cannot choose them. Only seeded rows carry
    // other values, such as pppoe with pppoe-subscribers.
    m.pppSecrets.push_back(
        {{"username", name}, {"service", "any"}, {"profile", "default"}, {"remote_ip", remote}, {"rate_limit", rate}});
    return okAnswer();
}

std::string actPppSecretDel(RouterModel& m, Call& c) {
    removeRecord(m.pppSecrets, "username", requiredMember(c.body, "username"), "PPP secret");
    return okAnswer();
}

// --- queues

std::string actQueues(RouterModel& m, Call&) { return okAnswer({{"queues", m.queues}}); }

std::string actQueueAdd(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "name");
    if (!isPlainName(name)) refuse("name may hold only letters, digits, '.', '_' and '-'");
    // Names are unique over the whole table, not per interface, which lets actQueueDel find a
    // queue by name alone.
    if (findRecord(m.queues, "name", name)) refuse("queue " + name + " already exists");
    std::string ifname = requiredMember(c.body, "interface");
    checkInterface(m, ifname);
    std::string rateText = requiredMember(c.body, "rate_mbps");
    char* end = nullptr;
    double rate = std::strtod(rateText.c_str(), &end);
    // end still at the start means nothing was converted, and a character left at end means
    // trailing text, as in "10M". The range test is written as a negated condition so that "nan",
    // which strtod accepts, is refused too: both comparisons are false for it. "200.5" passes.
    if (end == rateText.c_str() || *end || !(rate > 0 && rate <= 100000))
        refuse("rate_mbps must be a number above 0 and at most 100000");
    m.queues.push_back({{"name", name}, {"interface", ifname}, {"rate_mbps", rate}});
    return okAnswer();
}

std::string actQueueDel(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "name");
    std::string ifname = textMember(c.body, "interface");
    Json* q = findRecord(m.queues, "name", name);
    // The interface is optional, but when given it must match the record, which is why
    // removeRecord is not used. A mismatch gets the same answer as an unknown name. The null test
    // has to stay first, as the second half reads through q.
    if (!q || (!ifname.empty() && q->value("interface", "") != ifname)) refuse("no such queue: " + name);
    m.queues.erase(size_t(q - &m.queues[0]));
    return okAnswer();
}

// --- mesh and wireless

std::string actMesh(RouterModel& m, Call&) { return okAnswer({{"fdb", m.fdb}, {"meshes", m.meshes}}); }

std::string actMeshAdd(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "name");
    if (!isPlainName(name)) refuse("name may hold only letters, digits, '.', '_' and '-'");
    if (findRecord(m.meshes, "name", name)) refuse("mesh " + name + " already exists");
    std::string protocol = textMember(c.body, "protocol");
    if (protocol.empty()) protocol = "hwmp-plus";
    // The protocol is checked for its form only, not against a list, so any single plain word is
    // accepted.
    if (!isPlainName(protocol)) refuse("protocol must be a single word such as hwmp-plus");
    std::string ports = textMember(c.body, "ports");
    // A mesh may be created without ports, and the guard keeps splitList's single empty part from
    // being looked up as an interface. "wlan1, ether4" checks both names, while the record keeps
    // the text with its space.
    if (!ports.empty())
        for (const auto& p : splitList(ports)) checkInterface(m, p);
    long mtu = numberMember(c.body, "mtu", 68, 65535, 1500);
    m.meshes.push_back({{"name", name}, {"protocol", protocol}, {"ports", ports}, {"mtu", mtu}});
    return okAnswer();
}

std::string actMeshDel(RouterModel& m, Call& c) {
    removeRecord(m.meshes, "name", requiredMember(c.body, "name"), "mesh");
    return okAnswer();
}

// The radios come from seedServiceTables, and no action in serviceActions changes them.
std::string actWireless(RouterModel& m, Call&) { return okAnswer({{"radios", m.radios}}); }

// --- MPLS and routing protocols

std::string actMpls(RouterModel& m, Call&) { return okAnswer(m.mplsInfo); }

// Only the three counts follow the model; peers, states and addresses are fixed text. The route
// table is walked twice on each call, which takes time in proportion to its size. With 10 routes,
// 3 of them BGP and 1 OSPF, the texts report 10, 3 and 1.
std::string actRouting(RouterModel& m, Call&) {
    size_t bgp =
        size_t(std::count_if(m.routes.begin(), m.routes.end(), [](const Route& r) { return r.proto == ProtoBgp; }));
    size_t ospf =
        size_t(std::count_if(m.routes.begin(), m.routes.end(), [](const Route& r) { return r.proto == ProtoOspf; }));
    return okAnswer({{"frr_summary", "routing daemons running: bgpd, ospfd, ldpd, staticd; RIB holds " +
                                         std::to_string(m.routes.size()) + " IPv4 routes"},
                     {"bgp_summary", "local AS 64512, router-id 192.168.88.1; peer 10.20.0.2 AS 64513 Established, " +
                                         std::to_string(bgp) + " prefixes received"},
                     {"ospf_neighbors",
                      "10.20.0.2 Full/DR via wg-site (area 0.0.0.0), " + std::to_string(ospf) + " routes learned"}});
}

// --- 802.1X and RADIUS

std::string actDot1x(RouterModel& m, Call&) { return okAnswer({{"entries", m.dot1x}}); }

std::string actDot1xAdd(RouterModel& m, Call& c) {
    std::string ifname = requiredMember(c.body, "interface");
    checkInterface(m, ifname);
    // An interface has at most one entry, whatever its role, so actDot1xDel can use the interface
    // as its key.
    if (findRecord(m.dot1x, "interface", ifname)) refuse("802.1X is already set up on " + ifname);
    std::string role = textMember(c.body, "role");
    if (role.empty()) role = "server";
    if (role != "server" && role != "client") refuse("role must be server or client");
    std::string types = textMember(c.body, "auth_types");
    if (types.empty()) types = "dot1x";
    // Both methods may be combined, as in "dot1x,mac-auth". The default passes through the same
    // check as a value that was sent.
    checkAllowed("auth_types", types, {"dot1x", "mac-auth"});
    std::string radius = textMember(c.body, "radius");
    if (radius.empty()) radius = "default";
    m.dot1x.push_back({{"interface", ifname}, {"role", role}, {"auth_types", types}, {"radius", radius}});
    return okAnswer();
}

std::string actDot1xDel(RouterModel& m, Call& c) {
    removeRecord(m.dot1x, "interface", requiredMember(c.body, "interface"), "802.1X entry");
    return okAnswer();
}

std::string actRadius(RouterModel& m, Call&) { return okAnswer({{"servers", m.radius}}); }

// The address is the key, so a server that handles several services is entered once with a list
// such as "ppp,dot1x", not once per service.
std::string actRadiusAdd(RouterModel& m, Call& c) {
    std::string service = requiredMember(c.body, "service");
    checkAllowed("service", service, {"ppp", "dot1x", "wireless", "login", "hotspot"});
    std::string address = requiredMember(c.body, "address");
    if (!isIpAddress(address)) refuse("address must be an IP address");
    if (findRecord(m.radius, "address", address)) refuse("RADIUS server " + address + " already exists");
    // The shared secret must be present; the simulator never stores it.
    std::string secret = textMember(c.body, "secret");
    // As with the PPP password, the flag is taken first, then the text is wiped, and only then may
    // refuse throw for a missing secret.
    bool hasSecret = !secret.empty();
    wipe(secret);
    if (!hasSecret) refuse("secret is required");
    // 1812 and 1813 are the standard RADIUS ports for authentication and accounting.
    long auth = numberMember(c.body, "auth_port", 1, 65535, 1812);
    long acct = numberMember(c.body, "acct_port", 1, 65535, 1813);
    std::string timeout = textMember(c.body, "timeout");
    if (timeout.empty()) timeout = "300ms";
    // digits is the position of the first character that is not a digit, which is also the length
    // of the number. "300ms" gives 3 and the unit "ms"; "ms" gives 0 and is refused, and so is a
    // number of more than six digits before its unit.
    size_t digits = timeout.find_first_not_of("0123456789");
    std::string unit = digits == std::string::npos ? "" : timeout.substr(digits);
    if (digits == 0 || digits > 6 || (unit != "" && unit != "ms" && unit != "s"))
        refuse("timeout must be a duration such as 300ms or 1s");
    m.radius.push_back(
        {{"service", service}, {"address", address}, {"auth_port", auth}, {"acct_port", acct}, {"timeout", timeout}});
    return okAnswer();
}

std::string actRadiusDel(RouterModel& m, Call& c) {
    removeRecord(m.radius, "address", requiredMember(c.body, "address"), "RADIUS server");
    return okAnswer();
}

}  // namespace

// m.interfaces and m.arp must be filled before this runs, because the forwarding table is built
// from them. The tables are assigned, not extended, so a second call would discard what handlers
// had added.
void seedServiceTables(RouterModel& m) {
    m.pppServers = Json::parse(R"J([
        {"service_name":"pppoe-branch","interface":"ether5","default_profile":"pppoe-subscribers","max_mtu":1480,"max_mru":1480,"mrru":"disabled","auth":"pap,chap,mschap2"},
        {"service_name":"pppoe-lab","interface":"vlan20-voip","default_profile":"default","max_mtu":1492,"max_mru":1492,"mrru":"1600","auth":"chap,mschap2"}])J");
    // The first two rows are the ones actPppProfileDel protects, and "default" must exist for the
    // add handlers' fallback. pppoe-subscribers is named by the server pppoe-branch above.
    m.pppProfiles = Json::parse(R"J([
        {"name":"default","local_address":"","remote_address":"","rate_limit":"","dns":""},
        {"name":"default-encryption","local_address":"","remote_address":"","rate_limit":"","dns":""},
        {"name":"pppoe-subscribers","local_address":"10.50.0.1","remote_address":"ppp-clients","rate_limit":"20M/50M","dns":"10.50.0.1,9.9.9.9"}])J");
    m.pppSecrets = Json::parse(R"J([
        {"username":"branch-kiosk","service":"pppoe","profile":"pppoe-subscribers","remote_ip":"10.50.0.20","rate_limit":"5M/10M"},
        {"username":"warehouse","service":"pppoe","profile":"pppoe-subscribers","remote_ip":"*","rate_limit":"20M/20M"},
        {"username":"lab-bench","service":"any","profile":"default","remote_ip":"*","rate_limit":""}])J");
    m.queues = Json::parse(R"J([
        {"name":"wan-shaper","interface":"ether1","rate_mbps":950},
        {"name":"guest-limit","interface":"vlan10-guest","rate_mbps":50},
        {"name":"voip-priority","interface":"vlan20-voip","rate_mbps":10},
        {"name":"nas-backup","interface":"bridge","rate_mbps":200.5}])J");
    // The table joins two sources: the bridge's own ports as permanent entries, then neighbours
    // seen behind a port as learned ones. It is a snapshot taken at seeding.
    m.fdb = Json::array();
    for (const auto& i : m.interfaces)
        if (i.master == "bridge") m.fdb.push_back({{"mac", i.mac}, {"dev", i.name}, {"state", "permanent"}});
    // Neighbours without a bridge_port are left out; value() supplies an empty text when the
    // member is missing.
    for (const auto& e : m.arp)
        if (!e.value("bridge_port", std::string()).empty())
            m.fdb.push_back({{"mac", e.value("mac", "")}, {"dev", e.value("bridge_port", "")}, {"state", "learned"}});
    m.meshes = Json::parse(R"J([
        {"name":"mesh-office","protocol":"hwmp-plus","ports":"wlan1,ether4","mtu":1500},
        {"name":"mesh-yard","protocol":"hwmp-plus","ports":"wlan2","mtu":1500}])J");
    // The J delimiter of the raw string is needed here: "(5180 MHz)" is followed by a quote, and
    // that pair would end a plain raw string early.
    m.radios = Json::parse(R"J([
        {"name":"wlan1","status":"running","channel":"36/80MHz (5180 MHz)","ssid":"office-staff","clients":14},
        {"name":"wlan2","status":"running","channel":"6/20MHz (2437 MHz)","ssid":"Gäste 📶","clients":3}])J");
    // The JSON library reads a list of pairs that each start with a string as an object, which is
    // the form okAnswer takes as members in actMpls.
    m.mplsInfo = {{"kernel_mpls", "loaded"},
                  {"platform_labels", 4096},
                  {"ldpd_running", true},
                  {"routes", "3 FECs, 2 label bindings from 10.20.0.2"}};
    m.dot1x = Json::parse(R"J([
        {"interface":"ether3","role":"server","auth_types":"dot1x,mac-auth","radius":"default"},
        {"interface":"ether4","role":"server","auth_types":"mac-auth","radius":"default"}])J");
    m.radius = Json::parse(R"J([
        {"service":"ppp,dot1x","address":"192.168.88.10","auth_port":1812,"acct_port":1813,"timeout":"300ms"},
        {"service":"wireless","address":"10.30.0.5","auth_port":1812,"acct_port":1813,"timeout":"1s"}])J");
}

// The last field marks actions that change the model and so need POST. Other files see this array
// without its size, so the row with the null name marks the end and must stay last.
const ActionEntry serviceActions[] = {
    {"ppp", actPpp, false},
    {"ppp_server_add", actPppServerAdd, true},
    {"ppp_server_del", actPppServerDel, true},
    {"ppp_profile_add", actPppProfileAdd, true},
    {"ppp_profile_del", actPppProfileDel, true},
    {"ppp_secret_add", actPppSecretAdd, true},
    {"ppp_secret_del", actPppSecretDel, true},
    {"queues", actQueues, false},
    {"queue_add", actQueueAdd, true},
    {"queue_del", actQueueDel, true},
    {"mesh", actMesh, false},
    {"mesh_add", actMeshAdd, true},
    {"mesh_del", actMeshDel, true},
    {"wireless", actWireless, false},
    {"mpls", actMpls, false},
    {"routing", actRouting, false},
    {"dot1x", actDot1x, false},
    {"dot1x_add", actDot1xAdd, true},
    {"dot1x_del", actDot1xDel, true},
    {"radius", actRadius, false},
    {"radius_add", actRadiusAdd, true},
    {"radius_del", actRadiusDel, true},
    {nullptr, nullptr, false},
};
