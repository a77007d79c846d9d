// Parses arbitrary bytes, checks the memory budget and walks the whole tree
// through every accessor; then again with a sink for the items of one member's
// array, which must be the items the tree holds.
#include "json/json.h"
#include "json/json_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void walk(const JsonValue& v) {
    (void)v.kind();
    (void)v.asBool(false);
    (void)v.asNumber(0);
    (void)v.asString("x");
    (void)v.get("");
    (void)v.get("a");
    (void)v.at(v.size());
    (void)v.memberKey(v.memberCount());
    (void)v.memberValue(v.memberCount());
    for (size_t i = 0; i < v.size(); ++i) walk(v.at(i));
    for (size_t i = 0; i < v.memberCount(); ++i) {
        if (&v.get(v.memberKey(i)) != &v.memberValue(i)) std::abort();      // every stored key must be found again
        if (i > 0 && !(v.memberKey(i - 1) < v.memberKey(i))) std::abort();  // keys sorted and unique
        walk(v.memberValue(i));
    }
}

// The tree stays within its budget and the reader's scratch within as much again.
JsonDocument parseWithin(std::string_view text, JsonText kind, size_t budget) {
    JsonDocument doc = parseJsonWithin(text, kind, budget);
    if (doc.memoryFootprint() > budget || doc.memoryPeak() > 2 * budget) std::abort();
    if (doc.textSize() != text.size()) std::abort();
    return doc;
}

bool sameTree(const JsonValue& a, const JsonValue& b) {
    JsonScratch sa, sb;
    if (a.kind() != b.kind() || a.textView("", sa) != b.textView("", sb)) return false;
    double x = a.asNumber(0), y = b.asNumber(0);
    if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    if (a.size() != b.size() || a.memberCount() != b.memberCount()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameTree(a.at(i), b.at(i))) return false;
    for (size_t i = 0; i < a.memberCount(); ++i)
        if (a.memberKey(i) != b.memberKey(i) || !sameTree(a.memberValue(i), b.memberValue(i))) return false;
    return true;
}

// Kind, text and children: equal for equal trees.
void dump(std::string& out, const JsonValue& v) {
    JsonScratch scratch;
    out += char('0' + int(v.kind()));
    std::string_view text = v.textView("", scratch);
    out += std::to_string(text.size()) + ':';
    out += text;
    for (size_t i = 0; i < v.size(); ++i) dump(out, v.at(i));
    for (size_t i = 0; i < v.memberCount(); ++i) {
        out += v.memberKey(i);
        out += '=';
        dump(out, v.memberValue(i));
    }
    out += ';';
}

struct DumpingSink : JsonItemSink {
    explicit DumpingSink(std::string_view array) : JsonItemSink(array) {}
    void begin(size_t) override { items.clear(); }
    void item(const JsonValue& value, size_t) override {
        items.emplace_back();
        dump(items.back(), value);
    }
    std::vector<std::string> items;  // of the last array begun
};

// The sink's items are the tree's; the rest of the document is the tree's with that array emptied.
void checkSink(std::string_view text, const JsonDocument& tree, JsonText kind) {
    std::string member = tree.root().memberCount() ? std::string(tree.root().memberKey(0)) : std::string("a");
    DumpingSink sink(member);
    JsonDocument doc = parseJson(text, kind, nullptr, &sink);
    walk(doc.root());
    // Near its limit the budget counts blocks a little differently with a sink.
    auto refused = [](const JsonDocument& d) { return d.cutShort() && d.kind() == JsonKind::Null; };
    if (refused(doc) || refused(tree)) return;
    if (doc.cutShort() != tree.cutShort() || doc.root().memberCount() != tree.root().memberCount()) std::abort();
    const JsonValue& array = tree.get(member);
    if (array.kind() == JsonKind::Array && tree.kind() == JsonKind::Object) {
        if (doc.get(member).kind() != JsonKind::Array || doc.get(member).size() != 0) std::abort();
        if (sink.items.size() != array.size()) std::abort();
        for (size_t i = 0; i < array.size(); ++i) {
            std::string expected;
            dump(expected, array.at(i));
            if (sink.items[i] != expected) std::abort();
        }
    } else if (!sameTree(doc.get(member), array)) {
        std::abort();
    }
    for (size_t i = 0; i < tree.root().memberCount(); ++i)
        if (tree.root().memberKey(i) != member && !sameTree(doc.root().memberValue(i), tree.root().memberValue(i)))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonDocument doc = parseWithin(text, JsonText::Plain, jsonMemoryBudget(size));
    walk(doc.root());
    // No input this short reaches the real budget; a small one taken from the
    // input does. A parse it stops holds only null; any other is the same tree.
    size_t budget = size_t{64} << (size ? data[size - 1] % 11 : 0);
    JsonDocument limited = parseWithin(text, size % 2 ? JsonText::Secret : JsonText::Plain, budget);
    if (limited.cutShort() && limited.kind() == JsonKind::Null) {
        if (limited.memoryFootprint() != 0) std::abort();
    } else if (limited.cutShort() != doc.cutShort() || !sameTree(limited.root(), doc.root())) {
        std::abort();
    }
    checkSink(text, doc, size % 2 ? JsonText::Secret : JsonText::Plain);
    // Whatever was read as a string must come back through the writer.
    std::string s = doc.asString("");
    if (doc.kind() == JsonKind::String && parseJson(jsonQuote(s)).asString("") != s) std::abort();
    return 0;
}
