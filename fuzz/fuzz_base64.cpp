// Decodes arbitrary text; encoding then decoding must give the input back.
#include "json/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string decoded = base64Decode(bytes);
    if (decoded.size() > size * 3 / 4 + 1) std::abort();
    std::string encoded = base64Encode(bytes);
    if (encoded.size() != (size + 2) / 3 * 4 || base64Decode(encoded) != bytes) std::abort();
    return 0;
}
