/*
 * Reads one HTTP request from a Stream and writes one response back. readRequest collects bytes up
 * to the blank line, hands the head to parseRequestHead, then uses the parsed headers to decide
 * how much body to read. A failure on the way is recorded through fail as a status and message,
 * which the caller can turn into an answer. On the way out, sendResponse joins the head from
 * responseHead with the body and announces that the connection will close, so nothing is kept for
 * a second request.
 */
#include "http.h"

#include <cctype>
#include <cstring>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

namespace {

bool isTokenChar(unsigned char c) { return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr; }

// Strips just spaces and tabs, the blanks allowed around a header value. A stray carriage return
// or newline stays in place for parseRequestHead to refuse.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Always returns false, so a parser can record the reason and leave in one statement.
bool fail(HttpReadError& error, int status, std::string message) {
    error.status = status;
    error.message = std::move(message);
    return false;
}

bool parseLength(std::string_view text, size_t& value) {
    text = trim(text);
    // Eighteen digits at most keeps the result below 10^18, which a 64-bit size_t holds, so the
    // multiplication can't wrap. A sign or a list such as "5, 5" is refused in the loop.
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    return true;
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: tolower is undefined for negative values, which a plain char can hold for
    // bytes above 0x7F.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Compares whole list items, not substrings: "keep-alive, Upgrade" holds "upgrade", but "upgraded"
// does not. An empty header value holds no token.
bool headerHasToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        size_t comma = value.find(',');
        if (equalsIgnoreCase(trim(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Returns the first match when a name is repeated. The pointer leads into the list, so it is good
// only until the list changes or goes away.
const std::string* findHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (equalsIgnoreCase(key, name)) return &value;
    return nullptr;
}

// Fills request only once the request line has passed, but a bad header line can still leave it
// partly filled, so use it only when this returns true.
bool parseRequestHead(std::string_view head, HttpRequest& request, HttpReadError& error) {
    size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    size_t sp1 = line.find(' ');
    // The line must hold exactly two spaces. When the first is missing, sp2 becomes npos too, so
    // the single test below covers both cases; a doubled space counts as a third and is refused.
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return fail(error, 400, "Malformed request line");
    std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    if (method.empty()) return fail(error, 400, "Malformed request line");
    for (char c : method)
        if (!isTokenChar(static_cast<unsigned char>(c))) return fail(error, 400, "Malformed request line");
    if (target.empty() || target.front() != '/') return fail(error, 400, "Malformed request target");
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return fail(error, 400, "Malformed request target");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return fail(error, 400, "Unsupported HTTP version");

    request.method = method;
    request.target = target;
    request.version = version;
    // Splits at the first '?' and decodes nothing: "/a?x=1?y" gives path "/a" and query "x=1?y".
    // Without a '?' substr takes the whole target as the path.
    size_t q = target.find('?');
    request.path = target.substr(0, q);
    request.query = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
    request.headers.clear();

    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        size_t end = rest.find("\r\n");
        std::string_view field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        size_t colon = field.find(':');
        // Continuation lines are not supported: a line that starts with a blank has either no
        // colon or a blank in its name, and both are refused. So is a blank before the colon, as
        // in "Host : x".
        if (colon == 0 || colon == std::string_view::npos) return fail(error, 400, "Malformed header line");
        std::string_view name = field.substr(0, colon);
        for (char c : name)
            if (!isTokenChar(static_cast<unsigned char>(c))) return fail(error, 400, "Malformed header line");
        std::string_view value = trim(field.substr(colon + 1));
        // Runs after the split at CR LF, so a lone carriage return or newline left inside a value
        // is caught here. Tabs and bytes from 0x80 up are let through.
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                return fail(error, 400, "Malformed header value");
        request.headers.emplace_back(std::string(name), std::string(value));
    }
    return true;
}

bool readRequest(Stream& stream, HttpRequest& request, HttpReadError& error, size_t maxBody) {
    std::string data;
    size_t headEnd = std::string::npos;
    char buffer[8192];
    while (headEnd == std::string::npos) {
        long n = stream.read(buffer, sizeof buffer);
        if (n <= 0) {
            // Status 0 marks a peer that sent nothing, whether it closed, failed or timed out.
            // Once any byte has arrived, the same event is a 400.
            if (data.empty()) return fail(error, 0, "Connection closed before a request");
            return fail(error, 400, "Incomplete request");
        }
        // The four-byte end mark can be split between two reads, so the search goes back three
        // bytes into the old data. If one read ends in "\r\n\r" and the next begins with "\n", it
        // is still found.
        size_t searchFrom = data.size() >= 3 ? data.size() - 3 : 0;
        data.append(buffer, static_cast<size_t>(n));
        headEnd = data.find("\r\n\r\n", searchFrom);
        if (headEnd == std::string::npos && data.size() > kMaxHeadBytes)
            return fail(error, 413, "Request headers too large");
    }
    // Needed besides the test in the loop: the read that crosses the limit may also bring the end
    // mark, and then the loop ends without complaint.
    if (headEnd > kMaxHeadBytes) return fail(error, 413, "Request headers too large");
    if (!parseRequestHead(std::string_view(data).substr(0, headEnd), request, error)) return false;

    // Bodies are measured by Content-Length alone, so any transfer coding, chunked included, is
    // turned away before the body is touched.
    if (findHeader(request.headers, "Transfer-Encoding")) return fail(error, 411, "Content-Length required");
    size_t length = 0;
    bool haveLength = false;
    for (const auto& [name, value] : request.headers) {
        if (!equalsIgnoreCase(name, "Content-Length")) continue;
        size_t v = 0;
        // Repeated headers must agree as numbers: "5" and "05" pass, "5" and "6" do not.
        if (!parseLength(value, v) || (haveLength && v != length)) return fail(error, 400, "Malformed Content-Length");
        length = v;
        haveLength = true;
    }
    if (!haveLength && request.method == "POST") return fail(error, 411, "Content-Length required");
    // Must come before the body is read, because length is the client's claim and the reserve
    // below allocates that much.
    if (length > maxBody) return fail(error, 413, "Request body too large");

    // Reading the head may already have pulled in part or all of the body; those bytes are kept,
    // and just the rest is read from the stream.
    request.body = data.substr(headEnd + 4);
    if (request.body.size() > length) request.body.resize(length);  // nothing may follow on this connection
    if (request.body.size() < length) {
        // A client that sent Expect may hold its body back until it sees this interim answer. It
        // is skipped when the body has already arrived in full, and for HTTP/1.0, which has no 100
        // status.
        const std::string* expect = findHeader(request.headers, "Expect");
        if (expect && equalsIgnoreCase(*expect, "100-continue") && request.version == "HTTP/1.1")
            stream.writeAll("HTTP/1.1 100 Continue\r\n\r\n");
        request.body.reserve(length);
        while (request.body.size() < length) {
            // Never asks for more than is missing, so the loop ends at exactly length bytes.
            size_t want = std::min(sizeof buffer, length - request.body.size());
            long n = stream.read(buffer, want);
            if (n <= 0) return fail(error, 400, "Incomplete request body");
            request.body.append(buffer, static_cast<size_t>(n));
        }
    }
    return true;
}

// An unlisted code, such as 418, gets the plain word "Status", so the status line still has a
// reason phrase.
const char* statusText(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 426: return "Upgrade Required";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// contentLength is written as passed and not checked against a body. An empty contentType leaves
// that header out, while the length is written even when it is 0. Extra headers go out as given,
// so they must hold no line breaks.
std::string responseHead(int status, std::string_view contentType, size_t contentLength, const HeaderList& extra) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) + "\r\n";
    if (!contentType.empty()) {
        head += "Content-Type: ";
        head += contentType;
        head += "\r\n";
    }
    head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    for (const auto& [name, value] : extra) head += name + ": " + value + "\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    return head;
}

bool sendResponse(Stream& stream, const HttpResponse& response) {
    std::string head = responseHead(response.status, response.contentType, response.body.size(), response.extraHeaders);
    // Small answers go out in one write; big ones are not copied.
    if (response.body.size() <= 64 * 1024) return stream.writeAll(head + response.body);
    // The body is not attempted when writing the head has failed.
    return stream.writeAll(head) && stream.writeAll(response.body);
}

std::string errorJson(std::string_view message) {
    nlohmann::json j = {{"ok", false}, {"error", std::string(message)}};
    // The replace handler turns bytes that are not valid UTF-8 into U+FFFD; the default handler
    // would throw on them.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Does not close the socket. Linger switched on with a time of zero makes the later close drop
// unsent data and send a reset, and reset_ tells derived streams that this was asked for.
void Stream::abortWithReset() {
    reset_ = true;
    struct linger lg = {1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
}
