/*
 * Judges a pinned key by its shape alone, length first so that the fixed indexes after it stay in
 * range; nothing is decoded.
 */
#include "net/pin.h"

namespace {

bool isBase64Byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

bool isValidPin(std::string_view text) {
    constexpr std::string_view prefix = "sha256//";
    if (text.size() != 52 || text.substr(0, prefix.size()) != prefix || text.back() != '=') return false;
    for (size_t i = prefix.size(); i < 51; ++i)
        if (!isBase64Byte(text[i])) return false;
    return true;
}
