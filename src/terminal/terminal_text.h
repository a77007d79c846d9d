// What the terminal window shows and sends, apart from the window itself.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "app/utf8.h"
#include "json/json.h"

constexpr size_t kTranscriptLimit = 64000;  // beyond this the transcript is cut back
constexpr size_t kTranscriptKept = 48000;
constexpr int kTerminalPort = 8291;

// The transcript is UTF-8, and everything below keeps it valid UTF-8.

// Keeps at most the last kTranscriptKept bytes once the transcript exceeds kTranscriptLimit,
// cut where a character starts.
void capTranscript(std::string& transcript);

// One received payload: decoded as UTF-8 (pending holds a character cut at the end of the
// previous payload, and keeps one cut at the end of this one; invalid bytes become U+FFFD), then
// control sequences out, then backspace (by character), line ends and control characters applied
// to the transcript, then the cap. Control sequences are filtered in each payload on its own.
void appendTerminalOutput(std::string& transcript, Utf8StreamDecoder& pending, std::string_view payload);
// A payload on its own: a character cut at its end shows as U+FFFD.
void appendTerminalOutput(std::string& transcript, std::string_view payload);

// The console: the request body for a command, the answer text of a reply, and the exchange
// appended to the transcript (invalid UTF-8 as U+FFFD, with the cap).
std::string consoleRequestBody(std::string_view command);
std::string consoleAnswer(const JsonValue& reply);
void appendConsoleExchange(std::string& transcript, std::string_view command, std::string_view answer);

// The bytes a key sends in a live session, or nothing when the key is the pane's own.
std::optional<std::string_view> terminalKeyBytes(unsigned virtualKey, bool ctrlHeld);
// Whether a typed character goes to the router: any from U+0020 up but DEL (control characters
// are the key table's; the rest are swallowed).
inline bool sentAsTyped(char32_t character) { return character >= 0x20 && character != 0x7F; }

// Turns the UTF-16 units of typed characters, one at a time, into the UTF-8 to send: a high
// surrogate waits for its low half. A lone half is dropped: U+FFFD in its place would put a
// character the operator never typed on the router's command line.
class TypedTextJoiner {
public:
    // The bytes to send for this unit; empty when there is nothing to send (yet).
    std::string take(char16_t unit);

private:
    char16_t high_ = 0;
};
