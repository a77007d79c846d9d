// Text is UTF-8 inside the program and UTF-16 at the platform's edge. Portable.
//
// Invalid UTF-8 becomes U+FFFD, one for each maximal subpart of a sequence: a byte that can start
// no sequence, or the longest start of a sequence that the next byte does not continue. So a stray
// continuation byte, an overlong form, an encoded surrogate half or a code point above U+10FFFF
// gives one U+FFFD per byte, and a cut sequence gives one for the bytes it has.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Unit {
    char32_t codePoint;  // kReplacementCharacter when not valid
    uint8_t length;      // bytes taken, at least one
    bool valid;
    bool cutAtEnd;  // not valid only because the text ends inside the sequence
};

// The character (or invalid part) that starts at text[at]; at < text.size().
Utf8Unit decodeUtf8(std::string_view text, size_t at);

bool isAscii(std::string_view text);
bool isValidUtf8(std::string_view text);
// The text with every invalid part replaced by U+FFFD.
std::string validUtf8(std::string_view text);
void appendUtf8(char32_t codePoint, std::string& out);
// Each byte as the code point of the same number (ISO 8859-1).
std::string latin1ToUtf8(std::string_view text);

constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr char32_t joinSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Unit is any two-byte character type: char16_t here, wchar_t on the platform.
template <class Unit>
void appendUtf16(char32_t codePoint, std::basic_string<Unit>& out) {
    static_assert(sizeof(Unit) == 2);
    if (codePoint < 0x10000) {
        out.push_back(Unit(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(Unit(0xD800 + (codePoint >> 10)));
    out.push_back(Unit(0xDC00 + (codePoint & 0x3FF)));
}

template <class Unit = char16_t>
std::basic_string<Unit> utf8ToUtf16(std::string_view text) {
    std::basic_string<Unit> out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out.push_back(Unit(byte));
            ++at;
            continue;
        }
        const Utf8Unit unit = decodeUtf8(text, at);
        appendUtf16(unit.codePoint, out);
        at += unit.length;
    }
    return out;
}

// Surrogate pairs joined; a lone half becomes U+FFFD.
template <class Unit>
std::string utf16ToUtf8(const Unit* units, size_t count) {
    static_assert(sizeof(Unit) == 2);
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t unit = char16_t(units[i]);
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(char16_t(units[i + 1])))
            unit = joinSurrogates(unit, char16_t(units[++i]));
        else if (isHighSurrogate(unit) || isLowSurrogate(unit))
            unit = kReplacementCharacter;
        appendUtf8(unit, out);
    }
    return out;
}
inline std::string utf16ToUtf8(std::u16string_view text) { return utf16ToUtf8(text.data(), text.size()); }

// Writes the text as UTF-16 into a buffer of capacity units, terminator included: whole characters
// only, as many as fit. Returns the units written before the terminator. When the first character
// alone needs two units and the buffer has room for one, U+FFFD stands in for it, so a text with
// characters never comes out empty from a buffer that can hold one.
template <class Unit>
size_t copyUtf8AsUtf16(std::string_view text, Unit* buffer, size_t capacity) {
    static_assert(sizeof(Unit) == 2);
    if (capacity == 0) return 0;
    size_t written = 0;
    for (size_t at = 0; at < text.size();) {
        const Utf8Unit unit = decodeUtf8(text, at);
        const size_t needed = unit.codePoint < 0x10000 ? 1 : 2;
        if (written + needed >= capacity) {
            if (written == 0 && capacity == 2) buffer[written++] = Unit(kReplacementCharacter);
            break;
        }
        if (needed == 1) {
            buffer[written++] = Unit(unit.codePoint);
        } else {
            const char32_t offset = unit.codePoint - 0x10000;
            buffer[written++] = Unit(0xD800 + (offset >> 10));
            buffer[written++] = Unit(0xDC00 + (offset & 0x3FF));
        }
        at += unit.length;
    }
    buffer[written] = Unit(0);
    return written;
}

// UTF-8 that arrives in pieces (terminal frames): a sequence cut at the end of a piece is held
// until the next piece completes it, so a character split between pieces comes out once. The
// output is valid UTF-8.
class Utf8StreamDecoder {
public:
    void decode(std::string_view piece, std::string& out);
    // The stream has ended: a held sequence comes out as U+FFFD.
    void finish(std::string& out);
    size_t heldBytes() const { return heldLength_; }

private:
    char held_[3] = {};
    uint8_t heldLength_ = 0;
};
