// Server side of the terminal websocket: handshake key, frames and a line shell.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "http.h"

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string websocketAccept(std::string_view key);
// A key is the Base64 text of 16 bytes.
bool isValidWebsocketKey(std::string_view key);

enum WsOpcode : int { kWsContinuation = 0, kWsText = 1, kWsBinary = 2, kWsClose = 8, kWsPing = 9, kWsPong = 10 };

// One unmasked, final server frame.
std::string encodeServerFrame(int opcode, std::string_view payload);
std::string encodeCloseFrame(uint16_t code);

struct WsFrame {
    int opcode = 0;
    bool fin = false;
    std::string payload;
};

enum class WsRead { Frame, Closed, ProtocolError, TooBig };

// Reads bytes ahead from a stream so frames can be taken exactly.
struct FrameReader {
    Stream& stream;
    std::string buffer;
    size_t offset = 0;
};

// Reads one client frame; client frames must be masked (ProtocolError otherwise).
WsRead readClientFrame(FrameReader& reader, WsFrame& frame, size_t maxPayload);

// The line shell behind the terminal.
struct ShellHooks {
    std::function<std::string(const std::string& line)> run;  // output, "\r\n" separated
    std::function<std::string()> prompt;
};

struct LineEditor {
    std::string line;
    int escapeState = 0;
    bool lastWasCr = false;
    bool ended = false;  // the session should close
};

// Feeds typed bytes; returns what to send back.
std::string feedShell(LineEditor& editor, std::string_view input, const ShellHooks& hooks);

constexpr size_t kMaxClientFrame = 1024 * 1024;
constexpr size_t kMaxServerFrame = 65535;

// Runs a terminal session after the 101 answer, until either side closes.
void runTerminalSession(Stream& stream, const ShellHooks& hooks);
// Sends text in frames of at most kMaxServerFrame bytes.
bool sendTextFrames(Stream& stream, std::string_view text);
