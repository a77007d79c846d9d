// Parses arbitrary bytes, checks the memory budget and walks the whole tree
// through every accessor.
#include "json/json.h"
#include "json/json_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
    // Whatever was read as a string must come back through the writer.
    std::string s = doc.asString("");
    if (doc.kind() == JsonKind::String && parseJson(jsonQuote(s)).asString("") != s) std::abort();
    return 0;
}
