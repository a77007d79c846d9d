// The simulated router's network services: management API (HTTPS and plain
// HTTP), the port-8291 service (telemetry, terminal websocket) and announcements.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "router_model.h"

struct SimUser {
    std::string name, password;
};

struct SimConfig {
    int httpsPort = 8443;  // 0 = any free port
    int httpPort = -1;     // -1 = off, 0 = any free port
    int telemetryPort = 8291;
    std::string bindAddress = "127.0.0.1";
    std::vector<SimUser> users;
    std::string stateDir = "tessaly-sim-state";
    std::string announceTarget = "127.0.0.1:5678";
    bool allowNonlocalAnnounce = false;
    long announceIntervalMs = 3000;  // 0 = off
    SimScale scale;
    std::string requestLogPath;
    std::vector<std::string> faults;
    std::string readyFile;
    bool strictAuth = false;  // API requests need the token in both the bearer header and the cookie
};

struct SimServer;
using SimServerPtr = std::unique_ptr<SimServer, void (*)(SimServer*)>;

// Starts every service; null with a reason when something cannot start.
SimServerPtr startSimServer(const SimConfig& config, std::string& error);

struct SimEndpoints {
    int httpsPort = 0, httpPort = 0, telemetryPort = 0;
    std::string pin, certPath;
};
SimEndpoints simEndpoints(const SimServer& server);

// Command line into a configuration; help is set for --help.
bool parseSimCommandLine(int argc, char** argv, SimConfig& config, bool& help, std::string& error);
bool loadUsersFile(const std::string& path, std::vector<SimUser>& users, std::string& error);
const char* simUsage();
