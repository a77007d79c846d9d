/*
 * Checks the terminal's WebSocket protocol on bytes in memory, with no network connection. Input
 * frames are put together by hand here, so the reader is compared with the wire format and not
 * with the project's own frame writer. Frames are tested first one at a time through the reader,
 * then as whole streams through the receive loop, with the handler calls recorded. The handshake
 * reply is fed one character at a time, because the first frame may follow its blank line
 * directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "terminal/ws_frame.h"
#include "terminal/ws_handshake.h"

namespace {

using ws::MaskKey;

// Takes ints so that values above 0x7F need no cast at the call, and keeps zero bytes, which a
// plain string literal would end at.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(char(v));
    return out;
}

// A server frame: FIN set, the shortest length form unless forced, optionally masked.
std::string serverFrame(int opcode, const std::string& payload, const MaskKey* key = nullptr, int lengthCode = -1) {
    std::string out(1, char(0x80 | opcode));
    const uint8_t maskBit = key ? 0x80 : 0;
    size_t n = payload.size();
    // A negative lengthCode picks the shortest form: up to 125 the code is the length itself, 126
    // announces two length bytes and 127 eight. Both are big-endian, so 300 gives 126, 0x01, 0x2C.
    // Forcing 126 or 127 on a short payload makes a longer form than needed.
    if (lengthCode < 0) lengthCode = n < 126 ? int(n) : n <= 65535 ? 126 : 127;
    out.push_back(char(maskBit | lengthCode));
    if (lengthCode == 126) out += bytes({int(n >> 8), int(n & 0xFF)});
    if (lengthCode == 127)
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(char((uint64_t(n) >> shift) & 0xFF));
    std::string body = payload;
    // The key travels in clear between the length and the payload; payload byte i is XORed with
    // key byte i % 4.
    if (key) {
        out.append(reinterpret_cast<const char*>(key->data()), 4);
        for (size_t i = 0; i < body.size(); ++i) body[i] = char(body[i] ^ (*key)[i % 4]);
    }
    return out + body;
}

// headerSize counts the bytes before the key, so the key starts there and the payload four bytes
// later. XOR undoes itself, so masking again restores the text. The frame must hold at least
// headerSize + 4 bytes, or substr throws.
std::string unmasked(const std::string& frame, size_t headerSize) {
    std::string payload = frame.substr(headerSize + 4);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ uint8_t(frame[headerSize + i % 4]));
    return payload;
}

TEST(TerminalFrame, ClientFrameHeaders) {
    const MaskKey key{0x11, 0x22, 0x33, 0x44};
    // The second byte is the mask bit 0x80 plus the length code: 125 gives 0xFD, while 126 no
    // longer fits and gives 0xFE followed by 0x00 0x7E.
    const struct {
        size_t length;
        std::string header;  // up to the key
    } cases[] = {
        {0, bytes({0x81, 0x80})},
        {1, bytes({0x81, 0x81})},
        {125, bytes({0x81, 0xFD})},
        {126, bytes({0x81, 0xFE, 0x00, 0x7E})},
        {65535, bytes({0x81, 0xFE, 0xFF, 0xFF})},
    };
    for (const auto& c : cases) {
        std::string payload(c.length, 'x');
        auto frame = ws::clientFrame(ws::kText, payload, key);
        // ASSERT, not EXPECT, because the next lines dereference the optional.
        ASSERT_TRUE(frame) << c.length;
        EXPECT_EQ(frame->substr(0, c.header.size()), c.header) << c.length;
        EXPECT_EQ(frame->substr(c.header.size(), 4), bytes({0x11, 0x22, 0x33, 0x44})) << c.length;
        EXPECT_EQ(frame->size(), c.header.size() + 4 + c.length) << c.length;
        EXPECT_EQ(unmasked(*frame, c.header.size()), payload) << c.length;
    }
    // 65535 is the most that two length bytes can hold; one more byte gives no frame instead of
    // the eight-byte form.
    EXPECT_FALSE(ws::clientFrame(ws::kText, std::string(65536, 'x'), key));
    // Only the low four bits of the opcode are used.
    EXPECT_EQ(uint8_t((*ws::clientFrame(0x1A, "", key))[0]), 0x8A);
}

TEST(TerminalFrame, MaskingUsesTheKeyCyclically) {
    const MaskKey key{0x01, 0x02, 0x04, 0x08};
    auto frame = ws::clientFrame(ws::kText, "aaaaa", key);
    ASSERT_TRUE(frame);
    // A short masked frame has two header bytes and four key bytes, so the payload starts at 6.
    // The fifth letter uses the first key byte again.
    EXPECT_EQ(frame->substr(6), bytes({'a' ^ 1, 'a' ^ 2, 'a' ^ 4, 'a' ^ 8, 'a' ^ 1}));
}

TEST(TerminalFrame, ReadsEveryLengthFormMaskedOrNot) {
    const MaskKey key{0xA5, 0x5A, 0x0F, 0xF0};
    // Lengths in a longer form than needed are accepted too, and a payload of exactly
    // kMaxReceivedPayload is still read.
    const struct {
        std::string frame;
        std::string payload;
    } cases[] = {
        {serverFrame(1, "hello"), "hello"},
        {serverFrame(1, "hello", &key), "hello"},
        {serverFrame(2, std::string(300, 'b')), std::string(300, 'b')},
        {serverFrame(2, std::string(300, 'b'), &key), std::string(300, 'b')},
        {serverFrame(1, "long form", nullptr, 127), "long form"},
        {serverFrame(1, "mid form", &key, 126), "mid form"},
        {serverFrame(1, std::string(int(ws::kMaxReceivedPayload), 'z')),
         std::string(int(ws::kMaxReceivedPayload), 'z')},
    };
    for (const auto& c : cases) {
        ws::MemorySource source(c.frame);
        ws::Frame frame;
        ASSERT_EQ(ws::readFrame(source, frame), ws::ReadResult::Frame) << c.payload.size();
        EXPECT_EQ(frame.payload, c.payload);
        // Ended on the second read shows that the first one consumed the whole frame and nothing
        // was left over.
        EXPECT_EQ(ws::readFrame(source, frame), ws::ReadResult::Ended);
    }
}

TEST(TerminalFrame, ReaderNeverReadsPastItsInput) {
    const std::string whole = serverFrame(1, std::string(200, 'q'), nullptr);
    // The frame has 4 header bytes and 200 payload bytes, so the cuts from 0 to 203 fall inside
    // the length field as well as the payload.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        ws::MemorySource source(std::string_view(whole).substr(0, cut));
        ws::Frame frame;
        EXPECT_EQ(ws::readFrame(source, frame), ws::ReadResult::Ended) << cut;
    }
    // Claims far more than it sends.
    const std::string claim = bytes({0x81, 0x7F, 0, 0, 0, 0, 0, 0x1F, 0xFF, 0xFF}) + "abc";
    ws::MemorySource source(claim);
    ws::Frame frame;
    // The claimed 0x1FFFFF is one below the 0x200000 that the next test expects to be refused, so
    // the missing bytes decide the result, not the size.
    EXPECT_EQ(ws::readFrame(source, frame), ws::ReadResult::Ended);
}

TEST(TerminalFrame, OversizedFramesEndTheSession) {
    const struct {
        std::string header;
    } cases[] = {
        {bytes({0x82, 0x7F, 0, 0, 0, 0, 0, 0x20, 0, 0})},              // 0x200000
        {bytes({0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0})},              // top bit set
        {bytes({0x82, 0xFF, 0, 0, 0, 0, 0, 0x40, 0, 0, 1, 2, 3, 4})},  // 4 MiB, masked
    };
    for (const auto& c : cases) {
        // Just a few bytes follow the header, so the size has to be judged before the payload is
        // read; a reader that waited for the payload would report Ended. A length with the top bit
        // set must not pass as a negative number.
        const std::string input = c.header + "a few bytes";
        ws::MemorySource source(input);
        ws::Frame frame;
        EXPECT_EQ(ws::readFrame(source, frame), ws::ReadResult::Oversized);
    }
}

// What the handlers received, in order within each list; the order between data and pongs is not
// recorded.
struct LoopRun {
    std::vector<std::string> data;
    std::vector<std::string> pongs;
};

// Runs the loop over the whole input in the calling thread. The flag stays true, so the loop
// returns on the end of the input, a close frame or an oversized frame.
LoopRun runLoop(const std::string& input) {
    LoopRun run;
    std::atomic<bool> running{true};
    ws::MemorySource source(input);
    ws::receiveLoop(source, running,
                    {[&](std::string payload) { run.data.push_back(std::move(payload)); },
                     [&](std::string_view payload) { run.pongs.emplace_back(payload); }});
    return run;
}

TEST(TerminalFrame, ReceiveLoopActsByOpcode) {
    const MaskKey key{9, 8, 7, 6};
    // The unfinished fragment 0x01 is written by hand because serverFrame sets FIN on each frame;
    // it is delivered as it stands and the continuation frames, opcode 0, are dropped. 0xF1 is
    // FIN, three reserved bits and opcode 1. The close payload 0x03 0xE8 is status 1000. The cut
    // frame keeps its two header bytes and one letter.
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> data;
        std::vector<std::string> pongs;
    } cases[] = {
        {"text and binary", serverFrame(1, "a") + serverFrame(2, "b"), {"a", "b"}, {}},
        {"zero-length text calls nothing", serverFrame(1, "") + serverFrame(2, ""), {}, {}},
        {"ping answered with its payload", serverFrame(9, "abc") + serverFrame(1, "x"), {"x"}, {"abc"}},
        {"masked ping", serverFrame(9, "abc", &key), {}, {"abc"}},
        {"fragments: only the first delivered",
         std::string(1, char(0x01)) + char(3) + "one" + std::string(1, char(0x00)) + char(3) + "two" +
             serverFrame(0, "end"),
         {"one"},
         {}},
        {"close ends the loop",
         serverFrame(1, "a") + serverFrame(8, bytes({0x03, 0xE8})) + serverFrame(1, "b"),
         {"a"},
         {}},
        {"pong and unknown opcodes dropped",
         serverFrame(10, "p") + serverFrame(3, "u") + serverFrame(1, "k"),
         {"k"},
         {}},
        {"oversized ends the loop", bytes({0x81, 0x7F, 0, 0, 0, 0, 0, 0x40, 0, 0}) + serverFrame(1, "late"), {}, {}},
        {"partial frame dropped", serverFrame(1, "ok") + serverFrame(1, "cut").substr(0, 3), {"ok"}, {}},
        {"reserved bits ignored", std::string(1, char(0xF1)) + char(2) + "rb", {"rb"}, {}},
    };
    for (const auto& c : cases) {
        LoopRun run = runLoop(c.input);
        EXPECT_EQ(run.data, c.data) << c.name;
        EXPECT_EQ(run.pongs, c.pongs) << c.name;
    }
}

TEST(TerminalFrame, ReceiveLoopStopsWhenNotRunning) {
    std::atomic<bool> running{false};
    ws::MemorySource source(serverFrame(1, "a"));
    int calls = 0;
    ws::receiveLoop(source, running, {[&](std::string) { ++calls; }, nullptr});
    // A frame is waiting, yet nothing is delivered: the flag counts before the first frame, not
    // just between frames.
    EXPECT_EQ(calls, 0);
}

TEST(TerminalHandshake, RequestByteForByte) {
    // Comparing the whole string fixes the order of the headers and the blank line that ends the
    // request.
    EXPECT_EQ(ws::handshakeRequest("192.168.88.1", 8291, "tok123"),
              "GET /api/terminal/ws HTTP/1.1\r\nAuthorization: Bearer tok123\r\nHost: 192.168.88.1:8291\r\n"
              "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGVzc2FseS10ZXJtaW5hbA==\r\n"
              "Sec-WebSocket-Version: 13\r\n\r\n");
    // The Host header keeps the stored form of an IPv6 literal.
    EXPECT_NE(ws::handshakeRequest("[fe80::1]", 8291, "t").find("\r\nHost: [fe80::1]:8291\r\n"), std::string::npos);
}

TEST(TerminalHandshake, ResolvableHost) {
    // Brackets are removed as a pair: a lone [ stays as it is, while [] leaves an empty host.
    const struct {
        const char* stored;
        const char* resolved;
    } cases[] = {
        {"[fe80::1]", "fe80::1"}, {"[::1]", "::1"}, {"router.lan", "router.lan"},
        {"10.0.0.1", "10.0.0.1"}, {"[", "["},       {"[]", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ws::resolvableHost(c.stored), c.resolved) << c.stored;
}

ws::HandshakeReply::State fed(const std::string& text, size_t* consumed = nullptr) {
    ws::HandshakeReply reply;
    size_t i = 0;
    while (i < text.size() && reply.feed(text[i]) == ws::HandshakeReply::State::More) ++i;
    // The loop stops on the character that settled the state, which was consumed too, hence i + 1.
    // If the text ran out first, i already equals its length.
    if (consumed) *consumed = i < text.size() ? i + 1 : i;
    return reply.state();
}

TEST(TerminalHandshake, ReplyChecks) {
    using State = ws::HandshakeReply::State;
    const std::string headers(4090 - 40, 'h');
    // Acceptance needs the start "HTTP/1.1 101 " with the space after the code, then a blank line
    // within the limit. The status line with x is 16 bytes: 16 + 4080 reaches 4096 without a blank
    // line and is refused, while 16 + 4075 + 4 ends at 4095 and is accepted.
    const struct {
        const char* name;
        std::string reply;
        State state;
    } cases[] = {
        {"switching", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nX: y\r\n\r\n", State::Accepted},
        {"any status text", "HTTP/1.1 101 \r\n\r\n", State::Accepted},
        {"200", "HTTP/1.1 200 OK\r\n\r\n", State::Refused},
        {"HTTP/1.0", "HTTP/1.0 101 Switching Protocols\r\n\r\n", State::Refused},
        {"no space after 101", "HTTP/1.1 101\r\n\r\n", State::Refused},
        {"1011", "HTTP/1.1 1011 x\r\n\r\n", State::Refused},
        {"not finished", "HTTP/1.1 101 Switching Protocols\r\n", State::More},
        {"4096 bytes, no blank line", "HTTP/1.1 101 x\r\n" + std::string(4096 - 16, 'a'), State::Refused},
        {"long headers within the limit", "HTTP/1.1 101 x\r\n" + std::string(4095 - 20, 'a') + "\r\n\r\n",
         State::Accepted},
        {"empty lines only", "\r\n\r\n", State::Refused},
    };
    for (const auto& c : cases) EXPECT_EQ(fed(c.reply), c.state) << c.name;
}

TEST(TerminalHandshake, StopsAtTheBlankLine) {
    size_t consumed = 0;
    const std::string reply = "HTTP/1.1 101 Switching Protocols\r\n\r\n";
    EXPECT_EQ(fed(reply + serverFrame(1, "prompt"), &consumed), ws::HandshakeReply::State::Accepted);
    // The frame behind the reply is left unread; swallowing even one of its bytes would put the
    // frame reader out of step.
    EXPECT_EQ(consumed, reply.size());
    ws::HandshakeReply done;
    for (char c : reply) done.feed(c);
    // A settled state is final: further characters do not change it.
    EXPECT_EQ(done.feed('x'), ws::HandshakeReply::State::Accepted);
}

}  // namespace
