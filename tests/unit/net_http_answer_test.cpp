/*
 * Checks an incremental HTTP/1 answer parser and the builder of request heads against tables of
 * expected results. Each answer case goes through read(), which gives a new reader its body limit
 * and prepared room, delivers the bytes in pieces, reports the connection's end if the case asks
 * for it, and collects the result. The same answer is delivered whole, byte by byte, in random
 * pieces and in place, and the outcome must not depend on the way chosen. Separate tests cover the
 * room offered for a body, calls made after the answer is complete or has failed, and a large
 * body. Request heads are compared as complete text, with an empty string standing for a refused
 * request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "answer_delivery.h"
#include "net/http_answer.h"

namespace {

using Step = HttpAnswerReader::Step;
using Failure = HttpAnswerReader::Failure;

// What the reader reports after the last delivery, or after end() when the connection closes.
struct Outcome {
    Step step;
    int status;
    Failure failure;
    std::string body;
};

// Feeds `answer` in pieces of the given sizes (the last piece takes the rest), then closes
// the connection when asked. With `inPlace`, bytes are written where the reader offers room, at
// most that many at a time, as the transport receives them.
Outcome read(const std::string& answer, const std::vector<size_t>& pieces, bool closes, size_t maxBody,
             size_t prepared = 0, size_t inPlace = 0) {
    HttpAnswerReader reader(maxBody);
    // Comes before the first byte is delivered; 0 is the default for cases that remember no
    // earlier size.
    reader.prepare(prepared);
    size_t at = 0;
    for (size_t piece : pieces) {
        // The pieces may add up to more than the answer, so each is clipped to what is left and
        // can become 0.
        const size_t n = std::min(piece, answer.size() - at);
        deliver(reader, answer.data() + at, n, inPlace);
        at += n;
    }
    // Runs even when nothing is left, so step is set when pieces is empty and when the pieces
    // already covered the answer.
    Step step = deliver(reader, answer.data() + at, answer.size() - at, inPlace);
    // The close can turn More into Done, for a body that runs to the connection's end, or into
    // Failed with CutShort. An answer already Done or Failed keeps its step.
    if (closes) step = reader.end();
    // Members of a braced list are evaluated from left to right, so status and failure are read
    // before the body is taken out.
    return {step, reader.status(), reader.failure(), reader.takeBody()};
}

// Sizes run from 0 to 40, so empty deliveries are tried too. The sum may pass total, and read()
// clips the excess: for 50 bytes, pieces of 30, 0 and 35 deliver 30, 0 and 20.
std::vector<size_t> randomPieces(size_t total, std::mt19937& random) {
    std::vector<size_t> pieces;
    std::uniform_int_distribution<size_t> size(0, 40);
    for (size_t at = 0; at < total;) pieces.push_back(size(random)), at += pieces.back();
    return pieces;
}

// Only the status line: each case adds its own fields and the blank line that ends the head.
const std::string kOk = "HTTP/1.1 200 OK\r\n";
// Already includes the blank line, so whatever is appended is chunk data. It must stay below kOk,
// because objects in one file are initialized in order of definition.
const std::string kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
// 1 MiB, a real limit that is merely far above the bodies in the table.
const size_t kNoLimit = 1 << 20;

// closes says whether end() is called after the last byte. An expected status of 0 means that no
// final head was accepted, and body is expected to be empty unless step is Done.
struct AnswerCase {
    const char* name;
    std::string answer;
    bool closes;
    size_t maxBody;
    Step step;
    int status;
    Failure failure;
    std::string body;
};

std::string longField(size_t headBytes) {
    // A head of exactly headBytes bytes.
    const std::string frame = kOk + "X-Fill: \r\n\r\n";
    // headBytes must not be below frame.size(), or the subtraction wraps around. The frame takes
    // 29 bytes, so 100 gives 71 fill characters: 17 for the status line, 8 for the field name, 71,
    // and 4 for the line ends.
    return kOk + "X-Fill: " + std::string(headBytes - frame.size(), 'a') + "\r\n\r\n";
}

// The table is built on the first call and shared afterwards. To add a case, give the outcome for
// the complete answer; the test applies every split by itself, so the outcome must hold for all of
// them.
const std::vector<AnswerCase>& answerCases() {
    // More is expected only where the connection stays open and the answer still lacks something:
    // bytes promised by its length, or the close that would end it. Bytes after a complete answer
    // are ignored and leave it Done.
    const Step More = Step::More, Done = Step::Done, Failed = Step::Failed;
    // Malformed covers broken syntax as well as heads and trailers that are too long, TooLarge
    // covers bodies beyond maxBody, and CutShort needs a close before the answer is complete. A
    // failure in the head leaves status 0, while one found after the head, or a declared length
    // over the limit, keeps 200.
    const Failure None = Failure::None, Malformed = Failure::Malformed, TooLarge = Failure::TooLarge,
                  CutShort = Failure::CutShort;
    // Chunk sizes are hexadecimal: "5" and "A" add 5 and 10 bytes, giving the 15 of "hello,
    // world!!!". Limits apply as soon as a size is known: with a limit of 10, a chunk of 6
    // followed by the size line "5" fails at 11 before any data of the second chunk. The
    // overflowing chunk size is 2 to the power of 64; its case sets the limit to SIZE_MAX so that
    // the number itself must be rejected, as Malformed. A decimal length too big for any integer
    // counts as TooLarge instead.
    static const std::vector<AnswerCase> cases = {
        // Content-Length
        {"length", kOk + "Content-Length: 5\r\n\r\nhello", false, kNoLimit, Done, 200, None, "hello"},
        {"length, then bytes and a close", kOk + "content-LENGTH:5 \r\n\r\nhelloEXTRA", true, kNoLimit, Done, 200, None,
         "hello"},
        {"length list of equal values", kOk + "Content-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc", false, kNoLimit,
         Done, 200, None, "abc"},
        {"zero length", kOk + "Content-Length: 0\r\n\r\n", false, kNoLimit, Done, 200, None, ""},
        {"length waits for its bytes", kOk + "Content-Length: 5\r\n\r\nhel", false, kNoLimit, More, 200, None, ""},
        {"length at the limit", kOk + "Content-Length: 10\r\n\r\n0123456789", false, 10, Done, 200, None, "0123456789"},
        {"bare LF line ends", "HTTP/1.0 404 Not Found\nContent-Length: 2\n\nno", false, kNoLimit, Done, 404, None,
         "no"},
        // chunked
        {"chunked with extensions and trailers",
         kChunked + "5;name=\"v\"\r\nhello\r\nA ; x\r\n, world!!!\r\n0\r\nX-Sum: 1\r\nX-More: 2\r\n\r\nafter", false,
         kNoLimit, Done, 200, None, "hello, world!!!"},
        {"chunked wins over length",
         kOk + "Content-Length: 100\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false, kNoLimit,
         Done, 200, None, "abc"},
        {"chunked in a later field line",
         kOk + "Transfer-Encoding: gzip\r\nTransfer-Encoding: CHUNKED\r\n\r\n00003\r\nabc\r\n0\r\n\r\n", false,
         kNoLimit, Done, 200, None, "abc"},
        {"chunked to the limit", kChunked + "6\r\n012345\r\n4\r\n6789\r\n0\r\n\r\n", false, 10, Done, 200, None,
         "0123456789"},
        // to the connection's end
        {"close-delimited", kOk + "Server: x\r\n\r\nall of it", true, kNoLimit, Done, 200, None, "all of it"},
        {"close-delimited waits for the close", kOk + "\r\nall of it", false, kNoLimit, More, 200, None, ""},
        {"coding not chunked last runs to the close",
         kOk + "Transfer-Encoding: chunked, gzip\r\nContent-Length: 1\r\n\r\nzipped", true, kNoLimit, Done, 200, None,
         "zipped"},
        {"status without reason", "HTTP/1.1 200\r\n\r\nx", true, kNoLimit, Done, 200, None, "x"},
        // no body
        {"interim answers first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + kOk +
             "Content-Length: 2\r\n\r\nok",
         false, kNoLimit, Done, 200, None, "ok"},
        {"204 ignores its length", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello", false, kNoLimit, Done,
         204, None, ""},
        {"304 ignores its coding", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n", false,
         kNoLimit, Done, 304, None, ""},
        {"101 ends the answer", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nframes", false, kNoLimit, Done,
         101, None, ""},
        // malformed heads
        {"not HTTP/1", "HTTP/2 200 OK\r\n\r\n", false, kNoLimit, Failed, 0, Malformed, ""},
        {"other protocol, then a good answer", "ICY 200 OK\r\n\r\n" + kOk + "Content-Length: 1\r\n\r\nx", false,
         kNoLimit, Failed, 0, Malformed, ""},
        {"two-digit status", "HTTP/1.1 20 OK\r\n\r\n", false, kNoLimit, Failed, 0, Malformed, ""},
        {"status glued to reason", "HTTP/1.1 200OK\r\n\r\n", false, kNoLimit, Failed, 0, Malformed, ""},
        {"status out of range", "HTTP/1.1 600 Odd\r\n\r\n", false, kNoLimit, Failed, 0, Malformed, ""},
        {"empty line first", "\r\n" + kOk + "\r\n", false, kNoLimit, Failed, 0, Malformed, ""},
        {"field without colon", kOk + "Content-Length 5\r\n\r\nhello", false, kNoLimit, Failed, 0, Malformed, ""},
        {"space before colon", kOk + "Content-Length : 5\r\n\r\nhello", false, kNoLimit, Failed, 0, Malformed, ""},
        {"folded field", kOk + "X-A: 1\r\n  2\r\nContent-Length: 0\r\n\r\n", false, kNoLimit, Failed, 0, Malformed, ""},
        {"length not a number", kOk + "Content-Length: 5x\r\n\r\nhello", false, kNoLimit, Failed, 0, Malformed, ""},
        {"negative length", kOk + "Content-Length: -1\r\n\r\n", false, kNoLimit, Failed, 0, Malformed, ""},
        {"empty length", kOk + "Content-Length:\r\n\r\n", false, kNoLimit, Failed, 0, Malformed, ""},
        {"lengths that differ in a list", kOk + "Content-Length: 5, 6\r\n\r\nhello!", false, kNoLimit, Failed, 0,
         Malformed, ""},
        {"lengths that differ in two lines", kOk + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", false,
         kNoLimit, Failed, 0, Malformed, ""},
        {"empty coding", kOk + "Transfer-Encoding: ,\r\n\r\n", false, kNoLimit, Failed, 0, Malformed, ""},
        {"head at the limit", longField(HttpAnswerReader::kMaxHeadBytes), true, kNoLimit, Done, 200, None, ""},
        {"head over the limit", longField(HttpAnswerReader::kMaxHeadBytes + 1), true, kNoLimit, Failed, 0, Malformed,
         ""},
        {"endless head", kOk + "X-Fill: " + std::string(70000, 'a'), false, kNoLimit, Failed, 0, Malformed, ""},
        // malformed chunks
        {"chunk size not hex", kChunked + "zz\r\n", false, kNoLimit, Failed, 200, Malformed, ""},
        {"chunk size then junk", kChunked + "5 x\r\nhello\r\n0\r\n\r\n", false, kNoLimit, Failed, 200, Malformed, ""},
        {"chunk size overflows", kChunked + "10000000000000000\r\n", false, SIZE_MAX, Failed, 200, Malformed, ""},
        {"chunk longer than its size", kChunked + "5\r\nhello!\r\n0\r\n\r\n", false, kNoLimit, Failed, 200, Malformed,
         ""},
        {"folded trailer", kChunked + "0\r\nX-A: 1\r\n 2\r\n\r\n", false, kNoLimit, Failed, 200, Malformed, ""},
        {"trailers over the limit", kChunked + "0\r\nX-Fill: " + std::string(70000, 'a') + "\r\n\r\n", false, kNoLimit,
         Failed, 200, Malformed, ""},
        // too large
        {"length over the limit", kOk + "Content-Length: 11\r\n\r\n", false, 10, Failed, 200, TooLarge, ""},
        {"length past any number", kOk + "Content-Length: 123456789012345678901234567890\r\n\r\n", false, kNoLimit,
         Failed, 200, TooLarge, ""},
        {"chunks over the limit", kChunked + "6\r\n012345\r\n5\r\n", false, 10, Failed, 200, TooLarge, ""},
        {"close-delimited over the limit", kOk + "\r\n0123456789A", true, 10, Failed, 200, TooLarge, ""},
        // cut short
        {"nothing at all", "", true, kNoLimit, Failed, 0, CutShort, ""},
        {"in the head", kOk + "Content-Le", true, kNoLimit, Failed, 0, CutShort, ""},
        {"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\n", true, kNoLimit, Failed, 0, CutShort, ""},
        {"in the body", kOk + "Content-Length: 5\r\n\r\nhel", true, kNoLimit, Failed, 200, CutShort, ""},
        {"in a chunk", kChunked + "5\r\nhel", true, kNoLimit, Failed, 200, CutShort, ""},
        {"before the last chunk", kChunked + "5\r\nhello\r\n", true, kNoLimit, Failed, 200, CutShort, ""},
        {"in the trailers", kChunked + "0\r\nX-Sum: 1\r\n", true, kNoLimit, Failed, 200, CutShort, ""},
    };
    return cases;
}

// Uses EXPECT so that a mismatch in one member still shows the others; the callers' SCOPED_TRACE
// lines name the case and the split.
void expectOutcome(const AnswerCase& c, const Outcome& got) {
    EXPECT_EQ(got.step, c.step);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.failure, c.failure);
    EXPECT_EQ(got.body, c.body);
}

TEST(HttpAnswer, AnswersReadTheSameInAnySplit) {
    // A fixed seed repeats the same splits from run to run, so a failure can be reproduced. The
    // generator is shared, so each round still gets different pieces.
    std::mt19937 random(23);
    for (const AnswerCase& c : answerCases()) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("whole");
            expectOutcome(c, read(c.answer, {}, c.closes, c.maxBody));
        }
        {
            SCOPED_TRACE("byte by byte");
            // Parentheses matter: this makes as many pieces as the answer has bytes, each of size
            // 1, where braces would make a list of two numbers.
            expectOutcome(c, read(c.answer, std::vector<size_t>(c.answer.size(), 1), c.closes, c.maxBody));
        }
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("random split " + std::to_string(round));
            expectOutcome(c, read(c.answer, randomPieces(c.answer.size(), random), c.closes, c.maxBody));
        }
        // Room prepared from a size remembered earlier: too small, exact, a little and far too large.
        for (size_t prepared : {size_t(1), c.body.size(), c.body.size() + 7, size_t(1) << 20}) {
            // Prepared room is only a hint. The largest value exceeds the limit of 10 that some
            // cases set, and neither the limit nor the outcome may change because of it. Where the
            // expected body is empty, body.size() is 0 and equals no preparation.
            SCOPED_TRACE("room prepared for " + std::to_string(prepared));
            expectOutcome(c, read(c.answer, randomPieces(c.answer.size(), random), c.closes, c.maxBody, prepared));
        }
        // Received in place, as the transport receives a body: in small and large steps, with
        // and without room prepared.
        for (auto [most, prepared] :
             {std::pair<size_t, size_t>{1, 0}, {5, c.body.size()}, {4096, 0}, {4096, 1 << 20}}) {
            SCOPED_TRACE("received in place, " + std::to_string(most) + " at most, room prepared for " +
                         std::to_string(prepared));
            // The random pieces are cut first and most then bounds each write inside them. No
            // piece is longer than 40 bytes, so 4096 leaves them whole, while 1 and 5 cut them
            // further.
            expectOutcome(c,
                          read(c.answer, randomPieces(c.answer.size(), random), c.closes, c.maxBody, prepared, most));
        }
    }
}

TEST(HttpAnswer, RoomPreparedFarBeyondTheAnswerIsNotKept) {
    const std::string answer = kOk + "Content-Length: 5\r\n\r\nhello";
    HttpAnswerReader reader(kNoLimit);
    // 8 MiB is more than this reader's 1 MiB body limit, and the call is still expected to
    // succeed.
    ASSERT_TRUE(reader.prepare(8u << 20));
    ASSERT_EQ(reader.feed(answer.data(), answer.size()), Step::Done);
    const std::string body = reader.takeBody();
    EXPECT_EQ(body, "hello");
    // A string that kept the prepared 8 MiB for five bytes would hold that memory as long as the
    // caller keeps the body.
    EXPECT_LT(body.capacity(), 64u << 10);
}

// The transport offers room of up to 4 MiB: a body of known length takes what remains of it, a
// body that ends with the connection room that grows with what has arrived, within the bound.
TEST(HttpAnswer, RoomOfferedForABodyFollowsWhatIsKnownOfIt) {
    const size_t most = 4u << 20, first = HttpAnswerReader::kFirstCloseRoom;
    {
        HttpAnswerReader reader(kNoLimit);
        const std::string head = kOk + "Content-Length: 100000\r\n\r\n";
        // No room is offered before the head is complete, so head bytes have to go through feed().
        EXPECT_TRUE(reader.bodyRoom(most).empty());  // the head is the reader's to look at
        ASSERT_EQ(reader.feed(head.data(), head.size()), Step::More);
        EXPECT_EQ(reader.bodyRoom(most).size(), 100000u);
        // bodyReceived() is told how many bytes were put into the offered room. Only the count
        // matters in this block, so nothing is written there; one byte of the 100000 is left.
        EXPECT_EQ(reader.bodyReceived(99999), Step::More);
        EXPECT_EQ(reader.bodyRoom(most).size(), 1u);
    }
    // The limit is a multiple of the first room, so that the growth below ends exactly on it.
    HttpAnswerReader reader(4 * first);
    const std::string head = kOk + "\r\n";
    ASSERT_EQ(reader.feed(head.data(), head.size()), Step::More);
    // After the first offer the room equals what has already arrived: first for nothing, first
    // again after first, then 2 * first after 2 * first. That makes 4 * first, the limit, so the
    // last offer is empty.
    for (size_t expected : {first, first, 2 * first, size_t(0)}) {  // the last at the bound
        const std::span<char> room = reader.bodyRoom(most);
        ASSERT_EQ(room.size(), expected);
        std::fill(room.begin(), room.end(), 'x');
        // Reaching the limit exactly is no failure, and reporting 0 bytes in the last round still
        // gives More, since only the close ends this body.
        EXPECT_EQ(reader.bodyReceived(room.size()), Step::More);
    }
    // One byte past the limit, which has to go through feed() as no room is offered any longer.
    EXPECT_EQ(reader.feed("y", 1), Step::Failed);
    EXPECT_EQ(reader.failure(), Failure::TooLarge);
}

TEST(HttpAnswer, StatusAndBodySizeFollowWhatHasArrived) {
    const std::string answer = "HTTP/1.1 100 Continue\r\n\r\n" + kChunked + "5\r\nhello\r\n";
    HttpAnswerReader reader(kNoLimit);
    // The search starts at "200" to pass over the blank line that ends the interim answer; 4 is
    // the length of that blank line's marker.
    const size_t headEnd = answer.find("\r\n\r\n", answer.find("200")) + 4;
    for (size_t i = 0; i < headEnd; ++i) {
        // Checked before each byte, so the status must stay 0 through the interim 100 answer and
        // up to the last byte of the final head.
        EXPECT_EQ(reader.status(), 0) << i;
        EXPECT_EQ(reader.feed(&answer[i], 1), Step::More);
    }
    EXPECT_EQ(reader.status(), 200);
    // Holds back the last four bytes, "lo" and its line end, so the reader stops inside the chunk
    // with "hel", three bytes.
    EXPECT_EQ(reader.feed(answer.data() + headEnd, answer.size() - headEnd - 4), Step::More);
    EXPECT_EQ(reader.bodySize(), 3u);
    // Taking the body too early must also leave the stored bytes alone, as the complete "hello" is
    // expected further down.
    EXPECT_EQ(reader.takeBody(), "");  // not before the answer is complete
    EXPECT_EQ(reader.feed("lo\r\n0\r\n\r\n", 9), Step::Done);
    EXPECT_EQ(reader.bodySize(), 5u);
    // Once Done, neither further bytes nor the close may change the step or the body.
    EXPECT_EQ(reader.feed("garbage", 7), Step::Done);
    EXPECT_EQ(reader.end(), Step::Done);
    EXPECT_EQ(reader.takeBody(), "hello");
}

TEST(HttpAnswer, FailedReaderStaysFailed) {
    HttpAnswerReader reader(10);
    const std::string head = kOk + "Content-Length: 11\r\n\r\n";
    // The declared 11 exceeds the limit of 10, so the reader fails on the head alone, before any
    // body byte.
    EXPECT_EQ(reader.feed(head.data(), head.size()), Step::Failed);
    // These bytes would fit the declared length, yet a failed reader takes none of them:
    // bodySize() remains 0 and the first failure is kept.
    EXPECT_EQ(reader.feed("0123456789A", 11), Step::Failed);
    EXPECT_EQ(reader.end(), Step::Failed);
    EXPECT_EQ(reader.failure(), Failure::TooLarge);
    EXPECT_EQ(reader.bodySize(), 0u);
}

TEST(HttpAnswer, LargeBodyInLargePieces) {
    // A 100 MB answer the way the transport reads it; the body must arrive intact.
    const size_t size = 100u << 20, piece = 256u << 10;
    std::string part(piece, '\0');
    for (size_t i = 0; i < piece; ++i) part[i] = char('a' + i % 26);
    // The limit equals the body size, so the body must be accepted right up to it.
    HttpAnswerReader reader(size);
    const std::string head = kOk + "Content-Length: " + std::to_string(size) + "\r\n\r\n";
    ASSERT_EQ(reader.feed(head.data(), head.size()), Step::More);
    Step step = Step::More;
    // Only the step of the last piece is kept; that is the one that must complete the answer.
    for (size_t at = 0; at < size; at += piece) step = reader.feed(part.data(), piece);
    ASSERT_EQ(step, Step::Done);
    const std::string body = reader.takeBody();
    ASSERT_EQ(body.size(), size);
    // Compares the final 256 KiB only. Together with the total size this shows lost or shifted
    // bytes, as the repeating alphabet would no longer line up.
    EXPECT_EQ(body.compare(size - piece, piece, part), 0);
}

struct HeadCase {
    const char* name;
    HttpRequest request;
    std::string head;  // "" when refused
};

// The lines that follow Host in each accepted head. They are built from kUserAgent, so a new value
// there needs no change in the table.
std::string fixedLines() {
    return "User-Agent: " + std::string(kUserAgent) + "\r\nAccept: */*\r\nConnection: close\r\n";
}

// Leaving out body and token gives empty views, which stand for a request without them.
HttpRequest request(std::string_view host, int port, bool secure, std::string_view verb, std::string_view path,
                    std::string_view body = {}, std::string_view token = {}) {
    HttpRequest r;
    r.host = host;
    r.port = port;
    r.secure = secure;
    r.verb = verb;
    r.path = path;
    r.body = body;
    r.token = token;
    return r;
}

TEST(HttpRequestHead, Heads) {
    using namespace std::string_view_literals;
    const std::string fixed = fixedLines();
    // The port appears in Host unless it is the default of the scheme, so 80 is written for a
    // secure request and 443 for a plain one. A POST always states its length, even 0, but names a
    // content type only with a body; {"a":1} counts 7. A space, line end or NUL in a part that
    // goes into the head leads to refusal, since it could end the line early and add fields. The
    // sv suffix keeps the NUL inside the tested text.
    const HeadCase cases[] = {
        {"plain on its default port", request("10.0.0.1", 80, false, "GET", "/a?b=c"),
         "GET /a?b=c HTTP/1.1\r\nHost: 10.0.0.1\r\n" + fixed + "\r\n"},
        {"secure on its default port", request("r.lan", 443, true, "GET", "/"),
         "GET / HTTP/1.1\r\nHost: r.lan\r\n" + fixed + "\r\n"},
        {"secure on port 80", request("r.lan", 80, true, "GET", "/"),
         "GET / HTTP/1.1\r\nHost: r.lan:80\r\n" + fixed + "\r\n"},
        {"plain on port 443", request("r.lan", 443, false, "GET", "/"),
         "GET / HTTP/1.1\r\nHost: r.lan:443\r\n" + fixed + "\r\n"},
        {"IPv6 literal", request("[fe80::1]", 8443, true, "GET", "/"),
         "GET / HTTP/1.1\r\nHost: [fe80::1]:8443\r\n" + fixed + "\r\n"},
        {"post with a body and a token", request("10.0.0.1", 8080, false, "POST", "/api", "{\"a\":1}", "t0k"),
         "POST /api HTTP/1.1\r\nHost: 10.0.0.1:8080\r\n" + fixed +
             "Content-Type: application/json\r\nContent-Length: 7\r\nAuthorization: Bearer t0k\r\n"
             "Cookie: sysauth_http=t0k\r\n\r\n"},
        {"post without a body", request("h", 80, false, "POST", "/x"),
         "POST /x HTTP/1.1\r\nHost: h\r\n" + fixed + "Content-Length: 0\r\n\r\n"},
        {"get with a token", request("h", 80, false, "GET", "/x", "", "abc"),
         "GET /x HTTP/1.1\r\nHost: h\r\n" + fixed + "Authorization: Bearer abc\r\nCookie: sysauth_http=abc\r\n\r\n"},
        {"verb with a space", request("h", 80, false, "GE T", "/"), ""},
        {"empty verb", request("h", 80, false, "", "/"), ""},
        {"verb with a line end", request("h", 80, false, "GET\r\n", "/"), ""},
        {"relative path", request("h", 80, false, "GET", "x"), ""},
        {"empty path", request("h", 80, false, "GET", ""), ""},
        {"path with a line end", request("h", 80, false, "GET", "/a\r\nX-Evil: 1"), ""},
        {"path with a space", request("h", 80, false, "GET", "/a HTTP/1.0"), ""},
        {"path with NUL", request("h", 80, false, "GET", "/a\0b"sv), ""},
        {"host with a line end", request("h\nX-Evil: 1", 80, false, "GET", "/"), ""},
        {"host with NUL", request("h\0"sv, 80, false, "GET", "/"), ""},
        {"token with a line end", request("h", 80, false, "GET", "/", "", "t\r\nX-Evil: 1"), ""},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the complete text also fixes the order of the lines and the closing blank
        // line. The body itself is not part of the head.
        EXPECT_EQ(httpRequestHead(c.request), c.head);
    }
}

}  // namespace
