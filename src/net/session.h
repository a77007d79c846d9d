#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "net/answer_sizes.h"
#include "net/router_address.h"
#include "net/transport.h"

// The router session of one sign-in. Written only by signIn (under lock); read without
// locking by everything that exists only after a sign-in (frame, views, their workers).
struct RouterSession {
    RouterEndpoint endpoint;  // host, port (80), secure (false)
    std::string userName;
    std::string token;
    std::mutex lock;
    bool allowUnencrypted = false;
    std::string pinnedKey;
    RequestFunction transport = nullptr;
    std::shared_ptr<AnswerSizes> answerSizes = std::make_shared<AnswerSizes>();
};

// What router requests need, copied for one worker: it owns its copy of the token and wipes
// it when it goes, whatever happens to the session meanwhile.
class RouterCall {
public:
    RouterCall(const RouterSession& session);  // NOLINT: a session stands for a call on it
    ~RouterCall();
    RouterCall(const RouterCall&) = delete;
    RouterCall& operator=(const RouterCall&) = delete;

    // One exchange on the call's endpoint (or another port and scheme of the same host).
    std::string request(std::string_view verb, std::string_view path, std::string_view body,
                        const TransportLimits& limits, uint32_t* error) const;
    std::string requestTo(int port, bool secure, std::string_view verb, std::string_view path,
                          std::string_view body, const TransportLimits& limits, uint32_t* error) const;

    RouterEndpoint endpoint;
    std::string token;
    std::string pinnedKey;
    RequestFunction transport = nullptr;
    std::shared_ptr<AnswerSizes> answerSizes;
    // Set by whoever waits for the answer when it stops waiting; the transport then gives up early.
    AbandonFlag abandoned;
};
