// The simulator's command line and users file.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "discovery.h"
#include "server.h"

namespace {

// Leaves value alone on failure. strtol skips leading blanks and takes a sign, so " 5" and "+5"
// pass, while "5 " and "5x" fail on the leftover text.
bool parseLong(const char* text, long low, long high, long& value) {
    if (!text || !*text) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a new one.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

// Splits at the first colon, so a password may contain colons but a name can't: "demo:a:b" gives
// name "demo" and password "a:b". An empty name or password is refused, and blanks are kept as
// part of either.
bool parseUser(const std::string& text, SimUser& user) {
    size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 == text.size()) return false;
    user.name = text.substr(0, colon);
    user.password = text.substr(colon + 1);
    return true;
}

}  // namespace

// Written by hand, so a new flag in parseSimCommandLine or a changed default in SimConfig needs
// its text updated here too.
const char* simUsage() {
    return "usage: tessaly-sim (--users-file PATH | --user NAME:PASSWORD)... [options]\n"
           "  --https-port N            management API over HTTPS (default 8443; 0 = any free port)\n"
           "  --http-port N             management API over plain HTTP (default off; 0 = any free port)\n"
           "  --telemetry-port N        telemetry and terminal websocket (default 8291; 0 = any free port)\n"
           "  --bind ADDR               numeric address to listen on (default 127.0.0.1)\n"
           "  --users-file PATH         one name:password per line\n"
           "  --user NAME:PASSWORD      one more user (visible in the process list)\n"
           "  --state-dir DIR           certificate and key (default ./tessaly-sim-state)\n"
           "  --announce HOST:PORT      announcement target (default 127.0.0.1:5678)\n"
           "  --allow-nonlocal-announce permit a non-loopback announcement target\n"
           "  --announce-interval-ms N  default 3000; 0 = no announcements\n"
           "  --invalid-utf8            one more interface whose name is not UTF-8\n"
           "  --identity NAME           the router's name (UTF-8) in answers and announcements\n"
           "  --mac AA:BB:CC:DD:EE:FF   the MAC it announces (default the bridge's)\n"
           "  --strict-auth             API requests need the token as bearer and as cookie\n"
           "  --routes N --log-lines N --leases N   table sizes (0 = default)\n"
           "  --request-log PATH        append one JSON line per request\n"
           "  --fault KEY:KIND[=VALUE]  inject a fault (repeatable)\n"
           "  --ready-file PATH         written once listening: ports, pin, certificate\n";
}

// Adds to users instead of replacing them, so several files and --user flags can be combined. A
// bad line stops the reading, but users from the lines before it stay in the list.
bool loadUsersFile(const std::string& path, std::vector<SimUser>& users, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the users file " + path;
        return false;
    }
    struct stat st;
    // Tests the read bit for others and only warns; loading goes on, also when stat fails.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 0004))
        std::fprintf(stderr, "warning: the users file %s is readable by everyone\n", path.c_str());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts blank and comment lines as well, so the number in an error matches what an editor
        // shows.
        ++number;
        // getline removes just the newline; in a file with CR LF endings the carriage return would
        // otherwise become part of the password.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        SimUser user;
        if (!parseUser(line, user)) {
            error = path + ":" + std::to_string(number) + ": expected name:password";
            return false;
        }
        users.push_back(std::move(user));
    }
    return true;
}

// Flags that are absent leave config as passed in, so its defaults stand. A repeated setting takes
// the last value, while users and faults add up. On failure config may already be partly changed.
bool parseSimCommandLine(int argc, char** argv, SimConfig& config, bool& help, std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        // Returns at once, so help works without any user given. A bad flag standing before it is
        // still reported first.
        if (flag == "--help" || flag == "-h") {
            help = true;
            return true;
        }
        if (flag == "--allow-nonlocal-announce") {
            config.allowNonlocalAnnounce = true;
            continue;
        }
        if (flag == "--invalid-utf8") {
            config.scale.invalidUtf8 = true;
            continue;
        }
        if (flag == "--strict-auth") {
            config.strictAuth = true;
            continue;
        }
        // Has to follow the flags that take no value, since one of those may rightly be the last
        // argument.
        if (i + 1 >= argc) {
            error = "missing value after " + flag;
            return false;
        }
        // Takes the next argument whatever it looks like: "--bind --http-port" would set the
        // address to "--http-port". The extra step of i keeps the loop from reading the value as a
        // flag.
        const char* value = argv[++i];
        long n = 0;
        // Leaves the parsed number in n and fills in the error itself, so each branch below just
        // returns false. The range ends are included.
        auto number = [&](long low, long high) {
            if (parseLong(value, low, high, n)) return true;
            error = "bad value for " + flag + ": " + value;
            return false;
        };
        if (flag == "--https-port") {
            if (!number(0, 65535)) return false;
            config.httpsPort = static_cast<int>(n);
        } else if (flag == "--http-port") {
            if (!number(0, 65535)) return false;
            config.httpPort = static_cast<int>(n);
        } else if (flag == "--telemetry-port") {
            if (!number(0, 65535)) return false;
            config.telemetryPort = static_cast<int>(n);
        } else if (flag == "--bind") {
            config.bindAddress = value;
        } else if (flag == "--users-file") {
            if (!loadUsersFile(value, config.users, error)) return false;
        } else if (flag == "--user") {
            SimUser user;
            if (!parseUser(value, user)) {
                error = "--user needs NAME:PASSWORD";
                return false;
            }
            config.users.push_back(std::move(user));
        } else if (flag == "--state-dir") {
            config.stateDir = value;
        } else if (flag == "--identity") {
            config.scale.identity = value;
        } else if (flag == "--mac") {
            // The bytes are used only to check the format; config keeps the text as typed.
            unsigned char mac[6];
            if (!parseMac(value, mac)) {
                error = "--mac needs AA:BB:CC:DD:EE:FF";
                return false;
            }
            config.scale.mac = value;
        } else if (flag == "--announce") {
            config.announceTarget = value;
        } else if (flag == "--announce-interval-ms") {
            // The upper end is 24 hours: 24 * 60 * 60 * 1000 = 86400000 ms.
            if (!number(0, 86400000)) return false;
            config.announceIntervalMs = n;
        } else if (flag == "--routes") {
            if (!number(0, 10000000)) return false;
            config.scale.routes = n;
        } else if (flag == "--log-lines") {
            if (!number(0, 10000000)) return false;
            config.scale.logLines = n;
        } else if (flag == "--leases") {
            if (!number(0, 10000000)) return false;
            config.scale.leases = n;
        } else if (flag == "--request-log") {
            config.requestLogPath = value;
        } else if (flag == "--fault") {
            // Stored as plain text. A malformed fault is not noticed here, so success from this
            // function says nothing about the fault texts.
            config.faults.push_back(value);
        } else if (flag == "--ready-file") {
            config.readyFile = value;
        } else {
            error = "unknown option " + flag;
            return false;
        }
    }
    // Checked after the loop because the user flags may stand anywhere. It also catches a users
    // file that holds nothing but comments and blank lines, which loadUsersFile accepts.
    if (config.users.empty()) {
        error = "at least one user is required (--users-file or --user)";
        return false;
    }
    return true;
}
