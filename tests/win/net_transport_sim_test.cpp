// Router requests against the router simulator on loopback. Started by
// tests/net/wine-sim-tests, which passes the simulator's ports, pin, request
// log and a test account through the environment; they fail without them (the
// plain wintests run leaves these suites out by its filter).
#include <gtest/gtest.h>
#include <windows.h>
#include <winhttp.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "net/api.h"
#include "net/signin.h"
#include "net/transport.h"
#include "net_test_support.h"

namespace {

// What the tests need to reach the simulator, filled by simPeer from environment variables. A port
// that stays 0 means it was not given.
struct SimPeer {
    int httpsPort = 0;
    int httpPort = 0;
    std::string user;
    std::string password;
    std::wstring log;
};

// Returns false unless both ports and the user are there. atoi turns empty or non-numeric text
// into 0, so such a port fails the "> 0" test. An empty password or log path is not reported here;
// it shows later, as a failed sign-in or as missing log entries.
bool simPeer(SimPeer& peer) {
    peer.httpsPort = std::atoi(environmentText("TESSALY_SIM_HTTPS_PORT").c_str());
    peer.httpPort = std::atoi(environmentText("TESSALY_SIM_HTTP_PORT").c_str());
    peer.user = environmentText("TESSALY_SIM_USER");
    peer.password = environmentText("TESSALY_SIM_PASSWORD");
    const std::string log = environmentText("TESSALY_SIM_LOG");
    // Widened one char at a time, which keeps an ASCII path as it is.
    peer.log.assign(log.begin(), log.end());
    return peer.httpsPort > 0 && peer.httpPort > 0 && !peer.user.empty();
}

// Splits the log at its newlines. Text after the last newline is left out, so an entry the
// simulator is still writing is neither counted nor parsed: "a\nb" gives just "a".
std::vector<std::string> logLines(const std::wstring& path) {
    std::vector<std::string> lines;
    const std::string text = readWholeFile(path);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The entry's "headers" array is compared item by item without regard to case, as HTTP header
// names are case-insensitive. The name is copied to a std::string because _stricmp needs a
// terminated string and a string_view need not be one.
bool hasHeader(const JsonValue& entry, std::string_view name) {
    const JsonValue& headers = entry.get("headers");
    for (size_t i = 0; i < headers.size(); ++i)
        if (_stricmp(headers.at(i).asString("").c_str(), std::string(name).c_str()) == 0) return true;
    return false;
}

// One GET with exactly the given extra headers, straight through WinHTTP: the client's
// transport always sends both session headers, so a request with one of them is made here.
std::string getWithHeaders(int port, const std::wstring& path, const std::wstring& headers) {
    // Stays empty if a WinHTTP step fails before data arrives. The status is not looked at, so the
    // body of a refusal comes back like that of a success.
    std::string body;
    // Without a proxy, so a proxy set up on the machine cannot get between the test and the
    // loopback port. Each handle below is opened only if the one before it was.
    HINTERNET session = WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    HINTERNET connection = session ? WinHttpConnect(session, L"127.0.0.1", INTERNET_PORT(port), 0) : nullptr;
    // The last argument, 0, leaves out WinHTTP's secure flag: this speaks plain HTTP and needs the
    // simulator's HTTP port.
    HINTERNET request =
        connection ? WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, nullptr, nullptr, 0) : nullptr;
    // The header length is in characters, not bytes. Several headers go into one string with CRLF
    // between them.
    if (request && WinHttpSendRequest(request, headers.c_str(), DWORD(headers.size()), nullptr, 0, 0, 0) &&
        WinHttpReceiveResponse(request, nullptr)) {
        // WinHttpReadData succeeds with 0 bytes read at the end of the body, so both the result
        // and the count end the loop.
        char chunk[4096];
        DWORD read = 0;
        while (WinHttpReadData(request, chunk, sizeof chunk, &read) && read > 0) body.append(chunk, read);
    }
    // The children are closed before their parents: request, then connection, then session.
    for (HINTERNET h : {request, connection, session})
        if (h) WinHttpCloseHandle(h);
    return body;
}

// Tests in this suite compare what the client got with what the simulator logged. The log is
// shared and keeps growing, so a test takes the entries of its own requests in order through
// newEntries; an entry left untaken would be counted with the next request's.
class TransportSim : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests need not
        // check the peer again.
        ASSERT_TRUE(simPeer(peer)) << "no simulator: run through tests/net/wine-sim-tests";
        // Entries from earlier tests lie before this mark and are skipped.
        logMark = logLines(peer.log).size();
    }

    // Log entries written since the last call; the simulator may log just after answering.
    std::vector<JsonDocument> newEntries(size_t expected) {
        // Waits up to 100 times 20 ms, about 2 s. With logMark at 5 and one entry expected, it
        // waits for a sixth line. On a timeout it returns fewer entries than asked for, and if
        // more were logged it returns those too, so callers check the size before they index.
        std::vector<std::string> lines;
        for (int i = 0; i < 100; ++i) {
            lines = logLines(peer.log);
            if (lines.size() >= logMark + expected) break;
            Sleep(20);
        }
        std::vector<JsonDocument> entries;
        for (size_t i = logMark; i < lines.size(); ++i) entries.push_back(parseJson(lines[i]));
        // The mark moves past everything read, not just the expected number, so no entry is handed
        // out twice.
        logMark = lines.size();
        return entries;
    }

    std::string plainAddress() const { return "http://127.0.0.1:" + std::to_string(peer.httpPort); }

    // The caller sets session.transport first. The login's log entry is taken here, so the test's
    // next newEntries begins with its own request. The assertion needs a void function and leaves
    // just this helper, not the test that called it.
    void signInPlain(RouterSession& session) {
        std::string message;
        ASSERT_TRUE(signIn(session, plainAddress(), peer.user, peer.password, true, "", message)) << message;
        newEntries(1);
    }

    SimPeer peer;
    // Number of log lines already handed out or skipped.
    size_t logMark = 0;
};

// The login goes out before there is a token, so it must carry neither session header; the request
// after it must carry both.
TEST_F(TransportSim, SignInStoresTokenAndActionsCarryIt) {
    RouterSession session;
    session.transport = routerExchange;
    std::string message;
    ASSERT_TRUE(signIn(session, plainAddress(), peer.user, peer.password, true, "", message)) << message;
    EXPECT_FALSE(session.token.empty());
    std::vector<JsonDocument> entries = newEntries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].get("action").asString(""), "login");
    EXPECT_EQ(entries[0].get("method").asString(""), "POST");
    EXPECT_TRUE(hasHeader(entries[0].root(), "Content-Type"));
    EXPECT_FALSE(hasHeader(entries[0].root(), "Authorization"));
    EXPECT_FALSE(hasHeader(entries[0].root(), "Cookie"));

    JsonDocument answer = apiGet(session, "system");
    EXPECT_TRUE(isOk(answer.root())) << errorText(answer.root(), "");
    entries = newEntries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].get("method").asString(""), "GET");
    EXPECT_TRUE(hasHeader(entries[0].root(), "Authorization"));
    EXPECT_TRUE(hasHeader(entries[0].root(), "Cookie"));
    // A GET sends no body, so there is nothing for a Content-Type to describe.
    EXPECT_FALSE(hasHeader(entries[0].root(), "Content-Type"));
}

// The simulator runs strict: an API request counts only with the token as bearer AND as cookie.
TEST_F(TransportSim, StrictRouterTakesTheClientsSessionHeaders) {
    // Without strict mode a single header might be enough, and the refusals expected below would
    // not come.
    ASSERT_EQ(environmentText("TESSALY_SIM_STRICT"), "1") << "needs the simulator's strict mode";
    RouterSession session;
    session.transport = routerExchange;
    signInPlain(session);
    JsonDocument answer = apiGet(session, "interfaces");
    EXPECT_TRUE(isOk(answer.root())) << errorText(answer.root(), "");
    EXPECT_GT(answer.get("interfaces").size(), 0u);
    newEntries(1);

    // The strictness is real: either header alone is refused.
    const std::wstring path = L"/cgi-bin/tes-quillet-api?action=interfaces";
    // The raw requests use the token the client was given, so a refusal is down to the missing
    // header and not to a wrong token.
    const std::wstring token(session.token.begin(), session.token.end());
    for (const std::wstring& header : {L"Authorization: Bearer " + token, L"Cookie: sysauth_http=" + token}) {
        JsonDocument refused = parseJson(getWithHeaders(peer.httpPort, path, header));
        EXPECT_EQ(errorText(refused.root(), ""), "Authentication required");
    }
    // The counter-check: the same raw request with both headers is accepted, so the way it is
    // built did not cause the refusals above.
    EXPECT_TRUE(isOk(parseJson(getWithHeaders(peer.httpPort, path,
                                              L"Authorization: Bearer " + token + L"\r\nCookie: sysauth_http=" + token))
                         .root()));
}

// A 401 or 403 is an answer, not a transport failure: its body reaches the caller, and the error
// value stays 0.
TEST_F(TransportSim, ErrorAnswersReachTheCaller) {
    RouterSession session;
    session.transport = routerExchange;
    std::string message;
    // The added "x" makes the password differ from the account's whatever that is.
    EXPECT_FALSE(signIn(session, plainAddress(), peer.user, peer.password + "x", true, "", message));
    EXPECT_EQ(message, "Invalid username or password");  // a 403 answer's own text
    newEntries(1);

    // The failed sign-in left no token in the session, so this request goes out without session
    // headers, as the log entry confirms below.
    uint32_t error = 0;
    const std::string body = routerRequest(session, "127.0.0.1", peer.httpPort, false, "GET",
                                           std::string(kApiPath) + "system", "", kApiTimeoutMs, &error);
    EXPECT_EQ(error, 0u);
    JsonDocument answer = parseJson(body);
    EXPECT_FALSE(isOk(answer.root()));
    EXPECT_EQ(errorText(answer.root(), ""), "Authentication required");  // 401
    std::vector<JsonDocument> entries = newEntries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].get("status").asNumber(0), 401);
    EXPECT_FALSE(hasHeader(entries[0].root(), "Authorization"));
    EXPECT_FALSE(hasHeader(entries[0].root(), "Cookie"));
}

// Content-Type depends on there being a body, not on the method: the first POST has none, the
// second has one. Both go to the same action.
TEST_F(TransportSim, PostWithoutBodyHasNoContentType) {
    RouterSession session;
    session.transport = routerExchange;
    signInPlain(session);
    uint32_t error = 0;
    routerRequest(session, "127.0.0.1", peer.httpPort, false, "POST", std::string(kApiPath) + "ip_scan", "",
                  kApiTimeoutMs, &error);
    EXPECT_EQ(error, 0u);
    std::vector<JsonDocument> entries = newEntries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].get("method").asString(""), "POST");
    EXPECT_FALSE(hasHeader(entries[0].root(), "Content-Type"));
    EXPECT_TRUE(hasHeader(entries[0].root(), "Authorization"));

    // The body "{}" is two bytes long, which the simulator's count must match.
    apiPost(session, "ip_scan", "{}");
    entries = newEntries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(hasHeader(entries[0].root(), "Content-Type"));
    EXPECT_EQ(entries[0].get("body_bytes").asNumber(0), 2);
}

// The client must hand back the redirect's own empty body instead of going to its target.
TEST_F(TransportSim, RedirectIsNotFollowed) {
    RouterSession session;
    session.transport = routerExchange;
    signInPlain(session);
    const std::string faultPath = "/sim/fault";
    // A POST to this path sets a fault for an action: here "system" answers with a redirect until
    // "clear" is sent. The last argument is null because the error of the control request is not
    // looked at.
    routerRequest(session, "127.0.0.1", peer.httpPort, false, "POST", faultPath, "system:redirect", 8000, nullptr);
    newEntries(1);
    uint32_t error = 0;
    // The target, 127.0.0.1:1, would give 12029 if it were contacted.
    EXPECT_EQ(routerRequest(session, "127.0.0.1", peer.httpPort, false, "GET", std::string(kApiPath) + "system", "",
                            kApiTimeoutMs, &error),
              "");
    EXPECT_EQ(error, 0u);
    std::vector<JsonDocument> entries = newEntries(1);
    // Cleared before the assertion below, which would leave the test at once and let the fault
    // spoil later ones.
    routerRequest(session, "127.0.0.1", peer.httpPort, false, "POST", faultPath, "clear", 8000, nullptr);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].get("status").asNumber(0), 302);
    EXPECT_EQ(newEntries(1).size(), 1u);  // the clear request; nothing went to the redirect target
}

// An answer that breaks off or comes too late must give an error and an empty body, never the part
// that had arrived. In the last case the answer is held back for 2500 ms while the client waits
// 1000 ms.
TEST_F(TransportSim, BrokenAnswers) {
    RouterSession session;
    session.transport = routerExchange;
    signInPlain(session);
    const std::string path = std::string(kApiPath) + "system";
    const struct {
        const char* fault;
        int timeoutMs;
        uint32_t error;
    } cases[] = {
        {"system:truncate", kApiTimeoutMs, 12030},     // a cut-off body is no body
        {"system:chunked-cut", kApiTimeoutMs, 12030},  // nor is a chunk cut short by an orderly close
        {"system:delay=2500", 1000, 12002},
    };
    // Every failed request closes what it opened: the second round counts, once what the
    // system sets up for the process on its first failures is there.
    int handlesBefore = 0;
    for (int round = 0; round < 2; ++round) {
        // Counted after one full round, so what the first failures set up is part of the baseline
        // and only growth in the second round shows.
        if (round == 1) handlesBefore = processHandleCount();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.fault);
            routerRequest(session, "127.0.0.1", peer.httpPort, false, "POST", "/sim/fault", c.fault, 8000, nullptr);
            uint32_t error = 0;
            // The checks after this do not leave the loop when they fail, so the fault is cleared
            // for the next case either way.
            const std::string body =
                routerRequest(session, "127.0.0.1", peer.httpPort, false, "GET", path, "", c.timeoutMs, &error);
            EXPECT_EQ(body, "");
            EXPECT_EQ(error, c.error);
            routerRequest(session, "127.0.0.1", peer.httpPort, false, "POST", "/sim/fault", "clear", 8000, nullptr);
        }
    }
    EXPECT_TRUE(noHandlesLeftOver(handlesBefore));
}

// No connection comes about in these cases, so there are no log entries to take.
TEST_F(TransportSim, ConnectionFailures) {
    RouterSession session;
    session.transport = routerExchange;
    uint32_t error = 0;
    EXPECT_EQ(routerRequest(session, "127.0.0.1", 1, false, "GET", "/", "", 2500, &error), "");
    EXPECT_EQ(error, 12029u);

    // Reset, so that the next check cannot see the value of the request before.
    error = 0;
    // The .invalid top-level domain is reserved and never resolves, so the name lookup itself
    // fails.
    EXPECT_EQ(routerRequest(session, "router.invalid", 443, true, "GET", "/", "", 2500, &error), "");
    EXPECT_EQ(error, 12007u);
    std::string message;
    // The same failure through signIn, which turns the error into a text naming the host.
    EXPECT_FALSE(signIn(session, "router.invalid", "admin", "pw", false, "", message));
    EXPECT_EQ(message, "Windows could not resolve the router's hostname: router.invalid.");
}

TEST_F(TransportSim, SelfSignedCertificateIsRefused) {
    RouterSession session;
    session.transport = routerExchange;
    uint32_t error = 0;
    EXPECT_EQ(routerRequest(session, "127.0.0.1", peer.httpsPort, true, "GET", std::string(kApiPath) + "system", "",
                            kApiTimeoutMs, &error),
              "");
    // Any of the three codes counts as a refusal; another value is printed with the failure.
    EXPECT_TRUE(error == 12045u || error == 12038u || error == 12175u) << error;

    // Through signIn the refusal becomes advice to the user, and the address in it keeps its port.
    // No token may be stored.
    std::string message;
    EXPECT_FALSE(
        signIn(session, "127.0.0.1:" + std::to_string(peer.httpsPort), peer.user, peer.password, false, "", message));
    EXPECT_EQ(message,
              "Windows could not verify the router certificate for 127.0.0.1:" + std::to_string(peer.httpsPort) +
                  ".\r\nChoose TLS key to enter the router's verified public-key pin, or use the hostname "
                  "on its trusted certificate.");
    EXPECT_TRUE(session.token.empty());
}

class TransportTrusted : public TransportSim {
protected:
    void SetUp() override {
        // Checked before the base class, so a run of the wrong kind fails with this hint. The base
        // SetUp must still be called: it fills peer and sets the log mark.
        ASSERT_EQ(environmentText("TESSALY_SIM_TRUSTED"), "1")
            << "needs the trusted-store run: tests/net/wine-sim-tests trusted";
        TransportSim::SetUp();
    }

    // Unlike signInPlain, this sets the transport itself and leaves the login's entry in the log;
    // the test below counts on that. The host is localhost, as in the suite's other TLS requests.
    void signInTrusted(RouterSession& session) {
        session.transport = routerExchange;
        std::string message;
        ASSERT_TRUE(signIn(session, "https://localhost:" + std::to_string(peer.httpsPort), peer.user, peer.password,
                           false, "", message))
            << message;
    }
};

TEST_F(TransportTrusted, SignInOverTrustedHttps) {
    RouterSession session;
    signInTrusted(session);
    EXPECT_FALSE(session.token.empty());
    JsonDocument answer = apiGet(session, "system");
    EXPECT_TRUE(isOk(answer.root())) << errorText(answer.root(), "");
    // Two entries: the login left by signInTrusted and the "system" request.
    std::vector<JsonDocument> entries = newEntries(2);
    ASSERT_EQ(entries.size(), 2u);
    for (const JsonDocument& entry : entries) EXPECT_EQ(entry.get("scheme").asString(""), "https");
}

// Answers over TLS: many records (a 16 MB answer) and cut ones.
TEST_F(TransportTrusted, HttpsAnswersWholeOrCut) {
    RouterSession session;
    signInTrusted(session);
    const std::string path = std::string(kApiPath) + "system";
    const struct {
        const char* fault;
        uint32_t error;
        size_t size;  // of the body when error is 0
    } cases[] = {
        {"system:huge=16000000", 0, 16000000},
        {"system:truncate", 12030, 0},
        {"system:chunked-cut", 12030, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Faults are set over the plain port although the request under test uses TLS; they act on
        // both ports.
        routerRequest(session, "127.0.0.1", peer.httpPort, false, "POST", "/sim/fault", c.fault, 8000, nullptr);
        uint32_t error = 0;
        const std::string body =
            routerRequest(session, "localhost", peer.httpsPort, true, "GET", path, "", kApiTimeoutMs, &error);
        EXPECT_EQ(error, c.error);
        // For a cut answer this expects 0, so no partial body may come through.
        EXPECT_EQ(body.size(), c.size);
        // The size alone would not show damaged content, so the 16,000,000 bytes must also parse
        // as one JSON document.
        if (c.size) {
            EXPECT_TRUE(parseJson(body).get("ok").asBool(false));
        }
        routerRequest(session, "127.0.0.1", peer.httpPort, false, "POST", "/sim/fault", "clear", 8000, nullptr);
    }
}

}  // namespace
