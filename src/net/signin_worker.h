// Sign-in worker thread (Windows). Posts WM_SIGNIN_RESULT with a heap SignInResult.
#pragma once
#include <string>
#include "app/messages.h"
#include "net/signin.h"

struct SignInRequest {
    void* window = nullptr;  // HWND of the login window
    RouterSession* session = nullptr;  // what a successful sign-in fills
    std::string address;
    std::string userName;
    std::string password;  // wiped by the worker after use
    std::string pinnedKey;
    bool allowUnencrypted = false;
};

// Starts the worker; returns its thread handle (HANDLE) or nullptr. The request
// is moved into the worker, which owns it from then on.
void* startSignInWorker(SignInRequest&& request);
// The window of the running worker is going away: a post it keeps retrying gives up.
void abandonSignInWorker();
