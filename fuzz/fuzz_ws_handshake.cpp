// The handshake reply comes from whatever answers on the router's terminal port.
#include <cstdlib>
#include <string_view>

#include "terminal/ws_handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ws::HandshakeReply reply;
    size_t fed = 0;
    while (fed < input.size() && reply.feed(input[fed]) == ws::HandshakeReply::State::More) ++fed;
    // The loop stops on the deciding byte without counting it: a reply settled at index 20 leaves
    // 20, and this makes it 21. When the input runs out first, every byte is already counted.
    if (reply.state() != ws::HandshakeReply::State::More) ++fed;
    if (fed > ws::kMaxReplyBytes + 1) std::abort();
    if (reply.state() == ws::HandshakeReply::State::Accepted &&
        (!input.substr(0, fed).starts_with("HTTP/1.1 101 ") || !input.substr(0, fed).ends_with("\r\n\r\n")))
        std::abort();
    return 0;
}
