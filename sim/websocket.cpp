/*
 * Implements the server side of the websocket protocol and runs a small line-editing shell over
 * it. runTerminalSession sends a prompt, then repeatedly takes a frame from readClientFrame,
 * passes its data to feedShell and sends the resulting text back. Two pieces of state outlive a
 * single frame: the FrameReader, which may already hold bytes of the next one, and the LineEditor,
 * which holds the unfinished line and any half-seen key sequence. Commands and prompts come from
 * the caller's hooks.
 */
#include "websocket.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "tls.h"

namespace {

constexpr size_t kMaxLine = 4096;

// Makes at least need unread bytes available, reading only when too few are buffered. Surplus
// bytes stay for the next frame. It drops consumed bytes and may grow the buffer, so views handed
// out by take before this call are no longer valid.
bool fill(FrameReader& reader, size_t need) {
    if (reader.offset > 0) {
        reader.buffer.erase(0, reader.offset);
        reader.offset = 0;
    }
    char chunk[8192];
    while (reader.buffer.size() - reader.offset < need) {
        long n = reader.stream.read(chunk, sizeof chunk);
        if (n <= 0) return false;
        reader.buffer.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// Call it only after fill has secured count bytes; the view lasts until the next fill.
std::string_view take(FrameReader& reader, size_t count) {
    std::string_view bytes = std::string_view(reader.buffer).substr(reader.offset, count);
    reader.offset += count;
    return bytes;
}

}  // namespace

bool isValidWebsocketKey(std::string_view key) {
    // 16 bytes encode to exactly 24 characters ending in "==". The size test must come first, as
    // substr would throw on a key shorter than 22.
    if (key.size() != 24 || key.substr(22) != "==") return false;
    unsigned char decoded[24];
    int n = EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(key.data()), 24);
    return n == 18;  // 16 bytes plus the two padding positions
}

// The key is hashed as text, without decoding it. The 20-byte SHA-1 digest becomes 28 Base64
// characters.
std::string websocketAccept(std::string_view key) {
    std::string text(key);
    text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return base64(digest, sizeof digest);
}

std::string encodeServerFrame(int opcode, std::string_view payload) {
    std::string frame;
    // The longest header is 10 bytes: opcode, marker and an 8-byte length.
    frame.reserve(payload.size() + 10);
    frame.push_back(static_cast<char>(0x80 | (opcode & 0x0F)));
    uint64_t n = payload.size();
    if (n < 126) {
        frame.push_back(static_cast<char>(n));
    } else if (n <= 0xFFFF) {
        // 300 becomes 126, 0x01, 0x2C. In the longer form below, 70,000 becomes 127, five zero
        // bytes, then 0x01, 0x11, 0x70.
        frame.push_back(126);
        frame.push_back(static_cast<char>(n >> 8));
        frame.push_back(static_cast<char>(n & 0xFF));
    } else {
        frame.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((n >> shift) & 0xFF));
    }
    frame.append(payload);
    return frame;
}

std::string encodeCloseFrame(uint16_t code) {
    // High byte first: 1002 is sent as 0x03, 0xEA.
    char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return encodeServerFrame(kWsClose, std::string_view(payload, 2));
}

// Judges the header before waiting for the payload, so bad or oversized frames are refused early.
// After any result other than Frame the reader may stand in the middle of a frame, so the session
// has to end.
WsRead readClientFrame(FrameReader& reader, WsFrame& frame, size_t maxPayload) {
    if (!fill(reader, 2)) return WsRead::Closed;
    std::string_view head = take(reader, 2);
    auto b0 = static_cast<unsigned char>(head[0]), b1 = static_cast<unsigned char>(head[1]);
    frame.fin = (b0 & 0x80) != 0;
    frame.opcode = b0 & 0x0F;
    // No extension is in use, so the three reserved bits must be zero, and client frames must be
    // masked.
    if ((b0 & 0x70) != 0 || (b1 & 0x80) == 0) return WsRead::ProtocolError;
    // Opcodes 3 to 7 and 11 to 15 are reserved by the protocol.
    if ((frame.opcode > 2 && frame.opcode < 8) || frame.opcode > 10) return WsRead::ProtocolError;
    uint64_t length = b1 & 0x7F;
    if (length == 126 || length == 127) {
        size_t bytes = length == 126 ? 2 : 8;
        if (!fill(reader, bytes)) return WsRead::Closed;
        std::string_view ext = take(reader, bytes);
        length = 0;
        for (char c : ext) length = (length << 8) | static_cast<unsigned char>(c);
    }
    // Control frames may not be split or carry more than 125 bytes.
    if (frame.opcode >= 8 && (length > 125 || !frame.fin)) return WsRead::ProtocolError;
    // Must precede the fill below, which would otherwise buffer as much as the client claims.
    if (length > maxPayload) return WsRead::TooBig;
    // Key and data are fetched in one fill, because a second one would invalidate the key's view.
    // An empty payload still has its 4 key bytes.
    if (!fill(reader, 4 + length)) return WsRead::Closed;
    std::string_view key = take(reader, 4);
    std::string_view data = take(reader, static_cast<size_t>(length));
    frame.payload.resize(data.size());
    for (size_t i = 0; i < data.size(); ++i) frame.payload[i] = static_cast<char>(data[i] ^ key[i % 4]);
    return WsRead::Frame;
}

// Returns the bytes to show for this input. All progress is kept in editor, so a key sequence or a
// CR LF pair may be split between frames. Input after the session has ended is ignored.
std::string feedShell(LineEditor& editor, std::string_view input, const ShellHooks& hooks) {
    std::string out;
    for (char ch : input) {
        if (editor.ended) break;
        auto c = static_cast<unsigned char>(ch);
        bool wasCr = editor.lastWasCr;
        editor.lastWasCr = c == '\r';
        // For the up arrow, ESC sets state 1, "[" sets 2 and "A" ends it, with nothing echoed.
        // After ESC, a character other than "[" or "O" is swallowed alone.
        if (editor.escapeState == 1) {
            editor.escapeState = (c == '[' || c == 'O') ? 2 : 0;
            continue;
        }
        if (editor.escapeState == 2) {
            // Parameters lie below 0x40, so in ESC [ 1 ; 5 C everything up to the "C" is dropped.
            if (c >= 0x40 && c <= 0x7E) editor.escapeState = 0;
            continue;
        }
        switch (c) {
            case 0x1B: editor.escapeState = 1; break;
            case '\n':
                if (wasCr) break;  // the LF of CR LF
                [[fallthrough]];
            case '\r': {
                out += "\r\n";
                std::string line;
                // Empties the editor's line before the command runs, leaving the next one to start
                // fresh.
                line.swap(editor.line);
                if (line == "exit" || line == "logout" || line == "quit") {
                    out += "logout\r\n";
                    editor.ended = true;
                    break;
                }
                if (!line.empty()) {
                    std::string result = hooks.run(line);
                    out += result;
                    // Makes sure the prompt starts on a line of its own.
                    if (!result.empty() && result.back() != '\n') out += "\r\n";
                }
                out += hooks.prompt();
                break;
            }
            case 0x7F:
            case 0x08:
                if (!editor.line.empty()) {
                    editor.line.pop_back();
                    out += "\b \b";
                }
                break;
            case 0x03:
                editor.line.clear();
                out += "^C\r\n" + hooks.prompt();
                break;
            case 0x04:
                // Ctrl-D ends the session only on an empty line; otherwise it does nothing.
                if (editor.line.empty()) {
                    out += "logout\r\n";
                    editor.ended = true;
                }
                break;
            // Ctrl-L clears the screen, moves to the top left and redraws the prompt with the
            // unfinished line.
            case 0x0C: out += "\x1b[2J\x1b[H" + hooks.prompt() + editor.line; break;
            default:
                // Once the line is full, further characters are neither stored nor echoed, so the
                // screen keeps matching the line.
                if (c >= 0x20 && editor.line.size() < kMaxLine) {
                    editor.line.push_back(ch);
                    out.push_back(ch);
                }
        }
    }
    return out;
}

// Each part goes out as a complete message of its own. Empty text sends nothing and counts as
// success.
bool sendTextFrames(Stream& stream, std::string_view text) {
    while (!text.empty()) {
        std::string_view part = text.substr(0, kMaxServerFrame);
        if (!stream.writeAll(encodeServerFrame(kWsText, part))) return false;
        text.remove_prefix(part.size());
    }
    return true;
}

void runTerminalSession(Stream& stream, const ShellHooks& hooks) {
    if (!sendTextFrames(stream, hooks.prompt())) return;
    // Lives outside the loop because one read can bring in several frames.
    FrameReader reader{stream, {}, 0};
    LineEditor editor;
    for (;;) {
        WsFrame frame;
        WsRead r = readClientFrame(reader, frame, kMaxClientFrame);
        if (r == WsRead::Closed) return;
        if (r == WsRead::ProtocolError) {
            stream.writeAll(encodeCloseFrame(1002));
            return;
        }
        // The payload is still unread, so the next frame's start cannot be found and the session
        // closes with 1009.
        if (r == WsRead::TooBig) {
            stream.writeAll(encodeCloseFrame(1009));
            return;
        }
        switch (frame.opcode) {
            case kWsClose: {
                // Used when the client gives no code; otherwise its own code is echoed.
                uint16_t code = 1000;
                if (frame.payload.size() >= 2)
                    code = static_cast<uint16_t>((static_cast<unsigned char>(frame.payload[0]) << 8) |
                                                 static_cast<unsigned char>(frame.payload[1]));
                stream.writeAll(encodeCloseFrame(code));
                return;
            }
            case kWsPing:
                if (!stream.writeAll(encodeServerFrame(kWsPong, frame.payload))) return;
                break;
            case kWsPong: break;
            // Text, binary and continuation frames are all treated as typed input, handled as they
            // arrive without waiting for the final fragment.
            default: {
                std::string out = feedShell(editor, frame.payload, hooks);
                // Output goes first, so the "logout" line reaches the client before the close
                // frame.
                if (!out.empty() && !sendTextFrames(stream, out)) return;
                if (editor.ended) {
                    stream.writeAll(encodeCloseFrame(1000));
                    return;
                }
            }
        }
    }
}
