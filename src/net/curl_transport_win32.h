// Pinned-key HTTPS through the system curl.exe (Windows).
#pragma once
#include <cstdint>
#include <string>

// Empty body on any failure; *error (when given) is always written.
std::string curlRequest(const std::string& url, const std::string& pin, const std::string& verb,
                        const std::string& body, const std::string& token, int timeoutMs, uint32_t* error);
