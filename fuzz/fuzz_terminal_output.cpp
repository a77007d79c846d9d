// Terminal output is whatever the router sends; the first byte splits the input into payloads.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t split = data[0] % size;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string transcript(data[0] % 2 ? 63990 : 0, 'x');
    appendTerminalOutput(transcript, input.substr(0, split));
    appendTerminalOutput(transcript, input.substr(std::min(split, input.size())));
    if (transcript.size() > kTranscriptLimit) std::abort();
    for (size_t i = 0; i < transcript.size(); ++i) {
        const auto byte = uint8_t(transcript[i]);
        if (byte == '\x1B' || (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n')) std::abort();
        // A cut may fall between CR and LF; otherwise every LF follows a CR.
        if (byte == '\n' && i > 0 && transcript[i - 1] != '\r') std::abort();
    }
    return 0;
}
