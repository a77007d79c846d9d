// System and tools: resources, clock, quick set, users, packages, partitions,
// the log, netwatch, IP scan, torch, the update check and the power command.
#include "router_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Two sine waves of different period swing around 412000 KB, so the result stays between 365000
// and 459000, below the total that actSystem reports. It depends on t alone: the same second gives
// the same value, and t = 0 gives 412000.
long memUsedKb(double t) { return 412000 + long(38000 * std::sin(t / 45.0)) + long(9000 * std::sin(t / 7.0)); }

// The waves add at most 9 either way to 9.5, so the value lies between 0.5 and 18.5. The floor of
// 0.5 keeps it positive if the figures are changed. Multiplying by 10, rounding and dividing
// leaves one decimal: at t = 0 the sum is about 12.02 and the result 12.0.
double cpuPct(double t) {
    double v = 9.5 + 6.0 * std::sin(t / 13.0) + 3.0 * std::sin(t / 3.1 + 1.0);
    return std::round(std::fmax(0.5, v) * 10) / 10;
}

namespace {

// A fixed base plus the contents of the model's files. The bytes are summed first and divided
// once, so small files still count: two of 600 bytes add 1 KB, where dividing each would add
// nothing.
long diskUsedKb(const RouterModel& m) {
    long bytes = 0;
    for (const auto& f : m.files) bytes += long(f.content.size());
    return 187392 + bytes / 1024;
}

std::string actSystem(RouterModel& m, Call&) {
    // The time is read once so that load, memory and uptime in one answer belong to the same
    // moment.
    double t = modelSeconds(m);
    return okAnswer({{"hostname", m.hostname},
                     {"version", m.version},
                     {"board", m.board},
                     {"arch", m.arch},
                     {"kernel", m.kernel},
                     {"mac", m.mac},
                     {"cpu_pct", cpuPct(t)},
                     {"cpu_count", 4},
                     {"mem_used_kb", memUsedKb(t)},
                     {"mem_total_kb", 1048576},
                     {"disk_used_kb", diskUsedKb(m)},
                     {"disk_total_kb", 7634944},
                     {"uptime_sec", uptimeSeconds(m, t)},
                     {"clock", wallClockText()},
                     {"device_id", m.deviceId}});
}

std::string actClock(RouterModel& m, Call&) {
    // The answer is made from a copy, so the stored record keeps its empty clock. That empty
    // member also fixes the position: ordered_json keeps insertion order, and the assignment below
    // fills it in place.
    Json c = m.clockInfo;
    c["clock"] = wallClockText();
    return okAnswer(std::move(c));
}

std::string actQuickset(RouterModel& m, Call&) {
    // m.hostname is the one source of the name. Filling it into a copy at each call keeps quick
    // set in step when the hostname changes.
    Json q = m.quickset;
    q["hostname"] = m.hostname;
    return okAnswer(std::move(q));
}

// --- users

const char* const userGroups[] = {"full", "write", "read"};

std::string actUsers(RouterModel& m, Call&) { return okAnswer({{"users", m.users}}); }

std::string actUserAdd(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "username");
    // The password is checked, never kept: the simulator's sign-in has its own user list.
    std::string password = textMember(c.body, "password");
    // The flag must be taken before the wipe, and the wipe comes before the first refuse below,
    // which would otherwise leave the function with the text still in memory.
    bool hasPassword = !password.empty();
    wipe(password);
    if (!isPlainName(name) || name.size() > 32) refuse("username may hold only letters, digits, '.', '_' and '-'");
    if (findRecord(m.users, "username", name)) refuse("user " + name + " already exists");
    if (!hasPassword) refuse("password is required");
    std::string group = textMember(c.body, "group");
    if (group.empty()) group = "read";
    // group is a std::string, so the search compares the texts and not the pointers. An omitted
    // group has already become read, the least of the three.
    if (std::find(std::begin(userGroups), std::end(userGroups), group) == std::end(userGroups))
        refuse("group must be full, write or read");
    std::string allowed = textMember(c.body, "allowed_address");
    size_t start = 0;
    while (!allowed.empty() && start <= allowed.size()) {
        size_t comma = allowed.find(',', start);
        std::string part = allowed.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint32_t a = 0;
        int p = 0;
        if (!parseIpv4Net(part, a, p)) refuse("allowed_address must be IPv4 networks separated by commas");
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Only the group full gets a real shell; write and read get /bin/false. A new account starts
    // enabled.
    m.users.push_back({{"disabled", false},
                       {"username", name},
                       {"group", group},
                       {"allowed_address", allowed},
                       {"comment", textMember(c.body, "comment")},
                       {"shell", group == "full" ? "/bin/ash" : "/bin/false"}});
    // Logged after the record is in the table, so a refused request leaves no such line.
    logEvent(m, "info system: user " + name + " added");
    return okAnswer();
}

std::string actUserDel(RouterModel& m, Call& c) {
    std::string name = requiredMember(c.body, "username");
    Json* u = findRecord(m.users, "username", name);
    if (!u) refuse("no such user: " + name);
    // Counts the full users who are enabled, because at least one has to remain. In the seeded
    // table that is admin alone, since installer is disabled.
    int fullUsers = 0;
    for (const auto& o : m.users)
        if (o.value("group", "") == "full" && !o.value("disabled", false)) ++fullUsers;
    // The limit applies only if the user being removed is one of those counted. With the seeded
    // users admin is refused, while installer can go because it is disabled.
    if (u->value("group", "") == "full" && !u->value("disabled", false) && fullUsers == 1)
        refuse("the last enabled full user cannot be removed");
    // u points into the array, so its distance from the first element is the index to erase. It no
    // longer refers to this user afterwards, which is why the log line uses the separate name.
    m.users.erase(size_t(u - &m.users[0]));
    logEvent(m, "info system: user " + name + " removed");
    return okAnswer();
}

// --- packages, partitions, log

std::string actPackages(RouterModel& m, Call&) { return okAnswer({{"packages", m.packages}}); }
// Returns the stored figures unchanged; they are separate from disk_used_kb, which grows with the
// model's files.
std::string actPartitions(RouterModel& m, Call&) { return okAnswer({{"partitions", m.partitions}}); }

}  // namespace

// Each line is computed from its index alone, so a long history needs no storage and reads the
// same every time. Consecutive indexes are one second apart and cycle through four kinds. Index 5
// gives kind 1, a = 2, b = 36 and d = 34: "day-000 00:00:05 info wireless: 02:6c:11:02:24:05
// connected to wlan1, signal -34 dBm".
std::string generatedLogLine(long i) {
    long kind = i % 4, a = (i / 4) % 250 + 1, b = (i * 7) % 250 + 1, d = (i * 13) % 61 + 30;
    long s = i % 86400;
    char text[200];
    // For indexes from 0 up the prefix is 17 characters, as the day is kept below 1000. n is
    // therefore a valid offset into the buffer and leaves 183 bytes for the message.
    int n = std::snprintf(text, sizeof text, "day-%03ld %02ld:%02ld:%02ld ", i / 86400 % 1000, s / 3600, s / 60 % 60,
                          s % 60);
    char* p = text + n;
    size_t left = sizeof text - size_t(n);
    switch (kind) {
        case 0:
            // a and b run from 1 to 250, so they fit both as decimal address parts and as
            // two-digit hex bytes of the MAC.
            std::snprintf(p, left, "info dhcp: lease 172.16.%ld.%ld assigned to 02:d4:00:00:%02lx:%02lx", a, b, a, b);
            break;
        case 1:
            std::snprintf(p, left, "info wireless: 02:6c:11:%02lx:%02lx:%02lx connected to wlan1, signal -%ld dBm", a,
                          b, i % 256, d);
            break;
        case 2:
            std::snprintf(p, left, "warning firewall: dropped tcp 198.51.100.%ld:%ld -> 203.0.113.10:22", b,
                          40000 + i % 20000);
            break;
        default:
            std::snprintf(p, left, "info bgp: peer 10.20.0.2 update, %ld prefixes, %ld withdrawn", a * 12, b % 9);
            break;
    }
    // The buffer is copied into the returned string, so nothing refers to it after the return.
    return text;
}

namespace {

std::string actLog(RouterModel& m, Call&) {
    // The finished answer is kept as text and rebuilt only while the flag is false. Code that
    // changes logLines or generatedLogLines must clear logCacheValid, or callers keep getting the
    // old log.
    if (!m.logCacheValid) {
        std::string& out = m.logCache;
        out.clear();
        // An estimate of 80 bytes for each generated line, plus room for the stored ones, to avoid
        // repeated reallocation. It sets capacity only, so longer lines still fit.
        out.reserve(size_t(m.generatedLogLines) * 80 + 4096);
        out += "{\"ok\":true,\"lines\":[";
        bool first = true;
        for (long i = 0; i < m.generatedLogLines; ++i) {
            if (!first) out += ',';
            first = false;
            // Generated lines go in without escaping because their four formats contain no quote,
            // backslash or control character. A new format that could hold one would have to use
            // appendJsonString, as the stored lines do.
            out += '"';
            out += generatedLogLine(i);
            out += '"';
        }
        // Stored lines follow the generated history. first carries over from the loop above, so a
        // comma joins the two groups but none appears when the history is empty.
        for (const auto& line : m.logLines) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, line);
        }
        out += "]}";
        // Set only once the text is complete, so an exception while building leads to a fresh
        // build on the next call.
        m.logCacheValid = true;
    }
    return m.logCache;
}

// --- netwatch, IP scan, torch

std::string actNetwatch(RouterModel& m, Call&) {
    // The work is done on a copy: base_rtt is the model's own figure and is removed from the
    // answer, but the stored record needs it for the next call.
    Json items = m.netwatch;
    double t = modelSeconds(m);
    size_t n = 0;
    for (auto& e : items) {
        // Entries that are up swing by 0.4 ms around their base, so 8.4 moves between 8.0 and 8.8.
        // Adding n to the phase keeps the entries from moving in step. Others keep their stored
        // rtt_ms, which is an empty text for the seeded down entry.
        if (e.value("status", "") == "up")
            e["rtt_ms"] = std::round((e.value("base_rtt", 1.0) + 0.4 * std::sin(t / 5.0 + double(n))) * 10) / 10;
        e.erase("base_rtt");
        ++n;
    }
    return okAnswer({{"items", items}});
}

// Accepts 1 to 6 digits followed by ms, s, m, h or nothing. "30s" gives digits = 2 and the unit
// "s"; "1d" fails on its unit and "1234567s" on its length.
bool validInterval(const std::string& s) {
    if (s.empty()) return false;
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    if (digits == 0 || digits > 6) return false;
    std::string unit = s.substr(digits);
    return unit.empty() || unit == "ms" || unit == "s" || unit == "m" || unit == "h";
}

std::string actNetwatchAdd(RouterModel& m, Call& c) {
    std::string host = requiredMember(c.body, "host");
    if (!isIpAddress(host)) refuse("host must be an IP address");
    if (findRecord(m.netwatch, "host", host)) refuse("netwatch entry for " + host + " already exists");
    std::string interval = textMember(c.body, "interval"), timeout = textMember(c.body, "timeout");
    if (interval.empty()) interval = "30s";
    if (timeout.empty()) timeout = "1s";
    if (!validInterval(interval)) refuse("interval must be a duration such as 30s or 1m");
    if (!validInterval(timeout)) refuse("timeout must be a duration such as 1s or 500ms");
    // Hashes the address so that a host gets the same base time whenever it is added. Unsigned
    // arithmetic wraps without harm. For "::1" h ends at 57585, the remainder by 400 is 385, and
    // the base becomes 2.0 + 38.5 = 40.5 ms; the range is 2.0 to 41.9.
    unsigned h = 0;
    for (char ch : host) h = h * 31 + static_cast<unsigned char>(ch);
    // Nothing is probed: a new entry is up at once. Its rtt_ms of 0 is a placeholder that
    // actNetwatch replaces from base_rtt.
    m.netwatch.push_back({{"host", host},
                          {"status", "up"},
                          {"rtt_ms", 0},
                          {"interval", interval},
                          {"timeout", timeout},
                          {"comment", textMember(c.body, "comment")},
                          {"base_rtt", 2.0 + double(h % 400) / 10}});
    return okAnswer();
}

std::string actNetwatchDel(RouterModel& m, Call& c) {
    std::string host = requiredMember(c.body, "host");
    Json* e = findRecord(m.netwatch, "host", host);
    if (!e) refuse("no netwatch entry for " + host);
    m.netwatch.erase(size_t(e - &m.netwatch[0]));
    return okAnswer();
}

std::string actIpScan(RouterModel& m, Call&) { return okAnswer({{"hosts", m.scanHosts}}); }

std::string actTorch(RouterModel& m, Call&) {
    // Counters are derived from the model time, not accumulated, so how often this is called does
    // not affect them. A flow with 18110 bytes and a rate of 40 shows 22110 at 100 seconds. The
    // rate, in bytes per second, is removed from the copy only.
    Json flows = m.flows;
    double t = modelSeconds(m);
    for (auto& f : flows) {
        double rate = f.value("rate", 1000.0);
        f["bytes"] = long(f.value("bytes", 0L) + rate * t);
        f.erase("rate");
    }
    return okAnswer({{"flows", flows}});
}

// --- updates and power

std::string actUpdateCheck(RouterModel& m, Call& c) {
    // The flag is only echoed back. The rest of the answer is the same either way, and
    // update_available is fixed, not worked out from m.version.
    bool forced = c.query.find("force=1") != std::string::npos;
    return okAnswer({{"current_version", m.version},
                     {"latest_version", "7.16.3"},
                     {"update_available", true},
                     {"channel", "stable"},
                     {"forced", forced},
                     {"checked_at", wallClockText()},
                     {"download_url", "https://www.example.com/tessalyos/7.16.3/TR-4011"},
                     {"notes",
                      "7.16.3 (stable): fixes WireGuard handshake retries after an uplink change, "
                      "DHCP lease renewal on VLAN interfaces and the IPv6 neighbour table size."}});
}

std::string actPower(RouterModel& m, Call& c) {
    std::string action = requiredMember(c.body, "action");
    // reboot is the one action supported; anything else is refused before the model is touched.
    // The process goes on running, so the answer can still be returned after pretendReboot.
    if (action != "reboot") refuse("unsupported power action: " + action);
    pretendReboot(m, "reboot requested over the API");
    return okAnswer({{"message", "Rebooting"}});
}

}  // namespace

// m.version and m.arp must be set before this runs: the packages take their version from the first
// and the scan results come from the second.
void seedSystemTables(RouterModel& m) {
    m.clockInfo = {{"clock", ""},
                   {"zonename", "UTC"},
                   {"ntp_enabled", true},
                   {"ntp_servers", "time1.example.net, time2.example.net"}};
    m.quickset = {{"hostname", ""},
                  {"mgmt_ip", "192.168.88.1"},
                  {"uplink_dev", "ether1"},
                  {"uplink_gw", "203.0.113.1"},
                  {"lan_ip", "192.168.88.1/24"},
                  {"dns", "1.1.1.1, 9.9.9.9"}};
    // Exactly one enabled full user is seeded, and actUserDel protects that account until another
    // is added.
    m.users = Json::parse(R"J([
        {"disabled":false,"username":"admin","group":"full","allowed_address":"192.168.88.0/24,10.10.0.0/24","comment":"office IT","shell":"/bin/ash"},
        {"disabled":false,"username":"noc","group":"read","allowed_address":"10.30.0.0/16","comment":"Zweigstelle Zürich, Ελένη","shell":"/bin/false"},
        {"disabled":false,"username":"backup","group":"write","allowed_address":"192.168.88.10/32","comment":"nightly config backup from NAS","shell":"/bin/false"},
        {"disabled":true,"username":"installer","group":"full","allowed_address":"","comment":"setup account, disabled after hand-over","shell":"/bin/ash"}])J");
    m.packages = Json::array();
    for (const char* p : {"system", "routing", "wireguard", "wireless", "ppp", "dhcp", "dns", "firewall", "mpls",
                          "netwatch", "ipv6", "container"})
        m.packages.push_back({{"name", p}, {"version", m.version}});
    m.partitions = Json::parse(R"J([
        {"device":"/dev/mmcblk0p1","mount":"/boot","size":"64M","used":"23M","avail":"41M","pct":"36%"},
        {"device":"/dev/mmcblk0p2","mount":"/","size":"512M","used":"301M","avail":"211M","pct":"59%"},
        {"device":"/dev/mmcblk0p3","mount":"/storage","size":"6.8G","used":"1.2G","avail":"5.6G","pct":"18%"},
        {"device":"tmpfs","mount":"/tmp","size":"512M","used":"14M","avail":"498M","pct":"3%"}])J");
    // base_rtt is the centre that actNetwatch varies around. The smallest one among the entries
    // that are up is 0.4, equal to the swing, so their times do not fall below zero.
    m.netwatch = Json::parse(R"J([
        {"host":"203.0.113.1","status":"up","rtt_ms":1.2,"interval":"10s","timeout":"1s","comment":"ISP gateway","base_rtt":1.2},
        {"host":"10.20.0.2","status":"up","rtt_ms":8.4,"interval":"10s","timeout":"1s","comment":"branch office tunnel","base_rtt":8.4},
        {"host":"1.1.1.1","status":"up","rtt_ms":11.9,"interval":"30s","timeout":"1s","comment":"internet reachability","base_rtt":11.9},
        {"host":"192.168.88.10","status":"up","rtt_ms":0.4,"interval":"1m","timeout":"1s","comment":"NAS","base_rtt":0.4},
        {"host":"203.0.113.254","status":"down","rtt_ms":"","interval":"30s","timeout":"2s","comment":"backup DSL gateway","base_rtt":0}])J");
    // A snapshot of the ARP table under the scan's own member names: interface becomes dev and
    // status becomes state.
    m.scanHosts = Json::array();
    for (const auto& e : m.arp)
        m.scanHosts.push_back({{"ip", e.value("ip", "")},
                               {"mac", e.value("mac", "")},
                               {"dev", e.value("interface", "")},
                               {"state", e.value("status", "")}});
    // bytes is the count at model time 0, and rate is what actTorch adds for each second after
    // that.
    m.flows = Json::parse(R"J([
        {"proto":"tcp","src":"192.168.88.23","dst":"198.51.100.40","sport":51544,"dport":443,"bytes":18734112,"rate":412000},
        {"proto":"tcp","src":"192.168.88.10","dst":"10.30.0.12","sport":44820,"dport":873,"bytes":920447210,"rate":2100000},
        {"proto":"udp","src":"192.168.20.11","dst":"203.0.113.80","sport":5060,"dport":5060,"bytes":88120,"rate":900},
        {"proto":"udp","src":"192.168.20.12","dst":"203.0.113.81","sport":16384,"dport":16384,"bytes":3920311,"rate":11000},
        {"proto":"tcp","src":"192.168.10.101","dst":"198.51.100.9","sport":60122,"dport":443,"bytes":2204000,"rate":95000},
        {"proto":"udp","src":"192.168.88.1","dst":"9.9.9.9","sport":42117,"dport":53,"bytes":18110,"rate":40},
        {"proto":"udp","src":"203.0.113.10","dst":"198.51.100.77","sport":51821,"dport":51821,"bytes":402118233,"rate":930000},
        {"proto":"tcp","src":"192.168.88.24","dst":"198.51.100.200","sport":52001,"dport":993,"bytes":1204339,"rate":3000},
        {"proto":"icmp","src":"192.168.88.1","dst":"203.0.113.1","sport":0,"dport":0,"bytes":50112,"rate":8}])J");
}

// The row with the null name ends the list, since the header declares the array without a size.
// New actions go above it, with true in the last field if they change the model.
const ActionEntry systemActions[] = {
    {"system", actSystem, false},
    {"sys_clock", actClock, false},
    {"quickset", actQuickset, false},
    {"sys_users", actUsers, false},
    {"sys_user_add", actUserAdd, true},
    {"sys_user_del", actUserDel, true},
    {"sys_packages", actPackages, false},
    {"partitions", actPartitions, false},
    {"log", actLog, false},
    {"netwatch", actNetwatch, false},
    {"netwatch_add", actNetwatchAdd, true},
    {"netwatch_del", actNetwatchDel, true},
    {"ip_scan", actIpScan, false},
    {"torch", actTorch, false},
    {"update_check", actUpdateCheck, false},
    {"sys_power", actPower, true},
    {nullptr, nullptr, false},
};
