/*
 * Turns raw router numbers into short display texts by picking a unit from the value's size and
 * printing into a local buffer, and converts doubles to whole numbers without an out-of-range
 * cast.
 */
#include "views/view_format.h"

#include <cmath>
#include <cstdio>

std::string rateText(double bitsPerSecond) {
    char text[64];
    double v = bitsPerSecond;
    // The unit is chosen before rounding, so 999990 stays below 1e6 and shows as "1000.0 kbps".
    if (v >= 1e9)
        std::snprintf(text, sizeof text, "%.2f Gbps", v / 1e9);
    else if (v >= 1e6)
        std::snprintf(text, sizeof text, "%.2f Mbps", v / 1e6);
    else if (v >= 1e3)
        std::snprintf(text, sizeof text, "%.1f kbps", v / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f bps", v);
    return text;
}

std::string sizeText(double bytes) {
    char text[64];
    double v = bytes;
    if (v >= 1048576.0)
        std::snprintf(text, sizeof text, "%.2f MiB", v / 1048576.0);
    else if (v >= 1024.0)
        std::snprintf(text, sizeof text, "%.1f KiB", v / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.0f B", v);
    return text;
}

std::string uptimeText(int64_t seconds) {
    long long s = seconds < 0 ? 0 : seconds;
    char text[96];
    // Each remainder drops the larger units first: 93784 seconds gives "1d 02:03:04".
    std::snprintf(text, sizeof text, "%lldd %02lld:%02lld:%02lld", s / 86400, s % 86400 / 3600, s % 3600 / 60, s % 60);
    return text;
}

std::string memoryPairText(double usedKib, double totalKib) {
    char text[96];
    std::snprintf(text, sizeof text, "%.1f MiB / %.1f MiB", usedKib / 1024.0, totalKib / 1024.0);
    return text;
}

int64_t wholeNumber(double value) {
    // 2^63 is exact as a double; every double below it and at or above -2^63 converts.
    constexpr double kLimit = 9223372036854775808.0;
    // The limits differ because -2^63 fits an int64_t and 2^63 does not; casting a value outside
    // them is undefined.
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit) return 0;
    return static_cast<int64_t>(value);
}
