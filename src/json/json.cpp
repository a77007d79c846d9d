// Read-only accessors of parsed values and the document that owns them.
#include "json/json_internal.h"

#include <charconv>
#include <cmath>
#include <new>

#include "net/secure_wipe.h"

static_assert(sizeof(JsonValue) == 16, "nodes are kept compact: large answers hold millions");

// Constant-initialised, so no thread can find it half built. Failed lookups return it instead of a
// null pointer, which lets calls be chained: get("a").get("b") works even when "a" is absent.
const JsonValue& jsonNull() {
    static constinit const JsonValue null;
    return null;
}

JsonKind JsonValue::kind() const { return kind_; }

// Binary search, which relies on the members being sorted as jsonCompareKeys orders them; in any
// other order, keys that exist would be missed.
const JsonValue& JsonValue::get(std::string_view key) const {
    if (kind_ != JsonKind::Object) return jsonNull();
    const Member* lo = u_.members;
    size_t n = count_;
    while (n > 0) {
        size_t half = n / 2;
        const Member* mid = lo + half;
        int c = jsonCompareKeys(mid->key, jsonKeyLength(mid->key), key.data(), key.size());
        if (c == 0) return mid->value;
        if (c < 0) {
            lo = mid + 1;
            // Drops the middle member and all before it: with 5 left and the middle at 2, the 2
            // after it remain.
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return jsonNull();
}

// A string other than "true" or "1" is false, not the fallback; the fallback serves only null,
// arrays and objects.
bool JsonValue::asBool(bool fallback) const {
    switch (kind_) {
        case JsonKind::Bool: return boolean_;
        case JsonKind::Number: return u_.number != 0.0;  // NaN counts as true
        case JsonKind::String: {
            std::string_view t(textData(), count_);
            return t == "true" || t == "1";
        }
        default: return fallback;
    }
}

double JsonValue::asNumber(double fallback) const {
    switch (kind_) {
        case JsonKind::Number: return u_.number;
        case JsonKind::String: {
            const char* p = textData();
            const char* e = p + count_;
            while (p < e && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
            // Text after the number is ignored and text without one gives 0, not the fallback: "
            // 12 ms" reads as 12, "abc" as 0.
            return jsonDecimalPrefix(p, e);
        }
        default: return fallback;
    }
}

static std::string_view numberText(double d, JsonScratch& scratch) {
    char* first = scratch.text;
    char* last = scratch.text + sizeof scratch.text;
    // Integral values inside the 64-bit range print as integers; the range is
    // checked first because converting anything outside it is undefined.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        auto i = static_cast<int64_t>(d);
        // A fraction is lost in the cast, so 2.5 comes back as 2, differs and falls through.
        // Negative zero compares equal and prints as "0".
        if (static_cast<double>(i) == d)
            return std::string_view(first, size_t(std::to_chars(first, last, i).ptr - first));
    }
    // Six significant digits: 0.1234567 becomes "0.123457" and 1e20 becomes "1e+20". NaN fails the
    // range test above and also ends up here. The longest results fit well inside the scratch.
    auto r = std::to_chars(first, last, d, std::chars_format::general, 6);
    return std::string_view(first, size_t(r.ptr - first));
}

// The view owns nothing: it may point into the scratch, the fallback or the document. A string of
// up to 8 bytes sits in the node itself, so a view taken from a copied node dies with that copy.
std::string_view JsonValue::textView(std::string_view fallback, JsonScratch& scratch) const {
    switch (kind_) {
        case JsonKind::Bool: return boolean_ ? "true" : "false";
        case JsonKind::Number: return numberText(u_.number, scratch);
        case JsonKind::String: return std::string_view(textData(), count_);
        default: return fallback;
    }
}

std::string JsonValue::asString(std::string_view fallback) const {
    JsonScratch scratch;
    return std::string(textView(fallback, scratch));
}

size_t JsonValue::size() const { return kind_ == JsonKind::Array ? count_ : 0; }

const JsonValue& JsonValue::at(size_t index) const {
    if (kind_ != JsonKind::Array || index >= count_) return jsonNull();
    return u_.items[index];
}

size_t JsonValue::memberCount() const { return kind_ == JsonKind::Object ? count_ : 0; }

std::string_view JsonValue::memberKey(size_t index) const {
    if (kind_ != JsonKind::Object || index >= count_) return {};
    const char* k = u_.members[index].key;
    return std::string_view(k, jsonKeyLength(k));
}

const JsonValue& JsonValue::memberValue(size_t index) const {
    if (kind_ != JsonKind::Object || index >= count_) return jsonNull();
    return u_.members[index].value;
}

JsonDocument::JsonDocument() = default;

// The member initialisers leave this document empty first, so the release inside the assignment
// finds nothing to free.
JsonDocument::JsonDocument(JsonDocument&& other) noexcept { *this = std::move(other); }

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    if (this != &other) {
        // Must come before the fields are taken over: it frees the old blocks under the old wipe_
        // setting.
        release();
        root_ = other.root_;
        // Only the pointer to the chain moves, so nodes inside the blocks keep their addresses.
        // The root node is a member of the document and is copied, so a reference to the old root
        // then sees null.
        blocks_ = other.blocks_;
        footprint_ = other.footprint_;
        peak_ = other.peak_;
        textSize_ = other.textSize_;
        cutShort_ = other.cutShort_;
        wipe_ = other.wipe_;
        other.root_ = JsonValue();
        // Without this both documents would free the same blocks.
        other.blocks_ = nullptr;
        other.footprint_ = 0;
        other.peak_ = 0;
        other.textSize_ = 0;
        other.cutShort_ = false;
        other.wipe_ = false;
    }
    return *this;
}

JsonDocument::~JsonDocument() { release(); }

void JsonDocument::release() {
    while (blocks_) {
        // Read before the wipe and the delete, since the link is in the block's own header and the
        // wiped size includes that header.
        Block* next = blocks_->next;
        if (wipe_) secureWipe(blocks_, blocks_->size);
        ::operator delete(blocks_);
        blocks_ = next;
    }
    // The old root may point into the freed blocks.
    root_ = JsonValue();
    footprint_ = 0;
}

const JsonValue& JsonDocument::root() const { return root_; }
