/*
 * Carries one router request from a worker to the transport function. A RouterCall copies what it
 * needs from the session when it is built; request() supplies the endpoint's own port and scheme,
 * and requestTo() fills the HttpRequest, runs it and returns the answer unchanged.
 */
#include "net/session.h"

#include "net/secure_wipe.h"

RouterCall::RouterCall(const RouterSession& session)
    : endpoint(session.endpoint),
      pinnedKey(session.pinnedKey),
      transport(session.transport),
      answerSizes(session.answerSizes) {
    token.reserve(session.token.size());
    token.assign(session.token);
}

RouterCall::~RouterCall() { secureWipe(token); }

std::string RouterCall::request(std::string_view verb, std::string_view path, std::string_view body,
                                const TransportLimits& limits, uint32_t* error) const {
    return requestTo(endpoint.port, endpoint.secure, verb, path, body, limits, error);
}

std::string RouterCall::requestTo(int port, bool secure, std::string_view verb, std::string_view path,
                                  std::string_view body, const TransportLimits& limits, uint32_t* error) const {
    // Without a transport the caller sees an ordinary failure: an empty string, and a code if it
    // asked for one.
    if (!transport) {
        if (error) *error = ERROR_CODE_CANNOT_CONNECT;
        return std::string();
    }
    HttpRequest request;
    request.host = endpoint.host;
    request.port = port;
    request.secure = secure;
    request.verb = verb;
    request.path = path;
    request.body = body;
    request.token = token;
    // The pinned transport is for the session's HTTPS endpoint only.
    if (secure) request.pinnedKey = pinnedKey;
    request.limits = limits;
    request.abandoned = abandoned.get();
    // A table read again is most likely about as large as last time.
    const bool sized = answerSizes && verb == "GET";
    if (sized) request.expectedBytes = answerSizes->expected(path);
    std::string answer = transport(request, error);
    // Sizes are kept by path and for GET alone; an empty answer leaves the remembered size as it
    // was.
    if (sized && !answer.empty()) answerSizes->remember(path, answer.size());
    return answer;
}
