#pragma once
#include <string>
#include <string_view>

struct RouterEndpoint {
    std::string host;  // IPv6 literals keep their brackets
    int port = 80;
    bool secure = false;
};

// True when the text is a usable router address; the endpoint is then filled.
bool parseRouterAddress(std::string_view text, RouterEndpoint& endpoint);
