// JSON value accessors, the lenient reader and the request-body writer.
#include "json/json.h"
#include "json_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;

namespace {

// Both fields are std::string so that a text can hold zero bytes: "\0\0\0"s keeps all three, where
// a plain C string would end at the first.
struct TextCase {
    std::string input;
    std::string expected;
};

// The temporary document lives until the full expression ends, and the dump is a string of its
// own, so nothing returned points into the tree.
std::string dumpOf(std::string_view text) { return jsonDump(parseJson(text).root()); }

// Wraps inner in the given number of arrays: nested(2, "7") is [[7]].
std::string nested(size_t levels, std::string_view inner) {
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

}  // namespace

TEST(JsonReader, ReadsLenientTextAsTheRulesSay) {
    const TextCase cases[] = {
        // nothing to read, or not JSON at all
        {"", "null"},
        {" \t\r\n", "null"},
        {"\x01\x02\x1F null", "null"},  // every byte up to 0x20 is white space
        {"<html><body>502</body></html>", "0"},
        {"\x7F", "0"},
        // literals match by prefix
        {"true", "true"},
        {"trueX", "true"},
        {"[trueX]", "[true]"},
        {"false", "false"},
        {"null", "null"},
        {"tru", "0"},
        {"[fals]", "[0]"},
        {"nul", "0"},
        // numbers: the bytes + - . 0-9 E e, converted as atof converts them
        {"1.5e3", "1500"},
        {"-", "0"},
        {"[0x1F,2]", "[0]"},
        {"1.2.3", "1.2"},
        {"--5", "0"},
        {"+5", "5"},
        {"1e", "1"},
        {"1e+", "1"},
        {"-0", "-0"},
        {".5", "0.5"},
        {"1E2", "100"},
        {"[1-2]", "[1]"},
        {"0.1", "0.10000000000000001"},
        {"123456789012345678901234567890", "1.2345678901234568e+29"},
        {"1e400", "inf"},
        {"-1e400", "-inf"},
        {"1e-400", "0"},
        {"4.9406564584124654e-324", "4.9406564584124654e-324"},
        {"9007199254740993", "9007199254740992"},  // round half to even
        {"0.000000000000000000000000000001", "1.0000000000000001e-30"},
        {"1e99999999999999999999", "inf"},
        {"1e-99999999999999999999", "0"},
        {"0e999999", "0"},
        {"00000000000000000000000000001.5", "1.5"},
        {"1.00000000000000000000000000001", "1"},
        {"12345678901234567890", "1.2345678901234567e+19"},
        {"0.1e1", "1"},
        {"2.2250738585072011e-308", "2.2250738585072009e-308"},
        // text after the value is ignored
        {"1 2", "1"},
        {"{} x", "{}"},
        // objects
        {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
        {R"({"ok":true,"ok":false})", R"({"ok":false})"},
        {R"({"a" 1})", R"({"a":1})"},
        {R"({"a":1,})", R"({"a":1})"},
        {R"({"a":1 , })", R"({"a":1})"},
        {R"({"a":1,)", R"({"a":1})"},
        {R"({"a":})", R"({"a":0})"},
        {R"({:1})", R"({"":1})"},
        {R"({a:1})", R"({"":0})"},
        {R"({"a":1 "b":2})", R"({"a":1})"},
        {R"({"a")", R"({"a":null})"},
        {"{", R"({"":null})"},
        {R"({"x":[{"y":null,"z":"w"}],"n":-2.5})", R"({"n":-2.5,"x":[{"y":null,"z":"w"}]})"},
        // arrays
        {"[]", "[]"},
        {"[ ]", "[]"},
        {"[1,2,]", "[1,2]"},
        {"[1 2]", "[1]"},
        {"[1,", "[1]"},
        {"[1, ", "[1,null]"},
        {"[", "[null]"},
        {"[,]", "[0]"},
        {"[[],{},\"\"]", "[[],{},\"\"]"},
        // strings
        {R"("\u00e9")", R"("\xC3\xA9")"},
        {R"("\u20AC")", R"("\xE2\x82\xAC")"},
        {R"("\ud83d\ude00")", R"("\xF0\x9F\x98\x80")"},
        {R"("\u0000x")", R"("\x00x")"},
        {R"("\u007f\u0080\u07ff\u0800\uffff")", R"("\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF")"},
        {R"("\u12G4")", R"("\x12")"},  // hex digits stop at the first other byte
        {R"("\uZZZZ")", R"("\x00")"},  // no digits at all give 0
        {R"("ab\u12)", R"("ab12")"},   // fewer than four bytes: only \u is consumed
        {R"("\u00")", R"("00")"},
        {R"(["a\u12"],5)", R"(["a\x12,5"])"},  // four bytes follow the u, the quote among them
        {R"("\q\/\"\\")", R"("q/\x22\x5C")"},
        {R"("\b\f\n\r\t")", R"("\x08\x0C\x0A\x0D\x09")"},
        {"\"abc", R"("abc")"},
        {"\"abc\\", R"("abc\x5C")"},
        {"\"a\x01\tb\xC3\xA9\xFF\"", R"("a\x01\x09b\xC3\xA9\xFF")"},
        {"\"\"", R"("")"},
        {"\"exactly8\"", R"("exactly8")"},
        {"\"nine char\"", R"("nine char")"},
        {"\"a long string that does not fit inline\"", R"("a long string that does not fit inline")"},
        {R"({"k\u00e9y":1,"k\"":2})", R"({"k\x22":2,"k\xC3\xA9y":1})"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(dumpOf(c.input), c.expected) << "input: " << c.input;
}

TEST(JsonReader, EscapedSurrogatePairsJoinAndLoneHalvesBecomeReplacementCharacters) {
    const TextCase cases[] = {
        {R"("\uD834\uDD1E")", R"("\xF0\x9D\x84\x9E")"},
        {R"("\ud800\udc00")", R"("\xF0\x90\x80\x80")"},  // the first and the last character of the pairs
        {R"("\udbff\udfff")", R"("\xF4\x8F\xBF\xBF")"},
        {R"("a\ud83d\ude00b\ud83d\ude01")", R"("a\xF0\x9F\x98\x80b\xF0\x9F\x98\x81")"},
        // lone halves
        {R"("\ud83d")", R"("\xEF\xBF\xBD")"},
        {R"("\ude00")", R"("\xEF\xBF\xBD")"},
        {R"("\ude00\ud83d")", R"("\xEF\xBF\xBD\xEF\xBF\xBD")"},  // the wrong order
        {R"("\ud83d\ud83d\ude00")", R"("\xEF\xBF\xBD\xF0\x9F\x98\x80")"},
        {R"("\ud83d\u0041")", R"("\xEF\xBF\xBDA")"},
        {R"("\ud83d\n")", R"("\xEF\xBF\xBD\x0A")"},
        {R"("\ud83d\ude")", R"("\xEF\xBF\xBDde")"},  // too short to be an escape
        {R"("\ud83d\uZZZZ")", R"("\xEF\xBF\xBD\x00")"},
        // a pair split by other text is two lone halves
        {R"("\ud83dx\ude00")", R"("\xEF\xBF\xBDx\xEF\xBF\xBD")"},
        {R"("\ud83d \ude00")", R"("\xEF\xBF\xBD \xEF\xBF\xBD")"},
        {R"(["\ud83d","\ude00"])", R"(["\xEF\xBF\xBD","\xEF\xBF\xBD"])"},
        // keys read the same way
        {R"({"\ud83d\ude00":1,"\udc00":2})", R"({"\xEF\xBF\xBD":2,"\xF0\x9F\x98\x80":1})"},
        // raw UTF-8 is kept as it is, and the writer gives it back unchanged
        {"\"\xF0\x9F\x98\x80\xE6\x9D\xB1\"", R"("\xF0\x9F\x98\x80\xE6\x9D\xB1")"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(dumpOf(c.input), c.expected) << "input: " << c.input;
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the e would be one of them.
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x93\xB6";
    EXPECT_EQ(jsonQuote(text), "\"" + text + "\"");
    EXPECT_EQ(jsonObjectFromPairs({{"comment", text}}), "{\"comment\":\"" + text + "\"}");
}

TEST(JsonReader, TellsATextCutShortInsideAContainer) {
    const struct {
        const char* text;
        bool cutShort;
    } cases[] = {
        {R"({"ok":true,"items":[{"a":1},{"b":2}]})", false},
        {"  [1, 2, 3]  \r\n", false},
        {"[1,2,]", false},
        {"\"text\"", false},
        {"", false},
        {"<html>", false},
        {R"({"ok":true,"items":[{"a":1},{"b")", true},
        {R"({"ok":true,"items":[{"a":1},)", true},
        {R"({"ok":true,"error":"Invalid usernam)", true},
        {"{", true},
        {"[1,", true},
        {R"({"a":{"b":[]})", true},
    };
    // Only an unclosed container counts. An empty text and <html> are not cut short, while
    // {"a":{"b":[]} is, because its inner object is closed but the root is not.
    for (const auto& c : cases) EXPECT_EQ(parseJson(c.text).cutShort(), c.cutShort) << c.text;
    JsonDocument moved = parseJson("[1,");
    // The flag moves along with the tree, and the document moved from goes back to false.
    JsonDocument target = std::move(moved);
    EXPECT_TRUE(target.cutShort());
    EXPECT_FALSE(moved.cutShort());
}

TEST(JsonReader, CapsNestingAt512Levels) {
    EXPECT_EQ(dumpOf(nested(512, "")), nested(512, ""));
    // One level deeper reads as null and ends the whole parse.
    EXPECT_EQ(dumpOf(nested(513, "7")), nested(512, "null"));
    // The 5 is missing from the result because the reader does not go on with the outer array once
    // the limit is hit.
    EXPECT_EQ(dumpOf("[" + nested(600, "") + ",5]"), nested(512, "null"));
    // Objects and arrays share one count: the root object takes one level, which leaves 511 for
    // the arrays.
    EXPECT_EQ(dumpOf(R"({"a":)" + nested(520, "") + "}"), R"({"a":)" + nested(511, "null") + "}");
    // Far more brackets than any stack could take.
    JsonDocument deep = parseJson(std::string(1000000, '['));
    // Goes down by a loop through the first item of each array. The innermost item is the null put
    // in at the limit, which ends the loop after 512 arrays.
    const JsonValue* v = &deep.root();
    size_t levels = 0;
    while (v->kind() == JsonKind::Array) {
        ++levels;
        v = &v->at(0);
    }
    EXPECT_EQ(levels, 512u);
    JsonDocument braces = parseJson(std::string(1000000, '{'));
    EXPECT_EQ(braces.kind(), JsonKind::Object);
}

TEST(JsonReader, ObjectsSortKeysByBytesAndKeepTheLastDuplicate) {
    // Keys sort as unsigned bytes, with a prefix before the longer key: B (0x42) comes before a
    // (0x61), and \xC3 comes last. The key a appears twice and keeps the later 4.
    JsonDocument doc = parseJson(R"({"b":3,"ab":2,"a":1,"B":0,"\u00e9":9,"":5,"a":4})");
    std::vector<std::string> keys;
    for (size_t i = 0; i < doc.root().memberCount(); ++i) keys.emplace_back(doc.root().memberKey(i));
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xC3\xA9"}));
    EXPECT_EQ(doc.get("a").asNumber(0), 4);
    EXPECT_EQ(doc.get("").asNumber(0), 5);

    // A large object with duplicates spread across it, in reverse order.
    std::string text = "{";
    // Each key is written three times; k5 gets 205, then 105, then 5. The last one in the text
    // equals the number in the key, which the check below relies on.
    for (int i = 299; i >= 0; --i) text += "\"k" + std::to_string(i % 100) + "\":" + std::to_string(i) + ",";
    text += "}";
    JsonDocument big = parseJson(text);
    ASSERT_EQ(big.root().memberCount(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(big.get("k" + std::to_string(i)).asNumber(-1), i) << i;  // last in text
    // Strictly rising keys show both the order and that no duplicate is left. The order is by
    // bytes, so k10 comes before k2.
    for (size_t i = 1; i < big.root().memberCount(); ++i)
        EXPECT_LT(big.root().memberKey(i - 1), big.root().memberKey(i));
    // One byte too many and one too few: a key that merely shares a prefix with stored keys must
    // not match.
    EXPECT_EQ(&big.get("k100"), &jsonNull());
    EXPECT_EQ(&big.get("k"), &jsonNull());
}

TEST(JsonReader, ObjectsInARowReadAsEachAlone) {
    // The reader reuses what it learnt from the previous object at the same
    // level; every object must still read as it does on its own.
    std::string deepInner = std::string(15, '[') + R"({"c":1,"b":2})" + std::string(15, ']');
    // Each row follows an object with near matches: the same key spelled with an escape, a longer
    // or shorter key, a changed order, duplicates, a space before the colon, or 17 keys after 16.
    // Anything wrongly carried over from the object before would show in the dump.
    const std::vector<std::vector<std::string>> rows = {
        {R"({"a":1,"b":2})", R"({"\u0061":3,"b":4})", R"({"a":5,"b\u0000":6})"},
        {R"({"ab":1})", R"({"abc":2})", R"({"a":3})", R"({"ab":4})", R"({"ab" :5})"},
        {R"({"b":1,"a":2})", R"({"b":3,"a":4,"b":5})", R"({"b":6})", R"({"a":7,"b":8})", R"({"b":9,"a":0})"},
        {R"({"a\"b":1})", R"({"a\"b":2})", R"({"a":1})", R"({"a\"":2})", R"({"a\\":3})"},
        {R"({"x":1,"y":2,"x":3})", R"({"x":4,"y":5,"x":6})", R"({"x":7,"y":8})"},
        {R"({"a":)" + deepInner + R"(,"d":3})", R"({"c":)" + deepInner + R"(,"b":4})", R"({"a":1,"d":2})"},
        {R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"ka":10,"kb":11,"kc":12,"kd":13,"ke":14,"kf":15})",
         R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"ka":10,"kb":11,"kc":12,"kd":13,"ke":14,"kf":15,"kg":16})",
         R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"ka":10,"kb":11,"kc":12,"kd":13,"ke":14,"kf":15})"},
        {R"({"long key beyond sixteen bytes":1})", R"({"long key beyond sixteen bytes":2})",
         R"({"long key beyond sixteen byteX":3})"},
    };
    for (const std::vector<std::string>& row : rows) {
        // Every object is followed by a comma, the last one too, which the reader accepts before
        // the closing bracket.
        std::string text = "[";
        for (const std::string& o : row) text += o + ",";
        JsonDocument doc = parseJson(text + "]");
        ASSERT_EQ(doc.size(), row.size()) << text;
        // The expected text comes from parsing the same object alone, where there is no previous
        // object to learn from.
        for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(jsonDump(doc.at(i)), dumpOf(row[i])) << row[i];
    }
    // A predicted key that runs into the end of the text.
    EXPECT_EQ(dumpOf(R"([{"abc":1},{"abc)"), R"([{"abc":1},{"abc":null}])");
    // The text ends one byte before the expected key would. The result must be the two bytes that
    // are there, ab, and not the abc of the object before.
    EXPECT_EQ(dumpOf(R"([{"abc":1},{"ab)"), R"([{"abc":1},{"ab":null}])");
}

TEST(JsonReader, ManyDistinctKeysStillResolve) {
    // More distinct keys than are ever shared, and keys too long to share.
    std::string text = "[";
    for (int i = 0; i < 40000; ++i)
        text += "{\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",\"" + std::string(70, 'x') + "\":1},";
    text += "]";
    JsonDocument doc = parseJson(text);
    ASSERT_EQ(doc.size(), 40000u);
    // Checks every 997th object, 41 of them spread from the first to number 39880.
    for (int i = 0; i < 40000; i += 997) {
        EXPECT_EQ(doc.at(i).get("key" + std::to_string(i)).asNumber(-1), i);
        EXPECT_EQ(doc.at(i).get(std::string(70, 'x')).asNumber(-1), 1);
    }
}

TEST(JsonValue, LookupsOnMissingPathsEndInTheSharedNull) {
    JsonDocument doc = parseJson(R"({"a":[1,{"b":"x"}],"s":"text","n":null})");
    // Failed lookups are compared by address. They all return a reference to this one object,
    // which is why get() and at() can be chained without a check after each step.
    const JsonValue& null = jsonNull();
    EXPECT_EQ(null.kind(), JsonKind::Null);
    EXPECT_EQ(&doc.get("missing"), &null);
    EXPECT_EQ(&doc.get("a").get("b"), &null);  // array
    EXPECT_EQ(&doc.get("s").get("b"), &null);  // string
    EXPECT_EQ(&doc.get("missing").get("x").get("y"), &null);
    EXPECT_EQ(&doc.get("a").at(2), &null);
    EXPECT_EQ(&doc.get("s").at(0), &null);
    EXPECT_EQ(doc.get("a").at(1).get("b").asString("-"), "x");
    EXPECT_EQ(doc.get("missing").asString("fallback"), "fallback");
    // A member that is present but null gives the fallback just as a missing one does, so
    // asString() cannot tell the two apart.
    EXPECT_EQ(doc.get("n").asString("fallback"), "fallback");
    EXPECT_EQ(doc.get("s").size(), 0u);
    EXPECT_EQ(doc.get("a").memberCount(), 0u);
    // The root has three members, so index 9 is out of range; it gives an empty key and the shared
    // null.
    EXPECT_EQ(doc.root().memberKey(9), "");
    EXPECT_EQ(&doc.root().memberValue(9), &null);
    EXPECT_EQ(&doc.get("a").memberValue(0), &null);
}

TEST(JsonValue, SharedNullIsOneObjectAcrossThreads) {
    std::vector<const JsonValue*> seen(4);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start and each thread writes only its own
    // element, so no lock is needed. The results are read after every join.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &jsonNull(); });
    for (std::thread& t : threads) t.join();
    for (const JsonValue* p : seen) EXPECT_EQ(p, &jsonNull());
}

TEST(JsonValue, AsBoolFollowsTheKind) {
    struct Case {
        std::string json;
        bool fallback;
        bool expected;
    };
    // Among strings only exactly "true" and "1" are true; any other string is false even when the
    // fallback is true. Numbers are true unless zero, and -0 counts as zero. Null, arrays and
    // objects give the fallback.
    const Case cases[] = {
        {R"("true")", false, true},  {R"("1")", false, true}, {R"("TRUE")", true, false}, {R"("True")", true, false},
        {R"("yes")", true, false},   {R"("0")", true, false}, {R"(" 1")", true, false},   {R"("1\u0000")", true, false},
        {R"("true ")", true, false}, {R"("")", true, false},  {"null", true, true},       {"null", false, false},
        {"0.5", false, true},        {"0", true, false},      {"-0", true, false},        {"1e400", false, true},
        {"true", false, true},       {"false", true, false},  {"[1]", true, true},        {"{}", false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(parseJson(c.json).asBool(c.fallback), c.expected) << c.json;
}

TEST(JsonValue, AsNumberReadsTheLeadingDecimalNumberOfAString) {
    struct Case {
        std::string json;
        double expected;
    };
    // The longest number at the start counts after leading white space: "-.5e1x" is -0.5 times 10,
    // so -5, and an exponent without digits is dropped. A string without a number gives 0, not the
    // fallback; the -1 passed below comes back only for kinds that are neither number nor string.
    const Case cases[] = {
        {R"("12abc")", 12},
        {R"("")", 0},
        {R"("abc")", 0},
        {R"(" \t\n\u000b\f\r+5")", 5},
        {R"("-.5e1x")", -5},
        {R"("1e")", 1},
        {R"("1e+x")", 1},
        {R"("0x1F")", 0},
        {R"("inf")", 0},
        {R"("nan")", 0},
        {R"("1,5")", 1},
        {R"(".e1")", 0},
        {R"("--5")", 0},
        {R"("+-5")", 0},
        {R"("3.25")", 3.25},
        {R"("1.5E+2")", 150},
        {R"("\u00011")", 0},
        {R"("007")", 7},
        {R"("1e308")", 1e308},
        {R"("2e308")", HUGE_VAL},
        {R"("-2e308")", -HUGE_VAL},
        {R"("1e-999")", 0},
        {"7.5", 7.5},
        {"true", -1},
        {"null", -1},
        {"[1]", -1},
        {"{}", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(parseJson(c.json).asNumber(-1), c.expected) << c.json;
}

TEST(JsonValue, AsStringOfNumbersUsesIntegerOrShortForm) {
    // Whole numbers that fit a signed 64-bit integer are written with all their digits, others as
    // %g writes them. So 1e15 gives 1000000000000000 but 1e20 stays 1e+20. The lowest value,
    // -2^63, still fits, while 2^63 does not. The integer form also drops the sign of -0.0.
    const TextCase cases[] = {
        {"42", "42"},
        {"-3.0", "-3"},
        {"3.5", "3.5"},
        {"0.1", "0.1"},
        {"1234567.5", "1.23457e+06"},
        {"2.5e-7", "2.5e-07"},
        {"1e15", "1000000000000000"},
        {"1e20", "1e+20"},
        {"-1e19", "-1e+19"},
        {"3.0", "3"},
        {"-0.0", "0"},
        {"100000", "100000"},
        {"0.000123", "0.000123"},
        {"1e300", "1e+300"},
        {"9223372036854775807", "9.22337e+18"},  // reads as 2^63, one past the range
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854774784", "9223372036854774784"},
        {"1e400", "inf"},
        {"-1e400", "-inf"},
        {"123456.5", "123456"},  // %g rounds to six digits, ties to even
        {"0.0001", "0.0001"},
        {"0.00001234", "1.234e-05"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(parseJson(c.input).asString("?"), c.expected) << c.input;
    EXPECT_EQ(parseJson("true").asString("?"), "true");
    EXPECT_EQ(parseJson("false").asString("?"), "false");
    EXPECT_EQ(parseJson("[1,2]").asString("?"), "?");
    EXPECT_EQ(parseJson(R"({"a":1})").asString("?"), "?");
    EXPECT_EQ(parseJson(R"("")").asString("?"), "");
}

TEST(JsonDocument, MovesKeepTheTreeAndReportItsSize) {
    JsonDocument a = parseJson(R"({"name":"a value longer than eight bytes","list":[1,2,3]})");
    // Taken before the move, to show afterwards that references into the tree stay valid when the
    // document changes hands.
    const JsonValue* list = &a.get("list");
    EXPECT_GT(a.memoryFootprint(), 0u);
    JsonDocument b(std::move(a));
    EXPECT_EQ(&b.get("list"), list);  // nodes do not move
    EXPECT_EQ(b.get("name").asString(""), "a value longer than eight bytes");
    EXPECT_EQ(a.kind(), JsonKind::Null);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(a.memoryFootprint(), 0u);
    // Assigns to a document that was moved from, which has to be usable again. The next assignment
    // replaces a document that still holds a tree.
    a = std::move(b);
    EXPECT_EQ(a.get("list").at(2).asNumber(0), 3);
    a = parseJson("[]");
    EXPECT_EQ(a.kind(), JsonKind::Array);
    JsonDocument empty;
    EXPECT_EQ(empty.kind(), JsonKind::Null);
}

TEST(JsonWriter, QuotesEveryByteSoTheReaderGivesItBack) {
    EXPECT_EQ(jsonQuote("\t\"\x01"), R"("\t\"\u0001")");
    EXPECT_EQ(jsonQuote("\b\f\x1F\n\r\\/ \x7F\xC3\xA9"), "\"\\u0008\\u000c\\u001f\\n\\r\\\\/ \x7F\xC3\xA9\"");
    EXPECT_EQ(jsonQuote(""), R"("")");
    EXPECT_EQ(jsonQuote("\0"s), R"("\u0000")");
    std::string all;
    // Runs through all 256 byte values, including zero and bytes that form no valid UTF-8, since
    // the writer does not check encoding.
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(parseJson(jsonQuote(all)).asString(""), all);
}

// Passwords pass through here: the text is written into one allocation of its exact size, so no
// growth on the way leaves a copy behind in freed memory (longer than the in-place buffer, so allocated).
TEST(JsonWriter, QuotedSecretsAreNeverReallocated) {
    // The texts differ in how much they grow. The 24 control bytes take six bytes each, 146 with
    // the quotes around them, and the 30 quotes take two each, 62 in all. A size guessed from the
    // input length would be too small for either.
    const std::string secrets[] = {
        std::string(40, 'p'),
        "pass\"word\\with\tescapes\nand \x01 control \x1F bytes \r ok",
        std::string(24, '\x02'),
        std::string(30, '"'),
    };
    for (const std::string& secret : secrets) {
        std::string quoted = jsonQuote(secret);
        // Spare capacity would mean that the string was sized too large or had grown by steps.
        EXPECT_EQ(quoted.capacity(), quoted.size()) << quoted;
        EXPECT_EQ(parseJson(quoted).asString(""), secret);
        // The secret stands between two other pairs, so the exact size has to cover every key,
        // value and separator.
        std::string body = jsonObjectFromPairs({{"name", "admin"}, {"password", secret}, {"group", "full"}});
        EXPECT_EQ(body.capacity(), body.size()) << body;
        EXPECT_EQ(parseJson(body).get("password").asString(""), secret);
    }
}

TEST(JsonWriter, ObjectFromPairsWritesStringsInListOrder) {
    EXPECT_EQ(jsonObjectFromPairs({}), "{}");
    EXPECT_EQ(jsonObjectFromPairs({{"name", "x"}, {"mtu", "1500"}}), R"({"name":"x","mtu":"1500"})");
    EXPECT_EQ(jsonObjectFromPairs({{"path", "/flash/my file.txt"}}), R"({"path":"/flash/my file.txt"})");
    // The writer keeps duplicate keys and their order; it is the reader that reduces them to the
    // last one. Values are always strings, so an mtu of 1500 goes out in quotes.
    EXPECT_EQ(jsonObjectFromPairs({{"a", "1"}, {"a", "2"}}), R"({"a":"1","a":"2"})");
    EXPECT_EQ(jsonObjectFromPairs({{"q\"", "line\nnext"}}), R"({"q\"":"line\nnext"})");
}

TEST(Base64, EncodesWithPadding) {
    // One byte fills two characters, with four zero bits added at the end: 0x61 gives 24 and 16,
    // which are Y and Q, then two padding signs. The bytes FF FE FD give 63, 63, 59, 61, so the
    // alphabet has / for 63.
    const TextCase cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
        {"\xFF\xFE\xFD", "//79"},
        {"\0\0\0"s, "AAAA"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(base64Encode(c.input), c.expected);
}

TEST(Base64, DecodeSkipsEveryByteOutsideTheAlphabet) {
    // The padding sign is skipped like any other foreign byte and does not end the data. YQ==YQ==
    // is therefore read as YQYQ, whose 24 bits are the bytes 0x61, 0x06 and 0x10. Bits that do not
    // fill a byte are dropped: YQ has twelve and gives one byte, and a lone Y has six and gives
    // none.
    const TextCase cases[] = {
        {"YWJj", "abc"},
        {"YW Jj", "abc"},
        {"YWJj==", "abc"},
        {"YW=Jj", "abc"},
        {"Y\r\nW\tJj", "abc"},
        {"YWI=", "ab"},
        {"YWI", "ab"},
        {"YQ==", "a"},
        {"YQ", "a"},
        {"Y", ""},
        {"", ""},
        {"!!!*", ""},
        {"//79", "\xFF\xFE\xFD"},
        {"YW\xC3\xA9Jj", "abc"},
        {"YQ==YQ==", "a\x06\x10"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(base64Decode(c.input), c.expected) << c.input;
}

TEST(Base64, RoundTripsEveryLength) {
    std::string bytes;
    unsigned x = 12345;
    for (size_t n = 0; n < 300; ++n) {
        // Every started group of three bytes takes four characters, so 4 bytes need 8. The
        // division must come before the multiplication to round to whole groups.
        EXPECT_EQ(base64Encode(bytes).size(), (n + 2) / 3 * 4);
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes) << n;
        // A fixed seed and wrapping unsigned arithmetic give the same bytes on each run. The byte
        // is taken from bit 16 up because the low bits of such a generator repeat after a short
        // period. It is added after the checks, so bytes holds exactly n bytes when they run,
        // beginning with none.
        x = x * 1103515245 + 12345;
        bytes.push_back(static_cast<char>(x >> 16));
    }
}
