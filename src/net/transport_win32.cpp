#include "net/transport_win32.h"

#include "net/socket_stream_win32.h"
#include "net/tls_stream_win32.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/wide_win32.h"
#include "net/curl_transport_win32.h"
#include "net/http_answer.h"
#include "net/secure_wipe.h"

namespace {

// A bound on memory for an answer that never ends. Above the pinned path's 64 MiB because the
// largest real tables (a million routes) arrive here at about 100 MB.
constexpr size_t kMaxAnswerBytes = size_t(256) << 20;
constexpr size_t kReceiveStep = 256 * 1024;
// A body is received in place, up to this much at a time: under Wine each receive is a round trip
// through the server, and a large answer waiting on the socket takes a few of them, not hundreds.
constexpr size_t kBodyStep = 4 * 1024 * 1024;
constexpr uint32_t kInvalidServerResponse = 12152;  // ERROR_WINHTTP_INVALID_SERVER_RESPONSE
constexpr uint32_t kInvalidRequest = 87;            // ERROR_INVALID_PARAMETER

uint32_t answerFailure(HttpAnswerReader::Failure failure) {
    switch (failure) {
        case HttpAnswerReader::Failure::Malformed: return kInvalidServerResponse;
        case HttpAnswerReader::Failure::OutOfMemory: return ERROR_CODE_OUT_OF_MEMORY;
        case HttpAnswerReader::Failure::TooLarge:
        case HttpAnswerReader::Failure::CutShort:
        case HttpAnswerReader::Failure::None: break;
    }
    // A cut-off body is no body: callers must not parse half an answer.
    return ERROR_CODE_CONNECTION_ERROR;
}

// Bytes of the answer pass through here on their way to the reader; a sign-in answer carries a token.
struct ReceiveBuffer {
    std::vector<char> bytes = std::vector<char>(kReceiveStep);
    ~ReceiveBuffer() { SecureZeroMemory(bytes.data(), bytes.size()); }
};

// The name as DNS, the Host field and certificates spell it: an internationalized name in its
// ASCII form. "" when it has none.
std::string asciiHostName(std::string_view host) {
    if (std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(host);
    const std::wstring wide = widen(host);
    wchar_t ascii[256];
    const int length = IdnToAscii(0, wide.data(), int(wide.size()), ascii, 256);
    if (length <= 0) return std::string();
    return narrow(std::wstring_view(ascii, size_t(length)));
}

std::string socketExchange(const HttpRequest& request, uint32_t* error) {
    SocketStream socket(request.limits, request.abandoned);
    auto failed = [&](uint32_t code) {
        socket.fail(code);
        if (error) *error = socket.error();
        return std::string();
    };
    const std::string host = asciiHostName(request.host);
    if (host.empty()) return failed(ERROR_CODE_NAME_NOT_RESOLVED);
    HttpRequest r = request;
    r.host = host;
    std::string head = httpRequestHead(r);
    if (head.empty()) return failed(kInvalidRequest);
    std::optional<TlsStream> tls;
    bool sent = socket.connect(r.host, r.port);
    if (sent && r.secure) sent = tls.emplace(socket).handshake(r.host);
    auto send = [&](std::string_view bytes) {
        return tls ? tls->sendAll(bytes.data(), bytes.size()) : socket.sendAll(bytes.data(), bytes.size());
    };
    sent = sent && send(head) && (r.body.empty() || send(r.body));
    secureWipe(head);
    if (!sent) return failed(ERROR_CODE_CONNECTION_ERROR);

    HttpAnswerReader answer(kMaxAnswerBytes);
    // The router is composing its answer now: the time to make its room. Without memory for it the
    // answer still arrives, into room taken as it comes.
    answer.prepare(r.expectedBytes);
    ReceiveBuffer buffer;
    for (;;) {
        // Body bytes go straight into the answer; the head and any chunk framing pass the reader.
        const std::span<char> room = answer.bodyRoom(kBodyStep);
        const std::span<char> into = room.empty() ? std::span<char>(buffer.bytes) : room;
        const long n = tls ? tls->receive(into.data(), into.size()) : socket.receive(into.data(), into.size());
        if (n < 0) return failed(ERROR_CODE_CONNECTION_ERROR);
        const HttpAnswerReader::Step step = n == 0         ? answer.end()
                                            : room.empty() ? answer.feed(buffer.bytes.data(), size_t(n))
                                                           : answer.bodyReceived(size_t(n));
        if (step == HttpAnswerReader::Step::Done) return answer.takeBody();
        if (step == HttpAnswerReader::Step::Failed) return failed(answerFailure(answer.failure()));
        if (answerTooSlow(r.limits, socket.elapsedMs(), answer.bodySize())) return failed(ERROR_CODE_TIMEOUT);
    }
}

}  // namespace

std::string routerExchange(const HttpRequest& request, uint32_t* error) {
    if (request.secure && !request.pinnedKey.empty()) {
        std::string url =
            "https://" + std::string(request.host) + ":" + std::to_string(request.port) + std::string(request.path);
        return curlExchange(url, request, error);
    }
    return socketExchange(request, error);
}

std::string routerRequest(const RouterSession& session, const std::string& host, int port, bool secure,
                          const std::string& verb, const std::string& path, const std::string& body, int timeoutMs,
                          uint32_t* error) {
    HttpRequest request;
    request.host = host;
    request.port = port;
    request.secure = secure;
    request.verb = verb;
    request.path = path;
    request.body = body;
    request.token = session.token;
    if (secure) request.pinnedKey = session.pinnedKey;
    request.limits = fixedLimits(timeoutMs);
    return routerExchange(request, error);
}
