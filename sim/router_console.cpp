// The router's command shell: the "terminal" action of the command console and
// the line shell of the terminal websocket share one command set.
#include "router_state.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Works in two passes: the first finds the widest cell of each column, the second pads the cells
// to it. Cells meet their headings by position, so a row must not hold more cells than head. A
// non-zero more adds a closing line for the rows the caller left out.
std::string table(const std::vector<std::string>& head, const Rows& rows, size_t more = 0) {
    std::vector<size_t> width(head.size());
    for (size_t i = 0; i < head.size(); ++i) width[i] = head[i].size();
    for (const auto& r : rows)
        for (size_t i = 0; i < r.size() && i < width.size(); ++i) width[i] = std::max(width[i], r[i].size());
    // n is the row number; size_t(-1) marks the heading line, which gets three blanks in place of
    // a number. Blanks left behind by empty last cells are cut before the line ends.
    auto line = [&](const std::vector<std::string>& cells, size_t n) {
        std::string s = n == size_t(-1) ? "   " : (n < 10 ? " " : "") + std::to_string(n) + " ";
        for (size_t i = 0; i < cells.size(); ++i) {
            s += cells[i];
            // Two blanks separate the columns: in a column of width 9, a cell of 4 bytes is
            // followed by 7 blanks. Sizes are counted in bytes.
            if (i + 1 < cells.size()) s += std::string(width[i] - cells[i].size() + 2, ' ');
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s + "\n";
    };
    // The three blanks line() put before the headings are swapped for " # ", which has the width
    // of a row number below 100 and its blank.
    std::string out = " # " + line(head, size_t(-1)).substr(3);
    for (size_t i = 0; i < rows.size(); ++i) out += line(rows[i], i);
    if (more) out += "   ... " + std::to_string(more) + " more\n";
    return out;
}

// Splits the seconds by remainders: 90061 is 1 day with 3661 seconds left, printed as "1d
// 01:01:01".
std::string uptimeText(long s) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%ldd %02ld:%02ld:%02ld", s / 86400, s % 86400 / 3600, s % 3600 / 60, s % 60);
    return buf;
}

// Turns a JSON member into cell text. A missing key and a null both give an empty cell, a string
// loses its quotes, and other values are dumped, so the number 42 becomes "42".
std::string str(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Answer of a read action as a parsed document (the handlers are the one source of truth).
Json answerOf(RouterModel& m, const ActionEntry* table, const char* name) {
    std::string none;
    for (; table->name; ++table)
        if (std::string(table->name) == name) {
            // The handler is called directly and not through handleRouterAction, so the POST and
            // body checks do not run and it sees an empty body. This suits read handlers that need
            // no request members.
            Call c{none, none, Json::object()};
            return Json::parse(table->handler(m, c));
        }
    // A name that is not in the table gives an empty object, so a caller that reads with defaults
    // prints zeros instead of failing.
    return Json::object();
}

std::string resourcePrint(RouterModel& m) {
    // The live figures come from the "system" action and the fixed ones from the model. A missing
    // figure counts as 0, and kilobytes are divided by 1024, so 2048 prints as 2.0MiB.
    Json s = answerOf(m, systemActions, "system");
    char mem[96];
    std::snprintf(mem, sizeof mem, "%.1fMiB / %.1fMiB", s.value("mem_used_kb", 0.0) / 1024,
                  s.value("mem_total_kb", 0.0) / 1024);
    char disk[96];
    std::snprintf(disk, sizeof disk, "%.1fMiB / %.1fMiB", s.value("disk_used_kb", 0.0) / 1024,
                  s.value("disk_total_kb", 0.0) / 1024);
    return "          uptime: " + uptimeText(s.value("uptime_sec", 0L)) + "\n         version: " + m.version +
           "\n      board-name: " + m.board + "\n    architecture: " + m.arch + "\n          kernel: " + m.kernel +
           "\n        cpu-load: " + str(s, "cpu_pct") + "%\n       cpu-count: 4\n     memory-used: " + mem +
           "\n    storage-used: " + disk + "\n       device-id: " + m.deviceId + "\n";
}

std::string interfacePrint(RouterModel& m) {
    Rows rows;
    // disabled is tested before up, so an interface with both set shows X and not R.
    for (const auto& i : m.interfaces)
        rows.push_back({i.disabled ? "X" : i.up ? "R" : "", i.name, i.type, std::to_string(i.mtu), i.mac, i.comment});
    return "Flags: X - disabled, R - running\n" + table({"F", "NAME", "TYPE", "MTU", "MAC-ADDRESS", "COMMENT"}, rows);
}

// Serves both address commands; v6 picks the family. An interface with several matching addresses
// gets one row for each, and one with none does not appear.
std::string addressPrint(RouterModel& m, bool v6) {
    Rows rows;
    for (const auto& i : m.interfaces)
        for (const auto& a : i.addrs)
            if (a.v6 == v6) rows.push_back({a.local + "/" + std::to_string(a.prefixlen), i.name, a.scope});
    return table({"ADDRESS", "INTERFACE", "SCOPE"}, rows);
}

std::string routePrint(RouterModel& m) {
    constexpr size_t shown = 100;
    Rows rows;
    for (size_t i = 0; i < m.routes.size() && i < shown; ++i) {
        const Route& r = m.routes[i];
        // The default route needs both prefix and address to be zero; a zero address with a longer
        // prefix is printed as an ordinary network.
        std::string dst = r.prefix == 0 && r.dst == 0 ? "0.0.0.0/0" : ipv4Text(r.dst) + "/" + std::to_string(r.prefix);
        // r.dev and r.proto are indexes, so they must stay within devNames and routeProtocols.
        rows.push_back({dst, r.hasGateway ? ipv4Text(r.gateway) : "connected", m.devNames[r.dev],
                        routeProtocols[r.proto], std::to_string(r.metric)});
    }
    // The comparison comes first because the sizes are unsigned and the difference would wrap: 40
    // routes give 0, 250 give 150.
    size_t more = m.routes.size() > shown ? m.routes.size() - shown : 0;
    return table({"DST-ADDRESS", "GATEWAY", "INTERFACE", "PROTOCOL", "METRIC"}, rows, more);
}

// keys and head run in parallel: the first key fills the column under the first heading, so both
// need the same length and order. A null list has size 0 and prints just the headings.
std::string tablePrint(const Json& list, std::initializer_list<const char*> keys, std::vector<std::string> head,
                       size_t shown = 100) {
    Rows rows;
    for (size_t i = 0; i < list.size() && i < shown; ++i) {
        std::vector<std::string> r;
        for (const char* k : keys) r.push_back(str(list[i], k));
        rows.push_back(std::move(r));
    }
    return table(head, rows, list.size() > shown ? list.size() - shown : 0);
}

std::string leasePrint(RouterModel& m) {
    Rows rows;
    for (const auto& l : m.leases) rows.push_back({l.ip, l.mac, l.hostname, l.expires});
    std::string out = table({"ADDRESS", "MAC-ADDRESS", "HOST-NAME", "EXPIRES-AFTER"}, rows);
    // Generated leases are not stored in m.leases, so they are counted here and not listed.
    if (m.generatedLeases) out += "   ... " + std::to_string(m.generatedLeases) + " more in 172.16.0.0/12\n";
    return out;
}

std::string logPrint(RouterModel& m) {
    constexpr size_t shown = 100;
    // The log is one numbered sequence with the generated lines first and the stored ones after
    // them. With 1000 generated and 20 stored lines, printing starts at 920: 920 to 999 are
    // generated, and 1000 to 1019 are m.logLines[0] to [19].
    size_t generated = size_t(m.generatedLogLines), total = generated + m.logLines.size();
    size_t from = total > shown ? total - shown : 0;
    std::string out;
    if (from) out += "... " + std::to_string(from) + " earlier lines\n";
    for (size_t i = from; i < total; ++i)
        out += (i < generated ? generatedLogLine(long(i)) : m.logLines[i - generated]) + "\n";
    return out;
}

// This text is kept by hand beside the comparisons in runCommand, so a new command has to be added
// in both places.
const char* const helpText =
    "Commands:\n"
    "  /help                          this list\n"
    "  /system resource print         CPU, memory, storage and uptime\n"
    "  /system identity print         router name\n"
    "  /system identity set name=NAME rename the router\n"
    "  /system clock print            date, time and time zone\n"
    "  /system package print          installed packages\n"
    "  /interface print               interfaces\n"
    "  /ip address print              IPv4 addresses\n"
    "  /ip route print                IPv4 routes (first 100)\n"
    "  /ip arp print                  ARP table\n"
    "  /ip dhcp-server lease print    DHCP leases\n"
    "  /ip dns print                  DNS servers\n"
    "  /ipv6 address print            IPv6 addresses\n"
    "  /user print                    router users\n"
    "  /file print                    files on storage\n"
    "  /log print                     the last 100 log lines\n";

// Runs one command; false when the command is unknown or refused (out holds why).
bool runCommand(RouterModel& m, const std::string& line, std::string& out) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    out.clear();
    if (w.empty()) return true;
    // The slash of the first word is optional, so "/log print" and "log print" are the same
    // command. A lone "/" is kept because it asks for the help text.
    if (w[0].size() > 1 && w[0][0] == '/') w[0].erase(0, 1);
    std::string cmd;
    // Joining the words with single blanks evens out the spacing, so the comparisons below can use
    // fixed strings.
    for (const auto& t : w) cmd += (cmd.empty() ? "" : " ") + t;

    if (cmd == "/" || cmd == "help" || cmd == "?")
        out = helpText;
    else if (cmd == "system resource print")
        out = resourcePrint(m);
    else if (cmd == "system identity print")
        out = "  name: " + m.hostname + "\n";
    else if (cmd.rfind("system identity set name=", 0) == 0 && w.size() == 4) {
        // Skips the five bytes of "name=". The test for four words means that a name with a blank
        // in it does not get here and ends as a bad command.
        std::string name = w[3].substr(5);
        if (!isPlainName(name)) {
            out = "invalid name: use letters, digits, '.', '_' and '-'";
            return false;
        }
        m.hostname = name;
        logEvent(m, "info system: identity changed to " + name);
    } else if (cmd == "system clock print") {
        // The cuts rely on a date of ten characters, one separator and then the time; a text
        // shorter than 11 characters would make substr throw.
        std::string now = wallClockText();
        out = "      date: " + now.substr(0, 10) + "\n      time: " + now.substr(11) +
              "\n  timezone: " + str(m.clockInfo, "zonename") +
              "\n       ntp: " + (m.clockInfo.value("ntp_enabled", false) ? "yes" : "no") + "\n";
    } else if (cmd == "system package print")
        out = tablePrint(m.packages, {"name", "version"}, {"NAME", "VERSION"});
    else if (cmd == "interface print")
        out = interfacePrint(m);
    else if (cmd == "ip address print")
        out = addressPrint(m, false);
    else if (cmd == "ipv6 address print")
        out = addressPrint(m, true);
    else if (cmd == "ip route print")
        out = routePrint(m);
    else if (cmd == "ip arp print")
        out = tablePrint(m.arp, {"ip", "mac", "interface", "hostname", "status"},
                         {"ADDRESS", "MAC-ADDRESS", "INTERFACE", "HOST-NAME", "STATUS"});
    else if (cmd == "ip dhcp-server lease print")
        out = leasePrint(m);
    else if (cmd == "ip dns print") {
        out = "  servers:";
        for (const auto& s : m.dnsServers) out += " " + s;
        out += "\n";
    } else if (cmd == "user print")
        out = tablePrint(m.users, {"username", "group", "allowed_address", "comment"},
                         {"NAME", "GROUP", "ALLOWED-ADDRESS", "COMMENT"});
    else if (cmd == "file print") {
        // The list comes from the same handler as the "files" action, so the shell and the API
        // show the same entries.
        Json files = answerOf(m, fileActions, "files");
        out = tablePrint(files["items"], {"path", "type", "size", "modified"}, {"NAME", "TYPE", "SIZE", "MODIFIED"});
    } else if (cmd == "log print")
        out = logPrint(m);
    else {
        out = "bad command name: " + w[0] + " (enter /help for the supported commands)";
        return false;
    }
    return true;
}

std::string actTerminal(RouterModel& m, Call& c) {
    std::string cmd = requiredMember(c.body, "cmd");
    std::string out;
    // A failed command becomes a refusal here, while consoleCommand ignores the result and shows
    // the reason as ordinary output.
    if (!runCommand(m, cmd, out)) refuse(out);
    return okAnswer({{"output", out}});
}

}  // namespace

std::string consoleCommand(RouterModel& m, const std::string& line) {
    std::string out;
    try {
        // The result is not needed, because out holds either the output or the reason for the
        // failure. An exception is turned into a line of text so that the shell can go on.
        runCommand(m, line, out);
    } catch (const std::exception& e) {
        out = std::string("error: ") + e.what();
    }
    unmapOutputBytes(out);
    std::string crlf;
    crlf.reserve(out.size() + out.size() / 16);
    for (char ch : out) {
        // A terminal needs a carriage return before the line feed. The line ends at the very end
        // are cut afterwards, so "a\nb\n" leaves as "a\r\nb".
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    while (crlf.size() >= 2 && crlf.compare(crlf.size() - 2, 2, "\r\n") == 0) crlf.resize(crlf.size() - 2);
    return crlf;
}

// The name is read on each call, so a rename shows in the next prompt.
std::string consolePrompt(const RouterModel& m) { return "[admin@" + m.hostname + "] > "; }

// The third field makes handleRouterAction demand a POST with a JSON object. The row with the null
// name ends the table for the loops that search it.
const ActionEntry consoleActions[] = {
    {"terminal", actTerminal, true},
    {nullptr, nullptr, false},
};
