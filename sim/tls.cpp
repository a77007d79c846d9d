/*
 * Keeps a certificate and key on disk, builds a TLS server context from them and turns accepted
 * sockets into encrypted streams. loadOrCreateIdentity comes first: it fills in the paths that
 * createServerContext reads and the pin computed from the certificate. acceptTls then uses that
 * context for each connection and hands back a TlsStream. OpenSSL keeps failures in a per-thread
 * queue, so the error paths of the context and stream code empty it to keep an old entry from
 * being blamed for a later call. The random and Base64 helpers also serve code outside TLS.
 */
#include "tls.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
// fclose does not accept null, but unique_ptr skips its deleter when empty, so a failed open needs
// no special handling.
struct FileClose {
    void operator()(FILE* f) const { fclose(f); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using FilePtr = std::unique_ptr<FILE, FileClose>;

// Call it right after the failing call. It reports the oldest queued error and discards the rest;
// with an empty queue the result is just the given text.
std::string opensslError(const char* what) {
    std::string text = what;
    unsigned long code = ERR_get_error();
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

// Only the public key is hashed, so a new certificate for the same key would keep the same pin.
bool computePin(X509* cert, std::string& pin) {
    // This is a borrowed pointer that belongs to the certificate and must not be freed here.
    EVP_PKEY* key = X509_get0_pubkey(cert);
    if (!key) return false;
    unsigned char* der = nullptr;
    // Because der starts as null, OpenSSL allocates the output buffer, which is released below
    // whether or not the digest succeeds.
    int length = i2d_PUBKEY(key, &der);
    if (length <= 0) return false;
    unsigned char digest[32];
    unsigned int digestLength = 0;
    bool ok = EVP_Digest(der, static_cast<size_t>(length), digest, &digestLength, EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    if (!ok || digestLength != sizeof digest) return false;
    pin = "sha256//" + base64(digest, sizeof digest);
    return true;
}

bool addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as issuer and subject alike because it signs itself. The "hash"
    // value needs the subject to find the public key.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so the extension is freed on success and failure alike.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Each step runs only while ok is still true, so the first failure skips the rest and the
// half-built certificate is released on return.
X509Ptr makeCertificate(EVP_PKEY* key) {
    X509Ptr cert(X509_new());
    if (!cert) return nullptr;
    unsigned char serial[16];
    if (!randomBytes(serial, sizeof serial)) return nullptr;
    // A set top bit would cost an extra leading zero byte in DER; clearing it keeps the serial
    // within 16 bytes.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(bn);
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    ok = ok && X509_set_version(cert.get(), 2) == 1;
    // Starting a day in the past lets clients whose clocks run up to 24 hours behind accept the
    // certificate.
    ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) != nullptr;
    ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert.get()), 825L * 24 * 3600) != nullptr;
    ok = ok && X509_set_pubkey(cert.get(), key) == 1;
    X509_NAME* name = X509_get_subject_name(cert.get());
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                                          -1, -1, 0) == 1;
    ok = ok && X509_set_issuer_name(cert.get(), name) == 1;
    ok = ok && addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    ok = ok && addExtension(cert.get(), NID_key_usage, "critical,digitalSignature");
    ok = ok && addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    // Clients match the host against these entries, so connecting by another name or address fails
    // ordinary host name checks.
    ok = ok && addExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    // Must follow X509_set_pubkey, since the identifier is a hash of that key.
    ok = ok && addExtension(cert.get(), NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers every field set above.
    ok = ok && X509_sign(cert.get(), key, EVP_sha256()) > 0;
    if (!ok) return nullptr;
    return cert;
}

// The mode counts only when the file is created, and the umask can narrow it further. An existing
// file is truncated and keeps its permissions.
FilePtr openForWrite(const std::string& path, mode_t mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "w");
    // When fdopen fails the descriptor still belongs to this function; otherwise closing the FILE
    // closes it.
    if (!f) ::close(fd);
    return FilePtr(f);
}

// Both files are written under temporary names first, so a failed PEM write leaves the files under
// the final names untouched.
bool createIdentity(const TlsIdentity& identity, std::string& error) {
    PkeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        error = opensslError("cannot generate an EC key");
        return false;
    }
    X509Ptr cert = makeCertificate(key.get());
    if (!cert) {
        error = opensslError("cannot build the certificate");
        return false;
    }
    std::string keyTemp = identity.keyPath + ".tmp", certTemp = identity.certPath + ".tmp";
    {
        // The block closes the file at its end, which flushes the buffered PEM text before the
        // rename.
        FilePtr f = openForWrite(keyTemp, 0600);
        // With no cipher given the key is stored without a passphrase, so it can be loaded again
        // unattended.
        if (!f || PEM_write_PrivateKey(f.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
            error = "cannot write " + keyTemp;
            return false;
        }
    }
    {
        FilePtr f = openForWrite(certTemp, 0644);
        if (!f || PEM_write_X509(f.get(), cert.get()) != 1) {
            error = "cannot write " + certTemp;
            return false;
        }
    }
    if (std::rename(keyTemp.c_str(), identity.keyPath.c_str()) != 0 ||
        std::rename(certTemp.c_str(), identity.certPath.c_str()) != 0) {
        error = "cannot store the certificate in the state directory";
        return false;
    }
    return true;
}

// Also runs on a pair that was just created, so new files go through the same checks as old ones.
// The pin comes from the certificate as stored.
bool loadIdentity(TlsIdentity& identity, std::string& error) {
    FilePtr cf(fopen(identity.certPath.c_str(), "r"));
    FilePtr kf(fopen(identity.keyPath.c_str(), "r"));
    if (!cf || !kf) {
        error = "cannot open the certificate or key in the state directory";
        return false;
    }
    X509Ptr cert(PEM_read_X509(cf.get(), nullptr, nullptr, nullptr));
    PkeyPtr key(PEM_read_PrivateKey(kf.get(), nullptr, nullptr, nullptr));
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) {
        error = opensslError("the certificate and key in the state directory do not load or do not match");
        return false;
    }
    if (!computePin(cert.get(), identity.pin)) {
        error = opensslError("cannot compute the public-key pin");
        return false;
    }
    return true;
}

// Takes over both the SSL object and the socket, and is built only after the handshake has
// succeeded.
class TlsStream : public Stream {
public:
    TlsStream(SSL* ssl, int fd) : Stream(fd), ssl_(ssl) {}
    ~TlsStream() override {
        if (ssl_) {
            // Sends the TLS closing alert, for which the socket must still be open. SSL_free does
            // not close the socket, so that happens separately afterwards.
            if (!reset_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // Returns the byte count, 0 when the peer ended TLS properly, and -1 otherwise, including a
    // connection cut off without the closing alert.
    long read(char* buffer, size_t size) override {
        size_t got = 0;
        int r = SSL_read_ex(ssl_, buffer, size, &got);
        if (r == 1) return static_cast<long>(got);
        int e = SSL_get_error(ssl_, r);
        // Clear only after SSL_get_error, which consults the queue to classify the failure.
        ERR_clear_error();
        return e == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    bool writeAll(std::string_view bytes) override {
        while (!bytes.empty()) {
            size_t written = 0;
            if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) != 1) {
                ERR_clear_error();
                return false;
            }
            bytes.remove_prefix(written);
        }
        return true;
    }

private:
    SSL* ssl_;
};

}  // namespace

bool randomBytes(void* buffer, size_t size) {
    return RAND_bytes(static_cast<unsigned char*>(buffer), static_cast<int>(size)) == 1;
}

std::string base64(const unsigned char* data, size_t size) {
    // Every started group of 3 bytes gives 4 characters, and EVP_EncodeBlock adds a terminating
    // zero. For 20 bytes that is 29 bytes of room, cut to 28 characters below.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool loadOrCreateIdentity(const std::string& stateDir, TlsIdentity& identity, std::string& error) {
    if (stateDir.empty()) {
        error = "no state directory";
        return false;
    }
    // An existing directory is fine and keeps its permissions.
    if (::mkdir(stateDir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create the state directory " + stateDir;
        return false;
    }
    identity.certPath = stateDir + "/cert.pem";
    identity.keyPath = stateDir + "/key.pem";
    struct stat st;
    bool haveCert = ::stat(identity.certPath.c_str(), &st) == 0;
    bool haveKey = ::stat(identity.keyPath.c_str(), &st) == 0;
    // If either file is absent both are made anew, as a new half would not match the old one. A
    // complete pair is reused, so the pin survives restarts.
    if (!(haveCert && haveKey) && !createIdentity(identity, error)) return false;
    return loadIdentity(identity, error);
}

// The caller owns the result and releases it with freeServerContext. On failure it is null and
// error is set.
SSL_CTX* createServerContext(const TlsIdentity& identity, std::string& error) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) {
        error = opensslError("cannot create the TLS context");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    // Lets a blocking read carry on after a TLS record without application data; otherwise
    // TlsStream::read could report -1 on a healthy connection.
    SSL_CTX_set_mode(context, SSL_MODE_AUTO_RETRY);
    if (SSL_CTX_use_certificate_file(context, identity.certPath.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, identity.keyPath.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        error = opensslError("cannot load the certificate into the TLS context");
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

// Drops one reference. Each SSL object holds its own, so open streams may outlive this call.
void freeServerContext(SSL_CTX* context) { SSL_CTX_free(context); }

std::unique_ptr<Stream> acceptTls(SSL_CTX* context, int socket) {
    SSL* ssl = SSL_new(context);
    if (!ssl) {
        ERR_clear_error();
        return nullptr;
    }
    if (SSL_set_fd(ssl, socket) != 1 || SSL_accept(ssl) != 1) {
        ERR_clear_error();
        // SSL_set_fd does not hand over the descriptor, so the socket stays open for the caller to
        // close.
        SSL_free(ssl);
        return nullptr;
    }
    return std::make_unique<TlsStream>(ssl, socket);
}
