// Decimal text to double without the C locale: the reader's numbers and
// asNumber of strings.
#include "json/json_internal.h"

#include <charconv>
#include <limits>

namespace {

// Powers of ten up to 1e22 are the ones a double holds exactly, which the short path in
// jsonDecimalPrefix depends on.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Characters below '0' wrap to large unsigned values, so one comparison checks both ends.
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

}  // namespace

// One scan finds where the number ends and gathers its digits in m and its power of ten in scale.
// Short numbers are computed from those; the rest go to from_chars over the same stretch of text.
double jsonDecimalPrefix(const char* s, const char* e) {
    const char* p = s;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* mantissa = p;
    uint64_t m = 0;
    int digits = 0;     // significant digits held in m
    int64_t scale = 0;  // value = m * 10^scale (before the exponent)
    bool inexact = false;
    bool any = false;
    for (; p < e && isDigit(*p); ++p) {
        any = true;
        if (m == 0 && *p == '0') continue;
        // Nineteen digits always fit in 64 bits; a twentieth might not.
        if (digits < 19) {
            m = m * 10 + static_cast<unsigned>(*p - '0');
            ++digits;
        } else {
            // A dropped digit before the point still makes the value ten times larger; one dropped
            // after it does not.
            ++scale;
            inexact = true;
        }
    }
    if (p < e && *p == '.') {
        ++p;
        for (; p < e && isDigit(*p); ++p) {
            any = true;
            if (digits < 19) {
                // Zeros before the first significant digit move the scale but do not count: 0.05
                // gives m = 5, digits = 1, scale = -2.
                if (m != 0 || *p != '0') ++digits;
                m = m * 10 + static_cast<unsigned>(*p - '0');
                --scale;
            } else {
                inexact = true;
            }
        }
    }
    if (!any) return 0.0;
    int64_t exponent = 0;
    if (p < e && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool negExp = false;
        if (q < e && (*q == '+' || *q == '-')) {
            negExp = *q == '-';
            ++q;
        }
        // An "e" without digits after it is not part of the number, so "5em" reads as 5.
        if (q < e && isDigit(*q)) {
            for (; q < e && isDigit(*q); ++q) {
                // Stops growing past a billion, so a long run of exponent digits cannot overflow.
                if (exponent < 1000000000) exponent = exponent * 10 + (*q - '0');
            }
            if (negExp) exponent = -exponent;
            p = q;
        }
    }
    if (m == 0) return negative ? -0.0 : 0.0;
    int64_t exp10 = scale + exponent;
    double d;
    if (!inexact && m <= (uint64_t{1} << 53) && exp10 >= -22 && exp10 <= 22) {
        // Both operands are exact, so one IEEE operation rounds correctly.
        d = static_cast<double>(m);
        // 12.5 has m = 125 and exp10 = -1, so 125 / 10. Dividing avoids 0.1, which has no exact
        // double.
        d = exp10 < 0 ? d / kPow10[-exp10] : d * kPow10[exp10];
    } else {
        // Starts after the sign, because from_chars rejects a leading "+"; the sign is applied at
        // the end.
        auto r = std::from_chars(mantissa, p, d, std::chars_format::general);
        // from_chars leaves d unset here, so the decimal magnitude decides: 1e400 gives 1 + 400,
        // hence infinity, and 1e-400 gives 1 - 400, hence 0.
        if (r.ec == std::errc::result_out_of_range)
            d = digits + exp10 > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        else if (r.ec != std::errc())
            d = 0.0;
    }
    return negative ? -d : d;
}
