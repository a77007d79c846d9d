/*
 * Folds case by two routes that share foldCase: appendCaseFolded maps a string, and caseVariants
 * searches the mapping backwards. The string route first assumes ASCII and redoes the whole text
 * when a higher byte turns up.
 */
#include "app/case_fold.h"

#include <algorithm>
#include <array>

#include "app/utf8.h"

namespace {

constexpr std::array<unsigned char, 128> kAsciiFold = [] {
    std::array<unsigned char, 128> table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<unsigned char>(foldCase(char32_t(i)));
    return table;
}();

}  // namespace

std::vector<char32_t> caseVariants(char32_t c) {
    const char32_t folded = foldCase(c);
    std::vector<char32_t> variants = {folded};
    constexpr size_t kBlockSize = size_t(1) << kCaseFoldBlockBits;
    // Only code points in a block that folds something can fold to another.
    for (size_t block = 0; block < std::size(kCaseFoldBlock); ++block) {
        if (kCaseFoldBlock[block] == 0) continue;
        for (size_t i = 0; i < kBlockSize; ++i) {
            const auto candidate = char32_t(block * kBlockSize + i);
            // The folded form is already in the list, so it is skipped here to keep it from
            // appearing twice.
            if (candidate != folded && foldCase(candidate) == folded) variants.push_back(candidate);
        }
    }
    std::sort(variants.begin(), variants.end());
    return variants;
}

void appendCaseFolded(std::string_view text, std::string& out) {
    // ASCII in one pass the compiler can vectorise; anything else goes again, character by character.
    const size_t start = out.size();
    out.resize(start + text.size());
    char* folded = out.data() + start;
    unsigned char seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        seen |= byte;
        // The unsigned subtraction tests both ends of A to Z at once: '@' - 'A' is -1, which
        // becomes 255 and fails.
        folded[i] = char(byte + (static_cast<unsigned char>(byte - 'A') < 26 ? 0x20 : 0));
    }
    if (seen < 0x80) return;
    // Drops the first attempt but keeps what out held before the call.
    out.resize(start);
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out.push_back(char(kAsciiFold[byte]));
            ++at;
            continue;
        }
        const Utf8Unit unit = decodeUtf8(text, at);
        appendUtf8(foldCase(unit.codePoint), out);
        // A unit must span at least one byte, or the loop would not advance.
        at += unit.length;
    }
}
