// Parses arbitrary bytes, checks the memory budget and walks the whole tree
// through every accessor.
#include "json/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
JsonDocument parseWithinBudget(std::string_view text, JsonText kind) {
    JsonDocument doc = parseJson(text, kind);
    size_t budget = jsonMemoryBudget(text.size());
    if (doc.memoryFootprint() > budget || doc.memoryPeak() > 2 * budget) std::abort();
    if (doc.textSize() != text.size()) std::abort();
    return doc;
}

// Below the budget's floor no text can pass it: a short input is also read as
// the elements of one array of about 2 MiB, where every shape can.
void checkRepeated(std::string_view unit) {
    if (unit.empty() || unit.size() > 64) return;
    std::string text = "[";
    while (text.size() < (size_t{2} << 20)) text += unit;
    walk(parseWithinBudget(text, unit[0] & 1 ? JsonText::Secret : JsonText::Plain).root());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonDocument doc = parseWithinBudget(text, JsonText::Plain);
    walk(doc.root());
    checkRepeated(text);
    // Whatever was read as a string must come back through the writer.
    std::string s = doc.asString("");
    if (doc.kind() == JsonKind::String && parseJson(jsonQuote(s)).asString("") != s) std::abort();
    return 0;
}
