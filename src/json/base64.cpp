// Base64 of RFC 4648 with padding and no line breaks; the decoder skips every
// byte outside the alphabet.
#include "json/json.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time, so there is nothing to initialise across threads.
constexpr std::array<int8_t, 256> kDecode = [] {
    std::array<int8_t, 256> t{};
    // Marks bytes outside the alphabet; a plain 0 would make them decode like 'A'.
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}();

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Four characters for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = (uint32_t{s[i]} << 16) | (uint32_t{s[i + 1]} << 8) | s[i + 2];
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    // One byte left over fills two characters, the second padded with four zero bits: "M" (0x4D)
    // gives indexes 19 and 16, so "TQ==".
    if (n - i == 1) {
        uint32_t v = uint32_t{s[i]} << 16;
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out += "==";
    } else if (n - i == 2) {
        uint32_t v = (uint32_t{s[i]} << 16) | (uint32_t{s[i + 1]} << 8);
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::string base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    // Counts the unread bits in acc minus 8, so 0 or more means a whole byte is ready. Four
    // characters take it to -2, 4, 2 and 0, and the last three each yield a byte.
    int bits = -8;
    for (char ch : text) {
        int v = kDecode[static_cast<unsigned char>(ch)];
        // Padding is skipped here too, so missing "=" does no harm and decoding carries on after
        // one.
        if (v < 0) continue;
        // At most 12 unread bits are needed at once, so 14 are enough and older ones can go.
        acc = ((acc << 6) | static_cast<uint32_t>(v)) & 0x3FFF;
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
            bits -= 8;
        }
    }
    // Leftover bits that do not fill a byte are dropped.
    return out;
}
