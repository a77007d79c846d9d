// Answers that never end: cut at the request's deadline or the size cap, never kept.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include "net/transport.h"
#include "net_test_support.h"
#include "test_router.h"

namespace {

TEST(TransportLimits, TrickledOrEndlessAnswersFailWithNoBody) {
    TestRouter router;
    router.signIn();
    struct Case {
        const char* action;
        TestRouter::Pace pace;
    } cases[] = {{"trickle", TestRouter::Pace::Trickle}, {"endless", TestRouter::Pace::Endless}};
    // The second round counts handles: what the system sets up for the process once is
    // there by then, and whatever a request leaves behind would pile up.
    int handlesBefore = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) handlesBefore = processHandleCount();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.action);
            router.answer(c.action, "", 0, c.pace);
            uint32_t error = 0;
            const ULONGLONG start = GetTickCount64();
            std::string body = routerRequest(routerSession(), "127.0.0.1", router.port(), false, "GET",
                                             std::string(kApiPath) + c.action, "", 1500, &error);
            EXPECT_TRUE(body.empty());
            EXPECT_NE(error, 0u);
            // The deadline is the behaviour under test: far below what the trickle would take.
            EXPECT_LT(GetTickCount64() - start, 15000u);
        }
    }
    EXPECT_TRUE(noHandlesLeftOver(handlesBefore));
}

}  // namespace
