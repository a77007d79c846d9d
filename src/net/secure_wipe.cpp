/*
 * Zeroes memory with writes the compiler must keep; the string overload hands its buffer to the
 * raw one.
 */
#include "net/secure_wipe.h"

#if defined(_WIN32)
#include <windows.h>
#endif

void secureWipe(void* data, size_t size) {
#if defined(_WIN32)
    SecureZeroMemory(data, size);
#else
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
#if defined(__GNUC__) || defined(__clang__)
    // Makes the compiler assume the zeroed memory is read afterwards.
    __asm__ __volatile__("" : : "r"(data) : "memory");
#endif
#endif
}

void secureWipe(std::string& text) {
    // Bytes past size() may still hold an older, longer value.
    text.resize(text.capacity());
    secureWipe(text.data(), text.size());
    text.clear();
}
