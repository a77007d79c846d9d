// A live terminal session: one websocket over plain TCP to the router's terminal service.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/handle_win32.h"

class WsTerminalClient {
public:
    using DataCallback = std::function<void(std::string)>;
    using CloseCallback = std::function<void()>;

    static constexpr int kConnectLimitMs = 4000;
    static constexpr int kHandshakeLimitMs = 8000;  // connect and handshake together
    static constexpr int kSendLimitMs = 4000;

    WsTerminalClient() = default;
    ~WsTerminalClient() { close(); }
    WsTerminalClient(const WsTerminalClient&) = delete;
    WsTerminalClient& operator=(const WsTerminalClient&) = delete;

    // True when the session is live; the callbacks then run on the receive thread
    // (onClose once, when it ends for any reason).
    bool connectTo(const std::string& host, int port, const std::string& token, DataCallback onData,
                   CloseCallback onClose);
    // One masked frame; dropped silently when not live, too long or without a random key.
    void sendFrame(uint8_t opcode, std::string_view payload);
    // Ends the session; from outside it also waits for the receive thread. From the receive
    // thread (a callback) it only ends the session: the owner's next close or the destructor joins.
    void close();
    bool running() const { return running_; }

private:
    using Socket = UniqueHandle<SOCKET, &closesocket, INVALID_SOCKET>;
    void shutDown();
    void receive(DataCallback onData, CloseCallback onClose);

    Socket socket_;
    // A recv blocked in the receive thread is not woken by shutdown everywhere: the thread
    // waits on the socket's event and on stop instead.
    KernelHandle socketEvent_, stopEvent_;
    std::atomic<bool> running_{false};
    std::thread receiveThread_;
    std::atomic<std::thread::id> receiverId_{};
    std::mutex lock_;       // frame sending and socket shutdown
    std::mutex lifecycle_;  // connectTo and the join in close, between outside threads
};
