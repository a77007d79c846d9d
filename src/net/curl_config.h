// What the pinned-key transport hands to curl, and how curl's answer is read.
// Portable so the exact bytes can be checked natively against a real curl.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "net/transport.h"

constexpr size_t kCurlOutputCap = 67108864;  // 64 MiB, also passed as max-filesize
constexpr unsigned kCurlLingerMs = 3000;     // grace for curl to exit after closing its output
constexpr unsigned kCurlPollMs = 20;         // how often a quiet transfer looks at its abandon flag
constexpr size_t kCurlReadChunk = 8192;

// Whole seconds, rounded up.
int curlMaxTimeSeconds(int timeoutMs);

// The value as curl's configuration parser expects it inside quotes.
std::string curlEscapeValue(std::string_view value);

// The complete configuration written to curl's standard input. Holds the token
// and body: the caller wipes it after writing.
std::string curlConfigText(std::string_view url, std::string_view pin, std::string_view verb, std::string_view body,
                           std::string_view token, int timeoutMs);
// The same under the given limits: the whole time as max-time; for a rate rule also a
// connect time-out and curl's low-speed limit over the idle time.
std::string curlConfigText(std::string_view url, std::string_view pin, std::string_view verb, std::string_view body,
                           std::string_view token, const TransportLimits& limits);

// Transport error for a curl run that did not succeed; 0 stands for a
// configuration that could not be written completely.
uint32_t curlExitError(uint32_t exitCode);
