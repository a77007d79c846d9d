// Native stand-in for the router transport: every call is recorded and answered by a
// handler the test sets. The tests' session carries it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "json/json.h"
#include "net/session.h"
#include "net/transport.h"

struct FakeRequest {
    std::string host;
    int port = 0;
    bool secure = false;
    std::string verb;
    std::string path;
    std::string body;
    int timeoutMs = 0;  // the limit of each phase
    TransportLimits limits;
    std::string token;      // the session's token at the time of the call
    std::string pinnedKey;  // the session's pinned key at the time of the call
    bool wantsError = false;
    size_t expectedBytes = 0;  // the room the transport was asked to prepare
};

// Returns the body; may set *error when it is not null.
using FakeHandler = std::function<std::string(const FakeRequest&, uint32_t* error)>;

// Installs the handler (an empty one answers every call with an empty body)
// and forgets earlier requests.
void setFakeTransport(FakeHandler handler);
std::vector<FakeRequest> fakeRequests();

// Handler that answers every call with the same body.
FakeHandler fakeAnswer(std::string body);

// The request function that records and answers through the handler.
std::string fakeRouterRequest(const HttpRequest& request, uint32_t* error);

// The tests' session (its transport is the stand-in) and the telemetry a window would keep.
RouterSession& routerSession();
JsonDocument& lastTelemetry();
