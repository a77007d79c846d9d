// Pure pieces of the simulator server: fault texts, the line shell, datagrams,
// announcement targets, query and peer checks.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "discovery.h"
#include "faults.h"
#include "server_internal.h"
#include "websocket.h"

namespace {

// Calls the server's building blocks directly, without a running simulator: fault texts, the line
// shell, WebSocket frames, announcement datagrams, and address and query checks. Tables of inputs
// with expected results are run through a loop, and the failure message names the case. For
// faults, one test covers how a single text becomes a Fault and the next how a table of them is
// resolved into the plan for one action. FaultTable and LineEditor keep state between calls, so
// the order of calls on the same object matters.
TEST(FaultSpec, ParsesAndNormalises) {
    struct Case {
        const char* text;
        bool ok;
        const char* normalised;
    };
    // The rows show three rules for the value: some kinds fill in a default (garbage becomes
    // garbage=256), delay insists on one, and drop refuses one. Numbers must also lie in the range
    // of their kind, so status=99 and huge=2000000000 fail. Outer spaces are trimmed, while a
    // space or a second colon inside the key is an error.
    const Case cases[] = {
        {"interfaces:html", true, "interfaces:html"},
        {" *:delay=3000 ", true, "*:delay=3000"},
        {"login:status=500", true, "login:status=500"},
        {"files:garbage", true, "files:garbage=256"},
        {"files:huge=1048576", true, "files:huge=1048576"},
        {"ws:ws-oversized", true, "ws:ws-oversized"},
        {"ip:comma-flood", true, "ip:comma-flood=47000000"},
        {"ip:comma-flood=1000", true, "ip:comma-flood=1000"},
        {"ws:ws-flood", true, "ws:ws-flood=200000"},
        {"x:comma-flood=2000000000", false, ""},
        {"x:ws-flood=20000000", false, ""},
        {"html", false, ""},
        {":html", false, ""},
        {"a:b:html", false, ""},
        {"x:delay", false, ""},
        {"x:delay=-5", false, ""},
        {"x:delay=99999999999999", false, ""},
        {"x:drop=1", false, ""},
        {"x:status=99", false, ""},
        {"x:huge=2000000000", false, ""},
        {"x y:html", false, ""},
    };
    for (const Case& c : cases) {
        Fault f;
        std::string error;
        // A refusal must also leave an error text, which the else branch below checks.
        EXPECT_EQ(parseFault(c.text, f, error), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(f.text, c.normalised);
        else
            EXPECT_FALSE(error.empty()) << c.text;
    }
}

TEST(FaultSpec, PlanPrefersExactKeyThenLatest) {
    FaultTable table;
    std::string error;
    // One call adds five faults, and the spaces after the commas are trimmed.
    ASSERT_TRUE(applyFaultControl(table, "*:empty, ip:html, *:delay=20, ip:delay=10, ws:ws-close", error));
    FaultPlan ip = planFaults(table, "ip");
    // The delay does not follow the exact-key rule: 20 from "*" holds although "ip:delay=10" is
    // more specific and comes later.
    EXPECT_EQ(ip.delayMs, 20);
    ASSERT_TRUE(ip.hasAnswer);
    // For the answer the exact key wins, so ip gets Html, while arp_table has no entry of its own
    // and falls back to the Empty of "*".
    EXPECT_EQ(ip.answer.kind, FaultKind::Html);
    FaultPlan other = planFaults(table, "arp_table");
    EXPECT_EQ(other.answer.kind, FaultKind::Empty);
    EXPECT_FALSE(other.wsClose);
    EXPECT_TRUE(planFaults(table, "ws").wsClose);
    // The text is taken as a whole: since "bogus" fails, the "clear" before it must not take
    // effect either.
    EXPECT_FALSE(applyFaultControl(table, "clear, bogus", error));
    EXPECT_EQ(listFaults(table).size(), 5u) << "a bad item changes nothing";
    ASSERT_TRUE(applyFaultControl(table, "clear, telemetry:telemetry-slow=7", error));
    // The slow-telemetry fault ends up in the same delayMs field as an ordinary delay.
    EXPECT_EQ(planFaults(table, "telemetry").delayMs, 7);
    EXPECT_EQ(planFaults(table, "ip").delayMs, 0);
}

// Records the lines the shell runs, answers them with "out" and prompts with "> ". The first hook
// captures this, so a copied or moved ShellRun would still write to the original object.
struct ShellRun {
    std::vector<std::string> lines;
    ShellHooks hooks{[this](const std::string& line) {
                         lines.push_back(line);
                         return std::string("out");
                     },
                     [] { return std::string("> "); }};
};

TEST(LineShell, EditsAndRunsLines) {
    struct Case {
        std::string input, output;
        std::vector<std::string> lines;
        bool ended;
    };
    // The expected output is echo, line break, command output and prompt: "ab\r" gives "ab\r\n",
    // "out\r\n" and "> ". An empty line brings only a new prompt and runs nothing. A delete echoes
    // "\b \b", and does nothing on an empty line. Byte 0x04 ends the session only when the line is
    // empty, and input after the end is ignored. Some literals are split because a hex escape
    // would swallow a following hex digit, as in "\x7f" "d".
    const Case cases[] = {
        {"ab\r", "ab\r\nout\r\n> ", {"ab"}, false},
        {"ab\r\n", "ab\r\nout\r\n> ", {"ab"}, false},  // CR LF runs once
        {"ab\n\n", "ab\r\nout\r\n> \r\n> ", {"ab"}, false},
        {"\r", "\r\n> ", {}, false},
        {"abc\x7f\x7f"
         "d\r",
         "abc\b \b\b \bd\r\nout\r\n> ",
         {"ad"},
         false},
        {"\x7f"
         "a",
         "a",
         {},
         false},
        {"ab\x03", "ab^C\r\n> ", {}, false},
        {"a\x1b[D\x1bOAb\r", "ab\r\nout\r\n> ", {"ab"}, false},
        {"\x1b[1;5C"
         "x",
         "x",
         {},
         false},
        {"a\x04", "a", {}, false},
        {"\x04"
         "ab",
         "logout\r\n",
         {},
         true},
        {"exit\rls\r", "exit\r\nlogout\r\n", {}, true},
        {"a\tb\x01\r", "ab\r\nout\r\n> ", {"ab"}, false},
    };
    for (const Case& c : cases) {
        ShellRun run;
        // A new editor for each case, so an unfinished line or an ended session does not carry
        // over.
        LineEditor editor;
        EXPECT_EQ(feedShell(editor, c.input, run.hooks), c.output) << c.input;
        EXPECT_EQ(run.lines, c.lines) << c.input;
        EXPECT_EQ(editor.ended, c.ended) << c.input;
    }
    ShellRun run;
    LineEditor editor;
    // No line end is sent, so the text is still in the editor and its length can be read; the
    // bytes beyond 4096 are dropped.
    feedShell(editor, std::string(10000, 'x'), run.hooks);
    EXPECT_EQ(editor.line.size(), 4096u) << "a line is capped";
}

TEST(Websocket, AcceptKeyAndFrameLengths) {
    // The key and its answer are the well-known sample pair from the WebSocket standard.
    EXPECT_EQ(websocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_TRUE(isValidWebsocketKey("dGhlIHNhbXBsZSBub25jZQ=="));
    // One padding character is missing here; the next key has the right length but characters
    // outside the Base64 alphabet.
    EXPECT_FALSE(isValidWebsocketKey("dGhlIHNhbXBsZSBub25jZQ="));
    EXPECT_FALSE(isValidWebsocketKey("dGhlIHNhbXBsZSBub25j!!=="));
    // 125 is the largest length that fits in the second byte itself. From 126 on, that byte is 126
    // with two length bytes after it, and 65536 no longer fits in those, so 127 with eight bytes
    // is used.
    EXPECT_EQ(encodeServerFrame(1, std::string(125, 'a')).substr(0, 2), "\x81\x7d");
    EXPECT_EQ(encodeServerFrame(1, std::string(126, 'a')).substr(0, 4), std::string("\x81\x7e\x00\x7e", 4));
    EXPECT_EQ(encodeServerFrame(2, std::string(65536, 'a')).substr(0, 10),
              std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10));
}

TEST(Announcement, DatagramCarriesTheIdentityEntries) {
    SimIdentity id{"gw1", "02:1a:2B:3c:4d:5e", "7.1", "TessalyOS", "hEX", "bridge"};
    std::string d = announcementDatagram(id, 3);
    ASSERT_GE(d.size(), 4u);
    // The datagram opens with four bytes that carry the number passed in, 3, in the last one.
    EXPECT_EQ(d.substr(0, 4), std::string("\0\0\0\3", 4));
    std::map<int, std::string> entries;
    // Walks the entries: two bytes of type, two of length, both big-endian, then the payload. For
    // "gw1" the length is 3, so the position moves on by 7.
    for (size_t at = 4; at + 4 <= d.size();) {
        int type = (static_cast<unsigned char>(d[at]) << 8) | static_cast<unsigned char>(d[at + 1]);
        size_t length = (static_cast<unsigned char>(d[at + 2]) << 8) | static_cast<unsigned char>(d[at + 3]);
        // substr would silently shorten a payload that runs past the end, so the announced length
        // is checked first.
        ASSERT_LE(at + 4 + length, d.size());
        entries[type] = d.substr(at + 4, length);
        at += 4 + length;
    }
    EXPECT_EQ(entries[1], "\x02\x1a\x2b\x3c\x4d\x5e");
    EXPECT_EQ(entries[5], "gw1");
    EXPECT_EQ(entries[7], "7.1");
    EXPECT_EQ(entries[8], "TessalyOS");
    EXPECT_EQ(entries[12], "hEX");
    EXPECT_EQ(entries[16], "bridge");
    id.mac = "not a mac";
    // A MAC that cannot be parsed is left out altogether, so type 5 is now the first entry after
    // the four-byte header.
    EXPECT_EQ(announcementDatagram(id, 0).substr(4, 2), std::string("\0\5", 2)) << "no MAC entry";
}

TEST(Announcement, TargetMustBeLoopbackUnlessAllowed) {
    struct Case {
        const char* text;
        bool allow;
        bool ok;
    };
    // The whole 127.x.x.x range counts as loopback, and the flag is what admits 10.0.0.1. A host
    // name, a missing port, port 0, one above 65535 or trailing characters are refused.
    const Case cases[] = {
        {"127.0.0.1:5678", false, true},        {"127.9.8.7:1", false, true},
        {"10.0.0.1:5678", false, false},        {"10.0.0.1:5678", true, true},
        {"255.255.255.255:5678", false, false}, {"0.0.0.0:5678", false, false},
        {"localhost:5678", false, false},       {"127.0.0.1", false, false},
        {"127.0.0.1:0", false, false},          {"127.0.0.1:65536", false, false},
        {"127.0.0.1:56x", false, false},
    };
    for (const Case& c : cases) {
        sockaddr_in target{};
        std::string error;
        EXPECT_EQ(parseAnnounceTarget(c.text, c.allow, target, error), c.ok) << c.text;
    }
}

TEST(Requests, ActionAndPeerChecks) {
    EXPECT_EQ(actionOf("action=ip"), "ip");
    EXPECT_EQ(actionOf("action=update_check&force=1"), "update_check");
    EXPECT_EQ(actionOf("x=1&action=files"), "files");
    // The parameter name has to match in full, so a name merely ending in "action" does not count.
    EXPECT_EQ(actionOf("myaction=ip"), "");
    EXPECT_EQ(actionOf(""), "");

    struct Case {
        int family;
        const char* address;
        bool loopback;
    };
    const Case cases[] = {{AF_INET, "127.0.0.1", true},         {AF_INET, "127.1.2.3", true},
                          {AF_INET, "10.0.0.1", false},         {AF_INET6, "::1", true},
                          {AF_INET6, "::ffff:127.0.0.1", true}, {AF_INET6, "::ffff:10.0.0.1", false},
                          {AF_INET6, "fe80::1", false}};
    for (const Case& c : cases) {
        sockaddr_storage peer{};
        peer.ss_family = static_cast<sa_family_t>(c.family);
        // The address sits at a different offset in the two socket structures, so the family
        // decides where inet_pton writes.
        void* addr = c.family == AF_INET ? static_cast<void*>(&reinterpret_cast<sockaddr_in&>(peer).sin_addr)
                                         : static_cast<void*>(&reinterpret_cast<sockaddr_in6&>(peer).sin6_addr);
        // inet_pton returns 1 only for a valid address, so a typing error in the table stops the
        // test here.
        ASSERT_EQ(inet_pton(c.family, c.address, addr), 1);
        EXPECT_EQ(isLoopbackPeer(peer), c.loopback) << c.address;
    }
}

}  // namespace
