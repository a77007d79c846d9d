/*
 * Replaces the network with a handler chosen by the test and records each request for later
 * checks. A test installs its handler first, which also empties the log; requests made through the
 * session then reach that handler. Logged bodies and tokens are wiped before the log is cleared,
 * since clearing alone would not erase the memory.
 */
#include "fake_transport.h"

#include <mutex>

#include "net/secure_wipe.h"
#include "net/transport.h"

namespace {

std::mutex fakeLock;
FakeHandler fakeHandler;
std::vector<FakeRequest> fakeLog;

// Request bodies may hold passwords: the stand-in leaves no copy behind either.
void wipeRequest(FakeRequest& request) {
    secureWipe(request.body);
    secureWipe(request.token);
}

}  // namespace

void setFakeTransport(FakeHandler handler) {
    std::lock_guard<std::mutex> guard(fakeLock);
    fakeHandler = std::move(handler);
    for (FakeRequest& request : fakeLog) wipeRequest(request);
    fakeLog.clear();
}

std::vector<FakeRequest> fakeRequests() {
    std::lock_guard<std::mutex> guard(fakeLock);
    return fakeLog;
}

FakeHandler fakeAnswer(std::string body) {
    return [body](const FakeRequest&, uint32_t*) { return body; };
}

std::string fakeRouterRequest(const HttpRequest& r, uint32_t* error) {
    FakeRequest request{std::string(r.host),  r.port,           r.secure,
                        std::string(r.verb),  std::string(r.path), std::string(r.body),
                        r.limits.idleMs,      r.limits,         std::string(r.token),
                        std::string(r.pinnedKey), error != nullptr, r.expectedBytes};
    FakeHandler handler;
    {
        std::lock_guard<std::mutex> guard(fakeLock);
        fakeLog.push_back(request);
        handler = fakeHandler;
    }
    // The handler runs on a copy after the lock is released, so it may call fakeRequests() without
    // deadlocking. With no handler set, the answer is empty and the error value stays untouched.
    std::string answer = handler ? handler(request, error) : std::string();
    wipeRequest(request);
    return answer;
}

RouterSession& routerSession() {
    static RouterSession session;
    session.transport = fakeRouterRequest;
    return session;
}

JsonDocument& lastTelemetry() {
    static JsonDocument document;
    return document;
}
