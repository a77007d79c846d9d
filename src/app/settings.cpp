/*
 * Reads and edits INI text in memory and moves the settings between it and the globals below. find
 * scans the text line by line and reports byte offsets; getInt and getString cut the value out at
 * these offsets, and set splices a new one in, leaving the other lines untouched. The offsets hold
 * only until the text changes, so each access searches again. loadSettingsFrom also passes host
 * and user through settingsTextFromFile to get UTF-8.
 */
#include "app/settings.h"

#include <cctype>
#include <climits>
#include <string>

int themeIndex = 0;
bool showGridLines = true;
std::string lastHost;
std::string lastUser;

bool themeValueAccepted(long long rawValue) {
    // The profile functions hand back an unsigned int: -1 arrives as 4294967295.
    return static_cast<unsigned int>(rawValue) <= 3u;
}

std::string settingsTextFromFile(std::string_view raw, AnsiToUtf8 ansiToUtf8) {
    if (isValidUtf8(raw)) return std::string(raw);
    if (raw.size() == kSettingsTextMax) {
        // The read stops after kSettingsTextMax bytes, which may fall inside a character.
        size_t lastStart = raw.size() - 1;
        // Steps back over at most three continuation bytes to a possible lead byte: for a text
        // ending in E2 82 it stops at E2, and both bytes are dropped as one cut character.
        while (lastStart > 0 && raw.size() - lastStart < 4 &&
               (static_cast<unsigned char>(raw[lastStart]) & 0xC0) == 0x80)
            --lastStart;
        const std::string_view whole = raw.substr(0, lastStart);
        if (decodeUtf8(raw, lastStart).cutAtEnd && isValidUtf8(whole)) return std::string(whole);
    }
    // Neither whole nor merely cut UTF-8, so the bytes are taken as ANSI.
    return ansiToUtf8(raw);
}

namespace {

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// One physical line of the text: [begin, end) without its line break, next = start of the following line.
struct Line {
    size_t begin, end, next;
};

Line lineAt(const std::string& text, size_t pos) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    // For a pos inside the text, next lies beyond it, which is what lets the loop in find end.
    size_t next = nl == std::string::npos ? text.size() : nl + 1;
    if (end > pos && text[end - 1] == '\r') --end;
    return {pos, end, next};
}

bool sectionHeader(std::string_view line, std::string_view& name) {
    line = trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    // Text after the bracket is ignored, so "[ UI ] x" names UI.
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = trim(line.substr(1, close - 1));
    return true;
}

bool keyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') return false;
    // The first equals sign splits the line: "a=b=c" has the value "b=c". An empty value still
    // points into the text, so set can fill it in place.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

// Where a key lives in the text, or where the section ends.
struct Lookup {
    bool sectionFound = false;
    bool keyFound = false;
    size_t valueBegin = 0, valueEnd = 0;  // of the key's value (keyFound)
    size_t insertAt = 0;                  // just after the section's last key line (sectionFound)
};

Lookup find(const std::string& text, std::string_view section, std::string_view key) {
    Lookup r;
    bool inSection = false;
    for (size_t pos = 0; pos < text.size();) {
        Line ln = lineAt(text, pos);
        std::string_view line(text.data() + ln.begin, ln.end - ln.begin);
        std::string_view name, k, v;
        if (sectionHeader(line, name)) {
            if (inSection) return r;  // first matching section only
            inSection = sameName(name, section);
            if (inSection) {
                r.sectionFound = true;
                r.insertAt = ln.next;
            }
        } else if (inSection && keyLine(line, k, v)) {
            if (sameName(k, key)) {
                r.keyFound = true;
                r.valueBegin = static_cast<size_t>(v.data() - text.data());
                r.valueEnd = r.valueBegin + v.size();
                return r;
            }
            // Blank and comment lines do not move this, so a new key lands above those that close
            // a section.
            r.insertAt = ln.next;
        }
        pos = ln.next;
    }
    return r;
}

}  // namespace

int IniText::getInt(std::string_view section, std::string_view key, int fallback) const {
    Lookup r = find(text, section, key);
    if (!r.keyFound || r.valueEnd == r.valueBegin) return fallback;
    // Leading decimal number; anything non-numeric reads as 0, overflow saturates.
    std::string_view v(text.data() + r.valueBegin, r.valueEnd - r.valueBegin);
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        // Testing after each digit keeps n far from overflowing long long. -2147483648 also ends
        // up here and comes out exact, as n becomes 2147483648 before the negation.
        if (n > INT_MAX) {
            n = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
            break;
        }
    }
    return static_cast<int>(negative ? -n : n);
}

std::string IniText::getString(std::string_view section, std::string_view key, std::string_view fallback,
                               size_t bufferSize) const {
    if (bufferSize == 0) return {};
    Lookup r = find(text, section, key);
    std::string_view v =
        r.keyFound ? std::string_view(text.data() + r.valueBegin, r.valueEnd - r.valueBegin) : fallback;
    // bufferSize counts a terminator, so 16 allows 15 bytes. The fallback is cut the same way.
    return std::string(v.substr(0, bufferSize - 1));
}

void IniText::set(std::string_view section, std::string_view key, std::string_view value) {
    Lookup r = find(text, section, key);
    if (r.keyFound) {
        // Only the trimmed value is replaced; blanks around it and the line break stay.
        text.replace(r.valueBegin, r.valueEnd - r.valueBegin, value);
        return;
    }
    std::string line = std::string(key) + "=" + std::string(value) + "\r\n";
    // With "[UI]" as the whole text, insertAt is 4 and the header needs a line break before the
    // key.
    if (r.sectionFound) {
        // A section at the very end of a text without a final line break.
        if (r.insertAt == text.size() && !text.empty() && text.back() != '\n') line.insert(0, "\r\n");
        text.insert(r.insertAt, line);
        return;
    }
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += "[" + std::string(section) + "]\r\n" + line;
}

void loadSettingsFrom(const IniText& ini, AnsiToUtf8 ansiToUtf8) {
    int theme = ini.getInt("UI", "Theme", 0);
    // A rejected value leaves themeIndex as it was.
    if (themeValueAccepted(theme)) themeIndex = theme;
    showGridLines = ini.getInt("UI", "GridLines", 1) != 0;
    // The extra byte lets a full kSettingsTextMax bytes through, the length at which
    // settingsTextFromFile looks for a cut character.
    lastHost = settingsTextFromFile(ini.getString("Session", "LastHost", "", kSettingsTextMax + 1), ansiToUtf8);
    lastUser = settingsTextFromFile(ini.getString("Session", "LastUser", "root", kSettingsTextMax + 1), ansiToUtf8);
}

void saveSettingsTo(IniText& ini) {
    ini.set("UI", "Theme", std::to_string(themeIndex));
    ini.set("UI", "GridLines", showGridLines ? "1" : "0");
    // An empty name is not written, so the value stored earlier survives.
    if (!lastHost.empty()) ini.set("Session", "LastHost", lastHost);
    if (!lastUser.empty()) ini.set("Session", "LastUser", lastUser);
}
