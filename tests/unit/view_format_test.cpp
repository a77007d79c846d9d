/*
 * Checks the functions that turn raw numbers into the text shown in view cells: rates, sizes,
 * uptimes and memory pairs, plus the conversion from double to a 64-bit whole number. The tables
 * concentrate on the edges where a unit changes, on negative input, and on values too large for
 * the buffer or the integer type. No test depends on another or leaves state behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "views/view_format.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// The unit is chosen before rounding, so 999999 is still below 1e6 and prints as 1000.0 kbps, not
// 1.00 Mbps. Negative rates stay in plain bps, and infinity lands in the largest unit.
TEST(ViewFormat, RateText) {
    const struct {
        double bps;
        const char* text;
    } cases[] = {
        {0, "0 bps"},       {999, "999 bps"},        {999.4, "999 bps"}, {1000, "1.0 kbps"},
        {1500, "1.5 kbps"}, {999999, "1000.0 kbps"}, {1e6, "1.00 Mbps"}, {1500000, "1.50 Mbps"},
        {1e9, "1.00 Gbps"}, {2.5e9, "2.50 Gbps"},    {-5, "-5 bps"},     {kInf, "inf Gbps"},
    };
    for (const auto& c : cases) EXPECT_EQ(rateText(c.bps), c.text) << c.bps;
}

// Units step by 1024, again chosen before rounding: 1048575 / 1024 is 1023.999, which prints as
// 1024.0 KiB.
TEST(ViewFormat, SizeText) {
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},        {1023, "1023 B"},        {1024, "1.0 KiB"},     {1536, "1.5 KiB"},
        {2048, "2.0 KiB"}, {1048575, "1024.0 KiB"}, {1048576, "1.00 MiB"}, {3.5 * 1048576, "3.50 MiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

// Days are not capped and negative input counts as zero. 90061 is 86400 + 3600 + 60 + 1, one of
// each unit.
TEST(ViewFormat, UptimeText) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0d 00:00:00"},
        {59, "0d 00:00:59"},
        {3661, "0d 01:01:01"},
        {90061, "1d 01:01:01"},
        {86400 * 1000 + 1, "1000d 00:00:01"},
        {-1, "0d 00:00:00"},
        {std::numeric_limits<int64_t>::min(), "0d 00:00:00"},
        {std::numeric_limits<int64_t>::max(), "106751991167300d 15:30:07"},
    };
    for (const auto& c : cases) EXPECT_EQ(uptimeText(c.seconds), c.text) << c.seconds;
}

// Arguments are in KiB and the text in MiB: 524288 / 1024 is 512.0, and 1 / 1024 rounds down to
// 0.0.
TEST(ViewFormat, MemoryPairText) {
    EXPECT_EQ(memoryPairText(524288, 1048576), "512.0 MiB / 1024.0 MiB");
    EXPECT_EQ(memoryPairText(0, 0), "0.0 MiB / 0.0 MiB");
    EXPECT_EQ(memoryPairText(1, 1536), "0.0 MiB / 1.5 MiB");
}

// Hostile magnitudes are cut to the buffer (63 or 95 bytes of text), never overrun it.
TEST(ViewFormat, HugeValuesAreCutToTheBuffer) {
    // The prefix shows which unit was picked: 1e300 bytes is divided down to MiB and starts with
    // 9, while -1e300 stays in bytes and keeps its leading 1.
    const struct {
        const char* label;
        std::string text;
        size_t length;
        const char* prefix;
    } cases[] = {
        {"rate 1e300", rateText(1e300), 63, "1000000000"},
        {"rate -1e300", rateText(-1e300), 63, "-1000000000"},
        {"size 1e300", sizeText(1e300), 63, "9"},
        {"size -1e300", sizeText(-1e300), 63, "-1000000000"},
        {"pair 1e300", memoryPairText(1e300, 1e300), 95, "9"},
        {"pair -1e300", memoryPairText(-1e300, 5), 95, "-9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text.size(), c.length) << c.label;
        // rfind with position 0 can match at the start alone, so this is a starts-with test.
        EXPECT_EQ(c.text.rfind(c.prefix, 0), 0u) << c.label << ": " << c.text;
    }
    // Only the word is required; the sign and unit around it are left open.
    EXPECT_NE(rateText(kNaN).find("nan"), std::string::npos);
    EXPECT_NE(sizeText(kNaN).find("nan"), std::string::npos);
}

// Converting a double outside the int64_t range is undefined in C++, so such values must be
// refused before the cast and give 0. The range is lopsided: -2^63 fits exactly, while 2^63 is
// already one too many. Fractions are cut toward zero, so -59.9 gives -59.
TEST(ViewFormat, WholeNumberRangeChecks) {
    const struct {
        double value;
        int64_t whole;
    } cases[] = {
        {0, 0},
        {59.9, 59},
        {-59.9, -59},
        {9.2e18, 9200000000000000000},
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
        {9223372036854775808.0, 0},
        {1e19, 0},
        {-1e19, 0},
        {1e300, 0},
        {-1e300, 0},
        {kInf, 0},
        {-kInf, 0},
        {kNaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(wholeNumber(c.value), c.whole) << c.value;
}

}  // namespace
