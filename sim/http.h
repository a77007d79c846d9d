// A small HTTP/1.1 server side: one request per connection, Content-Length bodies.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A connected byte stream, plain TCP or TLS.
struct Stream {
    explicit Stream(int fd) : fd_(fd) {}
    virtual ~Stream() = default;
    // > 0 bytes read, 0 at end of stream, < 0 on error or time-out.
    virtual long read(char* buffer, size_t size) = 0;
    virtual bool writeAll(std::string_view bytes) = 0;
    // Ends the connection with a reset instead of an orderly close.
    void abortWithReset();
    int socket() const { return fd_; }

protected:
    int fd_;
    bool reset_ = false;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method, target, path, query, version;
    HeaderList headers;
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    HeaderList extraHeaders;
    std::string body;
};

// Why a request could not be read; status 0 means the peer went away.
struct HttpReadError {
    int status = 0;
    std::string message;
};

constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 80u * 1024 * 1024;

// Parses the request line and headers (without the blank line that ends them).
bool parseRequestHead(std::string_view head, HttpRequest& request, HttpReadError& error);

// Reads one whole request. Answers "Expect: 100-continue" before reading the body.
bool readRequest(Stream& stream, HttpRequest& request, HttpReadError& error, size_t maxBody = kMaxBodyBytes);

// Header value by case-insensitive name; null when absent.
const std::string* findHeader(const HeaderList& headers, std::string_view name);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// True when a comma-separated header value holds the token (case-insensitive).
bool headerHasToken(std::string_view value, std::string_view token);

const char* statusText(int status);
std::string responseHead(int status, std::string_view contentType, size_t contentLength, const HeaderList& extra = {});
bool sendResponse(Stream& stream, const HttpResponse& response);
// {"ok":false,"error":message} with proper escaping.
std::string errorJson(std::string_view message);
