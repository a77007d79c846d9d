/*
 * Turns one request into a masked line of JSON and appends it to a file. formatLogLine does the
 * masking without the log's lock, choosing between maskJson for bodies that parse and maskRawBody
 * for the rest, and writeLogLine then takes the finished text. The file descriptor in RequestLog
 * is shared under its mutex, and -1 means closed, in which case lines are dropped quietly.
 */
#include "log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr size_t kMaxLoggedBody = 4096;

// Looks for the words anywhere in the name, in any letter case, so "newPassword" and "wifi_psk"
// both match. The name is taken by value because it is lowered in place.
bool isSecretName(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"password", "secret", "token", "psk", "private"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

// allStrings: a sign-in body, where any text but the user name may be a password.
void maskJson(json& value, const TokenTest& isToken, bool allStrings) {
    // A secret name hides its whole value, even an object or a number. Other members are searched
    // at every depth, with allStrings passed down unchanged.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretName(it.key()))
                it.value() = "***";
            else if (!(allStrings && it.key() == "username" && it.value().is_string()))
                maskJson(it.value(), isToken, allStrings);
        }
    } else if (value.is_array()) {
        for (json& element : value) maskJson(element, isToken, allStrings);
    } else if (value.is_string() && (allStrings || isToken(value.get_ref<const std::string&>()))) {
        value = "***";
    }
}

std::string maskTokens(std::string text, const std::vector<std::string>& tokens) {
    for (const std::string& token : tokens) {
        // An empty token matches at every position, and since each replacement adds three
        // characters, the loop below would never end.
        if (token.empty()) continue;
        // Goes on behind the inserted "***", so the mask itself is not searched again.
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 3))
            text.replace(at, token.size(), "***");
    }
    return text;
}

// A body that is not JSON: keep it only when it cannot hold a password.
std::string maskRawBody(const std::string& body, const std::vector<std::string>& tokens) {
    // Keeps 64 bytes beyond the limit while masking: a 40-byte token starting at byte 4090 ends at
    // 4130, so it is still found whole. The words below are sought in the full body, so one far
    // past the cut hides the text as well.
    std::string text = maskTokens(body.substr(0, kMaxLoggedBody + 64), tokens);
    std::string lower = body;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("password") != std::string::npos || lower.find("secret") != std::string::npos) return "***";
    return text.substr(0, kMaxLoggedBody);
}

std::string utcAt(std::chrono::system_clock::time_point now) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // gmtime_r fills the local tm instead of a shared static one, so threads can format lines at
    // the same time.
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return buffer;
}

}  // namespace

// Sets fd without the lock, so call it before other threads use the log. Mode 0600 counts only
// when the file is created; an existing file keeps its own mode.
bool openRequestLog(RequestLog& log, const std::string& path, std::string& error) {
    log.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log.fd < 0) {
        error = "cannot open the request log " + path;
        return false;
    }
    return true;
}

void closeRequestLog(RequestLog& log) {
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.fd >= 0) ::close(log.fd);
    // Makes a second close harmless and lets a late writeLogLine return early.
    log.fd = -1;
}

std::string formatLogLine(const RequestLogEntry& entry, const TokenTest& isToken,
                          const std::vector<std::string>& tokens) {
    json line = {
        {"time", utcAt(std::chrono::system_clock::now())},
        {"port", entry.port},
        {"scheme", entry.scheme},
        {"method", entry.method},
        {"path", maskTokens(entry.path, tokens)},
        {"action", entry.action},
        {"status", entry.status},
        {"headers", entry.headerNames},
    };
    // A time still at the epoch means it was never set, and the field is left out.
    if (entry.connected.time_since_epoch().count() != 0) line["connected"] = utcAt(entry.connected);
    if (entry.answering.time_since_epoch().count() != 0) line["answering"] = utcAt(entry.answering);
    if (!entry.error.empty()) line["error"] = entry.error;
    // A null body leaves out both body fields, while an empty one is logged as body_bytes 0.
    if (entry.body) {
        line["body_bytes"] = entry.body->size();
        if (!entry.body->empty()) {
            // With exceptions switched off, bad JSON comes back as a discarded value, which
            // selects the raw branch below.
            json parsed = json::parse(*entry.body, nullptr, false);
            if (!parsed.is_discarded()) {
                maskJson(parsed, isToken, entry.action == "login");
                // Dumped after masking, so the size test and the cut both work on masked text.
                std::string text = parsed.dump(-1, ' ', false, json::error_handler_t::replace);
                if (text.size() <= kMaxLoggedBody)
                    line["body"] = std::move(parsed);
                else
                    line["body_text"] = text.substr(0, kMaxLoggedBody);
            } else {
                line["body_text"] = entry.action == "login" ? "***" : maskRawBody(*entry.body, tokens);
            }
        }
    }
    // The cuts above may split a UTF-8 character; the replace handler substitutes the broken
    // bytes, where the default one would throw.
    return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

void writeLogLine(RequestLog& log, const std::string& line) {
    // Held until the whole line is out, since a line may take several writes and another thread's
    // line could otherwise land in its middle. When a write fails, the rest of the line is dropped
    // without a report.
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.fd < 0) return;
    std::string text = line + "\n";
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(log.fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}
