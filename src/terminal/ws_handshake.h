// The upgrade of the terminal service's HTTP connection to a websocket.
#pragma once
#include <string>
#include <string_view>

namespace ws {

constexpr size_t kMaxReplyBytes = 4095;  // reading stops once the reply grows beyond this

// The request, byte for byte; the key is one constant of the client.
std::string handshakeRequest(std::string_view host, int port, std::string_view token);

// The host name to resolve: an IPv6 literal without its brackets.
std::string resolvableHost(std::string_view host);

// The reply, fed one byte at a time so nothing after the blank line is consumed.
class HandshakeReply {
public:
    enum class State { More, Accepted, Refused };
    State feed(char byte);
    State state() const { return state_; }

private:
    std::string text_;
    State state_ = State::More;
};

}  // namespace ws
