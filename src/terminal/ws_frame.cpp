/*
 * Builds masked client frames and reads frames from a ByteSource. receiveLoop reuses one Frame:
 * readFrame fills it, then the opcode decides whether the payload goes to onData, is answered
 * through sendPong or is dropped. Frames with ignored opcodes are still read in full, because the
 * next header starts right after their payload.
 */
#include "terminal/ws_frame.h"

#include <algorithm>
#include <cstring>

namespace ws {

std::optional<std::string> clientFrame(uint8_t opcode, std::string_view payload, const MaskKey& key) {
    if (payload.size() > kMaxSentPayload) return std::nullopt;
    std::string frame;
    // Eight is the largest overhead: two header bytes, two of extended length and four of key.
    frame.reserve(payload.size() + 8);
    frame.push_back(char(0x80 | (opcode & 0x0F)));
    if (payload.size() < 126) {
        frame.push_back(char(0x80 | payload.size()));
    } else {
        // 0xFE is the mask bit plus 126, which announces a 16-bit length, high byte first: 300 is
        // sent as 0x01 0x2C.
        frame.push_back(char(0xFE));
        frame.push_back(char(payload.size() >> 8));
        frame.push_back(char(payload.size() & 0xFF));
    }
    frame.append(reinterpret_cast<const char*>(key.data()), key.size());
    for (size_t i = 0; i < payload.size(); ++i) frame.push_back(char(uint8_t(payload[i]) ^ key[i % 4]));
    return frame;
}

bool MemorySource::read(char* out, size_t n) {
    if (n > bytes_.size()) {
        // A short read also discards what is left, so every later non-empty read fails too.
        bytes_ = {};
        return false;
    }
    std::memcpy(out, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return true;
}

ReadResult readFrame(ByteSource& source, Frame& frame) {
    uint8_t header[2];
    if (!source.read(reinterpret_cast<char*>(header), 2)) return ReadResult::Ended;
    frame.opcode = header[0] & 0x0F;
    const bool masked = header[1] & 0x80;
    uint64_t length = header[1] & 0x7F;
    if (length >= 126) {
        uint8_t extended[8];
        const size_t size = length == 126 ? 2 : 8;
        if (!source.read(reinterpret_cast<char*>(extended), size)) return ReadResult::Ended;
        length = 0;
        for (size_t i = 0; i < size; ++i) length = (length << 8) | extended[i];
    }
    MaskKey key{};
    if (masked && !source.read(reinterpret_cast<char*>(key.data()), key.size())) return ReadResult::Ended;
    // Checked before the payload is allocated or read; the stream then stands inside the frame, so
    // the caller must stop reading.
    if (length > kMaxReceivedPayload) return ReadResult::Oversized;
    // Grown as bytes arrive, so a frame that claims much and sends little costs little.
    constexpr size_t kChunk = 65536;
    frame.payload.clear();
    while (frame.payload.size() < length) {
        const size_t have = frame.payload.size();
        const size_t step = std::min<size_t>(kChunk, size_t(length) - have);
        frame.payload.resize(have + step);
        if (!source.read(frame.payload.data() + have, step)) return ReadResult::Ended;
    }
    // Unmasking waits for the whole payload, so the key index counts from the payload's first byte
    // and not from a chunk's.
    if (masked)
        for (size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] = char(frame.payload[i] ^ key[i % 4]);
    return ReadResult::Frame;
}

void receiveLoop(ByteSource& source, const std::atomic<bool>& running, const FrameHandlers& handlers) {
    Frame frame;
    while (running) {
        if (readFrame(source, frame) != ReadResult::Frame) return;
        switch (frame.opcode) {
            case kText:
            case kBinary:
                // The payload can be moved out because readFrame clears it before filling it
                // again.
                if (!frame.payload.empty() && handlers.onData) handlers.onData(std::move(frame.payload));
                break;
            case kPing:
                if (handlers.sendPong) handlers.sendPong(frame.payload);
                break;
            case kClose: return;
            default: break;  // continuations and unknown opcodes are read and dropped
        }
    }
}

}  // namespace ws
