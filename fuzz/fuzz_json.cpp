// Parses arbitrary bytes and walks the whole tree through every accessor.
#include "json/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonDocument doc = parseJson(text);
    walk(doc.root());
    // Whatever was read as a string must come back through the writer.
    std::string s = doc.asString("");
    if (doc.kind() == JsonKind::String && parseJson(jsonQuote(s)).asString("") != s) std::abort();
    return 0;
}
