// What the terminal window shows and sends, apart from the window itself.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

constexpr size_t kTranscriptLimit = 64000;  // beyond this the transcript is cut back
constexpr size_t kTranscriptKept = 48000;
constexpr int kTerminalPort = 8291;

// Keeps only the last kTranscriptKept bytes once the transcript exceeds kTranscriptLimit.
void capTranscript(std::string& transcript);

// One received payload: control sequences out, then backspace, line ends and control bytes
// applied to the transcript, then the cap. Each payload is filtered on its own.
void appendTerminalOutput(std::string& transcript, std::string_view payload);

// The console: the request body for a command, the answer text of a reply, and the exchange
// appended to the transcript (with the cap).
std::string consoleRequestBody(std::string_view command);
std::string consoleAnswer(const JsonValue& reply);
void appendConsoleExchange(std::string& transcript, std::string_view command, std::string_view answer);

// The bytes a key sends in a live session, or nothing when the key is the pane's own.
std::optional<std::string_view> terminalKeyBytes(unsigned virtualKey, bool ctrlHeld);
// Whether a typed character goes to the router (the rest are swallowed).
inline bool sentAsTyped(unsigned character) { return character >= 0x20 && character <= 0x7E; }
