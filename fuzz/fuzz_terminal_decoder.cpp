// Terminal output cut into random pieces: the incremental decoder gives what one piece gives, and
// the transcript stays valid UTF-8 under the cap whatever the router sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/utf8.h"
#include "terminal/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose where the pieces end.
    const unsigned seed = data[0] | (data[1] << 8);
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::string whole;
    Utf8StreamDecoder once;
    once.decode(input, whole);
    once.finish(whole);
    if (whole != validUtf8(input)) std::abort();

    std::string pieces, transcript(seed % 3 == 0 ? 63990 : 0, 'x');
    Utf8StreamDecoder decoder, pending;
    unsigned state = seed;
    for (size_t at = 0; at < input.size();) {
        state = state * 1103515245u + 12345u;
        const size_t length = std::min<size_t>(input.size() - at, (state >> 16) % 7);
        const std::string_view piece = input.substr(at, length);
        decoder.decode(piece, pieces);
        if (decoder.heldBytes() > 3) std::abort();
        appendTerminalOutput(transcript, pending, piece);
        if (transcript.size() > kTranscriptLimit) std::abort();
        at += length;
    }
    decoder.finish(pieces);
    if (pieces != whole) std::abort();
    if (!isValidUtf8(transcript)) std::abort();
    return 0;
}
