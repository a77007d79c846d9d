#pragma once
#include <mutex>
#include <string>
#include "net/router_address.h"

// The one process-wide router session. Written only by signIn (under lock);
// read without locking by everything that exists only after a sign-in.
struct RouterSession {
    RouterEndpoint endpoint;  // host, port (80), secure (false)
    std::string userName;
    std::string token;
    std::mutex lock;
    bool allowUnencrypted = false;
    std::string pinnedKey;
};

RouterSession& routerSession();
