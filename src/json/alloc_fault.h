// Test seam: makes one allocation of the JSON reader or of the row store fail as
// if memory had run out, so the failure paths can be driven. Off unless a test
// arms it; thread-safe (workers parse too). Portable.
#pragma once
#include <cstdint>

enum class AllocSite : uint8_t { JsonReader = 0, RowStore = 1 };

// The nth allocation of the site from now on (1 = the next) fails, once; 0 disarms.
void failAllocation(AllocSite site, uint64_t nth);
// Counts one allocation of the site: true when it is the one that must fail.
bool allocationFails(AllocSite site);
