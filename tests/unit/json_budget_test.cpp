// The reader's memory follows the size of the text, not its shape, and running
// out of memory reads as an answer cut short, never as a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "json/alloc_fault.h"
#include "json/json.h"
#include "json_test_util.h"

namespace {

// head, then unit repeated up to about bytes, then tail.
std::string repeated(std::string_view head, std::string_view unit, size_t bytes, std::string_view tail = "") {
    std::string text(head);
    // Reserved once, with room for the unit that may run past the limit, so that texts of many
    // megabytes are not copied as they grow.
    text.reserve(bytes + head.size() + tail.size() + unit.size());
    while (text.size() < bytes) text += unit;
    text += tail;
    return text;
}

// The "ip" answer of a router with generated BGP routes, shaped as the simulator sends it.
std::string routesAnswer(size_t routes) {
    std::string out = R"({"ok":true,"addresses":[],"routes":[)";
    out.reserve(routes * 96 + 128);
    char buf[160];
    for (size_t i = 0; i < routes; ++i) {
        uint32_t dst = 0x64400000u + uint32_t(i) * 4;
        int n = std::snprintf(buf, sizeof buf,
                              R"(%s{"dst":"%u.%u.%u.%u/30","gateway":"10.20.0.2","dev":"wg-site","protocol":"bgp",)"
                              R"("metric":%u})",
                              i ? "," : "", dst >> 24, (dst >> 16) & 255, (dst >> 8) & 255, dst & 255,
                              20 + unsigned(i % 7));
        // n is the length snprintf wanted, not what it stored, so the buffer must hold the longest
        // row. That is 96 characters with the comma, which is also the reserve for each route.
        out.append(buf, size_t(n));
    }
    out += R"(],"dhcp_leases":[],"dns_servers":["1.1.1.1"]})";
    return out;
}

}  // namespace

TEST(JsonBudget, EveryShapeIsReadOrRefusedWithinItsBudget) {
    constexpr size_t kBytes = size_t{8} << 20;
    const struct {
        const char* shape;
        std::string text;
        // True where the values are so small that the tree would outgrow the budget for the text.
        // The two deep shapes are never closed and are still not marked, so cutShort speaks of
        // memory and not of text that ends early.
        bool refused;
    } cases[] = {
        {"commas", repeated(R"({"ok":true,"routes":[)", ",", kBytes), true},
        {"empty arrays", repeated("[", "[],", kBytes, "]"), true},
        {"empty objects", repeated("[", "{},", kBytes, "]"), true},
        {"zeros", repeated("[", "0,", kBytes, "]"), true},
        {"short strings", repeated("[", R"("ab",)", kBytes, "]"), true},
        {"one short key repeated", repeated("{", R"("a":0,)", kBytes, "}"), true},
        {"long keys repeated", repeated("{", "\"" + std::string(100, 'k') + "\":0,", kBytes, "}"), false},
        {"deep nesting", std::string(kBytes, '['), false},
        {"deep objects", repeated("", R"({"a":)", kBytes), false},
        {"strings of ten bytes", repeated("[", R"("abcdefghij",)", kBytes, "]"), false},
        {"escapes", repeated(R"([")", R"(\u00e9\ud83d\ude00)", kBytes, R"("])"), false},
        {"numbers", repeated("[", "1234567.25,", kBytes, "]"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        JsonDocument doc = parseJson(c.text);
        size_t budget = jsonMemoryBudget(c.text.size());
        // The size of the text stays known even when the answer is refused.
        EXPECT_EQ(doc.textSize(), c.text.size());
        EXPECT_LE(doc.memoryFootprint(), budget);
        // While reading, old and new storage can exist side by side, so the peak is allowed twice
        // the budget that holds for the finished document.
        EXPECT_LE(doc.memoryPeak(), 2 * budget);
        EXPECT_EQ(doc.cutShort(), c.refused);
        if (c.refused) {
            // A refused answer keeps no partial tree: callers see Null, and its memory has been
            // given back.
            EXPECT_EQ(doc.kind(), JsonKind::Null);
            EXPECT_EQ(doc.memoryFootprint(), 0u);
        }
    }
}

TEST(JsonBudget, TheMillionRouteAnswerStillParses) {
    std::string text = routesAnswer(1000000);
    JsonDocument doc = parseJson(text);
    EXPECT_FALSE(doc.cutShort());
    // Fatal, because the next line reads the last element.
    ASSERT_EQ(doc.get("routes").size(), 1000000u);
    EXPECT_EQ(doc.get("routes").at(999999).get("gateway").asString(""), "10.20.0.2");
    EXPECT_LE(doc.memoryFootprint(), jsonMemoryBudget(text.size()));
    EXPECT_LE(doc.memoryPeak(), 2 * jsonMemoryBudget(text.size()));
}

TEST(JsonBudget, SmallAnswersHaveRoomWhateverTheirShape) {
    // The zeros and empty objects refused at 8 MiB pass here at 100000 bytes, so the budget must
    // leave small texts more room than their size alone would earn.
    for (std::string text :
         {std::string("[1]"), std::string(16, '[') + std::string(16, ']'), std::string(R"({"ok":true})"),
          repeated("[", "0,", 100000, "0]"), repeated("[", "{},", 100000, "{}]")}) {
        JsonDocument doc = parseJson(text);
        EXPECT_FALSE(doc.cutShort()) << text.substr(0, 40);
        EXPECT_NE(doc.kind(), JsonKind::Null) << text.substr(0, 40);
    }
}

TEST(JsonBudget, AnyFailedAllocationReadsAsCutShort) {
    // Every kind of allocation of the reader: arena blocks, the stacks of children,
    // the shared-key table, the decoded-escape buffer, and a string of its own block.
    std::string text = R"({"ok":true,"list":[)";
    for (int i = 0; i < 400; ++i)
        text += R"({"key)" + std::to_string(i) + R"(":"caf\u00e9 \"quoted\" \ud83d\ude00","n":[)" + std::to_string(i) +
                R"(,[true,null]],"s":"a text longer than eight bytes"},)";
    text += R"(],"big":")" + std::string(4000, 'x') + R"("})";
    // Taken before any failure is armed, as the reference for the first parse that gets through.
    const std::string whole = jsonDump(parseJson(text).root());
    uint64_t failing = 1;
    for (; failing < 100000; ++failing) {
        // Armed anew on each pass so that the next allocation in line fails: first the 1st, then
        // the 2nd, and so on. The loop ends when the parse needs fewer allocations than the number
        // armed, and that parse must give the full result.
        failAllocation(AllocSite::JsonReader, failing);
        JsonDocument doc = parseJson(text);
        if (!doc.cutShort()) {
            EXPECT_EQ(jsonDump(doc.root()), whole);
            break;
        }
        EXPECT_EQ(doc.kind(), JsonKind::Null) << failing;
        EXPECT_EQ(doc.memoryFootprint(), 0u) << failing;
    }
    // Disarms the failure, which would otherwise still be pending for whatever is parsed next.
    failAllocation(AllocSite::JsonReader, 0);
    EXPECT_GT(failing, 10u);  // the seam reached many allocations before the parse needed no more
    // Reaching the cap would mean that no parse ever completed.
    EXPECT_LT(failing, 100000u);
}

namespace {

// What the reader said it is done with: spans in order, each wiped at once, as pages given back
// may read as anything.
struct TextReadLog {
    const char* next = nullptr;
    size_t spans = 0;
    bool inOrder = true;
};
// Global because the reader takes a plain function with only the two pointers, which leaves no way
// to hand it the log. It has to be reset before each parse.
TextReadLog textReadLog;

void wipeReadText(const char* begin, const char* end) {
    // A span must start where the last one ended, so a gap, an overlap or a repeat clears the flag
    // for good.
    if (textReadLog.next && begin != textReadLog.next) textReadLog.inOrder = false;
    textReadLog.next = end;
    ++textReadLog.spans;
    // Casting const away is allowed only because the test passes a std::string that it may change.
    // Quotes are a harsh filler: a reader that went back would see strings begin and end in the
    // wrong places.
    std::fill(const_cast<char*>(begin), const_cast<char*>(end), '"');
}

TEST(JsonBudget, TextTheReaderIsDoneWithIsNeverReadAgain) {
    const std::string texts[] = {
        routesAnswer(200000),
        repeated("[", R"({"name":"ether\u00e9 \"x\"","tags":[1,2.5e3,true,null],"deep":{"a":{"b":"a longer string value"}}},)",
                 12 << 20, "0]"),
    };
    for (const std::string& original : texts) {
        std::string expected;
        jsonDump(expected, parseJson(original).root());
        // The parse destroys the text it reads, so it works on a copy and the original serves the
        // reference above.
        std::string text = original;
        // Starting the log at the beginning of the text makes the check of the order cover the
        // first span too.
        textReadLog = {text.data(), 0, true};
        JsonDocument doc = parseJson(text, JsonText::Plain, wipeReadText);
        EXPECT_FALSE(doc.cutShort());
        // At least two spans show that the text is released during the parse and not once at the
        // end, which is why these texts are many megabytes long.
        EXPECT_GE(textReadLog.spans, 2u);
        EXPECT_TRUE(textReadLog.inOrder);
        EXPECT_LE(textReadLog.next, text.data() + text.size());
        std::string got;
        // The dump comes after the wiping, so a string in the document that still pointed into
        // released text would show up as quotes.
        jsonDump(got, doc.root());
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
