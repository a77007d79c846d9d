/*
 * Turns what a remote terminal or console sends into transcript text for a text pane, and typed
 * keys into the bytes to send. Output is decoded to UTF-8 first, then stripped of control
 * sequences, then applied to the transcript byte by byte, with line ends written as CR LF. The
 * functions that append to the transcript finish by capping it, so its length stays bounded.
 */
#include "terminal/terminal_text.h"

#include <cstdint>
#include <utility>

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back over continuation bytes to the lead byte, four bytes at most: for C3 A9 it passes A9,
// stops at C3 and erases both. An empty transcript stays empty.
void removeLastCharacter(std::string& transcript) {
    size_t start = transcript.size();
    while (start > 0 && transcript.size() - start < 4) {
        --start;
        if (!isContinuationByte(transcript[start])) break;
    }
    transcript.erase(start);
}

// Drops sequences that start with ESC [ and run to the first letter, so ESC[1;32mok becomes ok.
// Another ESC is kept here and dropped by appendTerminalOutput with the other control bytes.
std::string withoutControlSequences(std::string_view payload) {
    std::string kept;
    kept.reserve(payload.size());
    for (size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] == '\x1B' && i + 1 < payload.size() && payload[i + 1] == '[') {
            size_t end = i + 2;
            while (end < payload.size() && !isLetter(payload[end])) ++end;
            if (end == payload.size()) break;  // unfinished: the rest of the payload goes
            i = end;
            continue;
        }
        kept.push_back(payload[i]);
    }
    return kept;
}

struct KeyBytes {
    unsigned virtualKey;
    bool needsCtrl;
    std::string_view bytes;
};

// Virtual-key codes as the platform numbers them.
constexpr KeyBytes kKeyTable[] = {
    {'C', true, "\x03"},     {'D', true, "\x04"},     {'L', true, "\x0C"},     {0x08, false, "\x7F"},
    {0x09, false, "\x09"},   {0x0D, false, "\x0D"},   {0x25, false, "\x1B[D"}, {0x26, false, "\x1B[A"},
    {0x27, false, "\x1B[C"}, {0x28, false, "\x1B[B"},
};

}  // namespace

// The cut moves forward past continuation bytes, so the kept text does not begin in the middle of
// a character and may be slightly shorter than kTranscriptKept.
void capTranscript(std::string& transcript) {
    if (transcript.size() <= kTranscriptLimit) return;
    size_t cut = transcript.size() - kTranscriptKept;
    while (cut < transcript.size() && isContinuationByte(transcript[cut])) ++cut;
    transcript.erase(0, cut);
}

// The decoder belongs to the caller and outlives the call; the overload below uses one of its own
// and finishes it at once.
void appendTerminalOutput(std::string& transcript, Utf8StreamDecoder& pending, std::string_view payload) {
    std::string decoded;
    decoded.reserve(payload.size());
    pending.decode(payload, decoded);
    const std::string text = withoutControlSequences(decoded);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = uint8_t(text[i]);
        if (byte == 0x08) {
            removeLastCharacter(transcript);
        } else if (byte == '\r') {
            // CR LF is taken as one line end, and skipping the LF avoids a second one. A lone CR
            // is dropped: a, CR, b leaves ab.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                transcript += "\r\n";
                ++i;
            }
        } else if (byte == '\n') {
            transcript += "\r\n";
        } else if (byte == '\t' || byte >= 0x20) {
            transcript.push_back(char(byte));  // a character beyond ASCII goes byte by byte, whole
        }
    }
    capTranscript(transcript);
}

void appendTerminalOutput(std::string& transcript, std::string_view payload) {
    Utf8StreamDecoder decoder;
    appendTerminalOutput(transcript, decoder, payload);
    std::string cut;
    decoder.finish(cut);
    transcript += cut;
    // Capped again because the decoder's last bytes were added after the first cap.
    capTranscript(transcript);
}

std::string consoleRequestBody(std::string_view command) {
    return jsonObjectFromPairs({{"cmd", std::string(command)}});
}

std::string consoleAnswer(const JsonValue& reply) {
    if (reply.get("ok").asBool(false)) return reply.get("output").asString("");
    return reply.get("error").asString("The command could not be completed.");
}

void appendConsoleExchange(std::string& transcript, std::string_view command, std::string_view answer) {
    transcript += "> ";
    transcript += validUtf8(command);
    transcript += "\r\n";
    for (char c : validUtf8(answer)) {
        // A NUL would end the pane's text there and hide everything after it.
        if (c == '\r' || c == '\0') continue;
        if (c == '\n')
            transcript += "\r\n";
        else
            transcript.push_back(c);
    }
    transcript += "\r\n";
    capTranscript(transcript);
}

// A high surrogate is held and yields nothing until its partner comes: D83D then DE00 gives the
// four bytes F0 9F 98 80 on the second call. Any other unit clears the held one, so a lone half is
// never sent.
std::string TypedTextJoiner::take(char16_t unit) {
    std::string bytes;
    if (isHighSurrogate(unit)) {
        high_ = unit;
        return bytes;
    }
    const char16_t high = std::exchange(high_, 0);
    if (isLowSurrogate(unit)) {
        if (high != 0) appendUtf8(joinSurrogates(high, unit), bytes);
    } else if (sentAsTyped(unit)) {
        appendUtf8(unit, bytes);
    }
    return bytes;
}

// Entries that need Ctrl match only while it is held; the others match either way. The views point
// at string literals and stay valid.
std::optional<std::string_view> terminalKeyBytes(unsigned virtualKey, bool ctrlHeld) {
    for (const KeyBytes& key : kKeyTable)
        if (key.virtualKey == virtualKey && (!key.needsCtrl || ctrlHeld)) return key.bytes;
    return std::nullopt;
}
