#include "terminal/ws_client_win32.h"

#include <ws2tcpip.h>
#include <bcrypt.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "terminal/ws_frame.h"
#include "terminal/ws_handshake.h"

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits until the socket can be written (or read) or the deadline passes.
bool waitFor(SOCKET socket, bool forWrite, Clock::time_point deadline) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    const int ms = msLeft(deadline);
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    int n = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &wait);
    return n > 0 && FD_ISSET(socket, &ready) && !FD_ISSET(socket, &failed);
}

bool setBlocking(SOCKET socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

bool connectWithin(SOCKET socket, const addrinfo& address, Clock::time_point deadline) {
    if (!setBlocking(socket, false)) return false;
    if (connect(socket, address.ai_addr, int(address.ai_addrlen)) == 0) return true;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    if (!waitFor(socket, true, deadline)) return false;
    int error = 0;
    int size = sizeof error;
    return getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
}

bool sendWithin(SOCKET socket, const std::string& bytes, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(socket, true, deadline)) return false;
        int n = send(socket, bytes.data() + sent, int(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// One byte per recv, so nothing after the blank line is taken from the frames.
bool readReplyWithin(SOCKET socket, Clock::time_point deadline) {
    ws::HandshakeReply reply;
    while (reply.state() == ws::HandshakeReply::State::More) {
        if (!waitFor(socket, false, deadline)) return false;
        char byte = 0;
        if (recv(socket, &byte, 1, 0) <= 0) return false;
        reply.feed(byte);
    }
    return reply.state() == ws::HandshakeReply::State::Accepted;
}

// Reads without blocking, waiting on the socket's event or the stop event between reads.
class SocketSource : public ws::ByteSource {
public:
    SocketSource(SOCKET socket, HANDLE socketEvent, HANDLE stopEvent)
        : socket_(socket), events_{stopEvent, socketEvent} {}
    bool read(char* out, size_t n) override {
        while (n > 0) {
            int got = recv(socket_, out, int(std::min<size_t>(n, 1 << 20)), 0);
            if (got > 0) {
                out += got;
                n -= size_t(got);
                continue;
            }
            if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return false;
            if (WSAWaitForMultipleEvents(2, events_, FALSE, WSA_INFINITE, FALSE) != WSA_WAIT_EVENT_0 + 1) return false;
            WSAResetEvent(events_[1]);
        }
        return true;
    }

private:
    SOCKET socket_;
    HANDLE events_[2];
};

// Sends every byte on a non-blocking socket, waiting at most limitMs for room each time.
bool sendAll(SOCKET socket, std::string_view bytes, int limitMs) {
    while (!bytes.empty()) {
        int n = send(socket, bytes.data(), int(bytes.size()), 0);
        if (n > 0) {
            bytes.remove_prefix(size_t(n));
            continue;
        }
        if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return false;
        if (!waitFor(socket, true, Clock::now() + std::chrono::milliseconds(limitMs))) return false;
    }
    return true;
}

}  // namespace

bool WsTerminalClient::connectTo(const std::string& host, int port, const std::string& token, DataCallback onData,
                                 CloseCallback onClose) {
    // The receive thread cannot wait for itself.
    if (std::this_thread::get_id() == receiverId_.load()) return false;
    close();
    std::lock_guard<std::mutex> hold(lifecycle_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kHandshakeLimitMs);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(ws::resolvableHost(host).c_str(), service.c_str(), &hints, &found) != 0 || !found) return false;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> results(found, &freeaddrinfo);

    Socket socket(::socket(found->ai_family, found->ai_socktype, found->ai_protocol));
    if (!socket) return false;
    const auto connectDeadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(kConnectLimitMs));
    if (!connectWithin(socket.get(), *found, connectDeadline)) return false;
    if (!sendWithin(socket.get(), ws::handshakeRequest(host, port, token), deadline) ||
        !readReplyWithin(socket.get(), deadline)) {
        shutdown(socket.get(), SD_BOTH);
        return false;
    }
    KernelHandle socketEvent(WSACreateEvent()), stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!socketEvent || !stopEvent ||
        WSAEventSelect(socket.get(), socketEvent.get(), FD_READ | FD_CLOSE) == SOCKET_ERROR) {
        shutdown(socket.get(), SD_BOTH);
        return false;
    }
    {
        std::lock_guard<std::mutex> sending(lock_);
        socketEvent_ = std::move(socketEvent);
        stopEvent_ = std::move(stopEvent);
        socket_ = std::move(socket);
    }
    running_ = true;
    receiveThread_ = std::thread(&WsTerminalClient::receive, this, std::move(onData), std::move(onClose));
    return true;
}

void WsTerminalClient::receive(DataCallback onData, CloseCallback onClose) {
    receiverId_ = std::this_thread::get_id();
    SocketSource source(socket_.get(), socketEvent_.get(), stopEvent_.get());
    ws::receiveLoop(source, running_,
                    {std::move(onData), [this](std::string_view payload) { sendFrame(ws::kPong, payload); }});
    running_ = false;
    if (onClose) onClose();
}

void WsTerminalClient::sendFrame(uint8_t opcode, std::string_view payload) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_ || !socket_ || payload.size() > ws::kMaxSentPayload) return;
    ws::MaskKey key;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, key.data(), ULONG(key.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return;
    auto frame = ws::clientFrame(opcode, payload, key);
    if (!frame) return;
    sendAll(socket_.get(), *frame, kSendLimitMs);
}

void WsTerminalClient::shutDown() {
    running_ = false;
    std::lock_guard<std::mutex> hold(lock_);
    // Wakes the receive thread out of its recv.
    if (socket_) shutdown(socket_.get(), SD_BOTH);
    if (stopEvent_) SetEvent(stopEvent_.get());
}

void WsTerminalClient::close() {
    shutDown();
    if (std::this_thread::get_id() == receiverId_.load()) return;
    std::lock_guard<std::mutex> hold(lifecycle_);
    if (receiveThread_.joinable()) receiveThread_.join();
    receiverId_ = std::thread::id();
    std::lock_guard<std::mutex> sending(lock_);
    socket_.reset();
    socketEvent_.reset();
    stopEvent_.reset();
}
