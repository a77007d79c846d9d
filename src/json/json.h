// JSON value model, lenient reader, text writer. Portable: no Windows headers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class JsonKind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

// Room for a number or boolean written as text by JsonValue::textView.
struct JsonScratch {
    char text[32];
};

// A read-only node of a parsed tree. Nodes live inside the JsonDocument that
// parsed them; references stay valid as long as that document lives.
class JsonValue {
public:
    JsonKind kind() const;
    // Member with exactly that key, or the shared null. Never inserts.
    const JsonValue& get(std::string_view key) const;
    bool asBool(bool fallback) const;
    double asNumber(double fallback) const;
    std::string asString(std::string_view fallback) const;
    // The text asString gives, without allocating: strings point into the document,
    // numbers and booleans are written into scratch, other kinds give fallback.
    std::string_view textView(std::string_view fallback, JsonScratch& scratch) const;
    // Items of an array (0 for every other kind), document order.
    size_t size() const;
    const JsonValue& at(size_t index) const;  // shared null when out of range
    // Members of an object (0 for every other kind), in plain byte order of keys.
    size_t memberCount() const;
    std::string_view memberKey(size_t index) const;
    const JsonValue& memberValue(size_t index) const;
    // Private representation (implementation detail of json.cpp).
private:
    friend struct JsonReader;
    struct Member;  // key (length-prefixed bytes in the document) and value
    const char* textData() const { return count_ <= sizeof(u_.inlineText) ? u_.inlineText : u_.text; }

    // One 16-byte node. Strings of up to 8 bytes sit inline; longer strings,
    // items and members live in the owning document's arena.
    union Payload {
        double number;
        const char* text;
        const JsonValue* items;
        const Member* members;
        char inlineText[8];
    };
    Payload u_{};
    uint32_t count_ = 0;  // string length, item count or member count
    JsonKind kind_ = JsonKind::Null;
    bool boolean_ = false;
};

// The process-wide immutable null value.
const JsonValue& jsonNull();

// Owns a parsed tree; movable, not copyable.
class JsonDocument {
public:
    JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    ~JsonDocument();

    const JsonValue& root() const;
    // Shorthands for the root value.
    JsonKind kind() const { return root().kind(); }
    const JsonValue& get(std::string_view key) const { return root().get(key); }
    bool asBool(bool fallback) const { return root().asBool(fallback); }
    double asNumber(double fallback) const { return root().asNumber(fallback); }
    std::string asString(std::string_view fallback) const { return root().asString(fallback); }
    size_t size() const { return root().size(); }
    const JsonValue& at(size_t index) const { return root().at(index); }
    // Bytes allocated for the tree (nodes and string bytes).
    size_t memoryFootprint() const { return footprint_; }
    // Most bytes the reader held at once while parsing: the tree and its own scratch.
    size_t memoryPeak() const { return peak_; }
    // Length of the text the document was parsed from.
    size_t textSize() const { return textSize_; }
    // Not a whole answer: the text ended inside an object or array (cut short in
    // transit; what was read is kept), or reading it needed more memory than its
    // budget or than there was (the document holds only null).
    bool cutShort() const { return cutShort_; }

private:
    friend struct JsonReader;
    struct Block;
    void release();
    JsonValue root_;
    Block* blocks_ = nullptr;
    size_t footprint_ = 0;
    size_t peak_ = 0;
    size_t textSize_ = 0;
    bool cutShort_ = false;
    bool wipe_ = false;
};

// Plain, or Secret for text that holds a password or token: every buffer the
// reader used is wiped before it is freed, and so is the tree when the document goes.
enum class JsonText : uint8_t { Plain, Secret };

// Told, in order and in steps of a few MiB, which leading part of the text the reader is done
// with: every value it held is in the tree by then, so the caller may give those pages back.
using JsonTextRead = void (*)(const char* begin, const char* end);

// Takes the items of one large array as the reader completes them, so that they never sit in a
// tree all at once: the array that is the value of the root object's member named member. In the
// tree that member then reads as an empty array.
class JsonItemSink {
public:
    explicit JsonItemSink(std::string_view arrayMember) : member(arrayMember) {}
    virtual ~JsonItemSink() = default;
    const std::string_view member;
    // An array of the member starts (a later duplicate of the member starts again and wins);
    // textSize is the whole text's.
    virtual void begin(size_t textSize) = 0;
    // One item, in order; it and everything in it are valid only during the call. An item the
    // text ended inside comes as far as it was read (and the document reads as cut short).
    // textRead: the bytes of the text read so far, up to the item's end.
    virtual void item(const JsonValue& item, size_t textRead) = 0;
};

// Never fails: every input yields a value (see the reader rules in json_reader.cpp).
// The tree may take jsonMemoryBudget(text.size()) bytes and the reader's scratch
// as much again; an answer that needs more reads as cut short. Items handed to a sink
// count against the tree's budget as if the tree had kept them.
JsonDocument parseJson(std::string_view text, JsonText kind = JsonText::Plain, JsonTextRead textRead = nullptr,
                       JsonItemSink* sink = nullptr);
size_t jsonMemoryBudget(size_t textSize);

std::string jsonQuote(std::string_view text);
using JsonPairs = std::vector<std::pair<std::string, std::string>>;
std::string jsonObjectFromPairs(const JsonPairs& pairs);

std::string base64Encode(std::string_view bytes);
std::string base64Decode(std::string_view text);
