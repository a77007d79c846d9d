// Worker threads for router calls. Nobody joins them: the window that started one goes on at
// once, and a result arrives as a posted message carrying the ticket it was started with. A
// window that stops waiting (closed, or a newer request took over) simply drops what comes.
#pragma once
#include <windows.h>

#include <memory>
#include <new>
#include <utility>

#include "app/post_result_win32.h"

namespace worker_detail {
using Body = void (*)(void* work);
bool start(Body body, void* work);
}  // namespace worker_detail

// A number no other request of the process carries.
WPARAM nextTicket();

// Runs work() on a thread of its own; false (and work destroyed unrun) when none could start.
template <typename Work>
bool startWorker(Work&& work) {
    using Stored = std::decay_t<Work>;
    auto* stored = new (std::nothrow) Stored(std::forward<Work>(work));
    if (!stored) return false;
    auto body = [](void* p) {
        std::unique_ptr<Stored> owned(static_cast<Stored*>(p));
        // Out of memory ends this work, never the process.
        try {
            (*owned)();
        } catch (const std::bad_alloc&) {
        }
    };
    if (worker_detail::start(body, stored)) return true;
    delete stored;
    return false;
}

// Runs a router call on a worker and posts its heap result to target (wParam: the ticket); the
// result is freed unseen when the post fails because the window is gone. Running out of memory
// on the worker still posts a result, with outOfMemory set, so the window can say so.
template <typename Result, typename Work>
bool postFromWorker(HWND target, UINT message, WPARAM ticket, Work&& work) {
    return startWorker([target, message, ticket, work = std::forward<Work>(work)]() mutable {
        std::unique_ptr<Result> result;
        try {
            result = work();
        } catch (const std::bad_alloc&) {
            result.reset();
            result.reset(new (std::nothrow) Result());
            if (result) result->outOfMemory = true;
        }
        if (result) postResult(target, message, std::move(result), ticket);
    });
}

// Workers still running.
int runningWorkers();
// Waits at most timeoutMs for every worker to end; true when none runs any more.
bool waitForWorkers(DWORD timeoutMs);
