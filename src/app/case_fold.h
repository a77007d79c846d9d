// Case-insensitive text: the simple case folding of the Unicode data (one code point to one), so
// É/é, Ü/ü, Σ/σ/ς and Ж/ж fold alike. Portable, no tables beyond the generated one.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/case_fold_table.h"

constexpr char32_t foldCase(char32_t c) {
    if (c >= kCaseFoldLimit) return c;
    return char32_t(int32_t(c) +
                    kCaseFoldDelta[kCaseFoldBlock[c >> kCaseFoldBlockBits]][c & ((1u << kCaseFoldBlockBits) - 1)]);
}

// Every code point that folds to foldCase(c), itself included, in increasing order.
std::vector<char32_t> caseVariants(char32_t c);

// Appends the text case-folded; an invalid part of the UTF-8 becomes U+FFFD, as it is shown.
void appendCaseFolded(std::string_view text, std::string& out);
