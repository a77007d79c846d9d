/*
 * Composes the upgrade request and the host name for lookup, then judges the reply. The caller
 * feeds HandshakeReply one byte at a time while it answers More; Accepted and Refused are final.
 */
#include "terminal/ws_handshake.h"

namespace ws {

std::string handshakeRequest(std::string_view host, int port, std::string_view token) {
    std::string request = "GET /api/terminal/ws HTTP/1.1\r\nAuthorization: Bearer ";
    request += token;
    request += "\r\nHost: ";
    request += host;
    request += ":" + std::to_string(port);
    // The server's Sec-WebSocket-Accept is not checked, so a fixed key serves.
    request += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGVzc2FseS10ZXJtaW5hbA==";
    request += "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    return request;
}

std::string resolvableHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return std::string(host);
}

HandshakeReply::State HandshakeReply::feed(char byte) {
    if (state_ != State::More) return state_;
    text_.push_back(byte);
    const bool ended = text_.ends_with("\r\n\r\n");
    if (!ended && text_.size() <= kMaxReplyBytes) return state_;
    // A reply that reaches 4096 bytes without its blank line is refused, and so is a complete one
    // with a status other than 101.
    state_ = ended && text_.starts_with("HTTP/1.1 101 ") ? State::Accepted : State::Refused;
    return state_;
}

}  // namespace ws
