// Faults switched at run time through the control endpoint.
#include <chrono>

#include "server_fixture.h"

namespace simtest {
namespace {

// Switches faults on in a running simulator by posting fault texts to /sim/fault, then sends
// ordinary requests and checks how the replies are bent. The simulator is shared by the whole
// suite, so a fault stays active from request to request until a "clear" item or the fixture's
// TearDown removes it. The outcome is read from RawAnswer, whose status, head, body and reset
// fields tell a bad HTTP answer from no answer at all.
class FaultTest : public SimServerTest {
protected:
    static RawAnswer control(const std::string& body) {
        return httpRequest(endpoints.httpPort, "POST", "/sim/fault", body);
    }
};

TEST_F(FaultTest, AnswerFaultsShapeTheReply) {
    // The token is fetched before any fault is set and reused for all cases, since a "*" fault
    // would bend the login reply too.
    std::string token = login();
    struct Case {
        const char* text;
        int status;  // 0 = no HTTP answer
        // Runs after the status comparison. A failing ASSERT inside the lambda leaves only the
        // lambda, so the remaining cases still run.
        std::function<void(const RawAnswer&)> check;
    };
    // The last two cases hold the same pair in both orders and both expect 503, so a fault naming
    // the action beats "*" wherever it stands in the list.
    const Case cases[] = {
        {"interfaces:html", 200,
         [](const RawAnswer& r) {
             EXPECT_NE(r.head.find("Content-Type: text/html"), std::string::npos);
             // Searching backwards from position 0 can match only at index 0, which makes this a
             // prefix test.
             EXPECT_EQ(r.body.rfind("<!DOCTYPE html>", 0), 0u);
         }},
        {"interfaces:status=500", 500, [](const RawAnswer& r) { EXPECT_TRUE(parseBody(r).value("ok", false)); }},
        {"interfaces:redirect", 302,
         [](const RawAnswer& r) {
             // The CRLF on both sides pins a whole header line. It also works for the last header,
             // because parseAnswer leaves that line's CRLF in head.
             EXPECT_NE(r.head.find("\r\nLocation: http://127.0.0.1:1/\r\n"), std::string::npos);
             EXPECT_TRUE(r.body.empty());
         }},
        {"interfaces:empty", 200, [](const RawAnswer& r) { EXPECT_TRUE(r.body.empty()); }},
        {"interfaces:garbage=64", 200, [](const RawAnswer& r) { EXPECT_EQ(r.body.size(), 64u); }},
        {"interfaces:raw-garbage=64", 0, [](const RawAnswer& r) { EXPECT_EQ(r.body.size(), 64u); }},
        {"interfaces:drop", 0, [](const RawAnswer& r) { EXPECT_TRUE(r.body.empty()); }},
        {"interfaces:truncate", 200,
         [](const RawAnswer& r) {
             size_t at = r.head.find("Content-Length: ");
             ASSERT_NE(at, std::string::npos);
             // "Content-Length: " is 16 characters long, and stoul stops at the CR after the
             // digits. Fewer body bytes than announced must have arrived.
             EXPECT_LT(r.body.size(), std::stoul(r.head.substr(at + 16)));
             EXPECT_TRUE(r.reset);
         }},
        {"interfaces:chunked-cut", 200,
         [](const RawAnswer& r) {
             EXPECT_NE(r.head.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos);
             EXPECT_EQ(r.head.find("Content-Length"), std::string::npos);
             // parseAnswer does not decode chunks, so the body still starts with the hexadecimal
             // size line.
             size_t lineEnd = r.body.find("\r\n");
             ASSERT_NE(lineEnd, std::string::npos);
             size_t announced = std::stoul(r.body.substr(0, lineEnd), nullptr, 16);
             EXPECT_GT(announced, 0u);
             // The size line and its CRLF take lineEnd + 2 bytes. With "40\r\n", lineEnd is 2, the
             // data starts at offset 4 and fewer than 64 bytes may follow.
             EXPECT_LT(r.body.size() - lineEnd - 2, announced);  // cut inside the chunk
             EXPECT_FALSE(r.reset);                              // by an orderly close
         }},
        {"interfaces:huge=300000", 200,
         [](const RawAnswer& r) {
             EXPECT_EQ(r.body.size(), 300000u);
             json j = parseBody(r);
             // The padding has to leave valid JSON, because parseBody turns a parse failure into
             // an empty object and "ok" would fall back to false.
             EXPECT_TRUE(j.value("ok", false));
             EXPECT_TRUE(j.contains("interfaces"));
         }},
        {"interfaces:comma-flood=300000", 200,
         [](const RawAnswer& r) {
             const std::string prefix = R"({"ok":true,"routes":[)";
             // The fault's number counts the commas alone: a 21-character prefix plus 300000
             // commas gives 300021 bytes.
             ASSERT_EQ(r.body.size(), prefix.size() + 300000);
             EXPECT_EQ(r.body.compare(0, prefix.size(), prefix), 0);
             EXPECT_EQ(r.body.find_first_not_of(',', prefix.size()), std::string::npos);
             EXPECT_NE(r.head.find("Content-Type: application/json"), std::string::npos);
         }},
        {"*:html,interfaces:status=503", 503, [](const RawAnswer& r) { EXPECT_TRUE(parseBody(r).value("ok", false)); }},
        {"interfaces:status=503,*:html", 503, [](const RawAnswer& r) { EXPECT_TRUE(parseBody(r).value("ok", false)); }},
    };
    for (const Case& c : cases) {
        // The leading "clear" drops the previous case's fault, which would otherwise still be
        // active on the shared server.
        RawAnswer set = control(std::string("clear,") + c.text);
        ASSERT_EQ(set.status, 200) << set.body;
        RawAnswer r = httpRequest(endpoints.httpPort, "GET", apiTarget("interfaces"), "", token);
        EXPECT_EQ(r.status, c.status) << c.text;
        c.check(r);
        // Other actions keep working unless the fault names them or "*".
        RawAnswer other = httpRequest(endpoints.httpPort, "GET", apiTarget("arp_table"), "", token);
        // Under "*:html" the arp_table reply is no JSON object either, so "ok" falls back to
        // false; without a "*" it must be true.
        bool global = std::string(c.text).find('*') != std::string::npos;
        EXPECT_EQ(parseBody(other).value("ok", false), !global) << c.text;
    }
}

TEST_F(FaultTest, ControlEndpointListsRejectsAndClears) {
    // A newline separates items just as a comma does, and the list comes back in the order given.
    RawAnswer set = control("login:status=500\n*:delay=1");
    ASSERT_EQ(set.status, 200);
    EXPECT_EQ(parseBody(set)["faults"], json({"login:status=500", "*:delay=1"}));
    for (const char* bad : {"login", "login:explode", "login:delay", "login:html=3", "login:status=abc",
                            "login:status=42", "lo gin:html", ""}) {
        RawAnswer r = control(bad);
        EXPECT_EQ(r.status, 400) << bad;
        // The default is true, so a reply without an "ok" field fails here instead of passing as a
        // refusal.
        EXPECT_FALSE(parseBody(r).value("ok", true)) << bad;
    }
    // The two faults set at the start must have survived all the rejected texts.
    EXPECT_EQ(parseBody(httpRequest(endpoints.httpPort, "GET", "/sim/fault"))["faults"].size(), 2u);

    // A faulted sign-in still signs in: only the status is wrong.
    RawAnswer r =
        httpRequest(endpoints.httpPort, "POST", apiTarget("login"), R"({"username":"admin","password":"s3cret-pass"})");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(parseBody(r).value("token", "").size(), 32u);

    // "*" faults never hit the control endpoint itself.
    control("*:drop");
    // This needs a normal answer while "*:drop" is still active. A dropped reply would give null
    // here, which differs from an empty array.
    EXPECT_EQ(parseBody(control("clear"))["faults"], json::array());
    EXPECT_EQ(login().size(), 32u);
}

TEST_F(FaultTest, DelayAndTelemetrySlowHoldTheAnswer) {
    // The two delays come from different fault kinds and are measured on different ports.
    control("telemetry:telemetry-slow=300,interfaces:delay=300");
    auto timed = [](int port, const std::string& target, const std::string& token) {
        auto start = std::chrono::steady_clock::now();
        RawAnswer r = httpRequest(port, "GET", target, "", token);
        EXPECT_EQ(r.status, 200) << target;
        // Only a lower bound is checked on this duration, so a slow machine cannot fail the test.
        return std::chrono::steady_clock::now() - start;
    };
    std::string token = login();
    EXPECT_GE(timed(endpoints.telemetryPort, "/api/telemetry", ""), std::chrono::milliseconds(300));
    EXPECT_GE(timed(endpoints.httpPort, apiTarget("interfaces"), token), std::chrono::milliseconds(300));
}

TEST_F(FaultTest, WebsocketFaultsEndTheSessionEarly) {
    std::string token = login();
    std::string upgrade = "GET /api/terminal/ws HTTP/1.1\r\nAuthorization: Bearer " + token +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

    control("ws:ws-close");
    // rawExchange reads until the server closes, so it returns promptly only if the fault ends the
    // session; otherwise the receive timeout has to expire.
    RawAnswer closed = rawExchange(endpoints.telemetryPort, upgrade);
    EXPECT_EQ(closed.status, 101);
    // A complete close frame: 0x88 is the final-fragment bit with opcode 8, 2 is the payload
    // length, and 0x03e8 is close code 1000.
    EXPECT_EQ(closed.body, std::string("\x88\x02\x03\xe8", 4));

    control("clear,ws:ws-oversized");
    RawAnswer big = rawExchange(endpoints.telemetryPort, upgrade);
    EXPECT_EQ(big.status, 101);
    ASSERT_GE(big.body.size(), 10u);
    // A length byte of 127 means that the real length follows in eight bytes, so the frame header
    // takes the 10 bytes asserted above.
    EXPECT_EQ(static_cast<unsigned char>(big.body[1]), 127);
    uint64_t claimed = 0;
    // Big-endian, and the cast keeps bytes above 0x7f from being sign-extended. The bytes 00 00 00
    // 00 00 20 00 00 give 0x200000, the smallest claim that passes.
    for (int i = 2; i < 10; ++i) claimed = (claimed << 8) | static_cast<unsigned char>(big.body[i]);
    EXPECT_GT(claimed, 0x1FFFFFu);
    // The header claims at least 2 MiB, yet almost nothing follows it.
    EXPECT_LT(big.body.size(), 100u);

    control("clear,ws:html");
    // Here the fault replaces the handshake itself, so a plain 200 arrives instead of 101.
    EXPECT_EQ(rawExchange(endpoints.telemetryPort, upgrade).status, 200);
}

}  // namespace
}  // namespace simtest
