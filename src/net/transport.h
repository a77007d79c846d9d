// One HTTP(S) exchange with the router. Declared here, defined by the platform
// layer (transport_win32.cpp on Windows; tests link a stand-in).
#pragma once
#include <cstdint>
#include <string>
#include "net/session.h"

constexpr uint32_t PINNED_TRANSPORT_UNAVAILABLE = 0x20000001u;
constexpr uint32_t PINNED_KEY_MISMATCH = 0x20000002u;
constexpr uint32_t PINNED_REQUEST_FAILED = 0x20000003u;

constexpr uint32_t ERROR_CODE_TIMEOUT = 12002;  // ERROR_WINHTTP_TIMEOUT
constexpr uint32_t ERROR_CODE_NAME_NOT_RESOLVED = 12007;
constexpr uint32_t ERROR_CODE_CANNOT_CONNECT = 12029;
constexpr uint32_t ERROR_CODE_CONNECTION_ERROR = 12030;
constexpr uint32_t ERROR_CODE_SECURE_CHANNEL = 12157;

constexpr const char* kUserAgent = "TES-Quillet/3.4.15";
constexpr const char* kApiPath = "/cgi-bin/tes-quillet-api?action=";

// Empty body on any failure; *error (when given) receives the transport code and
// is left untouched on success. The caller zeroes it beforehand.
std::string routerRequest(const RouterSession& session, const std::string& host, int port, bool secure,
                          const std::string& verb, const std::string& path, const std::string& body, int timeoutMs,
                          uint32_t* error);
