/*
 * Runs signIn against a scripted transport and checks the result, the message, the request sent
 * and the fields left in the session. A test installs an answer with setFakeTransport, points
 * session.transport at fakeRouterRequest, calls run, then reads fakeRequests or the session. The
 * script is not part of the session, so it has to be installed before the call. The last two tests
 * need no session: they check the transport texts and the wiping of a string's buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "fake_transport.h"
#include "net/signin.h"
#include "net/transport.h"

namespace {

// A well-formed pin has 52 characters: the 8-character prefix, 43 base64 characters and one '=',
// which is how base64 writes a 32-byte SHA-256 digest. The malformed pins below are cut from it by
// position, so they depend on its length.
const std::string kPin = "sha256//ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq=";
const std::string kPinMessage = "A pinned router key requires HTTPS with unencrypted router services turned off.";

struct Outcome {
    bool ok;
    std::string message;
};

// The message starts as "unchanged" so that a signIn that never writes it cannot pass for one that
// cleared it. The pin and allowUnencrypted come in the opposite order to signIn's.
Outcome run(RouterSession& session, const std::string& address, const std::string& pin, bool allowUnencrypted,
            const std::string& password = "secret") {
    std::string message = "unchanged";
    bool ok = signIn(session, address, "admin", password, allowUnencrypted, pin, message);
    return {ok, message};
}

TEST(SignIn, ValidationFailuresSendNothing) {
    const struct {
        const char* address;
        std::string pin;
        bool allowUnencrypted;
        std::string message;
    } cases[] = {
        {"10.0.0.1/x", "", false, "Enter a router hostname or IP address, optionally with a port."},
        {"", "", true, "Enter a router hostname or IP address, optionally with a port."},
        {"http://10.0.0.1", "", false, "HTTP requires the trusted-network compatibility option."},
        {"http://10.0.0.1", kPin, false, "HTTP requires the trusted-network compatibility option."},
        {"http://10.0.0.1", kPin, true, kPinMessage},
        {"http://10.0.0.1", "x", true, kPinMessage},
        {"10.0.0.1", kPin, true, kPinMessage},
        {"10.0.0.1", kPin.substr(0, 51), false, kPinMessage},
        {"10.0.0.1", kPin.substr(0, 51) + "A", false, kPinMessage},
        {"10.0.0.1", kPin.substr(0, 30) + "." + kPin.substr(31), false, kPinMessage},
        {"10.0.0.1", " " + kPin.substr(1), false, kPinMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " pin \"" + c.pin + "\" allow " + std::to_string(c.allowUnencrypted));
        // The scripted answer would sign in successfully, so a failure here has to come from
        // validation, before the transport is called.
        setFakeTransport(fakeAnswer("{\"ok\":true,\"token\":\"t\"}"));
        RouterSession session;
        session.transport = fakeRouterRequest;
        Outcome outcome = run(session, c.address, c.pin, c.allowUnencrypted);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_TRUE(fakeRequests().empty());
    }
}

TEST(SignIn, RouterAnswers) {
    // The ok field is read loosely: true, "1", "true" and 2 accept, while "yes", 0 and a missing
    // field refuse. On a refusal a missing error gives the stock text, but one that is present and
    // empty is passed on empty. Acceptance without a token still fails. HTML, a cut text or an
    // array is not a sign-in response at all.
    const struct {
        const char* answer;
        bool ok;
        const char* message;
        const char* token;
    } cases[] = {
        {"{\"ok\":true,\"token\":\"abc\"}", true, "", "abc"},
        {"{\"ok\":\"1\",\"token\":\"t-1\"}", true, "", "t-1"},
        {"{\"ok\":\"true\",\"token\":\"t\"}", true, "", "t"},
        {"{\"ok\":2,\"token\":\"t\"}", true, "", "t"},
        {"{\"ok\":true}", false, "The router did not return a session token.", ""},
        {"{\"ok\":true,\"token\":\"\"}", false, "The router did not return a session token.", ""},
        {"{\"ok\":false}", false, "Authentication failed", ""},
        {"{\"ok\":\"yes\",\"token\":\"t\"}", false, "Authentication failed", ""},
        {"{\"ok\":false,\"error\":\"Invalid username or password\"}", false, "Invalid username or password", ""},
        {"{\"ok\":0,\"error\":\"\"}", false, "", ""},
        {"{\"token\":\"t\"}", false, "Authentication failed", ""},
        {"<html><body>LuCI</body></html>", false,
         "The server did not return a TessalyOS sign-in response. Check the router address and management port.", ""},
        // An answer cut in transit, not the router's reason.
        {"{\"ok\":false,\"error\":\"Invalid usernam", false,
         "The server did not return a TessalyOS sign-in response. Check the router address and management port.", ""},
        {"[{\"ok\":true,\"token\":\"t\"}]", false,
         "The server did not return a TessalyOS sign-in response. Check the router address and management port.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        setFakeTransport(fakeAnswer(c.answer));
        RouterSession session;
        session.transport = fakeRouterRequest;
        // The failing rows expect this earlier token to be gone, not kept.
        session.token = "old";
        Outcome outcome = run(session, "10.0.0.1", "", false);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(session.token, c.token);
    }
}

TEST(SignIn, RequestAndSessionFields) {
    setFakeTransport(fakeAnswer("{\"ok\":true,\"token\":\"tok\"}"));
    RouterSession session;
    session.transport = fakeRouterRequest;
    session.token = "stale";
    // The address combines scheme, bracketed IPv6, port and trailing slash. The password's quote,
    // backslash and line feed must each reach the body as a two-character JSON escape.
    Outcome outcome = run(session, "https://[fe80::1]:8443/", kPin, false, "p\"a\\s\ns");
    ASSERT_TRUE(outcome.ok) << outcome.message;
    std::vector<FakeRequest> requests = fakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    const FakeRequest& r = requests[0];
    EXPECT_EQ(r.host, "[fe80::1]");
    EXPECT_EQ(r.port, 8443);
    EXPECT_TRUE(r.secure);
    EXPECT_EQ(r.verb, "POST");
    EXPECT_EQ(r.path, "/cgi-bin/tes-quillet-api?action=login");
    EXPECT_EQ(r.body, "{\"username\":\"admin\",\"password\":\"p\\\"a\\\\s\\ns\"}");
    EXPECT_EQ(r.timeoutMs, 6000);
    EXPECT_TRUE(r.wantsError);
    EXPECT_EQ(r.token, "");        // cleared before the request
    EXPECT_EQ(r.pinnedKey, kPin);  // stored before the request, so the pinned transport is chosen
    EXPECT_EQ(session.userName, "admin");
    EXPECT_EQ(session.pinnedKey, kPin);
    EXPECT_FALSE(session.allowUnencrypted);
    EXPECT_EQ(session.token, "tok");
}

TEST(SignIn, PlainHttpWithOptionIsStored) {
    setFakeTransport(fakeAnswer("{\"ok\":true,\"token\":\"tok\"}"));
    RouterSession session;
    session.transport = fakeRouterRequest;
    session.pinnedKey = kPin;  // from an earlier sign-in
    // The empty pin has to replace the stored one: keeping the old key beside the unencrypted
    // option would leave a combination that signIn itself refuses.
    ASSERT_TRUE(run(session, "http://10.0.0.1:8080", "", true).ok);
    EXPECT_TRUE(session.allowUnencrypted);
    EXPECT_EQ(session.pinnedKey, "");
    EXPECT_FALSE(session.endpoint.secure);
    EXPECT_EQ(session.endpoint.port, 8080);
}

TEST(SignIn, EmptyAnswerUsesTransportCode) {
    // An empty answer plus a code stands for a failed connection. The text shows port 443 because
    // the address names none.
    setFakeTransport([](const FakeRequest&, uint32_t* error) {
        *error = ERROR_CODE_CANNOT_CONNECT;
        return std::string();
    });
    RouterSession session;
    session.transport = fakeRouterRequest;
    Outcome outcome = run(session, "10.0.0.1", "", false);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message,
              "The router at 10.0.0.1:443 could not be reached. Check the address, port, and management network.");

    // Without a failure code the empty answer gets its own text. The session is reused, so 8443
    // shows that the new address replaced the old endpoint.
    setFakeTransport(fakeAnswer(""));
    outcome = run(session, "10.0.0.1:8443", "", false);
    EXPECT_EQ(outcome.message, "The router at 10.0.0.1:8443 returned an empty response.");
}

TEST(SignIn, TransportMessages) {
    const std::string cert =
        "Windows could not verify the router certificate for [fe80::1]:8443.\r\nChoose TLS key to enter the "
        "router's verified public-key pin, or use the hostname on its trusted certificate.";
    const std::string unreachable =
        "The router at [fe80::1]:8443 could not be reached. Check the address, port, and management network.";
    // Several codes share one text, and a code without its own falls through to the generic text
    // with its number. 0xFFFFFFFF must print as 4294967295, not -1, so the code has to stay
    // unsigned.
    const struct {
        uint32_t code;
        std::string message;
    } cases[] = {
        {0, "The router at [fe80::1]:8443 returned an empty response."},
        {12002, "The connection to [fe80::1]:8443 timed out."},
        {12007, "Windows could not resolve the router's hostname: [fe80::1]."},
        {12029, unreachable},
        {12030, unreachable},
        {12037, cert},
        {12038, cert},
        {12045, cert},
        {12057, cert},
        {12169, cert},
        {12170, cert},
        {12175, cert},
        {12179, cert},
        {12157,
         "Could not start a TLS session with [fe80::1]:8443.\r\nCheck the router's HTTPS configuration and "
         "certificate. If the router uses a self-signed certificate, pin its key with \"TLS key\"."},
        {0x20000001u,
         "Pinned HTTPS needs a compatible Windows system curl.exe. Use a Windows-trusted router certificate if "
         "system curl is unavailable."},
        {0x20000002u,
         "The router at [fe80::1]:8443 presented a different TLS public key. Verify the router's current key before "
         "changing the pin."},
        {0x20000003u, "The pinned HTTPS request to [fe80::1]:8443 could not be completed."},
        {12152, "The connection to [fe80::1]:8443 failed (Windows error 12152)."},
        {5, "The connection to [fe80::1]:8443 failed (Windows error 5)."},
        {0xFFFFFFFFu, "The connection to [fe80::1]:8443 failed (Windows error 4294967295)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        EXPECT_EQ(signInTransportMessage(c.code, "[fe80::1]", 8443), c.message);
    }
}

TEST(SecureWipe, ClearsWholeBuffer) {
    // Shrinking to 10 leaves old bytes at indexes 11 to 99, past the string's end. Checking all
    // 100 shows that the wipe covers more than size() bytes.
    std::string text(100, 'x');
    text.resize(10);
    const char* data = text.data();
    secureWipe(text);
    EXPECT_TRUE(text.empty());
    // Must hold before the loop reads through data: after a reallocation that pointer would
    // dangle.
    ASSERT_EQ(text.data(), data);  // no reallocation: the old bytes were overwritten in place
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(data[i], '\0') << i;
}

}  // namespace
