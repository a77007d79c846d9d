// A router that answers after the time-out: the sign-in must name it a time-out on Windows and
// under Wine alike (Wine reports its socket's WSAETIMEDOUT where Windows reports 12002).
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>
#include <winhttp.h>

#include "net/signin.h"
#include "net/transport.h"
#include "net_test_support.h"
#include "test_router.h"

namespace {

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

}  // namespace
