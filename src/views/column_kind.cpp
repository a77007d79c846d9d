/*
 * Turns table cells into values, and into byte strings whose bytewise order is the order of those
 * values. appendValueSortKey picks a parser by ColumnKind, writes a class byte and then the value,
 * and falls back to the caller's textKey for cells that do not parse. The low-level readers take a
 * position and move it past what they read, so the cell parsers are built by chaining them; a cell
 * counts as parsed only when nothing is left over. No state is kept between calls.
 */
#include "views/column_kind.h"

#include <bit>
#include <charconv>
#include <cmath>

#include "views/view_columns.h"

namespace {

// Key classes: the first byte of every non-empty key.
constexpr char kValueClass = 0x01;  // a numeric value, or an IPv4 address
// IPv6 needs a class of its own above kValueClass, so that an IPv6 address follows the IPv4 ones
// whatever their first bytes are.
constexpr char kIpv6Class = 0x02;
constexpr char kUnparsedClass = 0x03;

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

void skipSpaces(std::string_view text, size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
}

size_t skipDigits(std::string_view text, size_t at) {
    while (at < text.size() && isDigit(text[at])) ++at;
    return at;
}

// A decimal number at text[at]: [sign] digits [. digits] [e [sign] digits], at least one digit
// before or after the point. Advances at past it. Infinity and NaN are not numbers here.
bool readDecimal(std::string_view text, size_t& at, bool allowSign, double& value) {
    size_t p = at;
    bool negative = false;
    // The sign is taken here because std::from_chars refuses a leading plus; it is applied to the
    // finished magnitude.
    if (allowSign && p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    const size_t digitsBegin = p;
    size_t intEnd = skipDigits(text, p), end = intEnd;
    size_t fractionDigits = 0;
    if (end < text.size() && text[end] == '.') {
        size_t fractionEnd = skipDigits(text, end + 1);
        fractionDigits = fractionEnd - (end + 1);
        // A point without digits after it is left unread: in "5." the position stops before the
        // point, and a caller that wants the whole cell then fails.
        if (fractionDigits > 0) end = fractionEnd;
    }
    if (intEnd == digitsBegin && fractionDigits == 0) return false;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t e = end + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        size_t exponentEnd = skipDigits(text, e);
        // An e without exponent digits is likewise left as text, so "5e" reads as 5 with "e"
        // remaining.
        if (exponentEnd > e) end = exponentEnd;
    }
    double magnitude = 0;
    auto [ptr, error] = std::from_chars(text.data() + digitsBegin, text.data() + end, magnitude);
    // A magnitude outside the range of double, such as 1e999, comes back as an error and fails the
    // cell.
    if (error != std::errc() || ptr != text.data() + end || !std::isfinite(magnitude)) return false;
    value = negative ? -magnitude : magnitude;
    at = end;
    return true;
}

struct Unit {
    std::string_view name;
    double factor;
};

// A number, optional spaces, then one of the units (ASCII case ignored) or none (factor 1).
bool readScaled(std::string_view text, const Unit* units, size_t unitCount, bool allowSign, double& value) {
    text = trimSpaces(text);
    size_t at = 0;
    double number = 0;
    if (!readDecimal(text, at, allowSign, number)) return false;
    skipSpaces(text, at);
    // The whole remainder must equal a unit name, so "MiB" cannot match "m" and trailing text
    // fails. "1.02 Mbps" gives 1.02 * 1e6 = 1020000.
    std::string_view unit = text.substr(at);
    double factor = 1;
    if (!unit.empty()) {
        const Unit* found = nullptr;
        for (size_t i = 0; i < unitCount && !found; ++i)
            if (equalsIgnoringCase(unit, units[i].name)) found = &units[i];
        if (!found) return false;
        factor = found->factor;
    }
    value = number * factor;
    return std::isfinite(value);
}

constexpr Unit kRateUnits[] = {{"bps", 1}, {"kbps", 1e3}, {"mbps", 1e6}, {"gbps", 1e9}, {"tbps", 1e12}};

constexpr double kKi = 1024.0, kMi = kKi * 1024, kGi = kMi * 1024, kTi = kGi * 1024;
// Single letters and the "ib" forms are powers of 1024, the two-letter forms powers of 1000: "64M"
// is 67108864 but "64MB" is 64000000.
constexpr Unit kSizeUnits[] = {
    {"b", 1},   {"k", kKi},   {"kib", kKi}, {"kb", 1e3}, {"m", kMi},   {"mib", kMi}, {"mb", 1e6},
    {"g", kGi}, {"gib", kGi}, {"gb", 1e9},  {"t", kTi},  {"tib", kTi}, {"tb", 1e12},
};

constexpr Unit kDurationUnits[] = {{"w", 604800}, {"d", 86400}, {"h", 3600}, {"m", 60},
                                   {"min", 60},   {"s", 1},     {"sec", 1},  {"ms", 1e-3}};

// minDigits to maxDigits decimal digits at text[at], as a whole number.
bool readWhole(std::string_view text, size_t& at, size_t minDigits, size_t maxDigits, long long& value) {
    size_t end = skipDigits(text, at);
    size_t digits = end - at;
    // A longer run of digits fails instead of being cut at maxDigits; callers pass at most 9, so n
    // cannot overflow.
    if (digits < minDigits || digits > maxDigits) return false;
    long long n = 0;
    for (size_t i = at; i < end; ++i) n = n * 10 + (text[i] - '0');
    value = n;
    at = end;
    return true;
}

bool readChar(std::string_view text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// "H:MM:SS" (H any number of hours), with an optional fraction of a second.
bool readClock(std::string_view text, size_t& at, double& seconds) {
    long long hours = 0, minutes = 0, wholeSeconds = 0;
    if (!readWhole(text, at, 1, 9, hours) || !readChar(text, at, ':') || !readWhole(text, at, 2, 2, minutes) ||
        !readChar(text, at, ':') || !readWhole(text, at, 2, 2, wholeSeconds))
        return false;
    if (minutes > 59 || wholeSeconds > 60) return false;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        size_t end = skipDigits(text, at + 1);
        if (end == at + 1) return false;
        // The text passed on starts at the point, so ".25" yields 0.25 directly.
        std::from_chars(text.data() + at, text.data() + end, fraction);
        at = end;
    }
    seconds = double(hours) * 3600 + double(minutes) * 60 + double(wholeSeconds) + fraction;
    return true;
}

bool isLetter(char c) { return lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z'; }

// "1w2d3h4m5s" and the like (spaces between the parts allowed); a bare number is seconds.
bool parseDurationParts(std::string_view text, double& seconds) {
    double total = 0;
    size_t at = 0, parts = 0;
    while (at < text.size()) {
        double number = 0;
        if (!readDecimal(text, at, false, number)) return false;
        skipSpaces(text, at);
        size_t unitEnd = at;
        while (unitEnd < text.size() && isLetter(text[unitEnd])) ++unitEnd;
        // The unit is the full run of letters, which keeps "ms" apart from "m".
        std::string_view unit = text.substr(at, unitEnd - at);
        if (unit.empty()) {
            // A number without a unit is accepted only as the whole cell: "90" is 90 seconds,
            // while "1h30" fails.
            if (parts > 0 || at != text.size()) return false;
            seconds = number;
            return true;
        }
        const Unit* found = nullptr;
        for (const Unit& candidate : kDurationUnits)
            if (equalsIgnoringCase(unit, candidate.name)) found = &candidate;
        if (!found) return false;
        // "23h58m" adds 23 * 3600 and 58 * 60, giving 86280; units may come in any order or
        // repeat.
        total += number * found->factor;
        ++parts;
        at = unitEnd;
        skipSpaces(text, at);
    }
    seconds = total;
    return parts > 0 && std::isfinite(total);
}

// "3d 04:17:09" (the uptime text), "04:17:09", or parts with units.
bool parseDuration(std::string_view text, double& seconds) {
    text = trimSpaces(text);
    long long days = 0;
    size_t at = 0;
    // Days before a clock: "3d 04:17:09" is 3 * 86400 + 15429 = 274629. Where no clock follows, as
    // in "3d4h", the attempt is dropped and parseDurationParts reads the cell from its start.
    if (readWhole(text, at, 1, 9, days) && at < text.size() && lowerAscii(text[at]) == 'd') {
        ++at;
        skipSpaces(text, at);
        double clock = 0;
        if (readClock(text, at, clock) && at == text.size()) {
            seconds = double(days) * 86400 + clock;
            return true;
        }
    }
    double clock = 0;
    // The attempt above may have moved the position, so the clock is tried again from the
    // beginning.
    at = 0;
    if (readClock(text, at, clock) && at == text.size()) {
        seconds = clock;
        return true;
    }
    return parseDurationParts(text, seconds);
}

bool readIpv4(std::string_view text, size_t& at, uint8_t* bytes) {
    // Works on a copy of the position so that at moves only for a complete address; bytes may be
    // partly written on failure.
    size_t p = at;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && !readChar(text, p, '.')) return false;
        long long octet = 0;
        if (!readWhole(text, p, 1, 3, octet) || octet > 255) return false;
        bytes[part] = uint8_t(octet);
    }
    at = p;
    return true;
}

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    c = lowerAscii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Eight groups of up to four hex digits, "::" standing for one or more zero groups, and the last
// two groups optionally written as an IPv4 address.
bool readIpv6(std::string_view text, size_t& at, uint8_t* bytes) {
    uint16_t groups[8] = {};
    // count is the number of groups stored, gap the index at which "::" stood, or -1 for none.
    int count = 0, gap = -1;
    size_t p = at;
    if (text.substr(p, 2) == "::") {
        gap = 0;
        p += 2;
    }
    while (p < text.size() && count < 8) {
        // Only a "::" may end the address (before a prefix, a range or the end).
        if (hexValue(text[p]) < 0) {
            // gap equals count only right after a "::", so "fe80::/64" ends here while a stray
            // character elsewhere fails.
            if (gap == count) break;
            return false;
        }
        // An embedded IPv4 address takes the last two groups.
        size_t v4 = p;
        uint8_t quad[4];
        if (count <= 6 && readIpv4(text, v4, quad) && (v4 == text.size() || text[v4] != ':')) {
            groups[count++] = uint16_t(quad[0] << 8 | quad[1]);
            groups[count++] = uint16_t(quad[2] << 8 | quad[3]);
            p = v4;
            break;
        }
        size_t digits = 0;
        unsigned group = 0;
        while (p < text.size() && digits < 5 && hexValue(text[p]) >= 0) {
            group = group * 16 + unsigned(hexValue(text[p++]));
            ++digits;
        }
        if (digits == 0 || digits > 4) return false;
        groups[count++] = uint16_t(group);
        if (text.substr(p, 2) == "::") {
            if (gap >= 0) return false;
            gap = count;
            p += 2;
        } else if (p < text.size() && text[p] == ':') {
            ++p;
            if (p >= text.size() || hexValue(text[p]) < 0) return false;
        } else {
            break;
        }
    }
    if (gap < 0 && count != 8) return false;
    // The gap must stand for at least one group, so eight written groups leave no room for it.
    if (gap >= 0 && count > 7) return false;
    uint16_t full[8] = {};
    if (gap < 0) {
        std::copy(groups, groups + 8, full);
    } else {
        std::copy(groups, groups + gap, full);
        // Groups after the gap move to the end: for "fe80::1" gap is 1 and count 2, so fe80 goes
        // to full[0] and 1 to full[7], with zeros between.
        std::copy(groups + gap, groups + count, full + 8 - (count - gap));
    }
    for (int i = 0; i < 8; ++i) {
        bytes[2 * i] = uint8_t(full[i] >> 8);
        bytes[2 * i + 1] = uint8_t(full[i]);
    }
    at = p;
    return true;
}

bool readAddress(std::string_view text, size_t& at, bool& ipv6, uint8_t* bytes) {
    size_t p = at;
    // IPv4 is tried first and must be followed by the end, a prefix or a range. Otherwise the text
    // is read again as IPv6, which on success overwrites all sixteen bytes.
    if (readIpv4(text, p, bytes) && (p == text.size() || text[p] == '/' || text[p] == '-')) {
        ipv6 = false;
        at = p;
        return true;
    }
    p = at;
    if (!readIpv6(text, p, bytes)) return false;
    // A zone ("%ether1") names the link of a link-local address; it does not order.
    if (p < text.size() && text[p] == '%') {
        size_t zoneEnd = p + 1;
        while (zoneEnd < text.size() && text[zoneEnd] != '/') ++zoneEnd;
        if (zoneEnd == p + 1) return false;
        p = zoneEnd;
    }
    ipv6 = true;
    at = p;
    return true;
}

void appendBigEndian(uint64_t bits, std::string& keys) {
    // The highest byte goes first so that comparing the bytes as unsigned compares the numbers.
    for (int shift = 56; shift >= 0; shift -= 8) keys.push_back(char(bits >> shift));
}

// Doubles as unsigned integers in the same order: negatives reversed below the positives.
void appendOrderedDouble(double value, std::string& keys) {
    // Without this step -0 would give a key starting 0x7F and 0 one starting 0x80, two keys for
    // equal values.
    if (value == 0) value = 0;  // -0 and 0 are one value
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // Setting the sign bit lifts positives above negatives, and inverting negatives puts the
    // larger magnitude lower: -2 begins 0x3FFF, -1 begins 0x400F and 1 begins 0xBFF0.
    bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    appendBigEndian(bits, keys);
}

}  // namespace

bool parseNumberCell(std::string_view text, double& value) {
    text = trimSpaces(text);
    size_t at = 0;
    double number = 0;
    if (!readDecimal(text, at, true, number)) return false;
    skipSpaces(text, at);
    // The percent sign is skipped without scaling: "36%" is 36.
    if (at < text.size() && text[at] == '%') ++at;
    if (at != text.size()) return false;
    value = number;
    return true;
}

bool parseRateCell(std::string_view text, double& bitsPerSecond) {
    return readScaled(text, kRateUnits, std::size(kRateUnits), true, bitsPerSecond);
}

bool parseSizeCell(std::string_view text, double& bytes) {
    return readScaled(text, kSizeUnits, std::size(kSizeUnits), true, bytes);
}

bool parseDurationCell(std::string_view text, double& seconds) { return parseDuration(text, seconds); }

bool parseDateCell(std::string_view text, double& orderValue) {
    text = trimSpaces(text);
    size_t at = 0;
    long long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readWhole(text, at, 4, 4, year) || !readChar(text, at, '-') || !readWhole(text, at, 1, 2, month) ||
        !readChar(text, at, '-') || !readWhole(text, at, 1, 2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    double fraction = 0;
    if (at < text.size() && (text[at] == ' ' || text[at] == 'T')) {
        ++at;
        if (!readWhole(text, at, 1, 2, hour) || !readChar(text, at, ':') || !readWhole(text, at, 2, 2, minute))
            return false;
        if (at < text.size() && text[at] == ':') {
            ++at;
            if (!readWhole(text, at, 2, 2, second)) return false;
            if (at < text.size() && text[at] == '.') {
                size_t end = skipDigits(text, at + 1);
                if (end == at + 1) return false;
                std::from_chars(text.data() + at, text.data() + end, fraction);
                at = end;
            }
        }
        if (hour > 23 || minute > 59 || second > 60) return false;
    }
    if (at < text.size() && text[at] == 'Z') ++at;
    if (at != text.size()) return false;
    // Each month takes 31 slots, so dates stay in order without a calendar: 2024-04-30 is day
    // 753050 and 2024-05-01 is day 753052.
    double days = (double(year) * 12 + double(month - 1)) * 31 + double(day - 1);
    orderValue = days * 86400 + double(hour * 3600 + minute * 60 + second) + fraction;
    return true;
}

bool parseAddressCell(std::string_view text, AddressValue& value) {
    text = trimSpaces(text);
    // Filled apart and copied at the end, so value is untouched when the cell fails.
    AddressValue parsed;
    size_t at = 0;
    if (!readAddress(text, at, parsed.ipv6, parsed.bytes.data())) return false;
    const int bits = parsed.ipv6 ? 128 : 32;
    parsed.prefix = bits;
    if (at < text.size() && text[at] == '/') {
        ++at;
        long long prefix = 0;
        if (!readWhole(text, at, 1, 3, prefix) || prefix > bits) return false;
        parsed.prefix = int(prefix);
    } else if (at < text.size() && text[at] == '-') {
        ++at;
        bool endIpv6 = false;
        // Both ends must be of one family. A range keeps the full-length prefix set above, as a
        // prefix and a range exclude each other.
        if (!readAddress(text, at, endIpv6, parsed.rangeEnd.data()) || endIpv6 != parsed.ipv6) return false;
        parsed.range = true;
    }
    if (at != text.size()) return false;
    value = parsed;
    return true;
}

// value counts only when this returns true: readScaled, for one, stores its product before testing
// it.
bool numericCellValue(ColumnKind kind, std::string_view text, double& value) {
    switch (kind) {
        case ColumnKind::Number: return parseNumberCell(text, value);
        case ColumnKind::Rate: return parseRateCell(text, value);
        case ColumnKind::Size: return parseSizeCell(text, value);
        case ColumnKind::Duration: return parseDurationCell(text, value);
        case ColumnKind::Date: return parseDateCell(text, value);
        case ColumnKind::Text:
        case ColumnKind::Address: return false;
    }
    return false;
}

ColumnKind columnKindOf(std::string_view viewKey, int column) {
    const std::span<const ColumnDef> columns = viewColumns(viewKey);
    return column >= 0 && size_t(column) < columns.size() ? columns[size_t(column)].kind : ColumnKind::Text;
}

void appendValueSortKey(ColumnKind kind, std::string_view text, SortKeyAppender textKey, std::string& keys) {
    if (kind == ColumnKind::Text) return textKey(text, keys);
    // A key without bytes sorts before one with a class byte. A cell of spaces is not empty and
    // ends up among the unparsed.
    if (text.empty()) return;
    if (kind == ColumnKind::Address) {
        AddressValue address;
        if (parseAddressCell(text, address)) {
            const size_t length = address.ipv6 ? 16 : 4;
            keys.push_back(address.ipv6 ? kIpv6Class : kValueClass);
            keys.append(reinterpret_cast<const char*>(address.bytes.data()), length);
            keys.push_back(char(address.prefix));
            // A range adds its end, so it follows the single address it starts with, and ranges
            // with one start are ordered by their end.
            if (address.range) keys.append(reinterpret_cast<const char*>(address.rangeEnd.data()), length);
            return;
        }
    } else {
        double value = 0;
        if (numericCellValue(kind, text, value)) {
            keys.push_back(kValueClass);
            appendOrderedDouble(value, keys);
            return;
        }
    }
    keys.push_back(kUnparsedClass);
    textKey(text, keys);
}
