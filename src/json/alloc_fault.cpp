#include "json/alloc_fault.h"

#include <atomic>

namespace {
// Allocations left before the failing one, per site; 0 = not armed.
std::atomic<uint64_t> countdown[2];
}  // namespace

void failAllocation(AllocSite site, uint64_t nth) { countdown[static_cast<int>(site)].store(nth); }

bool allocationFails(AllocSite site) {
    std::atomic<uint64_t>& left = countdown[static_cast<int>(site)];
    uint64_t n = left.load(std::memory_order_relaxed);
    while (n != 0)
        if (left.compare_exchange_weak(n, n - 1)) return n == 1;
    return false;
}
