// The lenient reader: one pass over the text, every input yields a value.
// Nodes and string bytes go into arena blocks owned by the document; the
// children of a container are gathered on a scratch stack and copied into
// one contiguous run when the container ends. With a sink, the items of its
// array are handed over as they end and their blocks serve the next item.
//
// Memory follows the text's size, not its shape: a comma can make a 16-byte
// node, so the tree and the scratch each have a budget (jsonMemoryBudget), and
// a text that needs more reads as cut short instead of taking gigabytes.
#include "json/json_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <limits>
#include <string>
#include <vector>

#include "json/alloc_fault.h"
#include "net/secure_wipe.h"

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
constexpr size_t kMaxProbes = 32;

// How much text the reader leaves behind before it says so (JsonTextRead).
constexpr size_t kTextReadStep = size_t{4} << 20;

constexpr size_t kMinChunk = 256;
constexpr size_t kMaxChunk = size_t{1} << 20;
constexpr size_t kKeyChunk = size_t{4} << 10;

// The real answers need under 2 bytes of tree per byte of text; small answers
// get a fixed allowance whatever their shape, which costs nothing worth saving.
constexpr size_t kBudgetPerByte = 3;
constexpr size_t kBudgetFloor = size_t{1} << 20;

struct CharTable {
    bool number[256] = {};
    constexpr CharTable() {
        for (int c = '0'; c <= '9'; ++c) number[c] = true;
        number[static_cast<unsigned char>('+')] = true;
        number[static_cast<unsigned char>('-')] = true;
        number[static_cast<unsigned char>('.')] = true;
        number[static_cast<unsigned char>('e')] = true;
        number[static_cast<unsigned char>('E')] = true;
    }
};
constexpr CharTable kChars;

inline bool isSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

inline const char* findQuoteOrBackslash(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\') ++p;
    return p;
}

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <typename T>
inline T load(const char* p) {
    T w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Byte equality of short runs with fixed-size loads only (no library call,
// nothing read outside [a, a + n) and [b, b + n)).
inline bool sameBytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
        for (; n > 8; a += 8, b += 8, n -= 8)
            if (load<uint64_t>(a) != load<uint64_t>(b)) return false;
        return load<uint64_t>(a + n - 8) == load<uint64_t>(b + n - 8);
    }
    if (n >= 4) return load<uint32_t>(a) == load<uint32_t>(b) && load<uint32_t>(a + n - 4) == load<uint32_t>(b + n - 4);
    if (n == 0) return true;
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

inline uint32_t hashKey(const char* s, size_t n) {
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = (n + 1) * k;
    uint64_t w;
    if (n >= 8) {
        for (; n > 8; s += 8, n -= 8) h = ((h ^ load<uint64_t>(s)) * k) ^ (h >> 29);
        w = load<uint64_t>(s + n - 8);
    } else if (n >= 4) {
        w = (uint64_t{load<uint32_t>(s)} << 32) | load<uint32_t>(s + n - 4);
    } else if (n > 0) {
        w = (uint64_t{static_cast<unsigned char>(s[0])} << 16) | (uint64_t{static_cast<unsigned char>(s[n / 2])} << 8) |
            static_cast<unsigned char>(s[n - 1]);
    } else {
        w = 0;
    }
    h = (h ^ w) * k;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

// Thrown when a budget would be passed; the parse ends as cut short.
struct OverBudget {};

// Every allocation of one parse goes through here: the test seam, the two
// budgets, and the wipe of secret text before memory is given back.
class ReaderMemory {
public:
    ReaderMemory(size_t budget, bool wipe) : budget_(budget), wipe_(wipe) {}

    // Tree blocks stay with the document; the caller records them there.
    void* takeTree(size_t bytes) {
        if (bytes > budget_ - tree_ - streamed_) throw OverBudget();
        void* p = allocate(bytes);
        tree_ += bytes;
        notePeak();
        return p;
    }

    // Scratch room of at least need bytes and at most want, as the budget allows.
    size_t scratchRoom(size_t need, size_t want) const {
        size_t left = budget_ - scratch_;
        if (need > left) throw OverBudget();
        return std::min(want, left);
    }
    // Moves a scratch run of oldBytes, of which used hold records, to one of newBytes.
    void* regrowScratch(void* old, size_t oldBytes, size_t used, size_t newBytes) {
        if (allocationFails(AllocSite::JsonReader)) throw std::bad_alloc();
        void* p = wipe_ ? moveWiping(old, oldBytes, used, newBytes) : moveInPlace(old, newBytes);
        scratch_ += newBytes;
        notePeak();
        scratch_ -= oldBytes;
        return p;
    }
    void freeScratch(void* p, size_t bytes) {
        if (wipe_) {
            secureWipe(p, bytes);
            ::operator delete(p);
        } else {
            std::free(p);
        }
        scratch_ -= bytes;
    }
    // Memory taken through the standard library (the key table): counted only.
    void chargeScratch(size_t bytes) {
        scratchRoom(bytes, bytes);
        scratch_ += bytes;
        notePeak();
    }
    void creditScratch(size_t bytes) { scratch_ -= bytes; }

    void giveBackTree(size_t bytes) { tree_ -= bytes; }
    // What an item handed to a sink would have taken in the tree: the budget still counts it.
    void chargeStreamed(size_t bytes) {
        if (bytes > budget_ - tree_ - streamed_) throw OverBudget();
        streamed_ += bytes;
    }

    size_t peak() const { return peak_; }

private:
    static void* allocate(size_t bytes) {
        if (allocationFails(AllocSite::JsonReader)) throw std::bad_alloc();
        return ::operator new(bytes);
    }
    void notePeak() { peak_ = std::max(peak_, tree_ + scratch_); }

    // Secret text: a fresh run, and the old one wiped before it goes.
    [[gnu::noinline]] static void* moveWiping(void* old, size_t oldBytes, size_t used, size_t newBytes) {
        void* p = ::operator new(newBytes);
        if (used != 0) std::memcpy(p, old, used);
        if (old) {
            secureWipe(old, oldBytes);
            ::operator delete(old);
        }
        return p;
    }
    // Plain text: a large run is moved by remapping its pages rather than copying them.
    [[gnu::noinline]] static void* moveInPlace(void* old, size_t newBytes) {
        void* p = std::realloc(old, newBytes);
        if (!p) throw std::bad_alloc();
        return p;
    }

    size_t budget_;
    size_t tree_ = 0;
    size_t streamed_ = 0;
    size_t scratch_ = 0;
    size_t peak_ = 0;
    bool wipe_;
};

// A growable stack of trivially copyable records; slots are handed out
// uninitialised and filled field by field.
template <typename T>
class Scratch {
public:
    explicit Scratch(ReaderMemory& memory) : memory_(memory) {}
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        if (data_) memory_.freeScratch(data_, cap_ * sizeof(T));
    }

    T* push() {
        if (size_ == cap_) grow(1);
        return data_ + size_++;
    }
    // Room for n more records, so that n pushes follow without a check.
    void reserveMore(size_t n) {
        if (cap_ - size_ < n) grow(n);
    }
    void pushUnchecked(T value) { data_[size_++] = value; }
    void appendUnchecked(const T* first, size_t n) {
        if (n != 0) std::memcpy(static_cast<void*>(data_ + size_), first, n * sizeof(T));
        size_ += n;
    }
    T* at(size_t i) { return data_ + i; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    void shrink(size_t n) { size_ = n; }

private:
    void grow(size_t more) {
        // The old run is still held while it is copied, so both count.
        size_t need = size_ + more;
        size_t want = std::max(need, cap_ ? cap_ * 2 : size_t{64});
        size_t cap = memory_.scratchRoom(need * sizeof(T), want * sizeof(T)) / sizeof(T);
        data_ = static_cast<T*>(memory_.regrowScratch(data_, cap_ * sizeof(T), size_ * sizeof(T), cap * sizeof(T)));
        cap_ = cap;
    }

    ReaderMemory& memory_;
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t cap_ = 0;
};

}  // namespace

struct JsonReader {
    static JsonDocument parse(std::string_view text, bool wipe, size_t budget, JsonTextRead textRead = nullptr,
                              JsonItemSink* sink = nullptr);

    using Member = JsonValue::Member;
    using Block = JsonDocument::Block;

    struct InternSlot {
        uint32_t hash;
        const char* key;
    };

    JsonReader(JsonDocument& d, std::string_view text, bool wipe, size_t budget)
        : doc(d), p(text.data()), end(text.data() + text.size()), memory(budget, wipe) {
        chunk = std::clamp<size_t>((text.size() + 15) & ~size_t{15}, kMinChunk, kMaxChunk);
    }
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;
    ~JsonReader() {
        // Left here only when the parse stopped inside a streamed item; the document holds nothing by then.
        while (itemBlocks) {
            Block* next = itemBlocks->next;
            dropBlock(itemBlocks);
            itemBlocks = next;
        }
    }

    JsonDocument& doc;
    const char* p;
    const char* end;
    ReaderMemory memory;
    JsonTextRead textRead = nullptr;
    const char* readUpTo = p;

    size_t chunk;
    // Bump allocation runs: nodes, string bytes and, with a sink, keys (which outlive the items
    // they first appear in, so they stay out of the memory an item gives back).
    struct Region {
        char* cur = nullptr;
        char* end = nullptr;
        Block* block = nullptr;
    };
    Region nodes, bytes, keys;
    // New blocks of nodes and bytes go to this list: the document's, or itemBlocks while a
    // streamed item is read.
    Block** dataBlocks = &doc.blocks_;
    Block* itemBlocks = nullptr;
    size_t taken = 0;  // bytes handed out for nodes and string bytes
    JsonItemSink* sink = nullptr;

    Scratch<JsonValue> values{memory};
    Scratch<Member> members{memory};
    std::vector<InternSlot> intern;
    size_t internCount = 0;
    Scratch<char> scratch{memory};

    char* newBlock(size_t n, Block*& list) {
        size_t total = sizeof(Block) + n;
        auto* b = static_cast<Block*>(memory.takeTree(total));
        b->next = list;
        b->size = total;
        list = b;
        doc.footprint_ += total;
        return reinterpret_cast<char*>(b + 1);
    }

    void dropBlock(Block* b) {
        if (doc.wipe_) secureWipe(b, b->size);
        ::operator delete(b);
    }
    void freeBlock(Block* b) {
        doc.footprint_ -= b->size;
        memory.giveBackTree(b->size);
        dropBlock(b);
    }

    // Bump allocation from the current block; large requests get a block of
    // their own so the current one keeps serving small ones.
    char* take(Region& r, size_t n, Block*& list, size_t blockSize) {
        if (static_cast<size_t>(r.end - r.cur) >= n) {
            char* at = r.cur;
            r.cur += n;
            return at;
        }
        if (n > blockSize / 2) return newBlock(n, list);
        r.cur = newBlock(blockSize, list);
        r.block = list;
        r.end = r.cur + blockSize;
        char* at = r.cur;
        r.cur += n;
        return at;
    }

    char* allocNodes(size_t n) {
        taken += n;
        return take(nodes, n, *dataBlocks, chunk);
    }
    char* allocBytes(size_t n) {
        taken += n;
        return take(bytes, n, *dataBlocks, chunk);
    }
    // Documents repeat a few keys: their blocks stay small.
    char* allocKey(size_t n) { return sink ? take(keys, n, doc.blocks_, kKeyChunk) : allocBytes(n); }

    void skipSpace() {
        while (p < end && isSpace(*p)) ++p;
    }

    // After an element: true when another follows, false when the container ends
    // (a closing byte, a trailing comma before it, or the end of the text).
    bool endedInside() {
        doc.cutShort_ = true;
        return false;
    }

    bool nextElement(char close) {
        skipSpace();
        if (p >= end) return endedInside();
        if (*p == ',') {
            ++p;
            if (p >= end) return endedInside();
            if (textRead && size_t(p - readUpTo) >= kTextReadStep) {
                textRead(readUpTo, p);
                readUpTo = p;
            }
            skipSpace();
            if (p < end && *p == close) {
                ++p;
                return false;
            }
            return true;
        }
        if (*p == close) ++p;
        return false;
    }

    const char* storeKey(const char* s, size_t n) {
        uint32_t len = static_cast<uint32_t>(n);
        char* d = allocKey(sizeof len + n);
        std::memcpy(d, &len, sizeof len);
        if (n != 0) std::memcpy(d + sizeof len, s, n);
        return d + sizeof len;
    }

    void growIntern() {
        size_t slots = intern.empty() ? 256 : intern.size() * 2;
        memory.chargeScratch(slots * sizeof(InternSlot));
        if (allocationFails(AllocSite::JsonReader)) throw std::bad_alloc();
        std::vector<InternSlot> old;
        old.swap(intern);
        intern.assign(slots, InternSlot{0, nullptr});
        memory.creditScratch(old.capacity() * sizeof(InternSlot));
        size_t mask = intern.size() - 1;
        for (const InternSlot& s : old) {
            if (!s.key) continue;
            size_t i = s.hash & mask;
            while (intern[i].key) i = (i + 1) & mask;
            intern[i] = s;
        }
    }

    // One stored copy per distinct short key: objects of a large array
    // usually repeat the same few keys.
    const char* internKey(const char* s, size_t n) {
        if (n > kMaxInternedKey) return storeKey(s, n);
        if (internCount * 2 >= intern.size()) {
            if (intern.size() >= kMaxInternSlots) return findKey(s, n, false);
            growIntern();
        }
        return findKey(s, n, true);
    }

    const char* findKey(const char* s, size_t n, bool mayInsert) {
        uint32_t h = hashKey(s, n);
        size_t mask = intern.size() - 1;
        size_t probes = 0;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            InternSlot& slot = intern[i];
            // Keys crafted to collide must not make every lookup long: past a
            // few probes the key is simply stored unshared.
            if (++probes > kMaxProbes) return storeKey(s, n);
            if (!slot.key) {
                const char* k = storeKey(s, n);
                if (mayInsert) {
                    slot.hash = h;
                    slot.key = k;
                    ++internCount;
                }
                return k;
            }
            if (slot.hash == h && jsonKeyLength(slot.key) == n && sameBytes(slot.key, s, n)) return slot.key;
        }
    }

    void appendUtf8(unsigned v) {
        if (v < 0x80) {
            scratch.pushUnchecked(static_cast<char>(v));
        } else if (v < 0x800) {
            scratch.pushUnchecked(static_cast<char>(0xC0 | (v >> 6)));
            scratch.pushUnchecked(static_cast<char>(0x80 | (v & 0x3F)));
        } else if (v < 0x10000) {
            scratch.pushUnchecked(static_cast<char>(0xE0 | (v >> 12)));
            scratch.pushUnchecked(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
            scratch.pushUnchecked(static_cast<char>(0x80 | (v & 0x3F)));
        } else {
            scratch.pushUnchecked(static_cast<char>(0xF0 | (v >> 18)));
            scratch.pushUnchecked(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
            scratch.pushUnchecked(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
            scratch.pushUnchecked(static_cast<char>(0x80 | (v & 0x3F)));
        }
    }

    // Four bytes at q read as strtoul reads them in base 16: up to the first
    // byte that is not a hexadecimal digit, 0 when there is none.
    static unsigned hexUnit(const char* q) {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            int h = hexValue(q[i]);
            if (h < 0) break;
            v = v * 16 + static_cast<unsigned>(h);
        }
        return v;
    }

    static bool isHighSurrogate(unsigned v) { return v >= 0xD800 && v <= 0xDBFF; }
    static bool isLowSurrogate(unsigned v) { return v >= 0xDC00 && v <= 0xDFFF; }

    // The code unit of an escape (p after its four hex bytes). A high surrogate
    // directly followed by an escaped low one joins it into one character;
    // any other surrogate stands alone and becomes U+FFFD.
    void appendEscapedUnit(unsigned v) {
        if (isHighSurrogate(v)) {
            if (end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                unsigned low = hexUnit(p + 2);
                if (isLowSurrogate(low)) {
                    p += 6;
                    appendUtf8(0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00));
                    return;
                }
            }
            v = 0xFFFD;
        } else if (isLowSurrogate(v)) {
            v = 0xFFFD;
        }
        appendUtf8(v);
    }

    // Decodes a string with escapes into scratch, from the first special
    // byte q onwards; [s, q) holds plain bytes. Leaves p after the string.
    void decodeString(const char* s, const char* q) {
        scratch.shrink(0);
        scratch.reserveMore(static_cast<size_t>(q - s));
        scratch.appendUnchecked(s, static_cast<size_t>(q - s));
        p = q;
        while (p < end) {
            char c = *p;
            if (c == '"') {
                ++p;
                return;
            }
            if (c != '\\') {
                const char* run = findQuoteOrBackslash(p, end);
                scratch.reserveMore(static_cast<size_t>(run - p));
                scratch.appendUnchecked(p, static_cast<size_t>(run - p));
                p = run;
                continue;
            }
            scratch.reserveMore(4);
            if (end - p < 2) {  // a lone backslash at the very end
                scratch.pushUnchecked('\\');
                ++p;
                return;
            }
            char e = p[1];
            p += 2;
            switch (e) {
                case 'b': scratch.pushUnchecked('\x08'); break;
                case 'f': scratch.pushUnchecked('\x0C'); break;
                case 'n': scratch.pushUnchecked('\n'); break;
                case 'r': scratch.pushUnchecked('\r'); break;
                case 't': scratch.pushUnchecked('\t'); break;
                case 'u': {
                    if (end - p < 4) break;  // only the backslash and the u are consumed
                    unsigned v = hexUnit(p);
                    p += 4;
                    appendEscapedUnit(v);
                    break;
                }
                default:  // quote, backslash, slash and any other byte stand for themselves
                    scratch.pushUnchecked(e);
                    break;
            }
        }
    }

    // Reads a key; plain is set when it was written without escapes, so the
    // same bytes followed by a quote in the text are that key again.
    const char* readKey(bool& plain) {
        plain = false;
        if (p >= end || *p != '"') return internKey("", 0);
        const char* s = p + 1;
        const char* q = findQuoteOrBackslash(s, end);
        if (q < end && *q == '"') {
            p = q + 1;
            plain = true;
            return internKey(s, static_cast<size_t>(q - s));
        }
        decodeString(s, q);
        return internKey(scratch.data(), scratch.size());
    }

    void setString(JsonValue& out, const char* s, size_t n) {
        out.kind_ = JsonKind::String;
        out.count_ = static_cast<uint32_t>(n);
        if (n <= sizeof out.u_.inlineText) {
            if (n != 0) std::memcpy(out.u_.inlineText, s, n);
        } else {
            char* d = allocBytes(n);
            std::memcpy(d, s, n);
            out.u_.text = d;
        }
    }

    void readString(JsonValue& out) {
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

    void readNumber(JsonValue& out) {
        const char* s = p;
        if (*p == '-') ++p;
        while (p < end && kChars.number[static_cast<unsigned char>(*p)]) ++p;
        out.kind_ = JsonKind::Number;
        out.u_.number = jsonDecimalPrefix(s, p);
    }

    // Objects of one array usually repeat one set of keys in one order. Per
    // nesting level the last such set is kept with its sorted order, so the
    // next object can match keys by a byte compare and skip the sort.
    static constexpr size_t kShapeKeys = 16;
    static constexpr size_t kShapeLevels = 16;
    struct Shape {
        uint32_t count = 0;  // members read, 0 when nothing is known
        uint32_t kept = 0;   // members left after dropping duplicates
        uint32_t plainMask = 0;
        const char* keys[kShapeKeys];
        uint8_t order[kShapeKeys];
    };
    Shape shapes[kShapeLevels];

    // What a finished container leaves behind; kept out of the scratch slots
    // until the container ends because nested reads may move those slots.
    struct Built {
        const void* nodes;
        uint32_t count;
    };

    // Reads the container at the cursor (first byte c) into the value that
    // will then sit at slot() (the scratch stacks may have moved meanwhile).
    template <typename Slot>
    void readContainer(char c, unsigned depth, Slot slot) {
        if (depth >= kMaxDepth) return;  // null, and nothing consumed: every enclosing level ends here
        if (c == '{') {
            Built b = readObject(depth + 1);
            JsonValue& v = slot();
            v.kind_ = JsonKind::Object;
            v.count_ = b.count;
            v.u_.members = static_cast<const Member*>(b.nodes);
        } else {
            Built b = readArray(depth + 1);
            JsonValue& v = slot();
            v.kind_ = JsonKind::Array;
            v.count_ = b.count;
            v.u_.items = static_cast<const JsonValue*>(b.nodes);
        }
    }

    Built readArray(unsigned depth) {
        ++p;
        skipSpace();
        if (p < end && *p == ']') {
            ++p;
            return {nullptr, 0};
        }
        size_t base = values.size();
        for (;;) {
            skipSpace();
            size_t slot = values.size();
            JsonValue* v = values.push();
            initValue(*v);
            if (p < end && (*p == '{' || *p == '['))
                readContainer(*p, depth, [this, slot]() -> JsonValue& { return *values.at(slot); });
            else
                readScalar(*v);
            if (nextElement(']')) continue;
            break;
        }
        size_t n = values.size() - base;
        auto* items = reinterpret_cast<JsonValue*>(allocNodes(n * sizeof(JsonValue)));
        std::memcpy(static_cast<void*>(items), values.at(base), n * sizeof(JsonValue));
        values.shrink(base);
        return {items, static_cast<uint32_t>(n)};
    }

    bool isSinkMember(const char* key) const {
        size_t n = jsonKeyLength(key);
        return n == sink->member.size() && std::memcmp(key, sink->member.data(), n) == 0;
    }

    struct ArenaMark {
        Region nodes, bytes;
    };

    // Gives back what one item took. Blocks made while items are read hold nothing else: they
    // go, except the current ones, which start over from their beginning.
    void rewind(const ArenaMark& mark) {
        nodes.cur = nodes.block == mark.nodes.block ? mark.nodes.cur : reinterpret_cast<char*>(nodes.block + 1);
        bytes.cur = bytes.block == mark.bytes.block ? mark.bytes.cur : reinterpret_cast<char*>(bytes.block + 1);
        Block** link = &itemBlocks;
        while (*link) {
            Block* b = *link;
            if (b == nodes.block || b == bytes.block) {
                link = &b->next;
                continue;
            }
            *link = b->next;
            freeBlock(b);
        }
    }

    // The sink's array: each item is read as readArray reads it, handed over, and its memory
    // taken back. The array itself stays empty.
    void streamArray(unsigned depth) {
        ++p;
        sink->begin(doc.textSize_);
        skipSpace();
        if (p < end && *p == ']') {
            ++p;
            return;
        }
        dataBlocks = &itemBlocks;
        JsonValue item;
        for (;;) {
            skipSpace();
            const ArenaMark mark{nodes, bytes};
            const size_t before = taken;
            initValue(item);
            if (p < end && (*p == '{' || *p == '['))
                readContainer(*p, depth, [&item]() -> JsonValue& { return item; });
            else
                readScalar(item);
            sink->item(item, doc.textSize_ - size_t(end - p));
            rewind(mark);
            memory.chargeStreamed(taken - before + sizeof(JsonValue));
            if (nextElement(']')) continue;
            break;
        }
        if (doc.wipe_) secureWipe(&item, sizeof item);
        // The current blocks go on serving the rest of the text: they join the document.
        dataBlocks = &doc.blocks_;
        while (itemBlocks) {
            Block* b = itemBlocks;
            itemBlocks = b->next;
            b->next = doc.blocks_;
            doc.blocks_ = b;
        }
    }

    static bool keyLess(const char* a, const char* b) {
        if (a == b) return false;
        return jsonCompareKeys(a, jsonKeyLength(a), b, jsonKeyLength(b)) < 0;
    }

    static bool sameKey(const char* a, const char* b) {
        if (a == b) return true;
        uint32_t n = jsonKeyLength(a);
        return n == jsonKeyLength(b) && sameBytes(a, b, n);
    }

    // Sorted order of up to kShapeKeys members: stable by key, and of each run
    // of equal keys only the last (the later duplicate wins). Returns the count.
    static uint32_t sortedOrder(const Member* m, uint32_t n, uint8_t* order) {
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t j = i;
            while (j > 0 && keyLess(m[i].key, m[order[j - 1]].key)) {
                order[j] = order[j - 1];
                --j;
            }
            order[j] = static_cast<uint8_t>(i);
        }
        uint32_t kept = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (i + 1 < n && sameKey(m[order[i]].key, m[order[i + 1]].key)) continue;
            order[kept++] = order[i];
        }
        return kept;
    }

    // The same for any count; sorts in place and returns the new end.
    static Member* sortMembers(Member* first, Member* last) {
        std::stable_sort(first, last, [](const Member& a, const Member& b) { return keyLess(a.key, b.key); });
        Member* out = first;
        for (Member* i = first; i < last; ++i) {
            if (i + 1 < last && sameKey(i->key, (i + 1)->key)) continue;
            *out++ = *i;
        }
        return out;
    }

    Built readObject(unsigned depth) {
        ++p;
        skipSpace();
        if (p < end && *p == '}') {
            ++p;
            return {nullptr, 0};
        }
        Shape& shape = shapes[depth % kShapeLevels];
        size_t base = members.size();
        uint32_t plainMask = 0;
        for (uint32_t i = 0;; ++i) {
            skipSpace();
            const char* key = nullptr;
            if (i < shape.count && (shape.plainMask >> i & 1) && p < end && *p == '"') {
                const char* k = shape.keys[i];
                size_t n = jsonKeyLength(k);
                const char* s = p + 1;
                if (static_cast<size_t>(end - s) > n && s[n] == '"' && sameBytes(s, k, n)) {
                    key = k;
                    p = s + n + 1;
                    plainMask |= 1u << i;
                }
            }
            if (!key) {
                bool plain;
                key = readKey(plain);
                if (plain && i < kShapeKeys) plainMask |= 1u << i;
            }
            skipSpace();
            if (p < end && *p == ':') ++p;
            skipSpace();
            size_t slot = members.size();
            Member* m = members.push();
            m->key = key;
            initValue(m->value);
            if (depth == 1 && sink && p < end && *p == '[' && isSinkMember(key)) {
                streamArray(depth + 1);
                members.at(slot)->value.kind_ = JsonKind::Array;
            } else if (p < end && (*p == '{' || *p == '[')) {
                readContainer(*p, depth, [this, slot]() -> JsonValue& { return members.at(slot)->value; });
            } else {
                readScalar(m->value);
            }
            if (nextElement('}')) continue;
            break;
        }
        // A nested object may have replaced the shape meanwhile, so the keys
        // are compared again here.
        Shape& done = shape;
        Member* first = members.at(base);
        auto n = static_cast<uint32_t>(members.size() - base);
        Member* stored;
        uint32_t kept;
        if (n <= kShapeKeys) {
            bool same = n == done.count;
            for (uint32_t i = 0; same && i < n; ++i) same = first[i].key == done.keys[i];
            if (!same) {
                done.count = n;
                done.plainMask = plainMask;
                for (uint32_t i = 0; i < n; ++i) done.keys[i] = first[i].key;
                done.kept = sortedOrder(first, n, done.order);
            }
            kept = done.kept;
            stored = reinterpret_cast<Member*>(allocNodes(kept * sizeof(Member)));
            for (uint32_t i = 0; i < kept; ++i) stored[i] = first[done.order[i]];
        } else {
            kept = static_cast<uint32_t>(sortMembers(first, first + n) - first);
            stored = reinterpret_cast<Member*>(allocNodes(kept * sizeof(Member)));
            std::memcpy(static_cast<void*>(stored), first, kept * sizeof(Member));
        }
        members.shrink(base);
        return {stored, kept};
    }

    static void initValue(JsonValue& v) {
        v.u_.number = 0;
        v.count_ = 0;
        v.kind_ = JsonKind::Null;
        v.boolean_ = false;
    }

    // A string, literal or number at the cursor; null at the end of the text.
    void readScalar(JsonValue& out) {
        if (p >= end) return;
        switch (*p) {
            case '"': readString(out); return;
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
            default: break;
        }
        readNumber(out);
    }

    void readValue(JsonValue& out, unsigned depth) {
        skipSpace();
        if (p < end && (*p == '{' || *p == '['))
            readContainer(*p, depth, [&out]() -> JsonValue& { return out; });
        else
            readScalar(out);
    }
};

JsonDocument parseJson(std::string_view text, JsonText kind, JsonTextRead textRead, JsonItemSink* sink) {
    return JsonReader::parse(text, kind == JsonText::Secret, jsonMemoryBudget(text.size()), textRead, sink);
}

JsonDocument parseJsonWithin(std::string_view text, JsonText kind, size_t budget) {
    return JsonReader::parse(text, kind == JsonText::Secret, budget);
}

size_t jsonMemoryBudget(size_t textSize) {
    size_t most = std::numeric_limits<size_t>::max() / kBudgetPerByte - kBudgetFloor;
    return std::min(textSize, most) * kBudgetPerByte + kBudgetFloor;
}

JsonDocument JsonReader::parse(std::string_view text, bool wipe, size_t budget, JsonTextRead textRead,
                               JsonItemSink* sink) {
    // Lengths and counts are 32-bit; answers are capped far below this.
    if (text.size() > std::numeric_limits<uint32_t>::max()) text = text.substr(0, std::numeric_limits<uint32_t>::max());
    JsonDocument doc;
    doc.wipe_ = wipe;
    doc.textSize_ = text.size();
    JsonReader reader(doc, text, wipe, budget);
    reader.textRead = textRead;
    reader.sink = sink;
    try {
        reader.readValue(doc.root_, 0);
    } catch (const OverBudget&) {
        doc.release();
        doc.cutShort_ = true;
    } catch (const std::bad_alloc&) {
        doc.release();
        doc.cutShort_ = true;
    }
    doc.peak_ = reader.memory.peak();
    return doc;
}
