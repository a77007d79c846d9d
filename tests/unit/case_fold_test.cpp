#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/case_fold.h"

namespace {

TEST(CaseFold, Pairs) {
    const struct {
        char32_t from, to;
    } cases[] = {
        {U'A', U'a'},
        {U'z', U'z'},
        {U'0', U'0'},
        {U'\u00C9', U'\u00E9'},          // É
        {U'\u00DC', U'\u00FC'},          // Ü
        {U'\u03A3', U'\u03C3'},          // Σ
        {U'\u03C2', U'\u03C3'},          // final ς
        {U'\u0416', U'\u0436'},          // Ж
        {U'\u0420', U'\u0440'},          // Р: upper and lower case start with different bytes
        {U'\u212A', U'k'},               // Kelvin sign
        {U'\u017F', U's'},               // long s
        {U'\u1E9E', U'\u00DF'},          // capital sharp s: simple folding, one character
        {U'\u023A', U'\u2C65'},          // folds to a longer UTF-8 form
        {U'\u0130', U'\u0130'},          // dotted capital I has no simple folding
        {U'\U00010400', U'\U00010428'},  // Deseret
        {U'\U0001E921', U'\U0001E943'},  // the last folding
        {U'\u6771', U'\u6771'},
        {U'\U0001F4F6', U'\U0001F4F6'},
        {U'\uFFFD', U'\uFFFD'},
        {char32_t(0x10FFFF), char32_t(0x10FFFF)},
    };
    for (const auto& c : cases) EXPECT_EQ(foldCase(c.from), c.to) << std::hex << uint32_t(c.from);
}

TEST(CaseFold, Variants) {
    EXPECT_EQ(caseVariants(U'a'), (std::vector<char32_t>{U'A', U'a'}));
    EXPECT_EQ(caseVariants(U'K'), (std::vector<char32_t>{U'K', U'k', U'\u212A'}));
    EXPECT_EQ(caseVariants(U'\u03C2'), (std::vector<char32_t>{U'\u03A3', U'\u03C2', U'\u03C3'}));
    EXPECT_EQ(caseVariants(U'1'), (std::vector<char32_t>{U'1'}));
    EXPECT_EQ(caseVariants(U'\u6771'), (std::vector<char32_t>{U'\u6771'}));
}

TEST(CaseFold, TextWithInvalidParts) {
    const struct {
        std::string text, folded;
    } cases[] = {
        {"ETHER1-Up", "ether1-up"},
        {"CAF\u00C9", "caf\u00E9"},
        {"\u03A3\u03BF\u03C6\u03AF\u03B1\u03C2", "\u03C3\u03BF\u03C6\u03AF\u03B1\u03C3"},  // Σοφίας
        {"\u0416\u0423\u041A", "\u0436\u0443\u043A"},                                      // ЖУК
        {"\u212AELVIN", "kelvin"},
        {"x\xC9Y\xE2\x82", "x\uFFFDy\uFFFD"},  // invalid parts as U+FFFD
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        std::string out = "keep:";
        appendCaseFolded(c.text, out);
        EXPECT_EQ(out, "keep:" + c.folded) << c.text;
    }
}

// The committed table against the Unicode data it was made from, where that data is installed.
TEST(CaseFold, AgreesWithTheUnicodeData) {
    std::ifstream file("/usr/share/unicode/CaseFolding.txt");
    if (!file) GTEST_SKIP() << "the unicode-data package is not installed";
    std::string line;
    size_t checked = 0;
    std::vector<bool> listed(0x110000);
    while (std::getline(file, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string code, status, mapping;
        if (!std::getline(fields, code, ';') || !std::getline(fields, status, ';') ||
            !std::getline(fields, mapping, ';'))
            continue;
        if (status != " C" && status != " S") continue;
        const auto from = char32_t(std::stoul(code, nullptr, 16));
        EXPECT_EQ(foldCase(from), char32_t(std::stoul(mapping, nullptr, 16))) << std::hex << uint32_t(from);
        listed[from] = true;
        ++checked;
    }
    EXPECT_GT(checked, 1400u);
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (listed[c]) continue;
        ASSERT_EQ(foldCase(c), c) << std::hex << uint32_t(c);
    }
}

}  // namespace
