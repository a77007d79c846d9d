// Canonical text of a parsed value for table-driven JSON tests.
#pragma once
#include "json/json.h"

#include <cstdio>
#include <string>

// Numbers as %.17g, strings with every byte outside printable ASCII as \xNN,
// members in stored order.
inline void jsonDumpString(std::string& out, std::string_view s) {
    // Quotes and backslashes inside the text also become hex, \x22 and \x5C, so a bare quote in
    // the result can only open or close a string.
    out.push_back('"');
    for (char ch : s) {
        // Plain char may be signed. Without this cast byte 0xFF would reach snprintf as a negative
        // int and print as \xFFFFFFFF, cut short by the buffer.
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out.push_back(ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    out.push_back('"');
}

inline void jsonDumpNumber(std::string& out, double d) {
    char buf[40];
    // Seventeen significant digits tell any two different finite doubles apart, so 0.1 appears as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    out += buf;
}

inline void jsonDump(std::string& out, const JsonValue& v) {
    switch (v.kind()) {
        case JsonKind::Null: out += "null"; break;
        case JsonKind::Bool: out += v.asBool(false) ? "true" : "false"; break;
        case JsonKind::Number: jsonDumpNumber(out, v.asNumber(0)); break;
        case JsonKind::String: jsonDumpString(out, v.asString("")); break;
        case JsonKind::Array:
            out.push_back('[');
            for (size_t i = 0; i < v.size(); ++i) {
                if (i) out.push_back(',');
                jsonDump(out, v.at(i));
            }
            out.push_back(']');
            break;
        case JsonKind::Object:
            out.push_back('{');
            // Going by index instead of looking keys up makes member order part of the compared
            // text.
            for (size_t i = 0; i < v.memberCount(); ++i) {
                if (i) out.push_back(',');
                jsonDumpString(out, v.memberKey(i));
                out.push_back(':');
                jsonDump(out, v.memberValue(i));
            }
            out.push_back('}');
            break;
    }
}

// The overload above appends to one string through the whole recursion; this one supplies that
// string.
inline std::string jsonDump(const JsonValue& v) {
    std::string out;
    jsonDump(out, v);
    return out;
}
