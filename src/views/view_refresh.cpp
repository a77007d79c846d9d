#include "views/view_refresh.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/case_fold.h"
#include "views/column_kind.h"
#include "app/utf8.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TESSALY_SSE2 1
#endif

namespace {

constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (i >= 'A' && i <= 'Z') ? static_cast<unsigned char>(i + ('a' - 'A')) : static_cast<unsigned char>(i);
    return table;
}();

unsigned char fold(char c) { return kFold[static_cast<unsigned char>(c)]; }

// ASCII characters that a character beyond ASCII folds to (k and s).
constexpr std::array<bool, 128> kFoldedFromBeyondAscii = [] {
    std::array<bool, 128> table{};
    for (char32_t c = 0x80; c < kCaseFoldLimit; ++c)
        if (foldCase(c) < 0x80) table[foldCase(c)] = true;
    return table;
}();
static_assert(kFoldedFromBeyondAscii['k'] && kFoldedFromBeyondAscii['s'] && !kFoldedFromBeyondAscii['e']);

unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// Finds where a match may start by testing the needle's first and last bytes (either case of a
// letter: b | 0x20 equals a lower-case letter only for that letter's two cases). Testing two bytes
// apart keeps the candidates few even when every byte of the needle is common (digits, dots).
class EndBytesProbe {
public:
    static constexpr size_t kBlock = 16;

    explicit EndBytesProbe(std::string_view needle)
        : first_(byteAt(&needle.front())),
          last_(byteAt(&needle.back())),
          firstFold_(first_ >= 'a' && first_ <= 'z' ? 0x20 : 0),
          lastFold_(last_ >= 'a' && last_ <= 'z' ? 0x20 : 0),
          lastOffset_(needle.size() - 1) {}

    bool at(const char* p) const {
        return (byteAt(p) | firstFold_) == first_ && (byteAt(p + lastOffset_) | lastFold_) == last_;
    }

    struct Block {
        uint32_t candidates;  // bit j: position p + j passes the test
        uint32_t nonAscii;    // bit j: the byte at p + j is not ASCII
    };

    // Reads p[0, kBlock + needle length - 1).
    Block block(const char* p) const {
#if defined(TESSALY_SSE2)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i head = _mm_or_si128(bytes, _mm_set1_epi8(char(firstFold_)));
        const __m128i tail = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + lastOffset_)),
                                          _mm_set1_epi8(char(lastFold_)));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(head, _mm_set1_epi8(char(first_))),
                                           _mm_cmpeq_epi8(tail, _mm_set1_epi8(char(last_))));
        return {uint32_t(_mm_movemask_epi8(both)), uint32_t(_mm_movemask_epi8(bytes))};
#else
        Block result{0, 0};
        for (size_t j = 0; j < kBlock; ++j) {
            result.candidates |= uint32_t(at(p + j)) << j;
            result.nonAscii |= uint32_t(byteAt(p + j) >> 7) << j;
        }
        return result;
#endif
    }

private:
    unsigned char first_, last_, firstFold_, lastFold_;
    size_t lastOffset_;
};

// The folded find text, and what the search of a row holding non-ASCII text needs.
struct Needle {
    explicit Needle(std::string folded) : bytes(std::move(folded)) {
        for (size_t at = 0; at < bytes.size();) {
            const Utf8Unit unit = decodeUtf8(bytes, at);
            characters.push_back(unit.codePoint);
            at += unit.length;
        }
        if (characters.empty()) return;
        for (char32_t c : characters) foldsBeyondAscii = foldsBeyondAscii || c >= 0x80 || kFoldedFromBeyondAscii[c];
        // U+FFFD also stands for invalid bytes, and those may start on any byte from 0x80 up.
        startsWithReplacement = characters.front() == kReplacementCharacter;
        for (char32_t variant : caseVariants(characters.front())) {
            std::string encoded;
            appendUtf8(variant, encoded);
            const auto lead = static_cast<unsigned char>(encoded.front());
            if (isLead[lead]) continue;
            isLead[lead] = true;
            if (leadCount < leads.size()) leads[leadCount] = lead;
            ++leadCount;
        }
        for (size_t i = leadCount; i < leads.size(); ++i) leads[i] = leads[0];
    }

    std::string bytes;  // folded UTF-8
    std::vector<char32_t> characters;
    // First bytes of the characters that fold to the first one: a match starts only on one of them.
    std::array<bool, 256> isLead{};
    std::array<unsigned char, 4> leads{};  // the generator checks that no character has more today
    size_t leadCount = 0;
    bool startsWithReplacement = false;
    // Whether text beyond ASCII can match at all. Most ASCII find texts cannot be matched by any
    // other character (only k and s have forms beyond ASCII), so the byte-wise search is exact.
    bool foldsBeyondAscii = false;
};

// Bit j set when the byte at p + j is one of the needle's first bytes; reads p[0, 16).
uint32_t leadBytesIn(const char* p, const Needle& needle) {
#if defined(TESSALY_SSE2)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_setzero_si128();
    for (unsigned char lead : needle.leads) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(lead))));
    return uint32_t(_mm_movemask_epi8(hits));
#else
    uint32_t mask = 0;
    for (size_t j = 0; j < 16; ++j) mask |= uint32_t(needle.isLead[byteAt(p + j)]) << j;
    return mask;
#endif
}

// Whether the text at a character start, folded character by character, begins with the needle.
bool matchesFoldedAt(std::string_view text, size_t at, const Needle& needle) {
    for (char32_t wanted : needle.characters) {
        if (at >= text.size()) return false;
        const unsigned char byte = byteAt(text.data() + at);
        if (byte < 0x80) {
            if (fold(char(byte)) != wanted) return false;
            ++at;
            continue;
        }
        const Utf8Unit unit = decodeUtf8(text, at);
        if (foldCase(unit.codePoint) != wanted) return false;
        at += unit.length;
    }
    return true;
}

// The search of one row's text [begin, end), character by character. A first byte of the needle
// (ASCII or a UTF-8 lead byte) always starts a character, so the search can jump between them.
bool rowHasMatch(std::string_view text, size_t begin, size_t end, const Needle& needle) {
    if (needle.startsWithReplacement) {
        for (size_t at = begin; at < end; at += decodeUtf8(text, at).length)
            if (matchesFoldedAt(text, at, needle)) return true;
        return false;
    }
    size_t at = begin;
    for (; needle.leadCount <= needle.leads.size() && end - at >= 16; at += 16)
        for (uint32_t mask = leadBytesIn(text.data() + at, needle); mask != 0; mask &= mask - 1)
            if (matchesFoldedAt(text, at + size_t(std::countr_zero(mask)), needle)) return true;
    for (; at < end; ++at)
        if (needle.isLead[byteAt(text.data() + at)] && matchesFoldedAt(text, at, needle)) return true;
    return false;
}

// Whether the bytes at at equal the needle's, A-Z folded: never true where the folded text does not
// match, but it misses matches whose text differs from its folding beyond ASCII.
bool matchesAt(const char* at, std::string_view needle) {
    for (size_t i = 0; i < needle.size(); ++i)
        if (fold(at[i]) != static_cast<unsigned char>(needle[i])) return false;
    return true;
}

// Last row starting at or before offset, galloping forward from a row known to start there or
// earlier: hits arrive in store order, so each lookup is short.
size_t rowHolding(const ViewTable& table, size_t offset, size_t from) {
    const size_t rows = table.rowCount();
    size_t lo = from, step = 1, hi = from + 1;
    while (hi < rows && table.rowTextBegin(hi) <= offset) {
        lo = hi;
        step *= 2;
        hi = lo + step;
    }
    hi = std::min(hi, rows);
    while (hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        if (table.rowTextBegin(mid) <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// Keys are ordered by their bytes, zero-padded, and then by length: the same order as memcmp
// with a shorter key first. prefix holds the eight key bytes being ordered at the moment.
struct SortItem {
    uint64_t prefix;  // big-endian, zero-padded
    size_t keyBegin;
    uint32_t keyLength;
    RowIndex row;
};

void loadPrefix(SortItem& item, const unsigned char* keys, size_t depth) {
    const unsigned char* key = keys + item.keyBegin;
    uint64_t prefix = 0;
    for (size_t b = depth; b < depth + 8; ++b) prefix = (prefix << 8) | (b < item.keyLength ? key[b] : 0u);
    item.prefix = prefix;
}

// Stable least-significant-byte-first radix sort on the prefixes; a byte every item shares
// costs no pass (cells of one column often start alike).
void radixSortByPrefix(std::vector<SortItem>& items, bool ascending) {
    std::array<std::array<size_t, 256>, 8> counts{};
    for (const SortItem& item : items)
        for (size_t b = 0; b < 8; ++b) ++counts[b][(item.prefix >> (8 * b)) & 0xFF];
    std::vector<SortItem> buffer(items.size());
    for (size_t b = 0; b < 8; ++b) {
        const unsigned shift = unsigned(8 * b);
        std::array<size_t, 256>& count = counts[b];
        if (count[(items.front().prefix >> shift) & 0xFF] == items.size()) continue;
        size_t start = 0;
        for (size_t d = 0; d < 256; ++d) {
            size_t& bucket = count[ascending ? d : 255 - d];
            size_t size = bucket;
            bucket = start;
            start += size;
        }
        for (const SortItem& item : items) buffer[count[(item.prefix >> shift) & 0xFF]++] = item;
        items.swap(buffer);
    }
}

// Items sorted by their first eight key bytes: runs that tie there are ordered by the next eight,
// and so on (a work list, not recursion, so long shared prefixes cannot exhaust the stack).
void orderTiedRuns(std::vector<SortItem>& items, bool ascending, const unsigned char* keys) {
    struct Run {
        size_t first, end, depth;  // the items agree on their first depth (padded) key bytes
    };
    std::vector<Run> pending;
    auto queueTies = [&](size_t first, size_t end, size_t depth) {
        for (size_t i = first; i < end;) {
            size_t j = i + 1;
            while (j < end && items[j].prefix == items[i].prefix) ++j;
            if (j - i > 1) pending.push_back({i, j, depth});
            i = j;
        }
    };
    queueTies(0, items.size(), 8);
    while (!pending.empty()) {
        const Run run = pending.back();
        pending.pop_back();
        const auto first = items.begin() + ptrdiff_t(run.first), end = items.begin() + ptrdiff_t(run.end);
        const auto [shortest, longest] = std::minmax_element(
            first, end, [](const SortItem& a, const SortItem& b) { return a.keyLength < b.keyLength; });
        if (longest->keyLength <= run.depth) {
            // Equal bytes, padding aside: the shorter key goes first.
            if (shortest->keyLength != longest->keyLength)
                std::stable_sort(first, end, [ascending](const SortItem& a, const SortItem& b) {
                    return ascending ? a.keyLength < b.keyLength : a.keyLength > b.keyLength;
                });
            continue;
        }
        for (auto it = first; it != end; ++it) loadPrefix(*it, keys, run.depth);
        std::stable_sort(first, end, [ascending](const SortItem& a, const SortItem& b) {
            return ascending ? a.prefix < b.prefix : a.prefix > b.prefix;
        });
        queueTies(run.first, run.end, run.depth + 8);
    }
}

struct SortedKeys {
    std::string keys;
    std::vector<SortItem> items;
};

// Keys of a column's cells for the given rows, sorted stably. A cell text seen before reuses its
// key: columns of a large table repeat their texts (gateways, interfaces, flags), and a text key
// may cost a call into the system per cell. The memory gives up when most texts are new.
SortedKeys sortedKeys(const ViewTable& table, size_t column, bool ascending, ColumnKind kind, SortKeyAppender textKey,
                      std::span<const RowIndex> rows) {
    SortedKeys sorted;
    sorted.keys.reserve(rows.size() * 12);
    sorted.items.resize(rows.size());
    struct Seen {
        size_t begin;
        uint32_t length;
    };
    std::unordered_map<std::string_view, Seen> seen;
    bool remember = true;
    constexpr size_t kProbeCells = 4096;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string_view text = table.cell(rows[i], column);
        if (remember && i == kProbeCells && seen.size() > kProbeCells / 2) {
            remember = false;
            seen = {};
        }
        if (remember) {
            if (auto found = seen.find(text); found != seen.end()) {
                sorted.items[i] = {0, found->second.begin, found->second.length, rows[i]};
                continue;
            }
        }
        const size_t begin = sorted.keys.size();
        appendValueSortKey(kind, text, textKey, sorted.keys);
        const uint32_t length = uint32_t(std::min<size_t>(sorted.keys.size() - begin, UINT32_MAX));
        sorted.items[i] = {0, begin, length, rows[i]};
        if (remember) seen.emplace(text, Seen{begin, length});
    }
    const auto* keys = reinterpret_cast<const unsigned char*>(sorted.keys.data());
    for (SortItem& item : sorted.items) loadPrefix(item, keys, 0);
    // Both steps are stable, so equal keys keep the input order in either direction.
    radixSortByPrefix(sorted.items, ascending);
    orderTiedRuns(sorted.items, ascending, keys);
    return sorted;
}

void appendCopiedText(std::string& out, std::string_view text) {
    for (char c : text) out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
}

}  // namespace

std::string normalizedFindText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    size_t end = 0;
    for (size_t characters = 0; end < text.size() && characters < kFindTextLimit; ++characters)
        end += decodeUtf8(text, end).length;
    std::string out;
    appendCaseFolded(text.substr(0, end), out);
    return out;
}

// One pass over the whole store: ASCII text is searched byte-wise for the folded needle, and a row
// holding a non-ASCII byte is searched on its own, folding as it goes. Nothing folded is kept.
void filterRows(const ViewTable& table, std::string_view findText, std::vector<RowIndex>& out) {
    out.clear();
    const Needle needle(normalizedFindText(findText));
    if (needle.bytes.empty()) {
        out.resize(table.rowCount());
        std::iota(out.begin(), out.end(), RowIndex(0));
        return;
    }
    const std::string_view text = table.text();
    // The needle holds no NUL, so a match never spans two cells.
    const char* data = text.data();
    const EndBytesProbe probe(needle.bytes);
    // Folding can make a text longer or shorter, so only the byte-wise search is bounded by the
    // needle's length.
    const bool byteWise = text.size() >= needle.bytes.size();
    const size_t lastBegin = byteWise ? text.size() - needle.bytes.size() : 0;
    size_t row = 0;
    auto accept = [&](size_t begin) {
        row = rowHolding(table, begin, row);
        out.push_back(RowIndex(row));
        return table.rowTextEnd(row);  // the rest of a matching row needs no search
    };
    const uint32_t nonAsciiMatters = needle.foldsBeyondAscii ? ~0u : 0;
    auto searchRowHolding = [&](size_t offset) {
        row = rowHolding(table, offset, row);
        if (rowHasMatch(text, table.rowTextBegin(row), table.rowTextEnd(row), needle)) out.push_back(RowIndex(row));
        return table.rowTextEnd(row);
    };
    size_t begin = 0;
    while (byteWise && begin <= lastBegin && lastBegin - begin >= EndBytesProbe::kBlock - 1) {
        size_t next = begin + EndBytesProbe::kBlock;
        const EndBytesProbe::Block block = probe.block(data + begin);
        uint32_t candidates = block.candidates;
        const uint32_t nonAscii = block.nonAscii & nonAsciiMatters;
        // Positions from the first non-ASCII byte on belong to its row (or later rows), searched below.
        if (nonAscii != 0) [[unlikely]]
            candidates &= (1u << std::countr_zero(nonAscii)) - 1;
        for (; candidates != 0; candidates &= candidates - 1) {
            size_t candidate = begin + size_t(std::countr_zero(candidates));
            if (matchesAt(data + candidate, needle.bytes)) break;
        }
        if (candidates != 0)
            next = accept(begin + size_t(std::countr_zero(candidates)));
        else if (nonAscii != 0) [[unlikely]]
            next = searchRowHolding(begin + size_t(std::countr_zero(nonAscii)));
        begin = next;
    }
    while (begin < text.size()) {
        if (needle.foldsBeyondAscii && byteAt(data + begin) >= 0x80)
            begin = searchRowHolding(begin);
        else if (byteWise && begin <= lastBegin && probe.at(data + begin) && matchesAt(data + begin, needle.bytes))
            begin = accept(begin);
        else
            ++begin;
    }
}

void appendFoldedSortKey(std::string_view text, std::string& keys) { appendCaseFolded(text, keys); }

void sortRows(const ViewTable& table, size_t column, bool ascending, SortKeyAppender appendKey,
              std::vector<RowIndex>& rows) {
    sortRows(table, column, ascending, ColumnKind::Text, appendKey, rows);
}

void sortRows(const ViewTable& table, size_t column, bool ascending, ColumnKind kind, SortKeyAppender textKey,
              std::vector<RowIndex>& rows) {
    if (rows.size() < 2) return;
    SortedKeys sorted = sortedKeys(table, column, ascending, kind, textKey, rows);
    for (size_t i = 0; i < sorted.items.size(); ++i) rows[i] = sorted.items[i].row;
}

ColumnOrder columnOrder(const ViewTable& table, size_t column, ColumnKind kind, SortKeyAppender textKey) {
    std::vector<RowIndex> every(table.rowCount());
    std::iota(every.begin(), every.end(), RowIndex(0));
    ColumnOrder order;
    order.startsRun.assign(every.size(), true);
    if (every.size() < 2) {
        order.rows = std::move(every);
        return order;
    }
    SortedKeys sorted = sortedKeys(table, column, true, kind, textKey, every);
    every.clear();
    every.shrink_to_fit();
    order.rows.resize(sorted.items.size());
    const auto* keys = reinterpret_cast<const unsigned char*>(sorted.keys.data());
    for (size_t i = 0; i < sorted.items.size(); ++i) {
        const SortItem& item = sorted.items[i];
        order.rows[i] = item.row;
        if (i == 0) continue;
        const SortItem& previous = sorted.items[i - 1];
        order.startsRun[i] = item.keyLength != previous.keyLength ||
                             std::memcmp(keys + item.keyBegin, keys + previous.keyBegin, item.keyLength) != 0;
    }
    return order;
}

void orderRows(const ColumnOrder& order, bool ascending, size_t rowCount, std::vector<RowIndex>& rows) {
    const size_t total = order.rows.size();
    if (rows.size() < 2 || total != rowCount) return;
    // A subset is picked out of the whole order through a mark per row.
    std::vector<bool> shown;
    const bool every = rows.size() == total;
    if (!every) {
        shown.assign(total, false);
        for (RowIndex row : rows) shown[row] = true;
    }
    auto wanted = [&](RowIndex row) { return every || shown[row]; };
    size_t out = 0;
    if (ascending) {
        for (RowIndex row : order.rows)
            if (wanted(row)) rows[out++] = row;
        return;
    }
    // Runs last to first, each run in its own (load) order.
    for (size_t end = total; end > 0;) {
        size_t begin = end - 1;
        while (!order.startsRun[begin]) --begin;
        for (size_t i = begin; i < end; ++i)
            if (wanted(order.rows[i])) rows[out++] = order.rows[i];
        end = begin;
    }
}

void computeVisibleRows(const ViewTable& table, std::string_view findText, int sortColumn, bool ascending,
                        SortKeyAppender appendKey, std::vector<RowIndex>& visible) {
    computeVisibleRows(table, findText, sortColumn, ascending, ColumnKind::Text, appendKey, visible);
}

void computeVisibleRows(const ViewTable& table, std::string_view findText, int sortColumn, bool ascending,
                        ColumnKind kind, SortKeyAppender textKey, std::vector<RowIndex>& visible) {
    filterRows(table, findText, visible);
    if (sortColumn >= 0 && !visible.empty()) sortRows(table, size_t(sortColumn), ascending, kind, textKey, visible);
}

std::string recordCountText(size_t visible, size_t total) {
    return std::to_string(visible) + " of " + std::to_string(total) + " records";
}

std::string statusLabelText(const ViewTable& table, size_t visible) {
    if (!table.statusMessage.empty()) return table.statusMessage;
    return recordCountText(visible, table.rowCount());
}

std::string tabSeparatedText(std::span<const std::string> headerTitles, const ViewTable& table,
                             std::span<const RowIndex> rows) {
    std::string out;
    if (headerTitles.empty()) return out;
    for (size_t c = 0; c < headerTitles.size(); ++c) {
        if (c > 0) out.push_back('\t');
        appendCopiedText(out, headerTitles[c]);
    }
    out += "\r\n";
    for (RowIndex row : rows) {
        for (size_t c = 0; c < headerTitles.size(); ++c) {
            if (c > 0) out.push_back('\t');
            appendCopiedText(out, table.cell(row, c));
        }
        out += "\r\n";
    }
    return out;
}
