/*
 * Keeps a short newest-first list of sign-ins and turns each entry into one line of text and back.
 * Writing escapes the fields and joins them with a separator; reading splits first, then decodes
 * and applies the same checks as a new sign-in. Both rememberRouter and the loading code use
 * sameRecentRouter, so one router and user take a single place. Nothing is stored here: the caller
 * holds the list, and an IniText or a vector of values carries the text.
 */
#include "login/recent_routers.h"

#include <algorithm>

#include "app/settings.h"
#include "net/pin.h"
#include "net/router_address.h"

namespace {

constexpr char kSeparator = '|';
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Changes A to Z only and ignores the locale, so matching gives the same result on every system.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// A space needs escaping only as a field's first or last byte; inside a field it stays readable.
bool escaped(unsigned char c, bool atEnd) {
    return c < 0x20 || c >= 0x7F || c == '%' || c == kSeparator || c == '"' || (atEnd && c == ' ');
}

// Appends to out, one byte or three per input byte: "a|b" becomes "a%7Cb". As the separator never
// appears unescaped within a field, a value can be split before it is decoded.
void appendField(std::string_view field, std::string& out) {
    for (size_t i = 0; i < field.size(); ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (escaped(c, i == 0 || i + 1 == field.size())) {
            out.push_back('%');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 15]);
        } else {
            out.push_back(char(c));
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lowerAscii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reverses appendField and accepts hex digits in either case. On failure out may hold a partial
// text.
bool decodeField(std::string_view field, std::string& out) {
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out.push_back(field[i]);
            continue;
        }
        // Both digits must exist: "%4" fails, while "%41" gives 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= field.size()) return false;
        const int high = hexValue(field[i + 1]), low = hexValue(field[i + 2]);
        if (high < 0 || low < 0) return false;
        out.push_back(char(high * 16 + low));
        i += 2;
    }
    return true;
}

bool hasControlCharacter(std::string_view text) {
    // The cast keeps bytes from 0x80 up from counting as negative, and so as control characters,
    // where char is signed.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// An edit field gives neither an empty text, nor one beyond its limit, nor a control character.
bool fromSignIn(const RecentRouter& entry) {
    if (hasControlCharacter(entry.address) || hasControlCharacter(entry.user)) return false;
    if (entry.address.empty() || entry.address.size() > kRecentAddressLimit) return false;
    if (entry.user.empty() || entry.user.size() > kRecentUserLimit) return false;
    if (!entry.pinnedKey.empty() && (entry.allowUnencrypted || !isValidPin(entry.pinnedKey))) return false;
    return true;
}

}  // namespace

bool sameRecentRouter(const RecentRouter& a, const RecentRouter& b) {
    if (a.user != b.user) return false;
    RouterEndpoint first, second;
    if (parseRouterAddress(a.address, first) && parseRouterAddress(b.address, second))
        return first.secure == second.secure && first.port == second.port &&
               equalIgnoringAsciiCase(first.host, second.host);
    return equalIgnoringAsciiCase(a.address, b.address);
}

bool rememberRouter(RecentRouters& routers, const RecentRouter& entry) {
    if (!fromSignIn(entry)) return false;
    // Erasing before inserting moves a known router to the top with its new flag and pin. A full
    // list without a match grows to 11, and the resize drops the oldest.
    std::erase_if(routers, [&](const RecentRouter& known) { return sameRecentRouter(known, entry); });
    routers.insert(routers.begin(), entry);
    if (routers.size() > kRecentRouterLimit) routers.resize(kRecentRouterLimit);
    return true;
}

std::vector<size_t> matchingRouters(const RecentRouters& routers, std::string_view typed) {
    std::vector<size_t> matches;
    for (size_t i = 0; i < routers.size(); ++i)
        if (startsWithIgnoringAsciiCase(routers[i].address, typed)) matches.push_back(i);
    return matches;
}

std::string recentRouterKey(size_t index) { return "Router" + std::to_string(index + 1); }

std::string recentRouterValue(const RecentRouter& entry) {
    std::string value;
    appendField(entry.address, value);
    value.push_back(kSeparator);
    appendField(entry.user, value);
    value.push_back(kSeparator);
    value.push_back(entry.allowUnencrypted ? '1' : '0');
    value.push_back(kSeparator);
    appendField(entry.pinnedKey, value);
    return value;
}

bool parseRecentRouterValue(std::string_view value, RecentRouter& entry) {
    std::string_view fields[4];
    for (size_t i = 0; i < 4; ++i) {
        // The fourth field takes all that is left, so a surplus separator ends up in it and is
        // rejected below.
        const size_t end = i < 3 ? value.find(kSeparator) : value.size();
        if (end == std::string_view::npos) return false;
        fields[i] = value.substr(0, end);
        // The last field ends at the end of the value, where end + 1 would be one past its size;
        // min keeps remove_prefix in range.
        value.remove_prefix(std::min(end + 1, value.size()));
    }
    if (fields[3].find(kSeparator) != std::string_view::npos) return false;
    if (fields[2] != "0" && fields[2] != "1") return false;
    RecentRouter parsed;
    parsed.allowUnencrypted = fields[2] == "1";
    // The checks run on the decoded text, so an escaped control character such as %0A is refused
    // too.
    if (!decodeField(fields[0], parsed.address) || !decodeField(fields[1], parsed.user) ||
        !decodeField(fields[3], parsed.pinnedKey) || !fromSignIn(parsed))
        return false;
    // The caller's entry changes only once the whole value has passed.
    entry = std::move(parsed);
    return true;
}

RecentRouters recentRoutersFromValues(const std::vector<std::string>& valuesByKey) {
    RecentRouters routers;
    for (size_t i = 0; i < valuesByKey.size() && i < kRecentRouterLimit; ++i) {
        RecentRouter entry;
        if (!parseRecentRouterValue(valuesByKey[i], entry)) continue;
        // Values come newest first, so the entry already in the list is the newer one.
        if (std::any_of(routers.begin(), routers.end(),
                        [&](const RecentRouter& known) { return sameRecentRouter(known, entry); }))
            continue;
        routers.push_back(std::move(entry));
    }
    return routers;
}

RecentRouters loadRecentRouters(const IniText& ini) {
    std::vector<std::string> values;
    for (size_t i = 0; i < kRecentRouterLimit; ++i)
        values.push_back(ini.getString(kRecentRoutersSection, recentRouterKey(i), "", kRecentRouterValueBuffer));
    return recentRoutersFromValues(values);
}

void saveRecentRouters(const RecentRouters& routers, IniText& ini) {
    for (size_t i = 0; i < kRecentRouterLimit; ++i)
        ini.set(kRecentRoutersSection, recentRouterKey(i), i < routers.size() ? recentRouterValue(routers[i]) : "");
}
