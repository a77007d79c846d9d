#include "net/api.h"

#include <string>

#include "net/transport.h"

namespace {

JsonDocument apiCall(const RouterSession& session, const char* verb, std::string_view action, const std::string& body) {
    std::string path(kApiPath);
    path += action;
    const RouterEndpoint& endpoint = session.endpoint;
    std::string answer =
        routerRequest(session, endpoint.host, endpoint.port, endpoint.secure, verb, path, body, kApiTimeoutMs, nullptr);
    if (answer.empty()) return JsonDocument();
    JsonDocument document = parseJson(answer);
    // Half an answer is no answer: a cut list must not look like the whole table.
    if (document.cutShort()) return JsonDocument();
    return document;
}

}  // namespace

JsonDocument apiGet(const RouterSession& session, std::string_view action) {
    return apiCall(session, "GET", action, std::string());
}

JsonDocument apiPost(const RouterSession& session, std::string_view action, const std::string& body) {
    return apiCall(session, "POST", action, body);
}

bool isOk(const JsonValue& response) { return response.get("ok").asBool(false); }

std::string errorText(const JsonValue& response, std::string_view fallback) {
    return response.get("error").asString(fallback);
}

JsonDocument apiGetChecked(std::string_view action, std::string& errorOut) {
    JsonDocument response = apiGet(routerSession(), action);
    constexpr const char* kLoadFailed = "Unable to load router data.";
    if (!isOk(response.root())) {
        errorOut = errorText(response.root(), kLoadFailed);
        // An empty reason would leave the view showing a record count, as if the load had worked.
        if (errorOut.empty()) errorOut = kLoadFailed;
    }
    return response;
}
