/*
 * Runs one websocket session on a worker thread: it connects, does the handshake, then reads
 * frames and hands their payloads to the owner's callback. Owner and thread share one Connection,
 * so close can let go at once while the thread winds down by itself. Outgoing frames wait in a
 * locked queue that the thread sends before each read from the socket, and an event wakes it when
 * the queue fills. Stopping sets a flag and an event that the waits watch, so it takes effect in
 * the connect, the handshake and the receive loop.
 */
#include "terminal/ws_client_win32.h"

#include <ws2tcpip.h>
#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "app/handle_win32.h"
#include "app/worker_win32.h"
#include "net/secure_wipe.h"
#include "net/socket_stream_win32.h"
#include "terminal/ws_frame.h"
#include "terminal/ws_handshake.h"

namespace {

using Clock = std::chrono::steady_clock;
using Socket = UniqueHandle<SOCKET, &closesocket, INVALID_SOCKET>;

// Stops at 0, so a deadline already past does not turn into a huge wait when converted to DWORD.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

}  // namespace

// Held by the owner and by the thread's own function object, and destroyed when the last of them
// lets go.
struct WsTerminalClient::Connection {
    std::string host, token;
    int port = 0;
    StartCallback onStart;
    DataCallback onData;
    CloseCallback onClose;

    // Set by close or an overfull queue; the thread wakes on it wherever it waits.
    KernelHandle stopEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Network events of the socket (connect, read, write room, close).
    KernelHandle socketEvent{WSACreateEvent()};
    // Frames were queued.
    KernelHandle queueEvent{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    // True while the session is live. The owner's thread reads it and both sides clear it;
    // receiveLoop is given it as well.
    std::atomic<bool> running{false};
    // Set once and not cleared; a new session gets a new Connection.
    std::atomic<bool> stopped{false};

    std::mutex lock;  // the queue
    // Encoded frames in sending order; the front may be the rest of a frame that was partly sent.
    std::string queue;

    // Covers the paths where open gives up before its own wipe of the token.
    ~Connection() { secureWipe(token); }

    void stop() {
        // The flag is set before the event, so a thread woken by the event finds it set.
        stopped = true;
        if (stopEvent) SetEvent(stopEvent.get());
    }

    // Waits for the socket's events, the queue or stop; false on stop or the deadline.
    enum class Wake { Socket, Queue, Stop, Timeout };
    Wake wait(DWORD ms) {
        HANDLE events[3] = {stopEvent.get(), socketEvent.get(), queueEvent.get()};
        // If several events are signalled, the lowest index is returned, so stop wins over a busy
        // socket.
        DWORD got = WSAWaitForMultipleEvents(3, events, FALSE, ms, FALSE);
        if (got == WSA_WAIT_EVENT_0) return Wake::Stop;
        if (got == WSA_WAIT_EVENT_0 + 1) {
            // This event does not reset itself, unlike queueEvent. It is reset before the caller
            // retries its socket call, so anything arriving during the retry wakes the next wait.
            WSAResetEvent(events[1]);
            return Wake::Socket;
        }
        if (got == WSA_WAIT_EVENT_0 + 2) return Wake::Queue;
        return stopped ? Wake::Stop : Wake::Timeout;
    }

    bool connectWithin(SOCKET socket, const addrinfo& address, Clock::time_point deadline) {
        if (connect(socket, address.ai_addr, int(address.ai_addrlen)) == 0) return true;
        if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
        for (;;) {
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(socket, &writable);
            FD_SET(socket, &failed);
            timeval now{0, 0};
            // A poll without waiting: a finished connect shows as writable, a refused one in the
            // error set.
            if (select(0, nullptr, &writable, &failed, &now) > 0)
                return FD_ISSET(socket, &writable) && !FD_ISSET(socket, &failed);
            // Waits at most 100 ms before polling again, and never past the deadline: with 250 ms
            // left, the waits are up to 100, 100 and 50.
            if (msLeft(deadline) == 0 || wait(DWORD(std::min(msLeft(deadline), 100))) == Wake::Stop) return false;
        }
    }

    // Sends what it can without blocking; false when the connection failed.
    bool sendSome(SOCKET socket, std::string& bytes) {
        while (!bytes.empty()) {
            // At most 1 MiB per call, which also keeps the length within an int.
            int n = send(socket, bytes.data(), int(std::min<size_t>(bytes.size(), 1 << 20)), 0);
            if (n > 0) {
                bytes.erase(0, size_t(n));
                continue;
            }
            // A full socket counts as success with bytes left over; callers tell it from
            // completion by looking at bytes.
            return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
        }
        return true;
    }

    bool sendWithin(SOCKET socket, std::string bytes, Clock::time_point deadline) {
        while (sendSome(socket, bytes) && !bytes.empty())
            if (msLeft(deadline) == 0 || wait(DWORD(std::min(msLeft(deadline), 100))) == Wake::Stop) return false;
        // Bytes left here mean that sendSome failed, as running out of time has already returned.
        return bytes.empty();
    }

    // One byte per recv, so nothing after the blank line is taken from the frames.
    bool readReplyWithin(SOCKET socket, Clock::time_point deadline) {
        ws::HandshakeReply reply;
        while (reply.state() == ws::HandshakeReply::State::More) {
            char byte = 0;
            int n = recv(socket, &byte, 1, 0);
            if (n > 0) {
                reply.feed(byte);
                continue;
            }
            // Zero means the router closed the connection before its reply was complete.
            if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return false;
            if (msLeft(deadline) == 0 || wait(DWORD(std::min(msLeft(deadline), 100))) == Wake::Stop) return false;
        }
        return reply.state() == ws::HandshakeReply::State::Accepted;
    }

    Socket open() {
        // The clock starts before the address lookup, so a slow lookup leaves less time for the
        // rest.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kHandshakeLimitMs);
        const AddressList found = resolveRouter(host, port);
        if (!found) return Socket();
        Socket socket(::socket(found->ai_family, found->ai_socktype, found->ai_protocol));
        if (!socket || stopped) return Socket();
        // Non-blocking from here on; every wait also watches stop.
        if (WSAEventSelect(socket.get(), socketEvent.get(), FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR)
            return Socket();
        // The earlier limit wins: after a lookup of 5 s, 3 of the 8 s remain, so the connect gets
        // 3 s instead of 4.
        const auto connectDeadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(kConnectLimitMs));
        if (!connectWithin(socket.get(), *found, connectDeadline)) return Socket();
        std::string request = ws::handshakeRequest(host, port, token);
        // The token is needed just for the request, so it is wiped once that is built, and the
        // request is wiped once sending has ended, whether or not it worked.
        secureWipe(token);
        const bool sent = sendWithin(socket.get(), request, deadline);
        secureWipe(request);
        if (!sent || !readReplyWithin(socket.get(), deadline)) {
            shutdown(socket.get(), SD_BOTH);
            return Socket();
        }
        return socket;
    }

    // Reads frames through a buffer of its own (a flood of tiny frames costs one recv per
    // buffer, not per frame); between reads it sends what the owner queued.
    class Source : public ws::ByteSource {
    public:
        Source(Connection& connection, SOCKET socket) : c_(connection), socket_(socket), buffer_(kBufferSize, '\0') {}
        bool read(char* out, size_t n) override {
            while (n > 0) {
                // Buffered bytes are used before the socket is read again. A read of 10 with 4 in
                // the buffer copies 4, receives more, then copies the other 6.
                if (at_ < filled_) {
                    const size_t take = std::min(n, filled_ - at_);
                    std::copy_n(buffer_.data() + at_, take, out);
                    at_ += take;
                    out += take;
                    n -= take;
                    continue;
                }
                if (!flush()) return false;
                int got = recv(socket_, buffer_.data(), int(buffer_.size()), 0);
                if (got > 0) {
                    at_ = 0;
                    filled_ = size_t(got);
                    continue;
                }
                if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return false;
                // No time limit, so an idle session stays open. A queue wake also returns here,
                // and the loop then goes through flush again.
                if (c_.wait(INFINITE) == Wake::Stop) return false;
            }
            return true;
        }
        // Sends what the owner queued as far as the socket takes it; the rest stays queued and
        // counts against the queue's limit.
        bool flush() {
            // The socket does not block, so the lock is held briefly and queueFrame on the owner's
            // thread is not kept waiting on the network.
            std::lock_guard<std::mutex> hold(c_.lock);
            return c_.sendSome(socket_, c_.queue);
        }

    private:
        static constexpr size_t kBufferSize = 64 * 1024;
        Connection& c_;
        SOCKET socket_;
        std::string buffer_;
        size_t at_ = 0, filled_ = 0;
    };

    void run() {
        Socket socket = open();
        const bool live = bool(socket) && !stopped;
        // Set before onStart, so an owner told that the session is live can send at once.
        if (live) running = true;
        if (onStart) onStart(live);
        // A session that did not go live reports this through onStart alone; onClose is not
        // called.
        if (!live) return;
        Source source(*this, socket.get());
        ws::receiveLoop(source, running,
                        {onData, [this](std::string_view payload) { queueFrame(ws::kPong, payload); }});
        // Cleared before onClose, so the owner already sees the session as ended when it hears of
        // it.
        running = false;
        shutdown(socket.get(), SD_BOTH);
        if (onClose) onClose();
    }

    void queueFrame(uint8_t opcode, std::string_view payload) {
        // Called from the owner's thread for keys and from the session's thread for pongs, so the
        // queue is touched under the lock.
        if (!running || payload.size() > ws::kMaxSentPayload) return;
        // The websocket protocol asks for a fresh, unpredictable mask for each client frame, so
        // without random bytes the frame is dropped.
        ws::MaskKey key;
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, key.data(), ULONG(key.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return;
        auto frame = ws::clientFrame(opcode, payload, key);
        if (!frame) return;
        bool overfull = false, wasEmpty = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            wasEmpty = queue.empty();
            queue += *frame;
            // Counts the frame just added: exactly 1048576 bytes still pass, one more ends the
            // session.
            overfull = queue.size() > kSendQueueLimit;
        }
        if (overfull) {
            // A peer that takes no keys ends the session rather than growing the queue for ever.
            running = false;
            stop();
            return;
        }
        // The thread sends the whole queue when it wakes: one wake per batch is enough.
        if (wasEmpty) SetEvent(queueEvent.get());
    }
};

bool WsTerminalClient::start(const std::string& host, int port, const std::string& token, StartCallback onStart,
                             DataCallback onData, CloseCallback onClose) {
    // A client runs one session at a time, so an earlier one is told to end first.
    close();
    auto connection = std::make_shared<Connection>();
    if (!connection->stopEvent || !connection->socketEvent || !connection->queueEvent) return false;
    connection->host = host;
    connection->port = port;
    connection->token.reserve(token.size());
    connection->token.assign(token);
    connection->onStart = std::move(onStart);
    connection->onData = std::move(onData);
    connection->onClose = std::move(onClose);
    // The thread's function object holds its own share of the connection. If no thread starts,
    // connection_ stays empty and running returns false.
    if (!startWorker([connection] { connection->run(); })) return false;
    connection_ = std::move(connection);
    return true;
}

void WsTerminalClient::sendFrame(uint8_t opcode, std::string_view payload) {
    if (connection_) connection_->queueFrame(opcode, payload);
}

void WsTerminalClient::close() {
    if (!connection_) return;
    // Cleared first, so running is false from here on and no further frames are queued while the
    // thread winds down.
    connection_->running = false;
    connection_->stop();
    // Gives up the owner's share; a second close, or the destructor after it, then finds nothing
    // to do.
    connection_.reset();
}

bool WsTerminalClient::running() const { return connection_ && connection_->running; }
