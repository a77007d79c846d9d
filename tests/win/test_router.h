// A stand-in router on loopback for the window tests: answers each API action with a
// canned body (optionally after a delay) and counts the requests. A path without an
// action (the telemetry document) answers as the action "".
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "net/session.h"

// A TCP listener on 127.0.0.1:port (0 picks a free one); boundPort receives the port used.
inline SOCKET listenOnLoopback(int port, int backlog, int& boundPort) {
    // Winsock counts its startups, so each call here needs one WSACleanup from the caller;
    // TestRouter makes it in its destructor.
    WSADATA data;
    WSAStartup(0x0202, &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(u_short(port));
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    // With port 0 the system chooses the port during bind, so the real number can only be read
    // back afterwards.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.sin_port);
    listen(listener, backlog);
    return listener;
}

// One thread accepts connections and each connection gets a detached thread of its own, so slow
// answers can overlap. The maps are shared with the test's thread and guarded by lock_, while the
// stop flag and the handler count are atomics.
class TestRouter {
public:
    // Trickle: the body one byte at a time; Endless: data without end. Both until the client leaves.
    enum class Pace { Whole, Trickle, Endless };
    struct Answer {
        std::string body;
        int delayMs = 0;
        Pace pace = Pace::Whole;
    };

    // Port 0 picks a free one.
    explicit TestRouter(int port = 0) {
        // The socket already listens before the thread starts, so a client may connect as soon as
        // the constructor returns.
        listener_ = listenOnLoopback(port, 16, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~TestRouter() {
        stopping_ = true;
        // Closing the listener makes the blocked accept fail; serve then sees stopping_, set just
        // before, and leaves its loop. Without it the join would wait forever.
        closesocket(listener_);
        thread_.join();
        // Answers still being delayed hold this object.
        for (int i = 0; i < 1000 && active_ > 0; ++i) Sleep(10);
        WSACleanup();
    }
    TestRouter(const TestRouter&) = delete;
    TestRouter& operator=(const TestRouter&) = delete;

    int port() const { return port_; }
    // Points the process-wide session at this router over plain HTTP.
    void signIn() const {
        RouterSession& session = routerSession();
        session.endpoint.host = "127.0.0.1";
        session.endpoint.port = port_;
        session.endpoint.secure = false;
        session.allowUnencrypted = true;
        session.userName = "admin";
        session.token = "test-token";
        session.pinnedKey.clear();
    }
    // Unknown actions answer {"ok":false,"error":"unknown action"}.
    void answer(const std::string& action, std::string body, int delayMs = 0, Pace pace = Pace::Whole) {
        std::lock_guard<std::mutex> hold(lock_);
        // Replaces an earlier answer for the action. A handler copies its reply under the lock, so
        // requests already being answered keep the old one.
        answers_[action] = {std::move(body), delayMs, pace};
    }
    int requests(const std::string& action) {
        std::lock_guard<std::mutex> hold(lock_);
        // Looking up an unknown action inserts a zero, so it counts as 0 requests, and even this
        // read needs the lock.
        return counts_[action];
    }
    // The most requests for the action that were ever being answered at once.
    int mostAtOnce(const std::string& action) {
        std::lock_guard<std::mutex> hold(lock_);
        return mostAtOnce_[action];
    }
    std::string lastBody(const std::string& action) {
        std::lock_guard<std::mutex> hold(lock_);
        return bodies_[action];
    }

private:
    void serve() {
        while (!stopping_) {
            SOCKET peer = accept(listener_, nullptr, nullptr);
            if (peer == INVALID_SOCKET) continue;
            // Counted before the thread starts, not inside it, so the destructor cannot see 0
            // while a handler is about to begin using this object.
            ++active_;
            std::thread([this, peer] {
                handle(peer);
                --active_;
            }).detach();
        }
    }

    void handle(SOCKET peer) {
        std::string request;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        while (headerEnd == std::string::npos) {
            int n = recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, size_t(n));
            headerEnd = request.find("\r\n\r\n");
        }
        if (headerEnd != std::string::npos) {
            size_t length = 0;
            // A match past the header end belongs to the body and is ignored. 15 is the length of
            // "Content-Length:", and stoul skips the space after it.
            size_t field = request.find("Content-Length:");
            if (field != std::string::npos && field < headerEnd) length = std::stoul(request.substr(field + 15));
            while (request.size() < headerEnd + 4 + length) {
                int n = recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
            }
        }
        std::string body = headerEnd == std::string::npos ? std::string() : request.substr(headerEnd + 4);
        std::string action;
        size_t at = request.find("action=");
        // The name runs from after "action=" (7 characters) to the next space or CR:
        // "action=terminal HTTP/1.1" gives "terminal". An & does not end it, so a further
        // parameter would become part of the name.
        if (at != std::string::npos) action = request.substr(at + 7, request.find_first_of(" \r", at + 7) - at - 7);
        Answer reply{"{\"ok\":false,\"error\":\"unknown action\"}", 0, Pace::Whole};
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++counts_[action];
            bodies_[action] = body;
            int now = ++inFlight_[action];
            if (now > mostAtOnce_[action]) mostAtOnce_[action] = now;
            auto found = answers_.find(action);
            if (found != answers_.end()) reply = found->second;
        }
        // Sleeps without the lock, so other requests are counted and answered meanwhile; holding
        // it would let mostAtOnce see just one at a time.
        if (reply.delayMs > 0) Sleep(DWORD(reply.delayMs));
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Uncounted before the answer is sent, so a client that asks again on receiving it is
            // not taken for two requests at once.
            --inFlight_[action];
        }
        if (reply.pace != Pace::Whole) {
            sendWithoutEnd(peer, reply.pace);
            closesocket(peer);
            return;
        }
        std::string response =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
            "Content-Length: " +
            std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
        send(peer, response.data(), int(response.size()), 0);
        // Ends the sending side first and then reads until the client closes, because closing a
        // socket with unread data can reset the connection and lose the answer.
        shutdown(peer, SD_SEND);
        while (recv(peer, buffer, sizeof buffer, 0) > 0) {}
        closesocket(peer);
    }

    void sendWithoutEnd(SOCKET peer, Pace pace) {
        const bool trickle = pace == Pace::Trickle;
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        // Trickle promises 100,000,000 bytes, far more than it sends; Endless gives no length, so
        // only the end of the connection would finish the body.
        head += trickle ? "Content-Length: 100000000\r\n\r\n" : "\r\n";
        if (send(peer, head.data(), int(head.size()), 0) <= 0) return;
        const std::string block(trickle ? 1 : 65536, ' ');
        // Bounded so a client that never gives up cannot keep the test alive.
        for (int i = 0; i < 20000 && !stopping_; ++i) {
            // A failed send means that the client has gone, which is the usual way out. Otherwise
            // Trickle lasts at most 20000 times 50 ms, about 1000 seconds, unless the destructor
            // sets stopping_.
            if (send(peer, block.data(), int(block.size()), 0) <= 0) return;
            if (trickle) Sleep(50);
        }
    }

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> active_{0};
    std::thread thread_;
    std::mutex lock_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, int> inFlight_, mostAtOnce_;
};
