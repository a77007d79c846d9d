// Helpers shared by the router model's handlers: texts, addresses, Base64,
// request members and the clock.
#include "router_state.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <ctime>

// Leaves by exception, so callers need no return after it; textMember ends on this call without
// returning a value.
void refuse(std::string reason) { throw Refusal{std::move(reason)}; }

// Uses the steady clock, so setting the host's time neither jumps the model forward nor takes it
// back.
double modelSeconds(const RouterModel& m) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m.started).count();
}

// A negative rebootAt means no reboot yet, and bootUptime counts as time already run. After a
// reboot only the time since then counts: rebootAt 100 and seconds 130.7 give 30.
long uptimeSeconds(const RouterModel& m, double seconds) {
    if (seconds < 0) seconds = 0;
    if (m.rebootAt >= 0) return seconds > m.rebootAt ? static_cast<long>(seconds - m.rebootAt) : 0;
    return m.bootUptime + static_cast<long>(seconds);
}

std::string wallClockText(long offsetSeconds) {
    std::time_t t = std::time(nullptr) + offsetSeconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void logEvent(RouterModel& m, const std::string& text) {
    // Keep the event log bounded like a router's memory log.
    constexpr size_t keep = 5000;
    // Drops the oldest 500 lines in one go, so moving the remaining lines to the front is paid
    // once per 500 events and not for each one.
    if (m.logLines.size() >= keep) m.logLines.erase(m.logLines.begin(), m.logLines.begin() + keep / 10);
    m.logLines.push_back(wallClockText() + " " + text);
    // The cached log text no longer matches logLines, so whoever adds lines must clear this flag.
    m.logCacheValid = false;
}

// Only the uptime base and the log change here; the rest of the model keeps its state. The two
// entries frame the moment stored in rebootAt.
void pretendReboot(RouterModel& m, const std::string& why) {
    logEvent(m, "info system: " + why + ", rebooting");
    m.rebootAt = modelSeconds(m);
    logEvent(m, "info system: router started, TessalyOS " + m.version + " on " + m.board);
}

// --- 8-bit texts through the JSON library

namespace {

// Length of the valid UTF-8 sequence at p (as the JSON library accepts it), 0 if none.
size_t utf8Length(const unsigned char* p, size_t left) {
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    auto cont = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
        if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        // This refuses overlong forms below U+10000, and the next check refuses values above
        // U+10FFFF.
        if (c == 0xF0 && p[1] < 0x90) return 0;
        if (c == 0xF4 && p[1] >= 0x90) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

// A stray byte b becomes U+10FF00 + b: F4 8F BC|BD|BE|BF xx.
std::string mapInputBytes(std::string_view in) {
    // Valid sequences are copied whole and each other byte grows to four. Byte E9 standing alone
    // becomes U+10FFE9, written F4 8F BF A9, which unmapOutputBytes turns back into E9.
    std::string out;
    out.reserve(in.size());
    auto p = reinterpret_cast<const unsigned char*>(in.data());
    size_t i = 0;
    while (i < in.size()) {
        size_t n = utf8Length(p + i, in.size() - i);
        if (n) {
            out.append(in.data() + i, n);
            i += n;
            continue;
        }
        unsigned cp = 0x10FF00u + p[i];
        out += static_cast<char>(0xF4);
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        // Steps over one byte only, so a valid sequence that starts right after the stray byte is
        // still recognised.
        ++i;
    }
    return out;
}

// Works in place: four bytes shrink to one, so the write position w never overtakes the read
// position r. Text without an F4 byte returns at once, unchanged.
void unmapOutputBytes(std::string& text) {
    size_t at = text.find('\xF4');
    if (at == std::string::npos) return;
    size_t w = at;
    for (size_t r = at; r < text.size();) {
        auto b = reinterpret_cast<const unsigned char*>(text.data() + r);
        if (b[0] == 0xF4 && r + 3 < text.size() && b[1] == 0x8F && b[2] >= 0xBC && b[2] <= 0xBF &&
            (b[3] & 0xC0) == 0x80) {
            // The low two bits of the third byte and the low six of the fourth form the byte: BF
            // A9 gives C0 | 29 = E9.
            text[w++] = static_cast<char>(((b[2] & 0x03) << 6) | (b[3] & 0x3F));
            r += 4;
        } else {
            text[w++] = text[r++];
        }
    }
    text.resize(w);
}

// --- hand-built JSON

void appendJsonString(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
            }
        } else {
            out += ch;
        }
    }
    out += '"';
}

void appendUint(std::string& out, uint64_t v) {
    // Digits are filled in from the end of the buffer. The largest 64-bit value has 20 digits, so
    // 24 places suffice, and the do loop makes zero come out as "0".
    char buf[24];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    out.append(p, buf + sizeof buf);
}

// The highest byte comes first: 0xC0A80101 gives 192.168.1.1.
void appendIpv4(std::string& out, uint32_t addr) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        appendUint(out, (addr >> shift) & 0xFF);
        if (shift) out += '.';
    }
}

std::string ipv4Text(uint32_t addr) {
    std::string s;
    appendIpv4(s, addr);
    return s;
}

// Takes exactly four decimal parts of one to three digits, with nothing before or after them.
// Leading zeros stay decimal, so 010 means 10. The result is written only on success.
bool parseIpv4(std::string_view s, uint32_t& out) {
    uint32_t addr = 0;
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part) {
            if (i >= s.size() || s[i] != '.') return false;
            ++i;
        }
        size_t start = i;
        unsigned v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) v = v * 10 + unsigned(s[i++] - '0');
        if (i == start || v > 255) return false;
        addr = (addr << 8) | v;
    }
    if (i != s.size()) return false;
    out = addr;
    return true;
}

bool parseIpv4Net(std::string_view s, uint32_t& addr, int& prefix) {
    size_t slash = s.find('/');
    if (!parseIpv4(s.substr(0, slash), addr)) return false;
    prefix = 32;
    if (slash == std::string_view::npos) return true;
    long p = 0;
    if (!parseNumber(s.substr(slash + 1), 0, 32, p)) return false;
    prefix = static_cast<int>(p);
    return true;
}

bool isIpAddress(const std::string& s) {
    unsigned char buf[16];
    return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

bool isPlainName(std::string_view s) {
    if (s.empty() || s.size() > 63) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// Accepts digits only, so signs and spaces fail. The limit of ten digits keeps v below
// 10,000,000,000, within a 64-bit long, before the range is checked. On failure out stays
// untouched.
bool parseNumber(std::string_view s, long lo, long hi, long& out) {
    if (s.empty() || s.size() > 10) return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// --- Base64

static const char b64chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += b64chars[v >> 18];
        out += b64chars[(v >> 12) & 63];
        out += b64chars[(v >> 6) & 63];
        out += b64chars[v & 63];
    }
    // One or two bytes are left over: "M" gives TQ== and "Ma" gives TWE=.
    if (i < bytes.size()) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += b64chars[v >> 18];
        out += b64chars[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? b64chars[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Strict but tolerant of line breaks and spaces; padding is optional.
bool base64Decode(std::string_view text, std::string& bytes) {
    bytes.clear();
    // Older bits may run off the top of acc; only the lowest bits, counted by bits, are still to
    // be written.
    uint32_t acc = 0;
    int bits = 0;
    bool padded = false;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        // The zero character is excluded first, because strchr would match it with the terminator
        // of b64chars. After padding, only further padding or white space may follow.
        const char* at = c ? std::strchr(b64chars, c) : nullptr;
        if (!at || padded) return false;
        acc = (acc << 6) | uint32_t(at - b64chars);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return bits < 6;  // a lone trailing character carries no whole byte
}

void wipe(std::string& s) {
    // The volatile pointer keeps the compiler from dropping writes to memory that is not read
    // again.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// --- request members and answers

std::string textMember(const Json& body, const char* name) {
    // A missing or null member reads as empty text and a number as its digits, so 42 and "42" are
    // the same to callers. Booleans, arrays and objects are refused.
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number()) return it->dump();
    refuse(std::string(name) + " must be a text");
}

std::string requiredMember(const Json& body, const char* name) {
    std::string v = textMember(body, name);
    if (v.empty()) refuse(std::string(name) + " is required");
    return v;
}

std::string okAnswer(Json members) {
    Json a = {{"ok", true}};
    // A member called ok in the given object replaces the true set above.
    for (auto& [k, v] : members.items()) a[k] = std::move(v);
    return a.dump();
}

// The first match wins, and a record without the key compares as empty text. The pointer leads
// into the table itself, so adding or erasing records can invalidate it.
Json* findRecord(Json& table, const char* key, const std::string& value) {
    for (auto& r : table)
        if (r.value(key, std::string()) == value) return &r;
    return nullptr;
}
