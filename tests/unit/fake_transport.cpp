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

std::string routerRequest(const RouterSession& session, const std::string& host, int port, bool secure,
                          const std::string& verb, const std::string& path, const std::string& body, int timeoutMs,
                          uint32_t* error) {
    FakeRequest request{
        host, port, secure, verb, path, body, timeoutMs, session.token, session.pinnedKey, error != nullptr};
    FakeHandler handler;
    {
        std::lock_guard<std::mutex> guard(fakeLock);
        fakeLog.push_back(request);
        handler = fakeHandler;
    }
    std::string answer = handler ? handler(request, error) : std::string();
    wipeRequest(request);
    return answer;
}
