// Any bytes as UTF-8 and, two at a time, as UTF-16: the converters never read past their input,
// always give valid text, and valid input makes the round trip exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/case_fold.h"
#include "app/utf8.h"

namespace {

bool validUtf16(const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
            ++i;
        else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i]))
            return false;
    }
    return true;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string utf16 = utf8ToUtf16(bytes);
    check(validUtf16(utf16));
    const std::string back = utf16ToUtf8(utf16);
    check(isValidUtf8(back));
    check(back == validUtf8(bytes));
    if (isValidUtf8(bytes)) check(back == bytes);

    // The same bytes as UTF-16 units.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    const std::string utf8 = utf16ToUtf8(units);
    check(isValidUtf8(utf8));
    if (validUtf16(units)) check(utf8ToUtf16(utf8) == units);

    // A list cell in a small buffer: whole characters, a terminator, never past the capacity.
    const size_t capacity = size == 0 ? 0 : data[0] % 24;
    char16_t cell[24];
    const size_t written = copyUtf8AsUtf16(bytes, cell, capacity);
    if (capacity > 0) {
        check(written < capacity && cell[written] == u'\0');
        const std::u16string shown(cell, written);
        check(validUtf16(shown));
        check(utf16.starts_with(shown) || (written == 1 && shown[0] == u'\uFFFD'));
        check(!utf16.empty() == (written > 0) || capacity == 1);
    }

    std::string folded;
    appendCaseFolded(bytes, folded);
    check(isValidUtf8(folded));
    return 0;
}
