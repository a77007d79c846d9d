#include "net/transport_win32.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <new>
#include <string>

#include "app/handle_win32.h"
#include "net/answer_buffer.h"
#include "net/curl_transport_win32.h"
#include "net/secure_wipe.h"

namespace {

using InternetHandle = UniqueHandle<HINTERNET, &WinHttpCloseHandle>;

// A bound on memory for an answer that never ends. Above the pinned path's 64 MiB because the
// largest real tables (a million routes) arrive here at about 100 MB.
constexpr size_t kMaxAnswerBytes = size_t(256) << 20;

// Wine passes some socket errors on where Windows gives the WinHTTP code they stand for;
// the sign-in's messages know only the latter.
DWORD winHttpCode(DWORD code) {
    switch (code) {
        case 10060: return ERROR_WINHTTP_TIMEOUT;            // WSAETIMEDOUT
        case 10053:                                          // WSAECONNABORTED
        case 10054: return ERROR_WINHTTP_CONNECTION_ERROR;  // WSAECONNRESET
        default: return code;
    }
}

std::wstring widen(std::string_view text) {
    if (text.empty()) return std::wstring();
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

void wipe(std::wstring& text) {
    SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

std::string winHttpExchange(const HttpRequest& r, uint32_t* error) {
    auto fail = [error](DWORD code) {
        if (error) *error = winHttpCode(code);
        return std::string();
    };
    const TransportLimits& limits = r.limits;
    std::wstring agent = widen(kUserAgent);
    InternetHandle internet(
        WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!internet) return fail(GetLastError());
    WinHttpSetTimeouts(internet.get(), limits.idleMs, limits.idleMs, limits.idleMs, limits.idleMs);

    InternetHandle connection(WinHttpConnect(internet.get(), widen(r.host).c_str(), static_cast<INTERNET_PORT>(r.port), 0));
    if (!connection) return fail(GetLastError());

    InternetHandle request(WinHttpOpenRequest(connection.get(), widen(r.verb).c_str(), widen(r.path).c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              r.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return fail(GetLastError());

    // Wine applies the session's receive limit to body reads only; waiting for
    // the response head needs its own limit there.
    DWORD responseTimeout = static_cast<DWORD>(limits.idleMs);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof(responseTimeout));

    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof(redirects)))
        return fail(GetLastError());

    // Built in one reserved buffer so no stray copy of the token is left in freed memory.
    std::string headers;
    headers.reserve(96 + 2 * r.token.size());
    if (!r.body.empty()) headers += "Content-Type: application/json\r\n";
    if (!r.token.empty()) {
        headers += "Authorization: Bearer ";
        headers += r.token;
        headers += "\r\nCookie: sysauth_http=";
        headers += r.token;
        headers += "\r\n";
    }
    std::wstring wideHeaders = widen(headers);
    secureWipe(headers);

    const DWORD bodyLength = static_cast<DWORD>(r.body.size());
    const ULONGLONG started = GetTickCount64();
    BOOL sent = WinHttpSendRequest(
        request.get(), wideHeaders.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : wideHeaders.c_str(),
        static_cast<DWORD>(wideHeaders.size()),
        r.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(r.body.data()), bodyLength, bodyLength, 0);
    DWORD sendError = sent ? 0 : GetLastError();
    wipe(wideHeaders);
    if (!sent) return fail(sendError);
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return fail(GetLastError());

    DWORD announced = 0;
    DWORD size = sizeof(announced);
    const bool hasLength = WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                               WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size,
                                               WINHTTP_NO_HEADER_INDEX) != FALSE;
    AnswerBuffer answer;
    // A stated length sizes the buffer once (an untrue one only costs the cap).
    if (hasLength && !answer.reserve(std::min<size_t>(announced, kMaxAnswerBytes) + 1))
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    for (;;) {
        if (r.abandoned && r.abandoned->load()) return fail(REQUEST_ABANDONED);
        // Asking for no more than has arrived keeps each read short (Wine's read waits to fill
        // the buffer), so the limits are checked while the answer trickles in.
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available)) return fail(GetLastError());
        if (available == 0) break;
        if (answer.size() + available > kMaxAnswerBytes) return fail(ERROR_WINHTTP_CONNECTION_ERROR);
        if (!answer.reserve(available)) return fail(ERROR_NOT_ENOUGH_MEMORY);
        DWORD read = 0;
        // A cut-off body is no body: callers must not parse half an answer.
        if (!WinHttpReadData(request.get(), answer.end(), DWORD(std::min<size_t>(answer.room(), available)), &read))
            return fail(GetLastError());
        if (read == 0) break;
        answer.grow(read);
        if (answerTooSlow(limits, GetTickCount64() - started, answer.size())) return fail(ERROR_WINHTTP_TIMEOUT);
    }
    // Wine ends the body quietly when the connection drops early; a body shorter
    // than its announced length is a failed read, not an answer.
    if (hasLength && answer.size() < announced) return fail(ERROR_WINHTTP_CONNECTION_ERROR);
    return answer.take();
}

}  // namespace

std::string routerExchange(const HttpRequest& request, uint32_t* error) {
    if (request.secure && !request.pinnedKey.empty()) {
        std::string url = "https://" + std::string(request.host) + ":" + std::to_string(request.port) +
                          std::string(request.path);
        return curlExchange(url, request, error);
    }
    return winHttpExchange(request, error);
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
