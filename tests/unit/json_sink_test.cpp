// The items of one array handed over as they are read: the same values the tree would hold,
// the rest of the document as the tree has it, and the same limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/alloc_fault.h"
#include "json/json.h"
#include "json_test_util.h"

namespace {

// Each item is dumped to text inside the callback, so no reference to a JsonValue outlives the
// call that passed it. The vectors run in step: entry i of items and entry i of reads belong to
// the same item, and sizes gains one entry per begin().
struct CollectingSink : JsonItemSink {
    explicit CollectingSink(std::string_view array) : JsonItemSink(array) {}
    void begin(size_t textSize) override {
        ++begins;
        sizes.push_back(textSize);
    }
    void item(const JsonValue& value, size_t textRead) override {
        items.push_back(jsonDump(value));
        reads.push_back(textRead);
    }
    int begins = 0;
    std::vector<size_t> sizes;
    std::vector<std::string> items;
    std::vector<size_t> reads;
};

// Builds the expected item list from a document parsed without a sink, in the same dump format
// CollectingSink uses, so the two vectors compare directly.
std::vector<std::string> dumpItems(const JsonValue& array) {
    std::vector<std::string> out;
    for (size_t i = 0; i < array.size(); ++i) out.push_back(jsonDump(array.at(i)));
    return out;
}

}  // namespace

// The streamed array stays in the document as an empty one, so only the sink sees its items. With
// "routes":[1],"routes":[2,3] the sink gets 1, 2, 3 and two begin() calls: what was handed over is
// not taken back, and a second begin() is the sign that an earlier array was replaced. When a
// later scalar replaces the array there is no such sign, only the 5 in the document.
TEST(JsonSink, ItemsComeInOrderAndTheRestReadsAsTheTreeHasIt) {
    const struct {
        const char* label;
        std::string text;
        std::vector<std::string> items;
        std::string rest;
        int begins;
        bool cutShort;
    } cases[] = {
        {"objects, then members after the array",
         R"({"ok":true,"routes":[{"dst":"10.0.0.0/8","metric":1},{"dst":"a string longer than inline"}],"error":"x"})",
         {R"({"dst":"10.0.0.0/8","metric":1})", R"({"dst":"a string longer than inline"})"},
         R"({"error":"x","ok":true,"routes":[]})",
         1,
         false},
        {"nested arrays and objects inside items",
         R"({"routes":[[1,[2,[3]]],{"a":[{"b":[4,"five five five"]}],"c":{}}],"n":5})",
         {"[1,[2,[3]]]", R"({"a":[{"b":[4,"five five five"]}],"c":{}})"},
         R"({"n":5,"routes":[]})",
         1,
         false},
        {"scalars, escapes and a trailing comma",
         R"({"routes":[null,true,"caf\u00e9 \"q\"",-2.5e1,],"z":[1]})",
         {"null", "true", "\"caf\\xC3\\xA9 \\x22q\\x22\"", "-25"},
         R"({"routes":[],"z":[1]})",
         1,
         false},
        {"an empty array", R"({"routes":[],"ok":true})", {}, R"({"ok":true,"routes":[]})", 1, false},
        {"cut short inside an item",
         R"({"ok":true,"routes":[{"dst":"a"},{"dst":"b","gw":[1,)",
         {R"({"dst":"a"})", R"({"dst":"b","gw":[1]})"},
         R"({"ok":true,"routes":[]})",
         1,
         true},
        {"cut short after an item", R"({"routes":[1,2)", {"1", "2"}, R"({"routes":[]})", 1, true},
        {"a later duplicate starts again",
         R"({"routes":[1],"routes":[2,3]})",
         {"1", "2", "3"},
         R"({"routes":[]})",
         2,
         false},
        {"a later scalar wins", R"({"routes":[1],"routes":5})", {"1"}, R"({"routes":5})", 1, false},
        {"not an array", R"({"routes":{"a":[1]}})", {}, R"({"routes":{"a":[1]}})", 0, false},
        {"not a member of the root",
         R"({"x":{"routes":[1,2]},"y":[{"routes":[3]}]})",
         {},
         R"({"x":{"routes":[1,2]},"y":[{"routes":[3]}]})",
         0,
         false},
        {"an item with a block of its own",
         R"({"routes":[{"s":")" + std::string(3000, 's') + R"("},"after"],"x":"y"})",
         {R"({"s":")" + std::string(3000, 's') + R"("})", R"("after")"},
         R"({"routes":[],"x":"y"})",
         1,
         false},
        {"a root that is an array", R"([{"routes":[1]}])", {}, R"([{"routes":[1]}])", 0, false},
        {"keys first seen inside an item, used again after it",
         R"({"routes":[{"only_here":1,")" + std::string(80, 'k') + R"(":2}],"only_here":3,")" + std::string(80, 'k') +
             R"(":4})",
         {R"({")" + std::string(80, 'k') + R"(":2,"only_here":1})"},
         R"({")" + std::string(80, 'k') + R"(":4,"only_here":3,"routes":[]})",
         1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CollectingSink sink("routes");
        JsonDocument doc = parseJson(c.text, JsonText::Plain, nullptr, &sink);
        EXPECT_EQ(sink.items, c.items);
        EXPECT_EQ(jsonDump(doc.root()), c.rest);
        EXPECT_EQ(sink.begins, c.begins);
        // begin() gets the size of the whole text, not of the array, and the same figure again for
        // a duplicate array.
        for (size_t size : sink.sizes) EXPECT_EQ(size, c.text.size());
        EXPECT_EQ(doc.cutShort(), c.cutShort);
        // How far the reader was: just past each item, where a comma or the array's end follows.
        ASSERT_EQ(sink.reads.size(), sink.items.size());
        // For {"routes":[1,2 the offsets are 12, where the comma stands, and 14, which equals the
        // text size. Offsets must grow strictly, since each item takes at least one byte.
        for (size_t i = 0; i < sink.reads.size(); ++i) {
            ASSERT_LE(sink.reads[i], c.text.size());
            if (i > 0) {
                EXPECT_GT(sink.reads[i], sink.reads[i - 1]);
            }
            // A text cut short can end exactly where the last item does, and then there is no
            // following byte to look at.
            if (sink.reads[i] < c.text.size()) {
                EXPECT_NE(std::string_view(",]").find(c.text[sink.reads[i]]), std::string_view::npos) << i;
            }
        }
    }
}

// Many items, each given back once handed over, while keys first seen in one item are shared
// by later ones and by the rest.
TEST(JsonSink, ItemsOverManyBlocksMatchTheTree) {
    // The array sits between other members, so head is read before any item, while k7 and the k3
    // in tail are keys that items have already used.
    std::string text = R"({"ok":true,"head":{"a":[1,2]},"routes":[)";
    for (int i = 0; i < 30000; ++i) {
        if (i) text += ',';
        std::string n = std::to_string(i);
        // The i % 50 makes fifty different k keys, each coming back in 600 items, so a key must
        // stay valid after the item that first brought it is gone.
        text += R"({"dst":"10.)" + n + R"(.0.0/16","k)" + std::to_string(i % 50) + R"(":)" + n;
        // These strings run from 200 to 1099 bytes, so items differ widely in how much memory they
        // need.
        if (i % 7 == 0) text += R"(,"long":")" + std::string(size_t(200 + i % 900), char('a' + i % 26)) + '"';
        if (i % 11 == 0) text += R"(,"nested":[[{"deep":")" + n + R"("}],[]])";
        if (i % 13 == 0) text += R"(,"esc":"\u00e9\ud83d\ude00 )" + n + '"';
        text += '}';
    }
    text += R"(],"k7":"after","tail":[{"k3":true}]})";
    JsonDocument tree = parseJson(text);
    ASSERT_FALSE(tree.cutShort());
    for (JsonText kind : {JsonText::Plain, JsonText::Secret}) {
        CollectingSink sink("routes");
        JsonDocument doc = parseJson(text, kind, nullptr, &sink);
        ASSERT_FALSE(doc.cutShort());
        EXPECT_EQ(sink.items, dumpItems(tree.get("routes")));
        EXPECT_EQ(jsonDump(doc.get("head")), jsonDump(tree.get("head")));
        EXPECT_EQ(jsonDump(doc.get("tail")), jsonDump(tree.get("tail")));
        EXPECT_EQ(doc.get("k7").asString(""), "after");
        // The items' memory went back as they were handed over.
        EXPECT_LT(doc.memoryPeak(), tree.memoryPeak() / 3);
        // Nearly all of the text is in the routes items. The line above bounds the most memory
        // held during the parse, this one what is left afterwards.
        EXPECT_LT(doc.memoryFootprint(), tree.memoryFootprint() / 3);
    }
}

TEST(JsonSink, TheBudgetCountsItemsAsIfTheTreeKeptThem) {
    // Zeros need 16 bytes of tree each: far past the budget of their text.
    std::string zeros = R"({"ok":true,"routes":[0)";
    // Each further zero adds two bytes of text but 16 bytes of tree, so about 400 KB of text asks
    // for about 3.2 MB.
    for (int i = 0; i < 200000; ++i) zeros += ",0";
    zeros += "]}";
    // Short strings, the same size, fit.
    std::string strings = R"({"ok":true,"routes":["abcdefghij")";
    for (int i = 0; i < 20000; ++i) strings += R"(,"abcdefghij")";
    strings += "]}";
    for (const std::string* text : {&zeros, &strings}) {
        CollectingSink sink("routes");
        JsonDocument doc = parseJson(*text, JsonText::Plain, nullptr, &sink);
        // Handing items over saves memory but must not change which texts are accepted, so the
        // verdict without a sink is the expected one.
        EXPECT_EQ(doc.cutShort(), parseJson(*text).cutShort());
        // cutShort() covers two outcomes. A text that ends inside a container keeps what was read,
        // as in the first test; a text over the budget leaves a null root and no memory held.
        if (doc.cutShort()) {
            EXPECT_EQ(doc.kind(), JsonKind::Null);
        }
        EXPECT_EQ(doc.memoryFootprint() == 0, doc.cutShort());
    }
    // The loop only compares two parses with each other. These lines pin down that one text really
    // goes over the budget and the other does not.
    EXPECT_TRUE(parseJson(zeros).cutShort());
    EXPECT_FALSE(parseJson(strings).cutShort());
}

TEST(JsonSink, DepthLimitAndFailedAllocationsReadAsWithoutASink) {
    // The root object and the routes array already take two levels, so the 600 brackets pass the
    // 512 level limit inside an item.
    std::string deep = R"({"routes":[1,)" + std::string(600, '[') + R"(],"after":1})";
    {
        CollectingSink sink("routes");
        JsonDocument doc = parseJson(deep, JsonText::Plain, nullptr, &sink);
        JsonDocument tree = parseJson(deep);
        EXPECT_EQ(sink.items, dumpItems(tree.get("routes")));
        EXPECT_EQ(doc.cutShort(), tree.cutShort());
        EXPECT_EQ(jsonDump(doc.get("after")), jsonDump(tree.get("after")));
    }
    std::string text = R"({"ok":true,"routes":[)";
    for (int i = 0; i < 300; ++i)
        text += R"({"key)" + std::to_string(i) + R"(":"caf\u00e9 a text longer than eight bytes","n":[)" +
                std::to_string(i) + R"(,[true,null]]},)";
    text += R"(],"big":")" + std::string(4000, 'x') + R"("})";
    std::vector<std::string> whole = dumpItems(parseJson(text).get("routes"));
    uint64_t failing = 1;
    // Each round sets the failure one allocation later. The first parse that comes through whole
    // shows that the failure point lies beyond the last allocation, and the loop ends there.
    for (; failing < 100000; ++failing) {
        failAllocation(AllocSite::JsonReader, failing);
        CollectingSink sink("routes");
        JsonDocument doc = parseJson(text, JsonText::Plain, nullptr, &sink);
        if (!doc.cutShort()) {
            EXPECT_EQ(sink.items, whole);
            EXPECT_EQ(doc.get("big").asString("").size(), 4000u);
            break;
        }
        // A failed allocation leaves a null root, not a partial tree, even if the sink has already
        // been given items. Those items are not compared here.
        EXPECT_EQ(doc.kind(), JsonKind::Null) << failing;
        EXPECT_EQ(doc.memoryFootprint(), 0u) << failing;
    }
    // Clears the failure still set from the last round, so that it cannot hit a later test in the
    // same process.
    failAllocation(AllocSite::JsonReader, 0);
    // The lower bound shows that several allocations did fail on the way; the upper one that the
    // loop ended by its break and did not run out.
    EXPECT_GT(failing, 5u);
    EXPECT_LT(failing, 100000u);
}
