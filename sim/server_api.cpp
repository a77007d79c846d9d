// The management API: sign-in, tokens, fault control and the router's actions.
#include <arpa/inet.h>

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include "server_internal.h"

namespace {

using nlohmann::json;

// Answers the management API: sign-in by name and password, fault control, and actions passed on
// to the router model. handleApiRequest is the way in; it sorts requests by exchange.key, which
// must be filled beforehand, and lets login through before the token check because that is where a
// token comes from. handleLogin gets one from issueToken, and later requests show it again as
// bearer or cookie. The issued tokens are shared under tokenLock and the model under modelLock; no
// function here holds both.
constexpr size_t kMaxTokens = 10000;
constexpr char kApiPath[] = "/cgi-bin/tes-quillet-api";

HttpResponse jsonAnswer(int status, std::string body) {
    return HttpResponse{status, "application/json", {}, std::move(body)};
}

HttpResponse failure(int status, std::string_view message) { return jsonAnswer(status, errorJson(message)); }

// The size test must come first, as CRYPTO_memcmp reads a.size() bytes from both strings. Its time
// depends on that length, not on where the bytes differ.
bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

HttpResponse handleLogin(SimServer& server, const HttpRequest& request) {
    if (request.method != "POST") return failure(405, "Use POST for login");
    // With exceptions switched off, bad JSON gives a discarded value instead of a throw, and the
    // test below turns it into a 400.
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("username") || !body.contains("password") ||
        !body["username"].is_string() || !body["password"].is_string())
        return failure(400, "Malformed login request: expected {\"username\":...,\"password\":...}");
    const std::string& name = body["username"].get_ref<const std::string&>();
    std::string& password = body["password"].get_ref<std::string&>();
    bool match = false;
    // The single & runs both comparisons even when the name differs; && would skip the password.
    // With no users configured, match stays false.
    for (const SimUser& user : server.config.users)  // no early exit: same time for every user
        match |= sameSecret(user.name, name) & sameSecret(user.password, password);
    // password refers into body, so this wipes the parsed copy in place. It has to follow the loop
    // that reads it and precede both returns.
    OPENSSL_cleanse(password.data(), password.size());
    if (!match) return failure(403, "Invalid username or password");
    json answer = {{"ok", true}, {"token", issueToken(server)}};
    return jsonAnswer(200, answer.dump());
}

// Needs no token, so the loopback test comes before anything else. A successful POST falls through
// to the listing a GET gives, so its answer shows the table after the change.
HttpResponse handleFaultControl(SimServer& server, const Exchange& exchange) {
    if (!isLoopbackPeer(exchange.peer)) return failure(403, "Fault control is only accepted from loopback");
    const HttpRequest& request = exchange.request;
    if (request.method == "POST") {
        std::string error;
        if (!applyFaultControl(server.faults, request.body, error)) return failure(400, error);
    } else if (request.method != "GET") {
        return failure(405, "Method not allowed");
    }
    json answer = {{"ok", true}, {"faults", listFaults(server.faults)}};
    return jsonAnswer(200, answer.dump());
}

HttpResponse runAction(SimServer& server, const HttpRequest& request, const std::string& action) {
    // Bodies are judged by the model: it refuses malformed JSON itself and keeps
    // text in the client's code page (not always UTF-8) byte for byte.
    std::string answer;
    bool known = false;
    try {
        // The guard ends with the try block, so the model is unlocked before any answer is built,
        // also when it throws.
        std::lock_guard<std::mutex> guard(server.modelLock);
        known = handleRouterAction(*server.model, action, request.query, request.method, request.body, answer);
    } catch (const json::exception& e) {
        // json::exception derives from std::exception, so this handler must stay first; otherwise
        // bad input would be reported as a 500.
        return failure(400, std::string("Invalid request: ") + e.what());
    } catch (const std::exception&) {
        return failure(500, "Internal error");
    }
    if (!known) return failure(404, "Unknown action: " + action);
    if (answer.empty()) return failure(500, "Internal error: empty answer");
    return jsonAnswer(200, std::move(answer));
}

}  // namespace

// Returns the first action value as sent, without percent-decoding. For "x=1&action=ip" the first
// part ends at 3, the next starts at 4, and the value is the 2 characters from 11, "ip". A missing
// and an empty action both give "".
std::string actionOf(const std::string& query) {
    size_t at = 0;
    while (at < query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        if (query.compare(at, 7, "action=") == 0 && end >= at + 7) return query.substr(at + 7, end - at - 7);
        at = end + 1;
    }
    return "";
}

bool isLoopbackPeer(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
        return (ntohl(a.sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
        if (IN6_IS_ADDR_LOOPBACK(&a.sin6_addr)) return true;
        return IN6_IS_ADDR_V4MAPPED(&a.sin6_addr) && a.sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// Makes 32 hex digits from 16 random bytes, high half first: 0xa7 becomes "a7". Without random
// bytes it returns "", which isLiveToken refuses.
std::string issueToken(SimServer& server) {
    unsigned char bytes[16];
    if (!randomBytes(bytes, sizeof bytes)) return "";
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token.push_back(kHex[b >> 4]);
        token.push_back(kHex[b & 15]);
    }
    std::lock_guard<std::mutex> guard(server.tokenLock);
    server.tokens.insert(token);
    server.tokenOrder.push_back(token);
    // The set answers lookups and the deque remembers age, so both change under one lock. Token
    // 10001 pushes out the oldest, whose holder must sign in again.
    if (server.tokenOrder.size() > kMaxTokens) {
        server.tokens.erase(server.tokenOrder.front());
        server.tokenOrder.pop_front();
    }
    return token;
}

bool isLiveToken(SimServer& server, const std::string& token) {
    if (token.empty()) return false;
    std::lock_guard<std::mutex> guard(server.tokenLock);
    return server.tokens.count(token) != 0;
}

namespace {

// The tokens a request carries as bearer (exactly as sent after "Bearer ") and as
// sysauth_http cookie, in the order sent.
struct CredentialTokens {
    std::vector<std::string> bearers, cookies;
};

CredentialTokens credentialTokens(const HttpRequest& request) {
    CredentialTokens found;
    for (const auto& [name, value] : request.headers) {
        if (equalsIgnoreCase(name, "Authorization")) {
            // More than 7 characters means that something follows "Bearer ".
            if (value.size() > 7 && equalsIgnoreCase(std::string_view(value).substr(0, 7), "Bearer ")) {
                found.bearers.push_back(value.substr(7));
            }
        } else if (equalsIgnoreCase(name, "Cookie")) {
            std::string_view rest = value;
            // Takes one pair per round: "a=1; sysauth_http=T" gives "a=1", then " sysauth_http=T",
            // whose leading space is dropped before the 13-character prefix is compared. Without a
            // further semicolon, rest becomes empty and the loop ends.
            while (!rest.empty()) {
                size_t end = rest.find(';');
                std::string_view pair = rest.substr(0, end);
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
                while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
                if (pair.substr(0, 13) == "sysauth_http=") found.cookies.emplace_back(pair.substr(13));
            }
        }
    }
    return found;
}

}  // namespace

bool requestHasLiveToken(SimServer& server, const HttpRequest& request) {
    CredentialTokens tokens = credentialTokens(request);
    for (std::string& token : tokens.bearers) {
        // Extra spaces after "Bearer " are forgiven here but not in requestHasTokenTwice. If only
        // spaces were sent, npos erases the whole string and isLiveToken refuses it.
        token.erase(0, token.find_first_not_of(' '));
        if (isLiveToken(server, token)) return true;
    }
    for (const std::string& token : tokens.cookies)
        if (isLiveToken(server, token)) return true;
    return false;
}

bool requestHasTokenTwice(SimServer& server, const HttpRequest& request) {
    CredentialTokens tokens = credentialTokens(request);
    // Equal bearer and cookie are not enough; the shared value must also be live.
    for (const std::string& token : tokens.bearers)
        if (std::find(tokens.cookies.begin(), tokens.cookies.end(), token) != tokens.cookies.end() &&
            isLiveToken(server, token))
            return true;
    return false;
}

HttpResponse handleApiRequest(SimServer& server, Exchange& exchange) {
    const HttpRequest& request = exchange.request;
    if (exchange.key == "sim/fault") return handleFaultControl(server, exchange);
    if (request.path != kApiPath) return failure(404, "Not found");
    if (request.method != "GET" && request.method != "POST") return failure(405, "Method not allowed");
    const std::string& action = exchange.key;
    if (action.empty()) return failure(400, "Missing action");
    if (action == "login") return handleLogin(server, request);
    bool signedIn =
        server.config.strictAuth ? requestHasTokenTwice(server, request) : requestHasLiveToken(server, request);
    if (!signedIn) return failure(401, "Authentication required");
    return runAction(server, request, action);
}
