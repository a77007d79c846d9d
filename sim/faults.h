// Faults the simulator can be told to inject, by request key ("*" for all).
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum class FaultKind {
    Delay,
    Status,
    Redirect,
    Html,
    Empty,
    Garbage,
    RawGarbage,
    Truncate,
    Huge,
    Drop,
    TelemetrySlow,
    WsClose,
    WsOversized,
    ChunkedCut,
    CommaFlood,
    WsFlood,
};

struct Fault {
    std::string key;  // action name, "telemetry", "ws" or "*"
    FaultKind kind = FaultKind::Delay;
    long value = 0;
    std::string text;  // normalised text, as listed back
};

// "KEY:KIND[=VALUE]".
bool parseFault(std::string_view text, Fault& fault, std::string& error);

// What the faults mean for one request.
struct FaultPlan {
    long delayMs = 0;
    bool hasAnswer = false;  // an answer-changing fault applies
    Fault answer;
    bool wsClose = false;
    bool wsOversized = false;
    long wsFloodFrames = 0;  // one-byte text frames sent before the session starts
};

struct FaultTable {
    std::mutex lock;
    std::vector<Fault> faults;
};

void addFault(FaultTable& table, Fault fault);
void clearFaults(FaultTable& table);
std::vector<std::string> listFaults(FaultTable& table);
// requestKey: the action name, "telemetry" or "ws".
FaultPlan planFaults(FaultTable& table, const std::string& requestKey);

// Applies control text: "clear", or texts separated by newlines or commas.
bool applyFaultControl(FaultTable& table, std::string_view text, std::string& error);
