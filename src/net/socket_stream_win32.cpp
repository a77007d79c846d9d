/*
 * Opens a TCP connection and moves bytes over it with calls that block yet can be given up.
 * connect() tries the resolved addresses in turn; sendAll() and receive() both go through
 * transfer(). Waits for a connection or a transfer are cut into slices of at most kAbandonCheckMs,
 * with the abandon flag and the time left checked before each. One event serves every transfer, so
 * a stream can run only one at a time.
 */
#include "net/socket_stream_win32.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <memory>
#include <string>

#include "terminal/ws_handshake.h"

namespace {

// How often a silent wait looks at the abandon flag.
constexpr uint64_t kAbandonCheckMs = 100;

uint32_t socketFailure(int code) {
    switch (code) {
        case WSAETIMEDOUT: return ERROR_CODE_TIMEOUT;
        case WSAECONNREFUSED:
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH: return ERROR_CODE_CANNOT_CONNECT;
        case WSA_NOT_ENOUGH_MEMORY:
        case WSAENOBUFS: return ERROR_CODE_OUT_OF_MEMORY;
        default: return ERROR_CODE_CONNECTION_ERROR;
    }
}

}  // namespace

AddressList resolveRouter(std::string_view host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // A null list makes the result empty, and unique_ptr does not call freeaddrinfo on null.
    if (getaddrinfo(ws::resolvableHost(host).c_str(), service.c_str(), &hints, &found) != 0) found = nullptr;
    return AddressList(found, &freeaddrinfo);
}

SocketStream::SocketStream(const TransportLimits& limits, const std::atomic<bool>* abandoned)
    : limits_(limits), abandoned_(abandoned), started_(GetTickCount64()) {
    WSADATA data;
    winsockStarted_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    // Manual-reset, because WSAGetOverlappedResult may wait on this event after
    // WaitForSingleObject has already seen it signalled.
    transferDone_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

SocketStream::~SocketStream() {
    // Members are destroyed after this body, so the socket is closed here by hand to come before
    // WSACleanup.
    socket_.reset();
    if (winsockStarted_) WSACleanup();
}

bool SocketStream::fail(uint32_t code) {
    // The first code stays, so error() names the cause and not a consequence of it.
    if (error_ == 0) error_ = code;
    return false;
}

uint64_t SocketStream::elapsedMs() const { return GetTickCount64() - started_; }

uint64_t SocketStream::msLeft(uint64_t waitStarted) const {
    const uint64_t now = GetTickCount64();
    // Capping now at the deadline keeps the unsigned subtraction from wrapping. With idleMs 5000
    // and a wait begun at 1000, now = 4000 leaves 2000 and now = 7000 leaves 0. The total limit
    // counts from construction instead.
    const uint64_t idleLeft =
        waitStarted + uint64_t(limits_.idleMs) - std::min(now, waitStarted + uint64_t(limits_.idleMs));
    const uint64_t totalLeft = started_ + uint64_t(limits_.totalMs) - std::min(now, started_ + uint64_t(limits_.totalMs));
    return std::min(idleLeft, totalLeft);
}

bool SocketStream::abandonedNow() {
    if (!abandoned_ || !abandoned_->load()) return false;
    fail(REQUEST_ABANDONED);
    return true;
}

SocketStream::Ready SocketStream::waitConnected() {
    const uint64_t waitStarted = GetTickCount64();
    for (;;) {
        if (abandonedNow()) return Ready::Failed;
        const uint64_t left = msLeft(waitStarted);
        if (left == 0) {
            fail(ERROR_CODE_TIMEOUT);
            return Ready::TimedOut;
        }
        const uint64_t slice = std::min(left, kAbandonCheckMs);
        // Winsock reports a failed non-blocking connect in the except set, not the write set.
        // Either one ends the wait, and connect() then reads the outcome from SO_ERROR.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket_.get(), &writable);
        FD_SET(socket_.get(), &failed);
        timeval timeout{long(slice / 1000), long(slice % 1000) * 1000};
        const int n = select(0, nullptr, &writable, &failed, &timeout);
        if (n == SOCKET_ERROR) {
            fail(socketFailure(WSAGetLastError()));
            return Ready::Failed;
        }
        if (n > 0) return Ready::Yes;
    }
}

// Sends and receives are overlapped rather than non-blocking calls retried after select: under
// Wine a select wait costs far more than a pending receive, and a large answer waits hundreds of times.
long SocketStream::transfer(bool sending, char* bytes, size_t size) {
    if (abandonedNow()) return -1;
    // The cap of 1 GiB keeps the count within both ULONG and the long result; sendAll() loops for
    // the rest.
    WSABUF buffer{ULONG(std::min<size_t>(size, 1 << 30)), bytes};
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = transferDone_.get();
    DWORD done = 0;
    DWORD flags = 0;
    const int started = sending ? WSASend(socket_.get(), &buffer, 1, &done, 0, &overlapped, nullptr)
                                : WSARecv(socket_.get(), &buffer, 1, &done, &flags, &overlapped, nullptr);
    // Completed at once, so there is nothing to wait for; on a receive, 0 means the peer has
    // closed its side.
    if (started == 0) return long(done);
    if (WSAGetLastError() != WSA_IO_PENDING) {
        fail(socketFailure(WSAGetLastError()));
        return -1;
    }
    const uint64_t waitStarted = GetTickCount64();
    // This value gets the loop started, and still finding it afterwards means the wait was
    // abandoned or ran out of time.
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT) {
        if (abandonedNow()) break;
        const uint64_t left = msLeft(waitStarted);
        if (left == 0) {
            fail(ERROR_CODE_TIMEOUT);
            break;
        }
        waited = WaitForSingleObject(overlapped.hEvent, DWORD(std::min(left, kAbandonCheckMs)));
    }
    if (waited == WAIT_OBJECT_0) {
        if (WSAGetOverlappedResult(socket_.get(), &overlapped, &done, TRUE, &flags)) return long(done);
        fail(socketFailure(WSAGetLastError()));
        return -1;
    }
    // Both breaks above have recorded their own code; only a wait that itself failed still needs
    // one.
    if (waited != WAIT_TIMEOUT) fail(ERROR_CODE_CONNECTION_ERROR);
    // Given up: the system writes into `bytes` until the cancel has completed.
    CancelIoEx(reinterpret_cast<HANDLE>(socket_.get()), &overlapped);
    // Waiting here also protects overlapped and done, which live on this stack frame.
    WSAGetOverlappedResult(socket_.get(), &overlapped, &done, TRUE, &flags);
    return -1;
}

bool SocketStream::connect(std::string_view host, int port) {
    if (!winsockStarted_ || !transferDone_) return fail(ERROR_CODE_CANNOT_CONNECT);
    const AddressList found = resolveRouter(host, port);
    if (!found) return fail(ERROR_CODE_NAME_NOT_RESOLVED);
    uint32_t lastFailure = ERROR_CODE_CANNOT_CONNECT;
    for (const addrinfo* address = found.get(); address; address = address->ai_next) {
        SocketHandle candidate(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
        if (!candidate) continue;
        u_long nonBlocking = 1;
        if (ioctlsocket(candidate.get(), FIONBIO, &nonBlocking) != 0) continue;
        if (::connect(candidate.get(), address->ai_addr, int(address->ai_addrlen)) == 0) {
            socket_ = std::move(candidate);
            return true;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) continue;
        // Moved before the wait because waitConnected() works on socket_.
        socket_ = std::move(candidate);
        const Ready ready = waitConnected();
        // Timeout, abandonment or a select error ends the whole attempt, with the code already
        // recorded; only a connection that failed by itself moves on to the next address.
        if (ready != Ready::Yes) {
            socket_.reset();
            return false;
        }
        int code = 0;
        int length = sizeof(code);
        getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length);
        if (code == 0) return true;
        lastFailure = socketFailure(code) == ERROR_CODE_TIMEOUT ? ERROR_CODE_TIMEOUT : ERROR_CODE_CANNOT_CONNECT;
        socket_.reset();
    }
    return fail(lastFailure);
}

bool SocketStream::sendAll(const char* bytes, size_t size) {
    while (size > 0) {
        const long n = transfer(true, const_cast<char*>(bytes), size);
        // A send that took nothing would repeat forever, so 0 is a failure here; for -1,
        // transfer() has already recorded the code.
        if (n <= 0) return n == 0 ? fail(ERROR_CODE_CONNECTION_ERROR) : false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

long SocketStream::receive(char* buffer, size_t size) { return transfer(false, buffer, size); }
