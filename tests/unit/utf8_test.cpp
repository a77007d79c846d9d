#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/utf8.h"

namespace {

const std::u16string kFFFD = u"\uFFFD";

// Each invalid form gives one U+FFFD per maximal subpart: a byte that starts nothing, or the
// longest start of a sequence that the next byte does not continue.
TEST(Utf8, ToUtf16Table) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
        bool valid;
    } cases[] = {
        {"empty", "", u"", true},
        {"ASCII", "ether1 up", u"ether1 up", true},
        {"NUL inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
        {"two-byte", "B\xC3\xBCro", u"B\u00FCro", true},
        {"two-byte edges", "\xC2\x80\xDF\xBF", u"\u0080\u07FF", true},
        {"three-byte", "\xE6\x9D\xB1\xE4\xBA\xAC-gw", u"\u6771\u4EAC-gw", true},
        {"three-byte edges", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", u"\u0800\uD7FF\uE000\uFFFF", true},
        {"U+FFFD itself", "\xEF\xBF\xBD", kFFFD, true},
        {"four-byte", "G\xC3\xA4ste \xF0\x9F\x93\xB6", u"G\u00E4ste \U0001F4F6", true},
        {"four-byte edges", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF", true},
        {"stray continuation", "a\x80z", u"a\uFFFDz", false},
        {"continuations only", "\x80\xBF\xA9", kFFFD + kFFFD + kFFFD, false},
        {"C0 and C1 never start", "\xC0\xAF\xC1\xBF", kFFFD + kFFFD + kFFFD + kFFFD, false},
        {"overlong three-byte", "\xE0\x80\xAF", kFFFD + kFFFD + kFFFD, false},
        {"overlong four-byte", "\xF0\x80\x80\xAF", kFFFD + kFFFD + kFFFD + kFFFD, false},
        {"surrogate halves", "\xED\xA0\x80\xED\xBF\xBF", kFFFD + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD, false},
        {"F5 and up never start", "\xF5\xFE\xFF", kFFFD + kFFFD + kFFFD, false},
        {"cut two-byte at the end", "ab\xC3", u"ab\uFFFD", false},
        {"cut three-byte at the end", "ab\xE6\x9D", u"ab\uFFFD", false},
        {"cut four-byte at the end", "\xF0\x9F\x93", kFFFD, false},
        {"cut sequence before ASCII", "\xF0\x9F\x93x", u"\uFFFDx", false},
        {"cut sequence before another", "\xE6\x9D\xC3\xBC", u"\uFFFD\u00FC", false},
        {"Latin-1 bytes", "caf\xE9 \xC9t\xE9", u"caf\uFFFD \uFFFDt\uFFFD", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(isValidUtf8(c.utf8), c.valid);
        // Replacing the invalid parts gives the same characters in UTF-8, and that is valid.
        const std::string replaced = validUtf8(c.utf8);
        EXPECT_TRUE(isValidUtf8(replaced));
        EXPECT_EQ(utf8ToUtf16(replaced), c.utf16);
        if (c.valid) {
            EXPECT_EQ(replaced, c.utf8);
            EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << "round trip";
        }
    }
}

TEST(Utf8, FromUtf16JoinsPairsAndReplacesLoneHalves) {
    const struct {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"pair", u"\U0001F4F6", "\xF0\x9F\x93\xB6"},
        {"two pairs", u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"high half at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"high half then a letter", u"\xD83Dz", "\xEF\xBF\xBDz"},
        {"two high halves then a low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"lone low half", u"\xDE00x", "\xEF\xBF\xBDx"},
        {"halves reversed", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Greek and Cyrillic", u"\u0395\u03BB\u03AD\u03BD\u03B7 \u0416",
         "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7 \xD0\x96"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << c.name;
    // The platform's two-byte unit type goes through the same code.
    const std::vector<unsigned short> units = {0x44, 0xFC, 0xD83D, 0xDCF6};
    EXPECT_EQ(utf16ToUtf8(units.data(), units.size()), "D\xC3\xBC\xF0\x9F\x93\xB6");
}

TEST(Utf8, Latin1Bytes) {
    EXPECT_EQ(latin1ToUtf8("B\xFCro \xA9 x"), "B\xC3\xBCro \xC2\xA9 x");
    EXPECT_EQ(latin1ToUtf8(std::string("\0\x7F\x80\xFF", 4)), std::string("\0\x7F\xC2\x80\xC3\xBF", 6));
}

// A list cell in a fixed buffer: whole characters only, the terminator always written, and a text
// with characters never empty when the buffer holds one unit besides the terminator.
TEST(Utf8, CopyAsUtf16CutsWholeCharacters) {
    const std::string emoji = "\xF0\x9F\x93\xB6";
    const struct {
        std::string text;
        size_t capacity;
        std::u16string shown;
    } cases[] = {
        {"Gw", 0, u""},  // nothing written at all
        {"Gw", 1, u""},
        {"Gw", 2, u"G"},
        {"Gw", 3, u"Gw"},
        {"Gw", 50, u"Gw"},
        {"", 1, u""},
        {"\xC3\xBC\xC3\xBC", 2, u"\u00FC"},  // two bytes, one unit
        {"\xE6\x9D\xB1\xE4\xBA\xAC", 3, u"\u6771\u4EAC"},
        {"a" + emoji, 3, u"a"},  // the pair does not fit: never half of it
        {"a" + emoji, 4, u"a\U0001F4F6"},
        {emoji + "b", 2, u"\uFFFD"},  // only room for one unit: shown, not empty
        {emoji + "b", 3, u"\U0001F4F6"},
        {emoji + "b", 4, u"\U0001F4F6b"},
        {"x\xFFy", 3, u"x\uFFFD"},  // an invalid byte is one character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in " << c.capacity);
        std::u16string buffer(8, u'#');
        const size_t written = copyUtf8AsUtf16(c.text, buffer.data(), c.capacity);
        EXPECT_EQ(buffer.substr(0, written), c.shown);
        if (c.capacity > 0) {
            EXPECT_EQ(buffer[written], u'\0');
            EXPECT_LT(written, c.capacity);
        } else {
            EXPECT_EQ(buffer, std::u16string(8, u'#'));
        }
    }
}

std::string decodedInPieces(const std::vector<std::string>& pieces) {
    Utf8StreamDecoder decoder;
    std::string out;
    for (const std::string& piece : pieces) decoder.decode(piece, out);
    decoder.finish(out);
    return out;
}

TEST(Utf8Stream, FourByteCharacterSplitAtEveryByte) {
    const std::string text = "a\xF0\x9F\x93\xB6z";
    for (size_t first = 0; first <= text.size(); ++first) {
        for (size_t second = first; second <= text.size(); ++second) {
            SCOPED_TRACE(testing::Message() << "cut at " << first << " and " << second);
            EXPECT_EQ(decodedInPieces({text.substr(0, first), text.substr(first, second - first), text.substr(second)}),
                      text);
        }
    }
    // One byte a piece: the character comes out once, when its last byte arrives.
    Utf8StreamDecoder decoder;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        decoder.decode(text.substr(i, 1), out);
        EXPECT_EQ(out, i < 4 ? "a" : text.substr(0, i + 1)) << i;
        EXPECT_EQ(decoder.heldBytes(), i >= 1 && i < 4 ? i : 0u) << i;
    }
}

TEST(Utf8Stream, SplitsGiveWhatOnePieceGives) {
    const std::string texts[] = {
        "Gr\u00FC\u00DFe \u6771\u4EAC \U0001F4F6",
        "\xF0\x9F\x93x",             // cut sequence then ASCII
        "\xE6\x9D\xC3\xBC",          // cut sequence then another character
        "\xED\xA0\x80\xF4\x90\x80",  // surrogate half, above U+10FFFF
        "\xC3",                      // cut at the end of the stream
        "\x80\xF0\x9F",
    };
    for (const std::string& text : texts) {
        const std::string whole = decodedInPieces({text});
        EXPECT_EQ(whole, validUtf8(text));
        for (size_t cut = 0; cut <= text.size(); ++cut)
            EXPECT_EQ(decodedInPieces({text.substr(0, cut), text.substr(cut)}), whole) << cut;
    }
}

TEST(Utf8Stream, HeldStartThatTheNextPieceBreaks) {
    Utf8StreamDecoder decoder;
    std::string out;
    decoder.decode("\xF0\x9F", out);
    EXPECT_EQ(out, "");
    decoder.decode("", out);  // an empty piece changes nothing
    EXPECT_EQ(decoder.heldBytes(), 2u);
    decoder.decode("\x93x", out);
    EXPECT_EQ(out, "\xEF\xBF\xBDx");
    EXPECT_EQ(decoder.heldBytes(), 0u);
    decoder.finish(out);
    EXPECT_EQ(out, "\xEF\xBF\xBDx") << "nothing held, nothing added";
}

}  // namespace
