// Hands a worker's heap result to a window: ownership passes only when the post
// succeeds. The receiver takes it back with takeResult, and a window that goes
// away frees what is still queued with dropQueuedResults.
#pragma once
#include <windows.h>

#include <memory>

template <typename T>
bool postResult(HWND target, UINT message, std::unique_ptr<T> payload, WPARAM wParam = 0) {
    if (!PostMessageW(target, message, wParam, reinterpret_cast<LPARAM>(payload.get()))) return false;
    payload.release();
    return true;
}

using PostFunction = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

// For a result the window waits for and cannot go on without: a post that fails
// (a full queue) is tried again while the window lives and `keepTrying` holds.
// `post` is there for tests, which cannot fill a queue under every system.
template <typename T, typename Predicate>
bool postResultWhileWindowLives(HWND target, UINT message, std::unique_ptr<T> payload, Predicate keepTrying,
                                WPARAM wParam = 0, PostFunction post = PostMessageW) {
    constexpr DWORD kRetryPauseMs = 50;
    while (!post(target, message, wParam, reinterpret_cast<LPARAM>(payload.get()))) {
        if (!IsWindow(target) || !keepTrying()) return false;
        Sleep(kRetryPauseMs);
    }
    payload.release();
    return true;
}

template <typename T>
std::unique_ptr<T> takeResult(LPARAM lParam) {
    return std::unique_ptr<T>(reinterpret_cast<T*>(lParam));
}

template <typename T>
void dropQueuedResults(HWND window, UINT message) {
    MSG pending;
    while (PeekMessageW(&pending, window, message, message, PM_REMOVE)) {
        // A pending quit comes back whatever the filter: put it back for the loop that waits for it.
        if (pending.message == WM_QUIT) {
            PostQuitMessage(int(pending.wParam));
            return;
        }
        takeResult<T>(pending.lParam);
    }
}
