// Websocket framing of the terminal service: masked client frames out, any server frame in.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ws {

enum Opcode : uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

constexpr size_t kMaxSentPayload = 65535;           // the 64-bit length form is never produced
constexpr uint64_t kMaxReceivedPayload = 0x1FFFFF;  // larger frames end the session

using MaskKey = std::array<uint8_t, 4>;

// One complete frame, FIN set, masked with key; nothing for payloads over kMaxSentPayload.
std::optional<std::string> clientFrame(uint8_t opcode, std::string_view payload, const MaskKey& key);

// Where received bytes come from. read fills exactly n bytes or returns false (peer gone, error,
// or the input ended); what it partly read is then dropped.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual bool read(char* out, size_t n) = 0;
};

// In-memory bytes, for tests and fuzzing.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    bool read(char* out, size_t n) override;

private:
    std::string_view bytes_;
};

struct Frame {
    uint8_t opcode = 0;
    std::string payload;  // unmasked
};

enum class ReadResult { Frame, Ended, Oversized };

ReadResult readFrame(ByteSource& source, Frame& frame);

struct FrameHandlers {
    std::function<void(std::string)> onData;         // non-empty text or binary payloads
    std::function<void(std::string_view)> sendPong;  // answers a ping with its payload
};

// Reads and acts on frames while running is set, until the input ends, a close frame or an
// oversized frame arrives.
void receiveLoop(ByteSource& source, const std::atomic<bool>& running, const FrameHandlers& handlers);

}  // namespace ws
