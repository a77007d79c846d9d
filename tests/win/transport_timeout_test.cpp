// A router that answers too late or resets the connection mid-answer: the sign-in must name the
// failure with the codes its messages know (12002 and 12030), whatever the socket reported.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>
#include <winhttp.h>

#include <atomic>
#include <thread>

#include "net/signin.h"
#include "net/transport.h"
#include "net_test_support.h"
#include "test_router.h"

namespace {

// Accepts one connection, reads the request, sends a head that promises more than follows, then
// resets the connection.
class ResettingPeer {
public:
    ResettingPeer() {
        listener_ = listenOnLoopback(0, 1, port_);
        thread_ = std::thread([this] {
            SOCKET peer = accept(listener_, nullptr, nullptr);
            if (peer == INVALID_SOCKET) return;
            char request[4096];
            recv(peer, request, sizeof request, 0);
            const char head[] =
                "HTTP/1.1 200 OK\r\nContent-Length: 200\r\nContent-Type: application/json\r\n\r\n{\"ok\":";
            send(peer, head, int(sizeof head - 1), 0);
            Sleep(200);
            linger abort{1, 0};
            setsockopt(peer, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
            closesocket(peer);
        });
    }
    ~ResettingPeer() {
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }
    int port() const { return port_; }

private:
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
};

TEST(TransportTimeout, LateAnswerIsReportedAsTimeOut) {
    TestRouter router;
    router.signIn();
    router.answer("slow", "{\"ok\":true}", 2500);
    uint32_t error = 0;
    std::string body = routerRequest(routerSession(), "127.0.0.1", router.port(), false, "GET",
                                     std::string(kApiPath) + "slow", "", 1000, &error);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(error, uint32_t(ERROR_WINHTTP_TIMEOUT));
    EXPECT_EQ(signInTransportMessage(error, "127.0.0.1", router.port()),
              "The connection to 127.0.0.1:" + std::to_string(router.port()) + " timed out.");
}

TEST(TransportTimeout, ResetMidAnswerIsAConnectionError) {
    ResettingPeer peer;
    const RouterSession signedOut;
    uint32_t error = 0;
    std::string body = routerRequest(signedOut, "127.0.0.1", peer.port(), false, "GET",
                                     std::string(kApiPath) + "system", "", 4000, &error);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(error, uint32_t(ERROR_WINHTTP_CONNECTION_ERROR));
}

// Once nobody waits for the answer, the exchange stops waiting on the router, whether it waits to
// receive (an answer due in 1.5 s) or to send (a peer that reads nothing).
TEST(TransportTimeout, AnAbandonedExchangeStopsWaiting) {
    TestRouter router;
    router.signIn();
    router.answer("slow", "{\"ok\":true}", 1500);
    int silentPort = 0;
    const SOCKET silent = listenOnLoopback(0, 1, silentPort);
    ASSERT_NE(silent, INVALID_SOCKET);
    const std::string upload(size_t(64) << 20, 'x');
    const std::string slowPath = std::string(kApiPath) + "slow";
    struct Case {
        const char* waiting;
        int port;
        std::string_view verb;
        std::string_view body;
    };
    for (const Case& c : {Case{"to receive", router.port(), "GET", ""}, Case{"to send", silentPort, "POST", upload}}) {
        std::atomic<bool> abandoned{false};
        HttpRequest request;
        request.host = "127.0.0.1";
        request.port = c.port;
        request.verb = c.verb;
        request.path = slowPath;
        request.body = c.body;
        request.token = routerSession().token;
        request.limits = fixedLimits(20000);
        request.abandoned = &abandoned;
        std::thread giveUp([&] {
            Sleep(300);
            abandoned = true;
        });
        uint32_t error = 0;
        const std::string body = routerExchange(request, &error);
        giveUp.join();
        EXPECT_TRUE(body.empty()) << c.waiting;
        EXPECT_EQ(error, REQUEST_ABANDONED) << c.waiting;
    }
    closesocket(silent);
}

}  // namespace
