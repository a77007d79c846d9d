// One HTTP(S) exchange with the router. Portable code reaches the network only through the
// request function a session carries (the Windows transports in the program, stand-ins in tests).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

constexpr uint32_t PINNED_TRANSPORT_UNAVAILABLE = 0x20000001u;
constexpr uint32_t PINNED_KEY_MISMATCH = 0x20000002u;
constexpr uint32_t PINNED_REQUEST_FAILED = 0x20000003u;
// Nobody waits for the answer any more (the view closed, a newer load replaced it).
constexpr uint32_t REQUEST_ABANDONED = 0x20000004u;

constexpr uint32_t ERROR_CODE_TIMEOUT = 12002;  // ERROR_WINHTTP_TIMEOUT
constexpr uint32_t ERROR_CODE_NAME_NOT_RESOLVED = 12007;
constexpr uint32_t ERROR_CODE_CANNOT_CONNECT = 12029;
constexpr uint32_t ERROR_CODE_CONNECTION_ERROR = 12030;
constexpr uint32_t ERROR_CODE_SECURE_CHANNEL = 12157;
constexpr uint32_t ERROR_CODE_OUT_OF_MEMORY = 8;  // ERROR_NOT_ENOUGH_MEMORY

constexpr const char* kUserAgent = "TES-Quillet/3.4.15";
constexpr const char* kApiPath = "/cgi-bin/tes-quillet-api?action=";

// When an exchange gives up. idleMs bounds name resolution, connect, send and every wait for
// answer bytes; totalMs bounds the whole exchange; past rateGraceMs an answer arriving slower
// than minBytesPerSecond on average is a time-out too (0 turns that rule off).
struct TransportLimits {
    int idleMs = 8000;
    int totalMs = 8000;
    int rateGraceMs = 0;
    int minBytesPerSecond = 0;
};

// Fixed limits: every phase and the whole exchange within the same time.
constexpr TransportLimits fixedLimits(int timeoutMs) { return {timeoutMs, timeoutMs, 0, 0}; }
// Views and operations: a slow but steady link may take its time; a silent or trickling one may not.
constexpr TransportLimits kApiLimits{8000, 120000, 8000, 1024};

using AbandonFlag = std::shared_ptr<std::atomic<bool>>;

struct HttpRequest {
    std::string_view host;  // IPv6 literals keep their brackets
    int port = 0;
    bool secure = false;
    std::string_view verb;
    std::string_view path;
    std::string_view body;
    std::string_view token;      // sent as bearer and cookie when not empty
    std::string_view pinnedKey;  // HTTPS through the pinned transport when not empty
    TransportLimits limits;
    const std::atomic<bool>* abandoned = nullptr;  // checked while the answer arrives
    // The size of this request's last answer when it was large: room the transport may prepare
    // while the router composes the answer. Only a hint; 0 for none.
    size_t expectedBytes = 0;
};

// Empty body on any failure; *error (when given) receives the transport code and is left
// untouched on success. The caller zeroes it beforehand.
using RequestFunction = std::string (*)(const HttpRequest& request, uint32_t* error);

// The time-out rules of TransportLimits for an answer that has received `bytes` after
// `elapsedMs`: true when the exchange must give up.
bool answerTooSlow(const TransportLimits& limits, uint64_t elapsedMs, uint64_t bytes);
