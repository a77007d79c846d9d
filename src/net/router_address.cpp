/*
 * Splits router text into scheme, host and port by narrowing one view: the scheme prefix goes
 * first, then a single trailing slash, then the port after its separator. The endpoint is written
 * along the way, so after a false return it may hold a partial result.
 */
#include "net/router_address.h"

#include <string>

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool parseRouterAddress(std::string_view text, RouterEndpoint& endpoint) {
    std::string_view s = text;
    endpoint.secure = !startsWith(s, "http://");
    if (startsWith(s, "https://"))
        s.remove_prefix(8);
    else if (startsWith(s, "http://"))
        s.remove_prefix(7);
    if (s.empty()) return false;
    if (s.back() == '/') s.remove_suffix(1);
    if (s.empty()) return false;
    if (s.find_first_of("/?#@ \t\r\n\\") != std::string_view::npos) return false;

    std::string_view host;
    size_t separator = std::string_view::npos;
    if (s.front() == '[') {
        size_t close = s.find(']');
        if (close == std::string_view::npos) return false;
        if (close + 1 == s.size()) {
            host = s;
        } else {
            if (s[close + 1] != ':') return false;
            host = s.substr(0, close + 1);
            separator = close + 1;
        }
    } else {
        separator = s.find(':');
        // A second colon outside brackets is refused, because in fe80::1 host and port could not
        // be told apart.
        if (separator != std::string_view::npos && s.find(':', separator + 1) != std::string_view::npos) return false;
        host = separator == std::string_view::npos ? s : s.substr(0, separator);
    }

    endpoint.host.assign(host);
    endpoint.port = endpoint.secure ? 443 : 80;
    if (separator == std::string_view::npos) return !host.empty();

    std::string_view portText = s.substr(separator + 1);
    // Five digits reach 99999 at most, so the int cannot overflow before the range check.
    if (portText.empty() || portText.size() > 5) return false;
    int port = 0;
    for (char c : portText) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
    }
    endpoint.port = port;
    return !host.empty() && port >= 1 && port <= 65535;
}
