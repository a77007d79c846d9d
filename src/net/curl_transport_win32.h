// Pinned-key HTTPS through the system curl.exe (Windows).
#pragma once
#include <cstdint>
#include <string>

#include "net/transport.h"

// Empty body on any failure; *error (when given) is always written. The request's host, port
// and path are taken from url; its pin, verb, body, token, limits and abandon flag are used.
std::string curlExchange(const std::string& url, const HttpRequest& request, uint32_t* error);

// The same with fixed limits of timeoutMs.
std::string curlRequest(const std::string& url, const std::string& pin, const std::string& verb,
                        const std::string& body, const std::string& token, int timeoutMs, uint32_t* error);
