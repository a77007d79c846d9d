// The program's router transport: HTTP/1.1 over Winsock (HTTPS through the system's TLS), or the
// system curl.exe for a pinned HTTPS endpoint.
#pragma once
#include <cstdint>
#include <string>

#include "net/session.h"
#include "net/transport.h"

// The request function sessions carry in the program.
std::string routerExchange(const HttpRequest& request, uint32_t* error);

// One exchange with the session's token and pin, every phase and the whole exchange within timeoutMs.
std::string routerRequest(const RouterSession& session, const std::string& host, int port, bool secure,
                          const std::string& verb, const std::string& path, const std::string& body, int timeoutMs,
                          uint32_t* error);
