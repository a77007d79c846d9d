/*
 * Starts detached threads and counts them in running, the one thing waitForWorkers can poll, since
 * the thread handles are closed at once.
 */
#include "app/worker_win32.h"

#include <process.h>

#include <atomic>

namespace {

std::atomic<int> running{0};
std::atomic<WPARAM> lastTicket{0};

struct Start {
    worker_detail::Body body;
    void* work;
};

unsigned __stdcall threadMain(void* parameter) {
    std::unique_ptr<Start> start(static_cast<Start*>(parameter));
    start->body(start->work);
    --running;
    return 0;
}

}  // namespace

// The first ticket is 1, which leaves 0 free to mean no request.
WPARAM nextTicket() { return ++lastTicket; }

bool worker_detail::start(Body body, void* work) {
    auto* start = new (std::nothrow) Start{body, work};
    if (!start) return false;
    // Counted before the thread exists: a quick worker could otherwise finish and decrement first,
    // and a waiter would miss it.
    ++running;
    uintptr_t thread = _beginthreadex(nullptr, 0, threadMain, start, 0, nullptr);
    if (thread == 0) {
        --running;
        delete start;
        return false;
    }
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}

int runningWorkers() { return running.load(); }

bool waitForWorkers(DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (running.load() > 0) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(10);
    }
    return true;
}
