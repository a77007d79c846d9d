#include "net/api.h"

#include <string>

#include "net/text_pages.h"
#include "net/transport.h"

namespace {

JsonDocument apiCall(const RouterCall& call, std::string_view verb, std::string_view action, const std::string& body,
                     uint32_t* transportError, JsonItemSink* sink) {
    std::string path(kApiPath);
    path += action;
    uint32_t error = 0;
    std::string answer = call.request(verb, path, body, kApiLimits, transportError ? &error : nullptr);
    if (transportError) *transportError = answer.empty() ? error : 0;
    if (answer.empty()) return JsonDocument();
    // A large answer's pages go back as the reader passes them: the text and its whole tree
    // would otherwise be held at once.
    JsonDocument document = parseJson(answer, JsonText::Plain, releaseReadText, sink);
    // Half an answer is no answer: a cut list must not look like the whole table.
    if (document.cutShort()) return JsonDocument();
    return document;
}

// The cause after "Unable to load router data.", as the sign-in words the same transport error.
const char* transportCause(uint32_t error) {
    switch (error) {
        case ERROR_CODE_TIMEOUT: return "The router did not answer in time.";
        case ERROR_CODE_NAME_NOT_RESOLVED: return "Windows could not resolve the router's hostname.";
        case ERROR_CODE_CANNOT_CONNECT:
        case ERROR_CODE_CONNECTION_ERROR: return "The router could not be reached.";
        case 12037:
        case 12038:
        case 12045:
        case 12057:
        case 12169:
        case 12170:
        case 12175:
        case 12179: return "Windows could not verify the router certificate.";
        case ERROR_CODE_SECURE_CHANNEL: return "The TLS session failed.";
        case PINNED_TRANSPORT_UNAVAILABLE: return "Pinned HTTPS needs a compatible Windows system curl.exe.";
        case PINNED_KEY_MISMATCH: return "The router presented a different TLS public key.";
        case PINNED_REQUEST_FAILED: return "The pinned HTTPS request could not be completed.";
        case ERROR_CODE_OUT_OF_MEMORY: return "The answer did not fit in memory.";
        default: return nullptr;
    }
}

}  // namespace

JsonDocument apiGet(const RouterCall& call, std::string_view action, uint32_t* transportError, JsonItemSink* sink) {
    return apiCall(call, "GET", action, std::string(), transportError, sink);
}

JsonDocument apiPost(const RouterCall& call, std::string_view action, const std::string& body, uint32_t* transportError,
                     JsonItemSink* sink) {
    return apiCall(call, "POST", action, body, transportError, sink);
}

bool isOk(const JsonValue& response) { return response.get("ok").asBool(false); }

std::string errorText(const JsonValue& response, std::string_view fallback) {
    return response.get("error").asString(fallback);
}

std::string loadFailureText(const JsonValue& response, uint32_t transportError) {
    std::string text = errorText(response, kLoadFailed);
    // An empty reason would leave the view showing a record count, as if the load had worked.
    if (text.empty()) text = kLoadFailed;
    if (text == kLoadFailed)
        if (const char* cause = transportCause(transportError)) {
            text += ' ';
            text += cause;
        }
    return text;
}

JsonDocument apiGetChecked(const RouterCall& call, std::string_view action, std::string& errorOut, JsonItemSink* sink) {
    uint32_t transportError = 0;
    JsonDocument response = apiGet(call, action, &transportError, sink);
    if (!isOk(response.root())) errorOut = loadFailureText(response.root(), transportError);
    return response;
}
