#pragma once
#include <string>
#include <string_view>
#include "json/json.h"
#include "net/session.h"

constexpr int kApiTimeoutMs = 8000;

JsonDocument apiGet(const RouterSession& session, std::string_view action);
JsonDocument apiPost(const RouterSession& session, std::string_view action, const std::string& body);
bool isOk(const JsonValue& response);
std::string errorText(const JsonValue& response, std::string_view fallback);
// apiGet on the process-wide session; when not ok, errorOut becomes the router's
// reason (default "Unable to load router data.").
JsonDocument apiGetChecked(std::string_view action, std::string& errorOut);
