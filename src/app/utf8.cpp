/*
 * Decodes, checks, repairs and writes UTF-8, with decodeUtf8 as the single judge of what a
 * sequence is. Validation and repair walk a text by adding each unit's length, which is at least
 * one, so they keep advancing. The stream decoder does the same over pieces and keeps an
 * unfinished tail in held_ between calls; finish must follow the last piece, or that tail is lost.
 */
#include "app/utf8.h"

#include <algorithm>
#include <cstring>

// Takes the payload bits of the lead byte, then shifts in six bits per continuation byte: E2 82 AC
// gives 2, then 0x82, then 0x20AC. The lead is read unchecked, so at must lie inside the text.
Utf8Unit decodeUtf8(std::string_view text, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    const size_t available = text.size() - at;
    const unsigned char lead = p[0];
    if (lead < 0x80) return {lead, 1, true, false};
    // The second byte's range excludes overlong forms (E0, F0), surrogate halves (ED) and code
    // points above U+10FFFF (F4); C0, C1 and F5-FF start nothing.
    size_t continuations;
    char32_t codePoint;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {kReplacementCharacter, 1, false, false};
    }
    for (size_t i = 1; i <= continuations; ++i) {
        // The text ran out with every byte so far acceptable, so the length is all that was left:
        // one to three bytes.
        if (i == available) return {kReplacementCharacter, uint8_t(i), false, true};
        const unsigned char next = p[i];
        // The offending byte is not counted, so the caller decodes it again as a possible start:
        // E2 41 gives one U+FFFD and then the letter A.
        if (next < low || next > high) return {kReplacementCharacter, uint8_t(i), false, false};
        // Only the second byte has a narrowed range.
        low = 0x80;
        high = 0xBF;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {codePoint, uint8_t(continuations + 1), true, false};
}

bool isAscii(std::string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // A byte of 0x80 or more has its top bit set, so one test covers eight bytes in either
        // byte order.
        if (word & 0x8080808080808080u) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

bool isValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t run = std::min<size_t>(text.size() - at, 64);
        if (isAscii(text.substr(at, run))) {
            at += run;
            continue;
        }
        const Utf8Unit unit = decodeUtf8(text, at);
        if (!unit.valid) return false;
        at += unit.length;
    }
    return true;
}

std::string validUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    std::string out;
    // U+FFFD takes three bytes, so a repaired text can outgrow its source.
    out.reserve(text.size() + 8);
    for (size_t at = 0; at < text.size();) {
        const Utf8Unit unit = decodeUtf8(text, at);
        if (unit.valid)
            out.append(text.substr(at, unit.length));
        else
            appendUtf8(kReplacementCharacter, out);
        at += unit.length;
    }
    return out;
}

void appendUtf8(char32_t codePoint, std::string& out) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = kReplacementCharacter;
    if (codePoint < 0x80) {
        out.push_back(char(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(char(0xC0 | (codePoint >> 6)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(char(0xE0 | (codePoint >> 12)));
        out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (codePoint >> 18)));
        out.push_back(char(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    }
}

std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The cast keeps 0xE9 as U+00E9, written C3 A9; a signed char would widen to a huge value and
    // come out as U+FFFD.
    for (char c : text) appendUtf8(static_cast<unsigned char>(c), out);
    return out;
}

void Utf8StreamDecoder::decode(std::string_view piece, std::string& out) {
    size_t at = 0;
    if (heldLength_ > 0) {
        // Complete the held start with as many bytes as it can take from this piece.
        char joined[4];
        std::memcpy(joined, held_, heldLength_);
        const size_t taken = std::min<size_t>(piece.size(), sizeof joined - heldLength_);
        std::memcpy(joined + heldLength_, piece.data(), taken);
        const Utf8Unit unit = decodeUtf8(std::string_view(joined, heldLength_ + taken), 0);
        // Still unfinished means the piece was used up whole, as four bytes settle any sequence;
        // the total stays within the three bytes of held_.
        if (unit.cutAtEnd) {
            std::memcpy(held_ + heldLength_, piece.data(), taken);
            heldLength_ = uint8_t(heldLength_ + taken);
            return;
        }
        // A held start is never invalid on its own, so its unit reaches at least to its end.
        appendUtf8(unit.codePoint, out);
        // Held bytes belong to earlier pieces: with E2 82 held and AC arriving, length 3 less 2
        // leaves at at 1. If the next byte does not fit, at is 0 and that byte is decoded afresh.
        at = unit.length - heldLength_;
        heldLength_ = 0;
    }
    while (at < piece.size()) {
        const size_t start = at;
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        while (at < piece.size() && p[at] < 0x80) ++at;
        out.append(piece.substr(start, at - start));
        if (at == piece.size()) break;
        const Utf8Unit unit = decodeUtf8(piece, at);
        if (unit.cutAtEnd) {
            heldLength_ = unit.length;
            std::memcpy(held_, piece.data() + at, heldLength_);
            break;
        }
        if (unit.valid)
            out.append(piece.substr(at, unit.length));
        else
            appendUtf8(kReplacementCharacter, out);
        at += unit.length;
    }
}

void Utf8StreamDecoder::finish(std::string& out) {
    if (heldLength_ > 0) appendUtf8(kReplacementCharacter, out);
    heldLength_ = 0;
}
