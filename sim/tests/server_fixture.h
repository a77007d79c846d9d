// Shared by the simulator's server tests: an in-process simulator on ephemeral
// loopback ports and small clients that talk to it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http.h"
#include "server.h"

namespace simtest {

using nlohmann::json;

// Gives server tests a temporary directory, plain socket clients and a fixture that runs one
// simulator inside the test process. A request goes from httpRequest through rawExchange, which
// connects, sends and reads to the end, and parseAnswer then splits the bytes without hiding
// malformed ones. The ports are known only after the suite's server has started, so endpoints must
// not be used earlier. Server, directory and log live as long as the suite; between tests only the
// faults are cleared.
inline std::string makeTempDir() {
    char pattern[] = "/tmp/simtest.XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    return dir ? dir : "";
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns a connected blocking socket that the caller has to close, or -1.
inline int connectLoopback(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Limits a single receive or send to ten seconds, so a silent server fails a test instead of
    // hanging it.
    struct timeval tv = {10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// send may accept only part of the data, so the sent prefix is cut off and the rest tried again.
// MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE could
// end the test process.
inline bool sendAll(int s, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// When no HTTP head is recognised, head stays empty and body holds the raw bytes received. That is
// how random bytes and a dropped connection can be told apart.
struct RawAnswer {
    int status = 0;  // 0 = no HTTP answer
    std::string head, body;
    bool reset = false;  // the connection ended in an error
};

inline RawAnswer parseAnswer(const std::string& all) {
    RawAnswer a;
    size_t end = all.find("\r\n\r\n");
    if (all.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) {
        a.body = all;
        return a;
    }
    // "HTTP/1.1 " is nine characters long, and atoi stops at the space after the code.
    a.status = std::atoi(all.c_str() + 9);
    // Keeping two bytes of the blank-line marker leaves the last header with its CRLF, so tests
    // can search for "\r\nName: value\r\n"; the body starts after all four.
    a.head = all.substr(0, end + 2);
    a.body = all.substr(end + 4);
    return a;
}

// Sends raw bytes, reads until the server closes.
inline RawAnswer rawExchange(int port, std::string_view request) {
    int s = connectLoopback(port);
    // A failed connection looks the same as a server that closes without a word: status 0, empty
    // body, no reset.
    if (s < 0) return {};
    // The result is not checked, so an answer sent before the server took the whole request is
    // still read.
    sendAll(s, request);
    std::string all;
    char buffer[8192];
    bool reset = false;
    for (;;) {
        ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        // Zero is an orderly close. A negative result covers a connection reset and also the
        // ten-second timeout, so both set the flag.
        if (n < 0) reset = true;
        if (n <= 0) break;
        all.append(buffer, static_cast<size_t>(n));
    }
    ::close(s);
    RawAnswer a = parseAnswer(all);
    a.reset = reset;
    return a;
}

inline std::string apiTarget(const std::string& action) { return "/cgi-bin/tes-quillet-api?action=" + action; }

// A request shaped like the client's: session headers, JSON content type with a body.
inline RawAnswer httpRequest(int port, const std::string& method, const std::string& target,
                             const std::string& body = "", const std::string& token = "",
                             const std::string& extraHeaders = "") {
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!body.empty()) r += "Content-Type: application/json\r\n";
    if (!token.empty()) r += "Authorization: Bearer " + token + "\r\nCookie: sysauth_http=" + token + "\r\n";
    // A POST with an empty body still announces length 0; other methods send no length even when
    // given a body.
    if (method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Extra headers must bring their own CRLF, because only the blank line is added here.
    r += extraHeaders + "\r\n" + body;
    return rawExchange(port, r);
}

// The answer as a JSON object; an empty object for anything else.
inline json parseBody(const RawAnswer& a) {
    // With exceptions switched off, broken input yields a discarded value, which is not an object
    // and so ends as {}.
    json j = json::parse(a.body, nullptr, false);
    return j.is_object() ? j : json::object();
}

// Runs the system curl against the HTTPS port with the pinned key, as the client's
// pinned transport does. Returns curl's exit code; body receives the output.
inline int curlHttps(int port, const std::string& pin, const std::string& target, const std::string& body,
                     const std::string& token, std::string& out, int* httpStatus = nullptr) {
    // -k skips the certificate chain check while the pinned key must still match. The -w text adds
    // a newline and the status after the body. Values stand inside single quotes for the shell, so
    // they must not contain one.
    std::string cmd = "curl -s -k --max-time 10 -o - -w '\\n%{http_code}' --pinnedpubkey '" + pin + "'";
    if (!body.empty()) cmd += " -H 'Content-Type: application/json' --data-binary '" + body + "'";
    if (!token.empty()) cmd += " -H 'Authorization: Bearer " + token + "'";
    cmd += " 'https://127.0.0.1:" + std::to_string(port) + target + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    out.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    int rc = ::pclose(p);
    // The last newline separates the status, so newlines in the body do no harm: "{}\n200" gives
    // status 200 and leaves "{}".
    size_t nl = out.rfind('\n');
    if (httpStatus) *httpStatus = nl == std::string::npos ? 0 : std::atoi(out.c_str() + nl + 1);
    if (nl != std::string::npos) out.resize(nl);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// One simulator per test suite, on ephemeral ports with a request log.
class SimServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startServer(false); }
    static void startServer(bool strictAuth) {
        dir = makeTempDir();
        SimConfig config;
        config.strictAuth = strictAuth;
        // Port 0 lets the system choose a free port; the real numbers are read back through
        // simEndpoints.
        config.httpsPort = 0;
        config.httpPort = 0;
        config.telemetryPort = 0;
        // The viewer's password holds a colon and a double quote, so it must be escaped in JSON,
        // which login gets from dump().
        config.users = {{"admin", "s3cret-pass"}, {"viewer", "pa:ss\"word"}};
        config.stateDir = dir + "/state";
        config.announceIntervalMs = 0;
        config.requestLogPath = dir + "/requests.log";
        std::string error;
        server = startSimServer(config, error);
        // A failed ASSERT returns from this function, so the null server is not dereferenced
        // below.
        ASSERT_NE(server, nullptr) << error;
        endpoints = simEndpoints(*server);
    }
    static void TearDownTestSuite() {
        // The server goes first, because its state and request log lie in the directory removed
        // next.
        server.reset();
        std::filesystem::remove_all(dir);
    }
    // Also runs after a failed test, so leftover faults do not reach the next test on the shared
    // server.
    void TearDown() override { httpRequest(endpoints.httpPort, "POST", "/sim/fault", "clear"); }

    // Returns "" when the reply carries no token. The status is ignored, so a login whose status
    // alone is faulted still yields its token.
    static std::string login(const std::string& user = "admin", const std::string& password = "s3cret-pass") {
        json body = {{"username", user}, {"password", password}};
        RawAnswer a = httpRequest(endpoints.httpPort, "POST", apiTarget("login"), body.dump());
        json j = parseBody(a);
        return j.is_object() && j.contains("token") ? j["token"].get<std::string>() : "";
    }
    static std::vector<json> logLines() {
        std::vector<json> lines;
        std::istringstream in(readFile(dir + "/requests.log"));
        // A line that is not valid JSON stays in the list as a discarded value, so positions and
        // counts still match the file.
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
        return lines;
    }

    // These belong to the base class, so derived suites share them; that works because GoogleTest
    // tears one suite down before it sets up the next.
    static inline std::string dir;
    static inline SimServerPtr server{nullptr, nullptr};
    static inline SimEndpoints endpoints;
};

}  // namespace simtest
