// The simulator's TLS identity: a self-signed EC certificate kept in the state
// directory, its public-key pin, and TLS server streams.
#pragma once
#include <memory>
#include <string>

#include "http.h"

typedef struct ssl_ctx_st SSL_CTX;

struct TlsIdentity {
    std::string certPath, keyPath;
    std::string pin;  // "sha256//" + Base64 of SHA-256 over the DER SubjectPublicKeyInfo
};

// Loads cert.pem and key.pem from stateDir, or creates both (and the directory).
bool loadOrCreateIdentity(const std::string& stateDir, TlsIdentity& identity, std::string& error);

SSL_CTX* createServerContext(const TlsIdentity& identity, std::string& error);
void freeServerContext(SSL_CTX* context);

// Runs the server handshake on an accepted socket; null when it fails. The stream
// owns the socket from then on; on failure the caller still owns it.
std::unique_ptr<Stream> acceptTls(SSL_CTX* context, int socket);

// Fills a buffer from the system's cryptographic generator.
bool randomBytes(void* buffer, size_t size);
std::string base64(const unsigned char* data, size_t size);
