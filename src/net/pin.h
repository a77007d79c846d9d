#pragma once
#include <string_view>

// "sha256//" + 43 Base64 alphabet bytes + "=" (52 bytes); case-sensitive, nothing trimmed.
bool isValidPin(std::string_view text);
