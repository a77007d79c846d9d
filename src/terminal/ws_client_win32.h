// A live terminal session: one websocket over plain TCP to the router's terminal service.
// Everything that waits on the network (connect, handshake, reading, sending) runs on the
// session's own thread; the owner's calls return at once.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class WsTerminalClient {
public:
    using StartCallback = std::function<void(bool live)>;
    using DataCallback = std::function<void(std::string)>;
    using CloseCallback = std::function<void()>;

    static constexpr int kConnectLimitMs = 4000;
    static constexpr int kHandshakeLimitMs = 8000;  // connect and handshake together
    // Keys the router has not taken yet; beyond this the session ends.
    static constexpr size_t kSendQueueLimit = size_t(1) << 20;

    WsTerminalClient() = default;
    ~WsTerminalClient() { close(); }
    WsTerminalClient(const WsTerminalClient&) = delete;
    WsTerminalClient& operator=(const WsTerminalClient&) = delete;

    // Starts connecting and returns at once; false when no thread could start. The callbacks run
    // on the session's thread: onStart once, with whether the session went live; then onData per
    // payload and onClose once when a live session ends for any reason.
    bool start(const std::string& host, int port, const std::string& token, StartCallback onStart,
               DataCallback onData, CloseCallback onClose);
    // Queues one masked frame for the session's thread; dropped when not live, too long or without
    // a random key. A queue past kSendQueueLimit (a peer that stops reading) ends the session.
    void sendFrame(uint8_t opcode, std::string_view payload);
    // Ends the session without waiting: the thread closes the connection and finishes on its own.
    void close();
    bool running() const;

    struct Connection;

private:
    std::shared_ptr<Connection> connection_;
};
