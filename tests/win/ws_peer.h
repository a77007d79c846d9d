// A stand-in terminal service on 127.0.0.1:8291 for the terminal window tests: answers the
// upgrade (or stays silent, or trickles its answer), records the client's frames as sent and
// pushes output or a close. Other requests on the port get a 404. Its connections end when the
// client closes them, so a test closes its terminal windows before the peer goes.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WsPeer {
public:
    // NoRead: answers the upgrade and its greeting, then never reads again, with a small receive buffer.
    enum class Mode { Answer, Silent, Trickle, NoRead };
    struct ClientFrame {
        int opcode = 0;
        bool masked = false;
        std::string key;
        std::string payload;  // unmasked
    };

    explicit WsPeer(Mode mode = Mode::Answer, std::string greeting = "") : mode_(mode), greeting_(std::move(greeting)) {
        WSADATA data;
        WSAStartup(0x0202, &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL reuse = TRUE;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(8291);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (mode_ == Mode::NoRead) {
            int small = 4096;
            setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
        }
        listening_ =
            bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 16) == 0;
        acceptor_ = std::thread([this] { serve(); });
    }
    ~WsPeer() {
        stopping_ = true;
        acceptor_.join();
        closesocket(listener_);
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (SOCKET s : open_) shutdown(s, SD_BOTH);
        }
        for (std::thread& t : connections_) t.join();
        WSACleanup();
    }
    WsPeer(const WsPeer&) = delete;
    WsPeer& operator=(const WsPeer&) = delete;

    bool listening() const { return listening_; }
    int sessions() const { return sessions_; }
    int endedSessions() const { return ended_; }
    std::string request() {
        std::lock_guard<std::mutex> hold(lock_);
        return request_;
    }
    std::vector<ClientFrame> frames() {
        std::lock_guard<std::mutex> hold(lock_);
        return frames_;
    }
    // An unmasked text frame to the newest session.
    void sendOutput(const std::string& text) { sendRaw(frame(1, text)); }
    void sendRaw(const std::string& bytes) {
        std::lock_guard<std::mutex> hold(lock_);
        if (session_ != INVALID_SOCKET) send(session_, bytes.data(), int(bytes.size()), 0);
    }
    // Ends the newest session: with a close frame first, or by closing the connection alone.
    void closeSession(bool withCloseFrame) {
        if (withCloseFrame) sendRaw(frame(8, std::string("\x03\xE8", 2)));
        std::lock_guard<std::mutex> hold(lock_);
        if (session_ != INVALID_SOCKET) shutdown(session_, SD_BOTH);
    }
    static std::string frame(int opcode, const std::string& payload) {
        std::string out(1, char(0x80 | opcode));
        if (payload.size() < 126) {
            out.push_back(char(payload.size()));
        } else {
            out.push_back(char(126));
            out.push_back(char(payload.size() >> 8));
            out.push_back(char(payload.size() & 0xFF));
        }
        return out + payload;
    }

private:
    void serve() {
        while (!stopping_) {
            // Waits in short steps: a closed listener does not always wake a blocked accept
            // under Wine, and its handle may already belong to another socket by then.
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(listener_, &ready);
            timeval step{0, 50 * 1000};
            if (select(0, &ready, nullptr, nullptr, &step) != 1) continue;
            SOCKET peer = accept(listener_, nullptr, nullptr);
            if (peer == INVALID_SOCKET) continue;
            // Shutting a connection down does not wake its blocked recv under Wine either: a
            // client that never closes ends the connection after a while instead of the test.
            DWORD limit = 20000;
            setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
            std::lock_guard<std::mutex> hold(lock_);
            open_.push_back(peer);
            connections_.emplace_back([this, peer] { handle(peer); });
        }
    }

    static bool readExactly(SOCKET s, std::string& out, size_t n) {
        out.resize(n);
        for (size_t got = 0; got < n;) {
            int r = recv(s, out.data() + got, int(n - got), 0);
            if (r <= 0) return false;
            got += size_t(r);
        }
        return true;
    }

    void handle(SOCKET s) {
        std::string head;
        char c;
        while (!head.ends_with("\r\n\r\n") && head.size() < 65536 && recv(s, &c, 1, 0) == 1) head.push_back(c);
        if (!head.starts_with("GET /api/terminal/ws ")) {
            const char* notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(s, notFound, int(strlen(notFound)), 0);
            finish(s, false);
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            request_ = head;
        }
        if (mode_ == Mode::Silent) {
            while (!stopping_ && recv(s, &c, 1, 0) > 0) {}
            finish(s, false);
            return;
        }
        const std::string reply =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: x\r\n\r\n";
        if (mode_ == Mode::Trickle) {
            // Never reaches the blank line: the client must give up on its own.
            for (size_t i = 0; !stopping_; i = (i + 1) % 40) {
                if (send(s, &reply[i], 1, 0) <= 0) break;
                Sleep(200);
            }
            finish(s, false);
            return;
        }
        send(s, reply.data(), int(reply.size()), 0);
        {
            std::lock_guard<std::mutex> hold(lock_);
            session_ = s;
        }
        ++sessions_;
        if (!greeting_.empty()) sendOutput(greeting_);
        if (mode_ == Mode::NoRead) {
            while (!stopping_) Sleep(50);
            finish(s, true);
            return;
        }
        readFrames(s);
        finish(s, true);
    }

    void readFrames(SOCKET s) {
        std::string bytes;
        while (readExactly(s, bytes, 2)) {
            ClientFrame f;
            f.opcode = bytes[0] & 0x0F;
            f.masked = (uint8_t(bytes[1]) & 0x80) != 0;
            size_t length = uint8_t(bytes[1]) & 0x7F;
            if (length == 126) {
                if (!readExactly(s, bytes, 2)) return;
                length = size_t(uint8_t(bytes[0])) << 8 | uint8_t(bytes[1]);
            } else if (length == 127) {
                return;  // the client never sends the 64-bit form
            }
            if (f.masked && !readExactly(s, f.key, 4)) return;
            if (!readExactly(s, f.payload, length)) return;
            for (size_t i = 0; f.masked && i < length; ++i) f.payload[i] = char(f.payload[i] ^ f.key[i % 4]);
            std::lock_guard<std::mutex> hold(lock_);
            frames_.push_back(f);
        }
    }

    void finish(SOCKET s, bool wasSession) {
        std::lock_guard<std::mutex> hold(lock_);
        if (session_ == s) session_ = INVALID_SOCKET;
        std::erase(open_, s);
        closesocket(s);
        if (wasSession) ++ended_;
    }

    Mode mode_;
    std::string greeting_;
    SOCKET listener_ = INVALID_SOCKET;
    bool listening_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<int> sessions_{0}, ended_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<SOCKET> open_;
    std::vector<std::thread> connections_;
    SOCKET session_ = INVALID_SOCKET;
    std::string request_;
    std::vector<ClientFrame> frames_;
};
