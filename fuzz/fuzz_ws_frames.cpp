// Frames come from whatever answers on the router's terminal port.
#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/ws_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ws::MemorySource source(input);
    // Nothing here clears the flag, so the loop has to end by itself once the input runs out.
    std::atomic<bool> running{true};
    size_t delivered = 0;
    ws::receiveLoop(source, running,
                    {[&](std::string payload) {
                         if (payload.empty()) std::abort();
                         delivered += payload.size();
                     },
                     [&](std::string_view payload) { delivered += payload.size(); }});
    // Both callbacks add to one total; payload bytes are carried in the input, so they cannot
    // outnumber it.
    if (delivered > size) std::abort();
    return 0;
}
