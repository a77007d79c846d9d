// TLS over a router connection through the system's TLS provider: the handshake, the check of
// the router's certificate against the system's trusted roots and the host name, and records
// sent and received.
#pragma once
#define SECURITY_WIN32
#include <windows.h>
#include <security.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "net/socket_stream_win32.h"

class TlsStream {
public:
    explicit TlsStream(SocketStream& socket);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // host as the router address gives it (IPv6 literals keep their brackets).
    bool handshake(std::string_view host);
    bool sendAll(const char* bytes, size_t size);
    // Like SocketStream::receive, for the decrypted bytes; 0 once the peer has ended the session.
    long receive(char* buffer, size_t size);

private:
    bool handshakeStep(const char* input, size_t size, SECURITY_STATUS& status, size_t& unused);
    bool receiveMore();
    bool verifyCertificate(std::wstring_view host);
    bool fail(uint32_t code) { return socket_.fail(code); }

    SocketStream& socket_;
    CredHandle credentials_{};
    CtxtHandle context_{};
    bool haveCredentials_ = false;
    bool haveContext_ = false;
    std::wstring targetName_;
    SecPkgContext_StreamSizes sizes_{};
    std::vector<char> incoming_;  // records as they arrive, decrypted in place
    size_t cipherStart_ = 0;      // the records not decrypted yet: [cipherStart_, cipherEnd_)
    size_t cipherEnd_ = 0;
    const char* plain_ = nullptr;  // decrypted bytes not handed out yet
    size_t plainSize_ = 0;
    bool ended_ = false;
    bool lastFilled_ = false;  // the last receive filled all the room it had
    std::vector<char> outgoing_;
};
