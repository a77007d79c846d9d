/*
 * Runs signIn() on its own thread and posts the result to the login window. startSignInWorker()
 * hands a heap-held request to the thread, which frees it on return; abandonSignInWorker() sets
 * the flag that the retried post consults.
 */
#include "net/signin_worker.h"

#include <windows.h>
#include <process.h>

#include <atomic>
#include <memory>

#include "app/post_result_win32.h"

namespace {

std::atomic<bool> workerAbandoned{false};  // one worker at a time

unsigned __stdcall signInThread(void* parameter) {
    std::unique_ptr<SignInRequest> request(static_cast<SignInRequest*>(parameter));
    auto result = std::make_unique<SignInResult>();
    if (request->session)
        result->ok = signIn(*request->session, request->address, request->userName, request->password,
                            request->allowUnencrypted, request->pinnedKey, result->message);
    secureWipe(request->password);
    HWND window = static_cast<HWND>(request->window);
    // The window stays in "Connecting..." until this arrives, so a full queue is no reason to drop it.
    postResultWhileWindowLives(window, WM_SIGNIN_RESULT, std::move(result), [] { return !workerAbandoned.load(); });
    return 0;
}

}  // namespace

void abandonSignInWorker() { workerAbandoned = true; }

void* startSignInWorker(SignInRequest&& request) {
    workerAbandoned = false;
    auto owned = std::make_unique<SignInRequest>(std::move(request));
    // Moving a short string may copy its characters, so the caller's object can still hold the
    // password.
    secureWipe(request.password);
    uintptr_t thread = _beginthreadex(nullptr, 0, signInThread, owned.get(), 0, nullptr);
    if (thread == 0) {
        secureWipe(owned->password);
        return nullptr;
    }
    // The thread may already have freed the request; release() only drops the pointer and touches
    // nothing behind it.
    owned.release();
    return reinterpret_cast<void*>(thread);
}
