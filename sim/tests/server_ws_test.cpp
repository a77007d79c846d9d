// The port-8291 service: telemetry and the terminal websocket, spoken to the way
// the client speaks (fixed handshake key, masked frames, one key per frame).
#include <chrono>
#include <thread>

#include "server_fixture.h"

namespace simtest {
namespace {

// Since the key never changes, the server's Sec-WebSocket-Accept is a constant that a test can
// compare as a literal.
constexpr char kKey[] = "dGhlIHNhbXBsZSBub25jZQ==";  // RFC 6455's example key

// Use one object per connection: open overwrites socket and appends to reply, and neither is
// reset. The destructor closes the socket, so a copy would close the same descriptor twice.
struct WsClient {
    int socket = -1;
    std::string reply;  // the handshake answer
    ~WsClient() {
        if (socket >= 0) ::close(socket);
    }

    // True only for a 101 answer. After a refusal, reply still holds the response head, so the
    // caller can check which status came back.
    bool open(int port, const std::string& token) {
        socket = connectLoopback(port);
        if (socket < 0) return false;
        std::string request = "GET /api/terminal/ws HTTP/1.1\r\nAuthorization: Bearer " + token +
                              "\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + kKey +
                              "\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (!sendAll(socket, request)) return false;
        // One byte at a time, so nothing after the blank line is consumed.
        char c;
        // The loop also ends when the peer closes, on a receive error or at 4096 bytes. The status
        // check below then judges whatever arrived, and a reply shorter than 13 bytes simply
        // compares unequal.
        while (reply.size() < 4096 && ::recv(socket, &c, 1, 0) == 1) {
            reply.push_back(c);
            if (reply.size() >= 4 && reply.compare(reply.size() - 4, 4, "\r\n\r\n") == 0) break;
        }
        return reply.compare(0, 13, "HTTP/1.1 101 ") == 0;
    }

    // Sends one final frame. Payloads must stay below 65,536 bytes because the 64-bit length form
    // is not built here. Passing masked = false deliberately breaks the protocol's rule for
    // clients.
    bool sendFrame(int opcode, const std::string& payload, bool masked = true) {
        std::string f;
        f.push_back(static_cast<char>(0x80 | opcode));
        unsigned char maskBit = masked ? 0x80 : 0;
        if (payload.size() < 126) {
            f.push_back(static_cast<char>(maskBit | payload.size()));
        } else {
            // The marker 126 announces a two-byte length, high byte first: 300 goes out as 126,
            // 0x01, 0x2C.
            f.push_back(static_cast<char>(maskBit | 126));
            f.push_back(static_cast<char>(payload.size() >> 8));
            f.push_back(static_cast<char>(payload.size() & 0xFF));
        }
        const char key[4] = {0x12, 0x34, 0x56, 0x78};
        if (masked) f.append(key, 4);
        // XOR undoes itself with the same key, so the server recovers the text by repeating it.
        // "p" (0x70) travels as 0x62 under the first key byte, 0x12.
        for (size_t i = 0; i < payload.size(); ++i) f.push_back(masked ? payload[i] ^ key[i % 4] : payload[i]);
        return sendAll(socket, f);
    }

    // TCP may deliver a frame in pieces, hence the loop. Each request is capped at what is still
    // missing, so bytes of the next frame stay in the socket. With n = 0 it succeeds without
    // receiving.
    bool readExact(std::string& out, size_t n) {
        out.clear();
        char buffer[4096];
        while (out.size() < n) {
            ssize_t got = ::recv(socket, buffer, std::min(sizeof buffer, n - out.size()), 0);
            if (got <= 0) return false;
            out.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    // Reads one server frame; false when the connection ended first.
    bool readFrame(int& opcode, std::string& payload, uint64_t* claimed = nullptr) {
        std::string head;
        if (!readExact(head, 2)) return false;
        opcode = head[0] & 0x0F;
        EXPECT_EQ(head[1] & 0x80, 0) << "server frames are not masked";
        uint64_t length = head[1] & 0x7F;
        if (length >= 126) {
            std::string ext;
            if (!readExact(ext, length == 126 ? 2 : 8)) return false;
            length = 0;
            // The cast stops a byte such as 0xE8 from being sign-extended and setting the upper
            // bits of the length.
            for (char c : ext) length = (length << 8) | static_cast<unsigned char>(c);
        }
        if (claimed) *claimed = length;
        // Above 2 MiB the payload is neither read nor changed, and the call still succeeds so that
        // the caller can inspect claimed. The next read would then start inside that payload, not
        // at a frame header.
        if (length > (1u << 21)) return true;
        return readExact(payload, static_cast<size_t>(length));
    }

    // Text of the data frames that arrive until `until` appears at the end.
    std::string readTextUntil(const std::string& until) {
        std::string text, payload;
        int opcode = 0;
        // The size test comes first because the subtraction would wrap around on shorter text.
        // Only the end is compared, so output may be spread over several frames. A non-text frame
        // ends the loop too and is consumed; the text gathered so far is returned for the
        // assertion to show.
        while (text.size() < until.size() || text.compare(text.size() - until.size(), until.size(), until) != 0) {
            if (!readFrame(opcode, payload) || opcode != 1) break;
            text += payload;
        }
        return text;
    }
};

class ServiceTest : public SimServerTest {};

TEST_F(ServiceTest, TelemetryDocumentParses) {
    RawAnswer r = httpRequest(endpoints.telemetryPort, "GET", "/api/telemetry");
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.head.find("Content-Type: application/json"), std::string::npos);
    json doc = parseBody(r);
    ASSERT_TRUE(doc.is_object()) << r.body;
    // The default is the failing value, so a document without "ok" does not pass.
    EXPECT_EQ(doc.value("ok", false), true);
    for (const char* field : {"cpu_pct", "mem_used_kb", "mem_total_kb", "uptime_sec", "active_flows"})
        EXPECT_TRUE(doc.contains(field)) << field;
    EXPECT_TRUE(doc["interfaces"].is_array());
    EXPECT_EQ(httpRequest(endpoints.telemetryPort, "GET", "/api/other").status, 404);
}

TEST_F(ServiceTest, TerminalEchoesRunsLinesAndPrompts) {
    WsClient ws;
    ASSERT_TRUE(ws.open(endpoints.telemetryPort, login())) << ws.reply;
    EXPECT_NE(ws.reply.find("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
    EXPECT_NE(ws.reply.find("\r\nUpgrade: websocket\r\n"), std::string::npos);

    int opcode = 0;
    std::string prompt;
    // The server speaks first. This prompt is kept because it later marks where a command's output
    // ends.
    ASSERT_TRUE(ws.readFrame(opcode, prompt));
    EXPECT_EQ(opcode, 1);
    ASSERT_FALSE(prompt.empty());

    // Keys as the terminal window sends them: one frame each.
    for (char c : std::string("/helq")) ASSERT_TRUE(ws.sendFrame(1, std::string(1, c)));
    EXPECT_EQ(ws.readTextUntil("q"), "/helq");
    // Delete removes the "q", leaving "/hel" in the server's line. The expected echo steps back,
    // overwrites with a space and steps back again.
    ASSERT_TRUE(ws.sendFrame(1, "\x7f"));
    EXPECT_EQ(ws.readTextUntil("\b \b"), "\b \b");
    // Nothing is read here. An echo of any of these bytes would show up before the "p" in the next
    // comparison.
    ASSERT_TRUE(ws.sendFrame(1, "\x1b[A"));  // arrow keys are ignored
    ASSERT_TRUE(ws.sendFrame(1, "p"));
    EXPECT_EQ(ws.readTextUntil("p"), "p");
    // The edited line is now "/help", and the carriage return runs it.
    ASSERT_TRUE(ws.sendFrame(1, "\r"));
    std::string answer = ws.readTextUntil(prompt);
    EXPECT_EQ(answer.rfind("\r\n", 0), 0u) << answer;
    // A command without output would give just the line break and the prompt, which is exactly
    // this size.
    EXPECT_GT(answer.size(), 2 + prompt.size()) << "the command printed something";

    // Opcode 9 is a ping; the answer must be a pong, opcode 10, with the same payload.
    ASSERT_TRUE(ws.sendFrame(9, "abc"));
    std::string payload;
    ASSERT_TRUE(ws.readFrame(opcode, payload));
    EXPECT_EQ(opcode, 10);
    EXPECT_EQ(payload, "abc");

    // The two bytes are close code 1000, high byte first (0x03E8), and the server must echo them.
    ASSERT_TRUE(ws.sendFrame(8, std::string("\x03\xe8", 2)));
    ASSERT_TRUE(ws.readFrame(opcode, payload));
    EXPECT_EQ(opcode, 8);
    EXPECT_EQ(payload, std::string("\x03\xe8", 2));
    EXPECT_FALSE(ws.readFrame(opcode, payload)) << "closed after the close frame";
}

TEST_F(ServiceTest, FrameFloodComesFirstThenTheSessionGoesOn) {
    // The fault is set before the socket opens, so it is in force when the session starts.
    ASSERT_EQ(httpRequest(endpoints.httpPort, "POST", "/sim/fault", "ws:ws-flood").status, 200);
    WsClient ws;
    ASSERT_TRUE(ws.open(endpoints.telemetryPort, login())) << ws.reply;
    int opcode = 0;
    std::string payload, flood;
    for (int i = 0; i < 200000; ++i) {
        ASSERT_TRUE(ws.readFrame(opcode, payload)) << i;
        ASSERT_EQ(opcode, 1);
        ASSERT_EQ(payload.size(), 1u);
        flood += payload;
    }
    // 28 letters reach past "z", which shows that the pattern wraps to "a" after 26 frames.
    EXPECT_EQ(flood.substr(0, 28), "abcdefghijklmnopqrstuvwxyzab");
    // 26 * 7692 is 199,992, which leaves 7, and counting from "a" as 0 gives "h".
    EXPECT_EQ(flood.substr(flood.size() - 3), "fgh");  // frame 199,999 carries the letter 199,999 mod 26
    std::string prompt;
    ASSERT_TRUE(ws.readFrame(opcode, prompt));
    // Flood frames hold one byte each, so a longer payload shows that the prompt has arrived and
    // the flood has stopped.
    EXPECT_GT(prompt.size(), 1u);
    ASSERT_TRUE(ws.sendFrame(1, "exit\r"));
    EXPECT_EQ(ws.readTextUntil("logout\r\n"), "exit\r\nlogout\r\n");
}

TEST_F(ServiceTest, TerminalClosesOnUnmaskedFramesAndExit) {
    std::string token = login();
    int opcode = 0;
    std::string payload;
    {
        WsClient ws;
        ASSERT_TRUE(ws.open(endpoints.telemetryPort, token));
        // Consumes the prompt, so that the next frame read is the reaction to the unmasked one.
        ASSERT_TRUE(ws.readFrame(opcode, payload));
        ASSERT_TRUE(ws.sendFrame(1, "x", false));
        ASSERT_TRUE(ws.readFrame(opcode, payload));
        EXPECT_EQ(opcode, 8);
        EXPECT_EQ(payload, std::string("\x03\xea", 2));  // 1002
    }
    {
        WsClient ws;
        ASSERT_TRUE(ws.open(endpoints.telemetryPort, token));
        ASSERT_TRUE(ws.readFrame(opcode, payload));
        ASSERT_TRUE(ws.sendFrame(1, "exit\r"));
        std::string text = ws.readTextUntil("logout\r\n");
        EXPECT_EQ(text, "exit\r\nlogout\r\n");
        // No prompt follows "logout", so the very next frame must be the close.
        ASSERT_TRUE(ws.readFrame(opcode, payload));
        EXPECT_EQ(opcode, 8);
    }
}

TEST_F(ServiceTest, UpgradeNeedsTokenAndProperHeaders) {
    std::string token = login();
    WsClient noToken;
    EXPECT_FALSE(noToken.open(endpoints.telemetryPort, "0123"));
    EXPECT_EQ(noToken.reply.rfind("HTTP/1.1 401 ", 0), 0u) << noToken.reply;

    // The head is left open, without its blank line, so each case can add its own headers before
    // the request is completed.
    std::string base = "GET /api/terminal/ws HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n";
    struct Case {
        std::string extra;
        int status;
    };
    // In order: no upgrade headers, no key, a key of the wrong length, and an unsupported version.
    // The last one names Upgrade second in a Connection list and still gets 426 rather than 400,
    // so only its version is refused.
    const Case cases[] = {
        {"", 400},
        {"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n", 400},
        {"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: short\r\nSec-WebSocket-Version: 13\r\n", 400},
        {"Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: " + std::string(kKey) +
             "\r\nSec-WebSocket-Version: 8\r\n",
         426},
    };
    for (const Case& c : cases) {
        RawAnswer r = rawExchange(endpoints.telemetryPort, base + c.extra + "\r\n");
        EXPECT_EQ(r.status, c.status) << c.extra;
        // Here the default is true, so an error body that lacks "ok" fails the check.
        EXPECT_EQ(parseBody(r).value("ok", true), false) << c.extra;
    }
}

}  // namespace
}  // namespace simtest

namespace simtest {
namespace {

// Starts its own server instead of using the fixture, because the stop itself is under test. The
// ports are configured as 0, and the ones to connect to are read back through simEndpoints.
TEST(SimStop, EndsOpenSessionsAndIdleConnections) {
    std::string dir = makeTempDir();
    SimConfig config;
    config.httpsPort = 0;
    config.httpPort = 0;
    config.telemetryPort = 0;
    config.users = {{"admin", "pw"}};
    config.stateDir = dir + "/state";
    config.announceIntervalMs = 0;
    config.requestLogPath = dir + "/log";
    std::string error;
    SimServerPtr server = startSimServer(config, error);
    ASSERT_TRUE(server) << error;
    SimEndpoints e = simEndpoints(*server);

    RawAnswer r = httpRequest(e.httpPort, "POST", apiTarget("login"), R"({"username":"admin","password":"pw"})");
    std::string token = parseBody(r).value("token", "");
    WsClient ws;
    ASSERT_TRUE(ws.open(e.telemetryPort, token));
    // Beside the open terminal there are three more waiting peers: a silent plain connection, a
    // TLS port connection that never begins its handshake, and a request that promises 100 body
    // bytes but sends one.
    int idleHttp = connectLoopback(e.httpPort), idleTls = connectLoopback(e.httpsPort);
    int halfSent = connectLoopback(e.httpPort);
    sendAll(halfSent, "POST /cgi-bin/tes-quillet-api?action=login HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
    // Gives the server time to accept the connections and start waiting on them before it is
    // stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    server.reset();  // must not wait for the peers
    int opcode = 0;
    std::string payload;
    // Skips whatever was still queued and finishes only once the connection ends, so a socket left
    // open by the server would hang the test here.
    while (ws.readFrame(opcode, payload)) {}
    EXPECT_NE(readFile(dir + "/log").find("\"ws\""), std::string::npos);
    for (int s : {idleHttp, idleTls, halfSent}) ::close(s);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace simtest
