#include "net/transport.h"

#include <windows.h>
#include <winhttp.h>

#include <new>
#include <string>

#include "app/handle_win32.h"
#include "net/curl_transport_win32.h"

namespace {

using InternetHandle = UniqueHandle<HINTERNET, &WinHttpCloseHandle>;

constexpr DWORD kReadChunk = 8192;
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

std::wstring widen(const std::string& text) {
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

void wipe(std::string& text) {
    SecureZeroMemory(text.data(), text.size());
    text.clear();
}

}  // namespace

std::string routerRequest(const RouterSession& session, const std::string& host, int port, bool secure,
                          const std::string& verb, const std::string& path, const std::string& body, int timeoutMs,
                          uint32_t* error) {
    if (secure && !session.pinnedKey.empty()) {
        std::string url = "https://" + host + ":" + std::to_string(port) + path;
        return curlRequest(url, session.pinnedKey, verb, body, session.token, timeoutMs, error);
    }
    auto fail = [error](DWORD code) {
        if (error) *error = winHttpCode(code);
        return std::string();
    };

    std::wstring agent = widen(kUserAgent);
    InternetHandle internet(
        WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!internet) return fail(GetLastError());
    WinHttpSetTimeouts(internet.get(), timeoutMs, timeoutMs, timeoutMs, timeoutMs);

    InternetHandle connection(WinHttpConnect(internet.get(), widen(host).c_str(), static_cast<INTERNET_PORT>(port), 0));
    if (!connection) return fail(GetLastError());

    InternetHandle request(WinHttpOpenRequest(connection.get(), widen(verb).c_str(), widen(path).c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return fail(GetLastError());

    // Wine applies the session's receive limit to body reads only; waiting for
    // the response head needs its own limit there.
    DWORD responseTimeout = static_cast<DWORD>(timeoutMs);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof(responseTimeout));

    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof(redirects)))
        return fail(GetLastError());

    // Built in one reserved buffer so no stray copy of the token is left in freed memory.
    std::string headers;
    headers.reserve(96 + 2 * session.token.size());
    if (!body.empty()) headers += "Content-Type: application/json\r\n";
    if (!session.token.empty()) {
        headers += "Authorization: Bearer ";
        headers += session.token;
        headers += "\r\nCookie: sysauth_http=";
        headers += session.token;
        headers += "\r\n";
    }
    std::wstring wideHeaders = widen(headers);
    wipe(headers);

    const DWORD bodyLength = static_cast<DWORD>(body.size());
    BOOL sent = WinHttpSendRequest(
        request.get(), wideHeaders.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : wideHeaders.c_str(),
        static_cast<DWORD>(wideHeaders.size()), body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
        bodyLength, bodyLength, 0);
    DWORD sendError = sent ? 0 : GetLastError();
    wipe(wideHeaders);
    if (!sent) return fail(sendError);
    // The time-outs above bound each wait; this bounds the whole exchange, so a router that
    // trickles its answer a byte at a time cannot hold the caller for ever.
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeoutMs > 0 ? timeoutMs : 0);
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return fail(GetLastError());

    std::string answer;
    char chunk[kReadChunk];
    for (;;) {
        // Asking for no more than has arrived keeps each read short (Wine's read waits to fill
        // the buffer), so the deadline is checked while the answer trickles in.
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available)) return fail(GetLastError());
        if (available == 0) break;
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), chunk, available < kReadChunk ? available : kReadChunk, &read)) {
            DWORD code = GetLastError();
            // A cut-off body is no body: callers must not parse half an answer.
            return fail(code);
        }
        if (read == 0) break;
        if (GetTickCount64() > deadline) return fail(ERROR_WINHTTP_TIMEOUT);
        if (answer.size() + read > kMaxAnswerBytes) return fail(ERROR_WINHTTP_CONNECTION_ERROR);
        try {
            answer.append(chunk, read);
        } catch (const std::bad_alloc&) {
            // Out of memory fails this request; it must not end the process.
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    // Wine ends the body quietly when the connection drops early; a body shorter
    // than its announced length is a failed read, not an answer.
    DWORD announced = 0;
    DWORD size = sizeof(announced);
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size, WINHTTP_NO_HEADER_INDEX) &&
        answer.size() < announced)
        return fail(ERROR_WINHTTP_CONNECTION_ERROR);
    return answer;
}
