// The live status line from a telemetry document. Portable.
#pragma once
#include <string>
#include <string_view>

#include "json/json.h"

constexpr int kTelemetryPort = 8291;
constexpr int kTelemetryTimeoutMs = 2500;
constexpr const char* kTelemetryPath = "/api/telemetry";

// "  user@host (hostname)   |   CPU: ...   |   Native Quillet :8291", cut at 255 characters.
std::string statusText(const JsonValue& telemetry, std::string_view userName, std::string_view host);
