// Hands bytes to an answer reader the way the transport does: body bytes written where the
// reader offers room (at most `inPlace` at a time), the rest fed; with `inPlace` 0, all fed.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "net/http_answer.h"

inline HttpAnswerReader::Step deliver(HttpAnswerReader& reader, const char* bytes, size_t n, size_t inPlace) {
    HttpAnswerReader::Step step = HttpAnswerReader::Step::More;
    do {
        const std::span<char> room = inPlace ? reader.bodyRoom(inPlace) : std::span<char>();
        const size_t part = room.empty() ? n : std::min(n, room.size());
        if (room.empty()) {
            step = reader.feed(bytes, part);
        } else {
            std::memcpy(room.data(), bytes, part);
            step = reader.bodyReceived(part);
        }
        bytes += part;
        n -= part;
    } while (n > 0);
    return step;
}
