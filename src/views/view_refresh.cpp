#include "views/view_refresh.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace {

constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (i >= 'A' && i <= 'Z') ? static_cast<unsigned char>(i + ('a' - 'A')) : static_cast<unsigned char>(i);
    return table;
}();

unsigned char fold(char c) { return kFold[static_cast<unsigned char>(c)]; }

// Guess at how often a byte occurs in router tables (higher = more often): digits and address
// punctuation fill most cells, so a needle is scanned for by its least common byte.
int commonness(unsigned char c) {
    if (c >= '0' && c <= '9') return 100;
    if (c == '.' || c == ':' || c == ' ' || c == '/') return 90;
    constexpr std::string_view byFrequency = "etaoinsrhldcumfpgwybvkxjqz";
    size_t rank = byFrequency.find(static_cast<char>(c));
    if (rank != std::string_view::npos) return 80 - int(rank);
    return 10;
}

size_t leastCommonIndex(std::string_view needle) {
    size_t best = 0;
    for (size_t i = 1; i < needle.size(); ++i)
        if (commonness(static_cast<unsigned char>(needle[i])) < commonness(static_cast<unsigned char>(needle[best])))
            best = i;
    return best;
}

// Next offset of one byte at or after a position. A hit found is kept until passed, so a scan
// reads the store about once.
class ByteScanner {
public:
    ByteScanner(std::string_view text, unsigned char byte) : text_(text), byte_(byte) {}

    size_t next(size_t from) {
        if (!searched_ || next_ < from) next_ = find(from);
        searched_ = true;
        return next_;
    }

private:
    size_t find(size_t from) const {
        const void* hit = std::memchr(text_.data() + from, byte_, text_.size() - from);
        return hit ? size_t(static_cast<const char*>(hit) - text_.data()) : text_.size();
    }

    std::string_view text_;
    unsigned char byte_;
    size_t next_ = 0;
    bool searched_ = false;
};

// Either case of a byte: two memchr scans side by side beat a byte-by-byte fold.
class CaselessByteScanner {
public:
    CaselessByteScanner(std::string_view text, unsigned char lower)
        : lower_(text, lower),
          upper_(text, static_cast<unsigned char>(lower - ('a' - 'A'))),
          hasUpper_(lower >= 'a' && lower <= 'z') {}

    size_t next(size_t from) { return hasUpper_ ? std::min(lower_.next(from), upper_.next(from)) : lower_.next(from); }

private:
    ByteScanner lower_, upper_;
    bool hasUpper_;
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

struct SortItem {
    uint64_t prefix;  // first 8 key bytes, big-endian, zero-padded: most comparisons end here
    size_t keyBegin;
    uint32_t keyLength;
    uint32_t position;  // in the input order, which decides between equal keys
};

int compareKeys(const SortItem& a, const SortItem& b, const unsigned char* keys) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    size_t common = std::min(a.keyLength, b.keyLength);
    size_t seen = std::min<size_t>(8, common);
    if (int c = std::memcmp(keys + a.keyBegin + seen, keys + b.keyBegin + seen, common - seen)) return c;
    return (a.keyLength > b.keyLength) - (a.keyLength < b.keyLength);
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
    const size_t key = leastCommonIndex(needle);
    const size_t lastBegin = text.size() - needle.size();
    CaselessByteScanner scanner(text, static_cast<unsigned char>(needle[key]));
    size_t row = 0;
    for (size_t begin = 0; begin <= lastBegin;) {
        size_t hit = scanner.next(begin + key);
        if (hit >= text.size() || hit - key > lastBegin) break;
        begin = hit - key;
        if (!matchesAt(text.data() + begin, needle)) {
            ++begin;
            continue;
        }
        row = rowHolding(table, begin, row);
        out.push_back(RowIndex(row));
        begin = table.rowTextEnd(row);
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
        items[i] = {0, begin, uint32_t(std::min<size_t>(keyStore.size() - begin, UINT32_MAX)), uint32_t(i)};
    }
    const auto* keys = reinterpret_cast<const unsigned char*>(keyStore.data());
    for (SortItem& item : items) {
        const unsigned char* key = keys + item.keyBegin;
        for (size_t b = 0; b < 8; ++b) item.prefix = (item.prefix << 8) | (b < item.keyLength ? key[b] : 0u);
    }
    // Ties go to the earlier position in both directions, which keeps the sort stable.
    std::sort(items.begin(), items.end(), [keys, ascending](const SortItem& a, const SortItem& b) {
        int c = compareKeys(a, b, keys);
        if (c != 0) return ascending ? c < 0 : c > 0;
        return a.position < b.position;
    });
    std::vector<RowIndex> sorted(rows.size());
    for (size_t i = 0; i < items.size(); ++i) sorted[i] = rows[items[i].position];
    rows.swap(sorted);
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
