// Request bodies are assembled as text; values are always written as strings.
#include "json/json.h"

namespace {

// Bytes the quoted form of one character takes.
size_t quotedWidth(unsigned char c) {
    switch (c) {
        case '\t':
        case '\n':
        case '\r':
        case '"':
        case '\\': return 2;
        default: return c < 0x20 ? 6 : 1;
    }
}

size_t quotedLength(std::string_view text) {
    size_t length = 2;
    for (char ch : text) length += quotedWidth(static_cast<unsigned char>(ch));
    return length;
}

// `out` has room reserved: secrets pass through here, and a reallocation would leave an unwiped copy behind.
void appendQuoted(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
                break;
        }
    }
    out.push_back('"');
}

}  // namespace

std::string jsonQuote(std::string_view text) {
    std::string out;
    out.reserve(quotedLength(text));
    appendQuoted(out, text);
    return out;
}

std::string jsonObjectFromPairs(const JsonPairs& pairs) {
    size_t length = pairs.empty() ? 2 : 1 + 2 * pairs.size();  // braces, colons and commas
    for (const auto& [name, value] : pairs) length += quotedLength(name) + quotedLength(value);
    std::string out;
    out.reserve(length);
    out.push_back('{');
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i != 0) out.push_back(',');
        appendQuoted(out, pairs[i].first);
        out.push_back(':');
        appendQuoted(out, pairs[i].second);
    }
    out.push_back('}');
    return out;
}
