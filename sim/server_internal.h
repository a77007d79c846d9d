// State shared by the simulator's service files.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>

#include "discovery.h"
#include "faults.h"
#include "http.h"
#include "log.h"
#include "server.h"
#include "tls.h"

enum class ServiceKind { Https, Http, Telemetry };

struct Listener {
    int socket = -1;
    int port = 0;
    ServiceKind kind = ServiceKind::Https;
};

struct SimServer {
    SimConfig config;
    std::unique_ptr<RouterModel, void (*)(RouterModel*)> model{nullptr, nullptr};
    std::mutex modelLock;
    std::chrono::steady_clock::time_point started;

    TlsIdentity identity;
    SSL_CTX* tls = nullptr;
    std::vector<Listener> listeners;
    int wakePipe[2] = {-1, -1};
    std::thread acceptThread;
    std::atomic<bool> stopping{false};

    std::mutex connectionLock;  // guards connections and connectionCount
    std::condition_variable connectionsDone;
    std::set<int> connections;
    int connectionCount = 0;

    std::mutex tokenLock;
    std::unordered_set<std::string> tokens;
    std::deque<std::string> tokenOrder;  // oldest first, for eviction

    FaultTable faults;
    RequestLog log;
    bool logging = false;
    Announcer announcer;
    bool announcing = false;
};

// What one exchange did, for the request log.
struct Exchange {
    const Listener* listener = nullptr;
    sockaddr_storage peer{};
    HttpRequest request;
    std::string key;  // action, "telemetry", "ws", "sim/fault" or empty
    int status = 0;   // as sent; 0 = nothing sent
    std::string error;
    bool haveRequest = false;
    std::chrono::system_clock::time_point connected{};
    std::chrono::system_clock::time_point answering{};  // the answer composed, its first byte going out
};

// server_api.cpp
HttpResponse handleApiRequest(SimServer& server, Exchange& exchange);
std::string issueToken(SimServer& server);
bool isLiveToken(SimServer& server, const std::string& token);
bool requestHasLiveToken(SimServer& server, const HttpRequest& request);
// Strict: one live token, exactly as "Authorization: Bearer TOKEN" and as the cookie sysauth_http=TOKEN.
bool requestHasTokenTwice(SimServer& server, const HttpRequest& request);
bool isLoopbackPeer(const sockaddr_storage& peer);
std::string actionOf(const std::string& query);

// server_service.cpp: the port-8291 service; returns after the connection is done.
void serveTelemetryPort(SimServer& server, Stream& stream, Exchange& exchange, const FaultPlan& plan);

// server.cpp: sends an answer through the faults that apply; records the status.
void sendWithFaults(SimServer& server, Stream& stream, Exchange& exchange, const HttpResponse& response,
                    const FaultPlan& plan);
void logExchange(SimServer& server, const Exchange& exchange);
