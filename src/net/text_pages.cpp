/*
 * Shrinks a range of read text to the whole 4096-byte pages inside it and gives only those back to
 * the system.
 */
#include "net/text_pages.h"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/mman.h>
#endif

void releaseReadText(const char* begin, const char* end) {
    constexpr uintptr_t kPage = 4096;
    uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
    uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(kPage - 1);
    // A range from 100 to 8000 rounds to 4096 and 4096: no whole page.
    if (last <= first) return;
#if defined(_WIN32)
    VirtualAlloc(reinterpret_cast<void*>(first), last - first, MEM_RESET, PAGE_READWRITE);
#elif defined(__linux__)
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#endif
}
