/*
 * Decides whether an exchange has overrun its total time or fallen below its average rate.
 */
#include "net/transport.h"

bool answerTooSlow(const TransportLimits& limits, uint64_t elapsedMs, uint64_t bytes) {
    if (limits.totalMs > 0 && elapsedMs > uint64_t(limits.totalMs)) return true;
    if (limits.rateGraceMs <= 0 || limits.minBytesPerSecond <= 0 || elapsedMs <= uint64_t(limits.rateGraceMs))
        return false;
    // At 1024 bytes per second, 10000 ms require 10240 bytes.
    return bytes * 1000 < uint64_t(limits.minBytesPerSecond) * elapsedMs;
}
