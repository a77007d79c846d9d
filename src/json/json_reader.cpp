// The lenient reader: one pass over the text, every input yields a value.
// Nodes and string bytes go into arena blocks owned by the document; the
// children of a container are gathered on a scratch stack and copied into
// one contiguous run when the container ends.
#include "json/json_internal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Deeper containers read as null and end the parse; this keeps the stack
// bounded whatever the input holds.
constexpr unsigned kMaxDepth = 512;

// Keys up to this length are shared between objects of one document.
constexpr size_t kMaxInternedKey = 64;
constexpr size_t kMaxInternSlots = size_t{1} << 15;

constexpr size_t kMinChunk = 256;
constexpr size_t kMaxChunk = size_t{1} << 20;

struct CharTable {
    bool number[256] = {};
    constexpr CharTable()
    {
        for (int c = '0'; c <= '9'; ++c)
            number[c] = true;
        number[static_cast<unsigned char>('+')] = true;
        number[static_cast<unsigned char>('-')] = true;
        number[static_cast<unsigned char>('.')] = true;
        number[static_cast<unsigned char>('e')] = true;
        number[static_cast<unsigned char>('E')] = true;
    }
};
constexpr CharTable kChars;

inline bool isSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

inline const char* findQuoteOrBackslash(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\')
        ++p;
    return p;
}

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline uint64_t load64(const char* p, size_t n)
{
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    return w;
}

inline uint32_t hashKey(const char* s, size_t n)
{
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = n * k;
    while (n >= 8) {
        h = (h ^ load64(s, 8)) * k;
        h ^= h >> 29;
        s += 8;
        n -= 8;
    }
    h = (h ^ load64(s, n)) * k;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

}  // namespace

struct JsonReader {
    static JsonDocument parse(std::string_view text);

    using Member = JsonValue::Member;

    struct InternSlot {
        uint32_t hash;
        const char* key;
    };

    JsonReader(JsonDocument& d, std::string_view text)
        : doc(d), p(text.data()), end(text.data() + text.size())
    {
        chunk = std::clamp<size_t>((text.size() + 15) & ~size_t{15}, kMinChunk, kMaxChunk);
        values.reserve(64);
        members.reserve(64);
    }

    JsonDocument& doc;
    const char* p;
    const char* end;

    size_t chunk;
    char* nodeCur = nullptr;
    char* nodeEnd = nullptr;
    char* byteCur = nullptr;
    char* byteEnd = nullptr;

    std::vector<JsonValue> values;
    std::vector<Member> members;
    std::vector<InternSlot> intern;
    size_t internCount = 0;
    std::string scratch;

    char* newBlock(size_t bytes)
    {
        size_t total = sizeof(JsonDocument::Block) + bytes;
        auto* b = static_cast<JsonDocument::Block*>(::operator new(total));
        b->next = doc.blocks_;
        b->size = total;
        doc.blocks_ = b;
        doc.footprint_ += total;
        return reinterpret_cast<char*>(b + 1);
    }

    // Bump allocation from the current block; large requests get a block of
    // their own so the current one keeps serving small ones.
    char* take(char*& cur, char*& limit, size_t bytes)
    {
        if (static_cast<size_t>(limit - cur) >= bytes) {
            char* r = cur;
            cur += bytes;
            return r;
        }
        if (bytes > chunk / 2)
            return newBlock(bytes);
        cur = newBlock(chunk);
        limit = cur + chunk;
        char* r = cur;
        cur += bytes;
        return r;
    }

    char* allocNodes(size_t bytes) { return take(nodeCur, nodeEnd, bytes); }
    char* allocBytes(size_t bytes) { return take(byteCur, byteEnd, bytes); }

    void skipSpace()
    {
        while (p < end && isSpace(*p))
            ++p;
    }

    const char* storeKey(const char* s, size_t n)
    {
        uint32_t len = static_cast<uint32_t>(n);
        char* d = allocBytes(sizeof len + n);
        std::memcpy(d, &len, sizeof len);
        if (n != 0)
            std::memcpy(d + sizeof len, s, n);
        return d + sizeof len;
    }

    void growIntern()
    {
        std::vector<InternSlot> old;
        old.swap(intern);
        intern.assign(old.empty() ? 256 : old.size() * 2, InternSlot{0, nullptr});
        size_t mask = intern.size() - 1;
        for (const InternSlot& s : old) {
            if (!s.key)
                continue;
            size_t i = s.hash & mask;
            while (intern[i].key)
                i = (i + 1) & mask;
            intern[i] = s;
        }
    }

    // One stored copy per distinct short key: objects of a large array
    // usually repeat the same few keys.
    const char* internKey(const char* s, size_t n)
    {
        if (n > kMaxInternedKey)
            return storeKey(s, n);
        if (internCount * 2 >= intern.size()) {
            if (intern.size() >= kMaxInternSlots)
                return findKey(s, n, false);
            growIntern();
        }
        return findKey(s, n, true);
    }

    const char* findKey(const char* s, size_t n, bool mayInsert)
    {
        uint32_t h = hashKey(s, n);
        size_t mask = intern.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            InternSlot& slot = intern[i];
            if (!slot.key) {
                const char* k = storeKey(s, n);
                if (mayInsert) {
                    slot.hash = h;
                    slot.key = k;
                    ++internCount;
                }
                return k;
            }
            if (slot.hash == h && jsonKeyLength(slot.key) == n && std::memcmp(slot.key, s, n) == 0)
                return slot.key;
        }
    }

    // Decodes a string with escapes into scratch, from the first special
    // byte q onwards; [s, q) holds plain bytes. Leaves p after the string.
    void decodeString(const char* s, const char* q)
    {
        scratch.assign(s, q);
        p = q;
        while (p < end) {
            char c = *p;
            if (c == '"') {
                ++p;
                return;
            }
            if (c != '\\') {
                const char* run = findQuoteOrBackslash(p, end);
                scratch.append(p, run);
                p = run;
                continue;
            }
            if (end - p < 2) {  // a lone backslash at the very end
                scratch.push_back('\\');
                ++p;
                return;
            }
            char e = p[1];
            p += 2;
            switch (e) {
            case 'b': scratch.push_back('\x08'); break;
            case 'f': scratch.push_back('\x0C'); break;
            case 'n': scratch.push_back('\n'); break;
            case 'r': scratch.push_back('\r'); break;
            case 't': scratch.push_back('\t'); break;
            case 'u': {
                if (end - p < 4)
                    break;  // only the backslash and the u are consumed
                unsigned v = 0;
                for (int i = 0; i < 4; ++i) {
                    int h = hexValue(p[i]);
                    if (h < 0)
                        break;
                    v = v * 16 + static_cast<unsigned>(h);
                }
                p += 4;
                // Surrogates are not paired: each escape stands on its own.
                if (v < 0x80) {
                    scratch.push_back(static_cast<char>(v));
                } else if (v < 0x800) {
                    scratch.push_back(static_cast<char>(0xC0 | (v >> 6)));
                    scratch.push_back(static_cast<char>(0x80 | (v & 0x3F)));
                } else {
                    scratch.push_back(static_cast<char>(0xE0 | (v >> 12)));
                    scratch.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
                    scratch.push_back(static_cast<char>(0x80 | (v & 0x3F)));
                }
                break;
            }
            default:  // quote, backslash, slash and any other byte stand for themselves
                scratch.push_back(e);
                break;
            }
        }
    }

    const char* readKey()
    {
        if (p >= end || *p != '"')
            return internKey("", 0);
        const char* s = p + 1;
        const char* q = findQuoteOrBackslash(s, end);
        if (q < end && *q == '"') {
            p = q + 1;
            return internKey(s, static_cast<size_t>(q - s));
        }
        decodeString(s, q);
        return internKey(scratch.data(), scratch.size());
    }

    void setString(JsonValue& out, const char* s, size_t n)
    {
        out.kind_ = JsonKind::String;
        out.count_ = static_cast<uint32_t>(n);
        if (n <= sizeof out.u_.inlineText) {
            if (n != 0)
                std::memcpy(out.u_.inlineText, s, n);
        } else {
            char* d = allocBytes(n);
            std::memcpy(d, s, n);
            out.u_.text = d;
        }
    }

    void readString(JsonValue& out)
    {
        const char* s = p + 1;
        const char* q = findQuoteOrBackslash(s, end);
        if (q < end && *q == '"') {
            p = q + 1;
            setString(out, s, static_cast<size_t>(q - s));
            return;
        }
        decodeString(s, q);
        setString(out, scratch.data(), scratch.size());
    }

    void readNumber(JsonValue& out)
    {
        const char* s = p;
        if (*p == '-')
            ++p;
        while (p < end && kChars.number[static_cast<unsigned char>(*p)])
            ++p;
        out.kind_ = JsonKind::Number;
        out.u_.number = jsonDecimalPrefix(s, p);
    }

    void readArray(JsonValue& out, unsigned depth)
    {
        ++p;
        out.kind_ = JsonKind::Array;
        skipSpace();
        if (p < end && *p == ']') {
            ++p;
            return;
        }
        size_t base = values.size();
        for (;;) {
            JsonValue v;
            readValue(v, depth);
            values.push_back(v);
            skipSpace();
            if (p >= end)
                break;
            if (*p == ',') {
                ++p;
                if (p >= end)
                    break;
                skipSpace();
                if (p < end && *p == ']') {  // trailing comma
                    ++p;
                    break;
                }
                continue;
            }
            if (*p == ']')
                ++p;
            break;
        }
        size_t n = values.size() - base;
        auto* items = reinterpret_cast<JsonValue*>(allocNodes(n * sizeof(JsonValue)));
        std::memcpy(static_cast<void*>(items), values.data() + base, n * sizeof(JsonValue));
        values.resize(base);
        out.count_ = static_cast<uint32_t>(n);
        out.u_.items = items;
    }

    static bool keyLess(const Member& a, const Member& b)
    {
        if (a.key == b.key)
            return false;
        return jsonCompareKeys(a.key, jsonKeyLength(a.key), b.key, jsonKeyLength(b.key)) < 0;
    }

    static bool sameKey(const Member& a, const Member& b)
    {
        if (a.key == b.key)
            return true;
        uint32_t n = jsonKeyLength(a.key);
        return n == jsonKeyLength(b.key) && std::memcmp(a.key, b.key, n) == 0;
    }

    // Sorts [first, last) by key keeping document order among equal keys,
    // then keeps only the last of each run of equal keys. Returns the new end.
    static Member* sortMembers(Member* first, Member* last)
    {
        size_t n = static_cast<size_t>(last - first);
        if (n <= 16) {
            for (Member* i = first + 1; i < last; ++i) {
                if (!keyLess(*i, *(i - 1)))
                    continue;
                Member m = *i;
                Member* j = i;
                do {
                    *j = *(j - 1);
                    --j;
                } while (j > first && keyLess(m, *(j - 1)));
                *j = m;
            }
        } else {
            std::stable_sort(first, last, keyLess);
        }
        Member* out = first;
        for (Member* i = first; i < last; ++i) {
            if (i + 1 < last && sameKey(*i, *(i + 1)))
                continue;  // a later duplicate wins
            *out++ = *i;
        }
        return out;
    }

    void readObject(JsonValue& out, unsigned depth)
    {
        ++p;
        out.kind_ = JsonKind::Object;
        skipSpace();
        if (p < end && *p == '}') {
            ++p;
            return;
        }
        size_t base = members.size();
        for (;;) {
            skipSpace();
            const char* key = readKey();
            skipSpace();
            if (p < end && *p == ':')
                ++p;
            Member m{key, JsonValue()};
            readValue(m.value, depth);
            members.push_back(m);
            skipSpace();
            if (p >= end)
                break;
            if (*p == ',') {
                ++p;
                if (p >= end)
                    break;
                skipSpace();
                if (p < end && *p == '}') {  // trailing comma
                    ++p;
                    break;
                }
                continue;
            }
            if (*p == '}')
                ++p;
            break;
        }
        Member* first = members.data() + base;
        Member* last = sortMembers(first, members.data() + members.size());
        size_t n = static_cast<size_t>(last - first);
        auto* stored = reinterpret_cast<Member*>(allocNodes(n * sizeof(Member)));
        std::memcpy(static_cast<void*>(stored), first, n * sizeof(Member));
        members.resize(base);
        out.count_ = static_cast<uint32_t>(n);
        out.u_.members = stored;
    }

    // depth = number of containers around the value being read.
    void readValue(JsonValue& out, unsigned depth)
    {
        skipSpace();
        if (p >= end)
            return;
        switch (*p) {
        case '"':
            readString(out);
            return;
        case '{':
            if (depth < kMaxDepth)
                readObject(out, depth + 1);
            return;
        case '[':
            if (depth < kMaxDepth)
                readArray(out, depth + 1);
            return;
        case 't':
            if (end - p >= 4 && std::memcmp(p, "true", 4) == 0) {
                out.kind_ = JsonKind::Bool;
                out.boolean_ = true;
                p += 4;
                return;
            }
            break;
        case 'f':
            if (end - p >= 5 && std::memcmp(p, "false", 5) == 0) {
                out.kind_ = JsonKind::Bool;
                p += 5;
                return;
            }
            break;
        case 'n':
            if (end - p >= 4 && std::memcmp(p, "null", 4) == 0) {
                p += 4;
                return;
            }
            break;
        default:
            break;
        }
        readNumber(out);
    }
};

JsonDocument parseJson(std::string_view text) { return JsonReader::parse(text); }

JsonDocument JsonReader::parse(std::string_view text)
{
    // Lengths and counts are 32-bit; answers are capped far below this.
    if (text.size() > std::numeric_limits<uint32_t>::max())
        text = text.substr(0, std::numeric_limits<uint32_t>::max());
    JsonDocument doc;
    JsonReader reader(doc, text);
    reader.readValue(doc.root_, 0);
    return doc;
}
