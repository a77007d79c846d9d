#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "net/secure_wipe.h"
#include "net/session.h"

struct SignInResult {
    bool ok = false;
    std::string message;  // empty on success
};

// Validates, posts the credentials to "login" and stores the token. On false,
// message holds the reason in the operator's words.
bool signIn(RouterSession& session, std::string_view address, std::string_view userName, std::string_view password,
            bool allowUnencrypted, std::string_view pinnedKey, std::string& message);

// Message for an empty sign-in answer, chosen by the transport error code.
std::string signInTransportMessage(uint32_t code, const std::string& host, int port);
