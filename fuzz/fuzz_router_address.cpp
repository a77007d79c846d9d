// Router address parser: never reads past its input; a true result always
// carries a usable endpoint.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/pin.h"
#include "net/router_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RouterEndpoint endpoint;
    if (parseRouterAddress(text, endpoint)) {
        if (endpoint.port < 1 || endpoint.port > 65535 || endpoint.host.empty()) std::abort();
        if (endpoint.host.find_first_of("/?#@ \t\r\n\\") != std::string::npos) std::abort();
        // Only bracketed hosts may hold a colon.
        if (endpoint.host.front() != '[' && endpoint.host.find(':') != std::string::npos) std::abort();
    }
    isValidPin(text);
    return 0;
}
