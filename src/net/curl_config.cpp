/*
 * Builds the option text that curl reads from its standard input and translates curl's exit codes
 * into transport errors. Each value passes through one escaping routine into a single string
 * reserved up front, so the token and body are never moved to another block while the text grows.
 * Time limits arrive in milliseconds and leave as whole seconds.
 */
#include "net/curl_config.h"

#include <algorithm>
#include <string>

#include "net/transport.h"

namespace {

// A bare quote would end the quoted value and a line break would end the option, so both are
// written as backslash pairs. A byte grows to two at most, which the reservation in curlConfigText
// counts on.
void appendEscaped(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += c; break;
        }
    }
}

// name = "prefix+value" with the value escaped in place, so no loose copy of a
// secret is left behind.
void appendOption(std::string& text, std::string_view name, std::string_view prefix, std::string_view value = {}) {
    text += name;
    text += " = \"";
    appendEscaped(text, prefix);
    appendEscaped(text, value);
    text += "\"\n";
}

}  // namespace

// 1500 ms gives 2499 / 1000 = 2 s and 1 ms gives 1 s, so a short limit does not become 0.
int curlMaxTimeSeconds(int timeoutMs) { return (timeoutMs + 999) / 1000; }

std::string curlEscapeValue(std::string_view value) {
    std::string out;
    appendEscaped(out, value);
    return out;
}

std::string curlConfigText(std::string_view url, std::string_view pin, std::string_view verb, std::string_view body,
                           std::string_view token, int timeoutMs) {
    return curlConfigText(url, pin, verb, body, token, fixedLimits(timeoutMs));
}

std::string curlConfigText(std::string_view url, std::string_view pin, std::string_view verb, std::string_view body,
                           std::string_view token, const TransportLimits& limits) {
    std::string text;
    // Sized for the worst case (every byte escaped) so that growing never leaves
    // a stale copy of the token or body in freed memory.
    text.reserve(512 + 2 * (url.size() + pin.size() + verb.size() + 2 * token.size() + body.size()));
    // With insecure set, curl skips the certificate chain check, so the router's identity rests on
    // pinnedpubkey below.
    text += "silent\ninsecure\nno-location\ngloboff\nhttp1.1\ntlsv1.2\n";
    appendOption(text, "proto", "=https");
    appendOption(text, "noproxy", "*");
    appendOption(text, "pinnedpubkey", pin);
    appendOption(text, "url", url);
    appendOption(text, "request", verb);
    appendOption(text, "max-time", std::to_string(curlMaxTimeSeconds(limits.totalMs)));
    // Only a rate rule adds these options. With idleMs 10000 and rateGraceMs 15000, the connection
    // gets 10 s and the transfer may stay below the minimum speed for 15 s.
    if (limits.rateGraceMs > 0 && limits.minBytesPerSecond > 0) {
        appendOption(text, "connect-timeout", std::to_string(curlMaxTimeSeconds(limits.idleMs)));
        appendOption(text, "speed-limit", std::to_string(limits.minBytesPerSecond));
        appendOption(text, "speed-time", std::to_string(curlMaxTimeSeconds(std::max(limits.idleMs, limits.rateGraceMs))));
    }
    appendOption(text, "max-filesize", std::to_string(kCurlOutputCap));
    appendOption(text, "user-agent", kUserAgent);
    // The token goes out twice, which is why the reservation counts it at four times its length:
    // two copies, each byte possibly escaped.
    if (!token.empty()) {
        appendOption(text, "header", "Authorization: Bearer ", token);
        appendOption(text, "header", "Cookie: sysauth_http=", token);
    }
    if (!body.empty()) {
        appendOption(text, "header", "Content-Type: application/json");
        appendOption(text, "data-binary", body);
    }
    return text;
}

uint32_t curlExitError(uint32_t exitCode) {
    switch (exitCode) {
        case 1:
        case 2:
        case 4:
        case 48: return PINNED_TRANSPORT_UNAVAILABLE;
        case 6: return ERROR_CODE_NAME_NOT_RESOLVED;
        case 7: return ERROR_CODE_CANNOT_CONNECT;
        case 28: return ERROR_CODE_TIMEOUT;
        case 90: return PINNED_KEY_MISMATCH;
        default: return PINNED_REQUEST_FAILED;
    }
}
