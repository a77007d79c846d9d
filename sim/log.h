// The request log: one JSON object per line, secrets masked.
#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct RequestLogEntry {
    int port = 0;
    std::string scheme, method, path, action;
    int status = 0;
    std::vector<std::string> headerNames;
    const std::string* body = nullptr;
    std::string error;
    // When its connection was accepted (before a TLS handshake): with "time", the whole exchange.
    std::chrono::system_clock::time_point connected{};
    // When the answer was composed and began to go out: the router's part of the exchange ends
    // there, the transfer's begins.
    std::chrono::system_clock::time_point answering{};
};

// Tells whether a text is a live session token.
using TokenTest = std::function<bool(const std::string&)>;

struct RequestLog {
    std::mutex lock;
    int fd = -1;
};

bool openRequestLog(RequestLog& log, const std::string& path, std::string& error);
void closeRequestLog(RequestLog& log);
std::string formatLogLine(const RequestLogEntry& entry, const TokenTest& isToken,
                          const std::vector<std::string>& tokens);
void writeLogLine(RequestLog& log, const std::string& line);
