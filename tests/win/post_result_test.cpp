// A worker's result the window waits for: a post refused by a full queue is tried again while the
// window lives, and the result is freed exactly once whichever way it ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/post_result_win32.h"

namespace {

constexpr UINT kResultMessage = WM_APP + 77;

std::atomic<int> refusalsLeft{0};
std::atomic<int> postCalls{0};
std::atomic<int> payloadsFreed{0};

struct Payload {
    int value = 0;
    ~Payload() { ++payloadsFreed; }
};

// Stands in for a full queue: refuses as many posts as asked, then posts for real.
BOOL WINAPI postWithFullQueue(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    ++postCalls;
    if (refusalsLeft > 0) {
        --refusalsLeft;
        return FALSE;
    }
    return PostMessageW(target, message, wParam, lParam);
}

HWND messageWindow() { return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }

void resetCounts(int refusals) {
    refusalsLeft = refusals;
    postCalls = 0;
    payloadsFreed = 0;
}

bool postFromWorker(HWND window, const std::atomic<bool>& keepTrying) {
    auto payload = std::make_unique<Payload>();
    payload->value = 42;
    bool posted = false;
    std::thread worker([&] {
        posted = postResultWhileWindowLives(window, kResultMessage, std::move(payload),
                                            [&] { return keepTrying.load(); }, 0, postWithFullQueue);
    });
    worker.join();
    return posted;
}

TEST(PostResult, RefusedPostsAreRetriedUntilTheResultArrivesOnce) {
    HWND window = messageWindow();
    ASSERT_NE(window, nullptr);
    resetCounts(4);
    std::atomic<bool> keepTrying{true};
    EXPECT_TRUE(postFromWorker(window, keepTrying));
    EXPECT_EQ(postCalls.load(), 5);
    EXPECT_EQ(payloadsFreed.load(), 0);

    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window, kResultMessage, kResultMessage, PM_REMOVE));
    EXPECT_EQ(takeResult<Payload>(msg.lParam)->value, 42);
    EXPECT_EQ(payloadsFreed.load(), 1);
    EXPECT_FALSE(PeekMessageW(&msg, window, kResultMessage, kResultMessage, PM_REMOVE));
    DestroyWindow(window);
}

// An abandoned worker, or a window that has gone, stops the retries and frees the result.
TEST(PostResult, StopsAndFreesTheResultWhenAbandonedOrTheWindowIsGone) {
    struct Case {
        const char* name;
        bool abandoned;
        bool windowGone;
    };
    for (const Case& c : {Case{"abandoned", true, false}, Case{"window gone", false, true}}) {
        SCOPED_TRACE(c.name);
        HWND window = messageWindow();
        ASSERT_NE(window, nullptr);
        if (c.windowGone) DestroyWindow(window);
        resetCounts(1000000);
        std::atomic<bool> keepTrying{!c.abandoned};
        EXPECT_FALSE(postFromWorker(window, keepTrying));
        EXPECT_EQ(postCalls.load(), 1);
        EXPECT_EQ(payloadsFreed.load(), 1);
        if (!c.windowGone) DestroyWindow(window);
    }
}

// The window closes while the queue stays full: the worker notices within a few retries.
TEST(PostResult, AWindowClosedDuringTheRetriesEndsThem) {
    HWND window = messageWindow();
    ASSERT_NE(window, nullptr);
    resetCounts(1000000);
    auto payload = std::make_unique<Payload>();
    std::atomic<bool> done{false};
    bool posted = true;
    std::thread worker([&] {
        posted = postResultWhileWindowLives(window, kResultMessage, std::move(payload), [] { return true; }, 0,
                                            postWithFullQueue);
        done = true;
    });
    while (postCalls < 3) Sleep(10);
    EXPECT_FALSE(done.load());
    DestroyWindow(window);
    worker.join();
    EXPECT_FALSE(posted);
    EXPECT_EQ(payloadsFreed.load(), 1);
}

}  // namespace
