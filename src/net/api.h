#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"
#include "net/session.h"

// An action's answer; *transportError (when given) receives why a request got no answer at
// all, and stays 0 when the router answered. A sink takes the items of its array as they are
// read (parseJson); when the answer is cut short, what it took is no answer either.
JsonDocument apiGet(const RouterCall& call, std::string_view action, uint32_t* transportError = nullptr,
                    JsonItemSink* sink = nullptr);
JsonDocument apiPost(const RouterCall& call, std::string_view action, const std::string& body,
                     uint32_t* transportError = nullptr, JsonItemSink* sink = nullptr);
// A router call's answer as a worker hands it to a window.
struct ApiReply {
    JsonDocument answer;
    uint32_t transportError = 0;
    std::string content;  // what the worker made of the answer, when anything (a download's bytes)
    bool outOfMemory = false;
};

bool isOk(const JsonValue& response);
std::string errorText(const JsonValue& response, std::string_view fallback);

constexpr const char* kLoadFailed = "Unable to load router data.";
// Every phase of an action call, and the start of its rate rule.
constexpr int kApiTimeoutMs = kApiLimits.idleMs;

// A view's failure text: the router's reason, or "Unable to load router data." followed by
// why the transport got no answer, in the sign-in's words.
std::string loadFailureText(const JsonValue& response, uint32_t transportError);
// apiGet; when not ok, errorOut becomes loadFailureText.
JsonDocument apiGetChecked(const RouterCall& call, std::string_view action, std::string& errorOut,
                           JsonItemSink* sink = nullptr);
