/*
 * Formats one telemetry document as a status line; a missing number reads as 0 and a missing host
 * name gets a default.
 */
#include "frame/status_text.h"

#include <cstdio>

#include "views/view_format.h"

std::string statusText(const JsonValue& telemetry, std::string_view userName, std::string_view host) {
    auto number = [&](std::string_view field) { return telemetry.get(field).asNumber(0); };
    // Kibibytes to GiB: 2097152 / 1048576 gives 2.00.
    const double ramUsed = number("mem_used_kb") / 1048576.0;
    const double ramTotal = number("mem_total_kb") / 1048576.0;
    // A negative or unrepresentable uptime counts as 0 rather than printing negative fields.
    long long seconds = wholeNumber(number("uptime_sec"));
    // Split into days and clock time below: 90061 seconds print as 1d 01:01:01.
    if (seconds < 0) seconds = 0;
    // Copied into strings because a string_view need not end in the zero byte that %s relies on.
    const std::string user(userName), hostText(host), hostname = telemetry.get("hostname").asString("TessalyOS");
    char text[256];
    std::snprintf(text, sizeof text,
                  "  %s@%s (%s)   |   CPU: %.0f%%   |   RAM: %.2f / %.1f GiB   |   Uptime: %lldd %02lld:%02lld:%02lld"
                  "   |   Flows: %.0f   |   Native Quillet :8291",
                  user.c_str(), hostText.c_str(), hostname.c_str(), number("cpu_pct"), ramUsed, ramTotal,
                  seconds / 86400, seconds % 86400 / 3600, seconds % 3600 / 60, seconds % 60, number("active_flows"));
    return text;
}
