/*
 * Turns the rows a list shows into CSV text and proposes a name for the saved file. csvText
 * settles the column order once, then sends the titles and the rows through the same record
 * writer, which passes each field to appendCsvField for repair and quoting. csvFileName works
 * separately: it cleans host and title, joins them with a clamped date, and tests the joined name
 * for a device name. Nothing is kept between calls, and no file is written here.
 */
#include "views/csv_export.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/utf8.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kLineEnd[] = "\r\n";

// The empty test comes first because front() and back() need at least one character.
bool needsQuotes(std::string_view text) {
    if (text.empty()) return false;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return text.find_first_of(",\"\r\n") != std::string_view::npos || blank(text.front()) || blank(text.back());
}

// With the sizes equal, refusing out-of-range and repeated indices proves that each index occurs
// once: for three columns {2, 0, 1} passes and {0, 0, 1} fails at the second 0.
bool isPermutation(std::span<const int> order, size_t count) {
    if (order.size() != count) return false;
    std::vector<bool> seen(count, false);
    for (int index : order) {
        if (index < 0 || size_t(index) >= count || seen[size_t(index)]) return false;
        seen[size_t(index)] = true;
    }
    return true;
}

bool reservedInFileName(char32_t c) {
    return c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
           c == '?' || c == '*';
}

std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Reserved and invalid characters as "_", at most kCsvNamePartLimit characters, spaces at the ends
// trimmed; the fallback when nothing is left.
std::string fileNamePart(std::string_view text, std::string_view fallback) {
    text = trimmedSpaces(text);
    std::string out;
    size_t characters = 0;
    // Counts decoded characters, not bytes, so the limit can't split a multi-byte character.
    for (size_t at = 0; at < text.size() && characters < kCsvNamePartLimit; ++characters) {
        const Utf8Unit unit = decodeUtf8(text, at);
        if (!unit.valid || reservedInFileName(unit.codePoint))
            out.push_back('_');
        else
            out.append(text.substr(at, unit.length));
        at += unit.length;
    }
    // Trims again, since the cut can land just after a space inside the text.
    out = std::string(trimmedSpaces(out));
    return out.empty() ? std::string(fallback) : out;
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 (also with a superscript digit) open a device whatever
// follows the first dot.
bool isDeviceName(std::string_view stem) {
    stem = trimmedSpaces(stem);
    std::string upper;
    for (char c : stem) upper.push_back(upperAscii(c));
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) return false;
    std::string_view digit = std::string_view(upper).substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\u00B9" || digit == "\u00B2" ||
           digit == "\u00B3";
}

}  // namespace

void appendCsvField(std::string_view text, std::string& out) {
    // Declared outside the block because text may point into it until the field is written.
    std::string repaired;
    if (!isValidUtf8(text)) {
        repaired = validUtf8(text);
        text = repaired;
    }
    if (!needsQuotes(text)) {
        out.append(text);
        return;
    }
    // From here a"b becomes "a""b".
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string csvText(std::span<const std::string> headerTitles, std::span<const int> columnOrder, const ViewTable& table,
                    std::span<const RowIndex> shownRows) {
    std::vector<size_t> order;
    if (isPermutation(columnOrder, headerTitles.size()))
        order.assign(columnOrder.begin(), columnOrder.end());
    else
        for (size_t i = 0; i < headerTitles.size(); ++i) order.push_back(i);

    std::string out = kByteOrderMark;
    auto appendRecord = [&](auto fieldAt) {
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0) out.push_back(',');
            appendCsvField(fieldAt(order[i]), out);
        }
        out += kLineEnd;
    };
    appendRecord([&](size_t column) { return std::string_view(headerTitles[column]); });
    for (RowIndex row : shownRows) {
        // An index past the table's end is skipped and leaves no blank record.
        if (row >= table.rowCount()) continue;
        appendRecord([&](size_t column) { return table.cell(row, column); });
    }
    return out;
}

std::string csvFileName(std::string_view host, std::string_view windowTitle, int year, int month, int day) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", std::clamp(year, 0, 9999), std::clamp(month, 1, 12),
                  std::clamp(day, 1, 31));
    std::string name = fileNamePart(host, "router") + "-" + fileNamePart(windowTitle, "view") + "-" + date + ".csv";
    // Tested on the joined name: host "com1.lan" has the stem "com1" and gets the "_", while host
    // "con" gives a stem such as "con-view-2024-01-05", which is no device.
    if (isDeviceName(std::string_view(name).substr(0, name.find('.')))) name.insert(0, "_");
    return name;
}
