// The simulated router's data: every management action, the console shell and
// the telemetry document. The server (sim/server*.cpp) serialises all calls into
// the model with one mutex, so the model itself needs no locking.
#pragma once
#include <memory>
#include <string>

struct SimScale {
    long routes = 0;  // 0 = the small office default
    long logLines = 0;
    long leases = 0;
    bool invalidUtf8 = false;  // one more interface whose name is not UTF-8 (an old router's Latin-1)
    std::string identity;      // the router's name, in its answers and announcements; empty = the office's
    std::string mac;           // the announced MAC; empty = the bridge's (a second simulator needs its own)
};

struct RouterModel;

std::unique_ptr<RouterModel, void (*)(RouterModel*)> createRouterModel(const SimScale& scale);

// Answers one authenticated management action. `action` is the text after
// "action=" up to the first '&'; `query` is the whole query string (for flags such
// as force=1). Returns false for an unknown action (the server then answers
// ok false). responseJson receives the whole JSON answer (with "ok").
bool handleRouterAction(RouterModel& model, const std::string& action, const std::string& query,
                        const std::string& method, const std::string& body, std::string& responseJson);

// One line typed into the router's command shell; returns its output (may hold
// several lines, "\r\n" separated, without the prompt).
std::string consoleCommand(RouterModel& model, const std::string& line);
std::string consolePrompt(const RouterModel& model);

// GET /api/telemetry on port 8291; values move with the elapsed time.
std::string telemetryJson(RouterModel& model, double secondsSinceStart);

// Identity, MAC, version, platform, board and interface for the announcements.
struct SimIdentity {
    std::string identity, mac, version, platform, board, interfaceName;
};
SimIdentity routerIdentity(const RouterModel& model);
