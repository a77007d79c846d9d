// A TCP connection to the router whose every wait is bounded by the exchange's limits and given
// up as soon as nobody waits for the answer any more.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/handle_win32.h"
#include "net/transport.h"

using SocketHandle = UniqueHandle<SOCKET, &closesocket, INVALID_SOCKET>;
using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// The TCP addresses of a router (IPv6 literals keep their brackets); empty when the name has none.
AddressList resolveRouter(std::string_view host, int port);

class SocketStream {
public:
    SocketStream(const TransportLimits& limits, const std::atomic<bool>* abandoned);
    ~SocketStream();
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    // host: a name or an address (IPv6 literals keep their brackets).
    bool connect(std::string_view host, int port);
    bool sendAll(const char* bytes, size_t size);
    // Whatever has arrived, at most `size` bytes, waiting for the first; 0 once the peer has
    // closed its side, -1 on failure (see error()).
    long receive(char* buffer, size_t size);

    // The transport code of the first failure (the WinHTTP codes the messages know).
    uint32_t error() const { return error_; }
    bool fail(uint32_t code);
    uint64_t elapsedMs() const;
    const TransportLimits& limits() const { return limits_; }

private:
    enum class Ready { Yes, TimedOut, Failed };
    Ready waitConnected();
    long transfer(bool sending, char* bytes, size_t size);
    // Of the exchange's limits, the milliseconds left to a wait that began at `waitStarted`.
    uint64_t msLeft(uint64_t waitStarted) const;
    bool abandonedNow();

    TransportLimits limits_;
    const std::atomic<bool>* abandoned_;
    uint64_t started_;
    bool winsockStarted_ = false;
    SocketHandle socket_;
    KernelHandle transferDone_;
    uint32_t error_ = 0;
};
