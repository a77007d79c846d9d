// The answer comes from whatever listens on the router's address, in whatever pieces the
// socket hands over: the pieces must not change what is read, nor the room prepared for it, nor
// receiving the body in place.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "net/http_answer.h"

namespace {

struct Outcome {
    HttpAnswerReader::Step step;
    int status;
    HttpAnswerReader::Failure failure;
    std::string body;
    bool operator==(const Outcome&) const = default;
};

// piece 0: the whole input at once; otherwise pieces from a generator seeded by `seed`. With
// `inPlace`, body bytes are written where the reader offers room, at most that many at a time.
Outcome read(const char* bytes, size_t size, uint32_t seed, bool closes, size_t maxBody, size_t prepared = 0,
             size_t inPlace = 0) {
    HttpAnswerReader reader(maxBody);
    reader.prepare(prepared);
    HttpAnswerReader::Step step = HttpAnswerReader::Step::More;
    for (size_t at = 0; at < size;) {
        size_t n = size - at;
        if (seed != 0) {
            seed = seed * 1103515245u + 12345u;
            n = std::min<size_t>(n, (seed >> 16) % 64);
        }
        const std::span<char> room = inPlace ? reader.bodyRoom(inPlace) : std::span<char>();
        if (room.empty()) {
            step = reader.feed(bytes + at, n);
        } else {
            n = std::min(n, room.size());
            std::memcpy(room.data(), bytes + at, n);
            step = reader.bodyReceived(n);
        }
        at += n;
        if (reader.bodySize() > maxBody) std::abort();
    }
    if (closes) step = reader.end();
    if ((step == HttpAnswerReader::Step::Failed) != (reader.failure() != HttpAnswerReader::Failure::None)) std::abort();
    return {step, reader.status(), reader.failure(), reader.takeBody()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    constexpr size_t kLimits[] = {0, 16, 4096, 1 << 20};
    const uint32_t seed = data[0] | 1u;
    const bool closes = data[1] & 1;
    const size_t maxBody = kLimits[(data[1] >> 1) & 3];
    // Room prepared from a size remembered earlier: too small, about right, or far too large.
    const size_t kRooms[] = {size_t(data[1] >> 5), 64, 4096, size_t(256) << 10};
    const size_t prepared = kRooms[(data[1] >> 3) & 3];
    const char* answer = reinterpret_cast<const char*>(data + 2);
    size -= 2;
    const Outcome whole = read(answer, size, 0, closes, maxBody);
    if (whole.body.size() > maxBody) std::abort();
    if (!(read(answer, size, seed, closes, maxBody) == whole)) std::abort();
    if (!(read(answer, size, seed, closes, maxBody, prepared) == whole)) std::abort();
    // Received in place as the transport receives a body, in steps of 1 to 32 bytes.
    if (!(read(answer, size, seed, closes, maxBody, prepared, 1 + (seed >> 8) % 32) == whole)) std::abort();
    return 0;
}
