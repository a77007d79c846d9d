#include "views/view_refresh.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>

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

    // Bit j set when position p + j passes the test; reads p[0, kBlock + needle length - 1).
    uint32_t block(const char* p) const {
#if defined(TESSALY_SSE2)
        const __m128i head =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(char(firstFold_)));
        const __m128i tail = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + lastOffset_)),
                                          _mm_set1_epi8(char(lastFold_)));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(head, _mm_set1_epi8(char(first_))),
                                           _mm_cmpeq_epi8(tail, _mm_set1_epi8(char(last_))));
        return uint32_t(_mm_movemask_epi8(both));
#else
        uint32_t mask = 0;
        for (size_t j = 0; j < kBlock; ++j) mask |= uint32_t(at(p + j)) << j;
        return mask;
#endif
    }

private:
    unsigned char first_, last_, firstFold_, lastFold_;
    size_t lastOffset_;
};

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

void appendCopiedText(std::string& out, std::string_view text) {
    for (char c : text) out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
}

}  // namespace

std::string normalizedFindText(std::string_view text) {
    text = text.substr(0, std::min(text.find('\0'), kFindTextLimit));
    std::string out(text.size(), '\0');
    std::transform(text.begin(), text.end(), out.begin(), [](char c) { return static_cast<char>(fold(c)); });
    return out;
}

void filterRows(const ViewTable& table, std::string_view findText, std::vector<RowIndex>& out) {
    out.clear();
    const std::string needle = normalizedFindText(findText);
    if (needle.empty()) {
        out.resize(table.rowCount());
        std::iota(out.begin(), out.end(), RowIndex(0));
        return;
    }
    const std::string_view text = table.text();
    if (text.size() < needle.size()) return;
    // The needle holds no NUL, so a match never spans two cells.
    const char* data = text.data();
    const size_t lastBegin = text.size() - needle.size();
    const EndBytesProbe probe(needle);
    size_t row = 0;
    auto accept = [&](size_t begin) {
        row = rowHolding(table, begin, row);
        out.push_back(RowIndex(row));
        return table.rowTextEnd(row);  // the rest of a matching row needs no search
    };
    size_t begin = 0;
    while (begin <= lastBegin && lastBegin - begin >= EndBytesProbe::kBlock - 1) {
        size_t next = begin + EndBytesProbe::kBlock;
        for (uint32_t mask = probe.block(data + begin); mask != 0; mask &= mask - 1) {
            size_t candidate = begin + size_t(std::countr_zero(mask));
            if (matchesAt(data + candidate, needle)) {
                next = accept(candidate);
                break;
            }
        }
        begin = next;
    }
    while (begin <= lastBegin) {
        if (probe.at(data + begin) && matchesAt(data + begin, needle))
            begin = accept(begin);
        else
            ++begin;
    }
}

void appendFoldedSortKey(std::string_view text, std::string& keys) {
    size_t at = keys.size();
    keys.resize(at + text.size());
    for (size_t i = 0; i < text.size(); ++i) keys[at + i] = static_cast<char>(fold(text[i]));
}

void sortRows(const ViewTable& table, size_t column, bool ascending, SortKeyAppender appendKey,
              std::vector<RowIndex>& rows) {
    if (rows.size() < 2) return;
    std::string keyStore;
    keyStore.reserve(rows.size() * 16);
    std::vector<SortItem> items(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        size_t begin = keyStore.size();
        appendKey(table.cell(rows[i], column), keyStore);
        items[i] = {0, begin, uint32_t(std::min<size_t>(keyStore.size() - begin, UINT32_MAX)), rows[i]};
    }
    const auto* keys = reinterpret_cast<const unsigned char*>(keyStore.data());
    for (SortItem& item : items) loadPrefix(item, keys, 0);
    // Both steps are stable, so equal keys keep the input order in either direction.
    radixSortByPrefix(items, ascending);
    orderTiedRuns(items, ascending, keys);
    for (size_t i = 0; i < items.size(); ++i) rows[i] = items[i].row;
}

void computeVisibleRows(const ViewTable& table, std::string_view findText, int sortColumn, bool ascending,
                        SortKeyAppender appendKey, std::vector<RowIndex>& visible) {
    filterRows(table, findText, visible);
    if (sortColumn >= 0 && !visible.empty()) sortRows(table, size_t(sortColumn), ascending, appendKey, visible);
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
