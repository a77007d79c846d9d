/*
 * Runs a TLS client session over a connected SocketStream by passing bytes between the socket and
 * Schannel. handshake must succeed first: it creates the context, fills sizes_, which sendAll
 * needs to lay out its records, and checks the certificate. Received bytes collect in incoming_,
 * where [cipherStart_, cipherEnd_) is still to be processed; the handshake leaves what it did not
 * use there, and receive carries on from it. Decryption happens in place, so plain_ points into
 * incoming_ and must be used up before receiveMore moves or replaces that block.
 */
#include "net/tls_stream_win32.h"

#include <schannel.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/wide_win32.h"
#include "terminal/ws_handshake.h"

namespace {

constexpr uint32_t kSecureFailure = 12175;  // ERROR_WINHTTP_SECURE_FAILURE
constexpr uint32_t kInvalidCa = 12045;      // ERROR_WINHTTP_SECURE_INVALID_CA
constexpr uint32_t kNameMismatch = 12038;   // ERROR_WINHTTP_SECURE_CERT_CN_INVALID
constexpr uint32_t kDateInvalid = 12037;    // ERROR_WINHTTP_SECURE_CERT_DATE_INVALID
constexpr uint32_t kRevoked = 12170;        // ERROR_WINHTTP_SECURE_CERT_REVOKED
constexpr uint32_t kWrongUsage = 12179;     // ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE

// Received records are decrypted in this many bytes at a time (plus room for one whole record).
// A receive that fills the step found more waiting: the step doubles, up to the largest, so that a
// large answer takes a few receives (under Wine each one a round trip through the server) instead
// of hundreds.
constexpr size_t kFirstStep = 256 * 1024;
constexpr size_t kLargestStep = 4 * 1024 * 1024;
// A 5-byte record header, up to 16384 bytes of data and up to 2048 bytes of protection overhead:
// 18437 bytes in all.
constexpr size_t kLargestRecord = 5 + 16384 + 2048;

// A handshake is a few round trips; a peer that keeps it going for ever is refused.
constexpr int kMostHandshakeSteps = 64;

// ISC_REQ_ALLOCATE_MEMORY makes the provider allocate its answer, which is why handshakeStep
// passes an empty output buffer and frees what comes back with FreeContextBuffer.
constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;

// Turns the chain policy's verdict into the error code reported through the socket. The constants
// are signed HRESULT values while the verdict is a DWORD, hence the casts in the labels. A verdict
// not listed becomes the general kSecureFailure, so it still counts as a failure.
uint32_t certificateFailure(DWORD code) {
    switch (code) {
        case DWORD(CERT_E_UNTRUSTEDROOT):
        case DWORD(CERT_E_CHAINING):
        case DWORD(CERT_E_UNTRUSTEDCA): return kInvalidCa;
        case DWORD(CERT_E_CN_NO_MATCH): return kNameMismatch;
        case DWORD(CERT_E_EXPIRED):
        case DWORD(CERT_E_VALIDITYPERIODNESTING): return kDateInvalid;
        case DWORD(CRYPT_E_REVOKED): return kRevoked;
        case DWORD(CERT_E_WRONG_USAGE):
        case DWORD(CERT_E_PURPOSE): return kWrongUsage;
        default: return kSecureFailure;
    }
}

// Owns the chain, so that each early return in verifyCertificate releases it.
struct ChainContext {
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    ~ChainContext() {
        if (chain) CertFreeCertificateChain(chain);
    }
};

// Owns the reference to the peer's certificate that QueryContextAttributesW hands out; the caller
// of that function has to free it.
struct RemoteCertificate {
    PCCERT_CONTEXT certificate = nullptr;
    ~RemoteCertificate() {
        if (certificate) CertFreeCertificateContext(certificate);
    }
};

}  // namespace

TlsStream::TlsStream(SocketStream& socket) : socket_(socket), incoming_(kFirstStep + kLargestRecord) {}

// The receive buffer still holds decrypted bytes and is wiped before the vector frees it. The
// context goes before the credentials it was made from, and the two flags keep a handle that was
// never obtained from being released.
TlsStream::~TlsStream() {
    SecureZeroMemory(incoming_.data(), incoming_.size());
    if (haveContext_) DeleteSecurityContext(&context_);
    if (haveCredentials_) FreeCredentialsHandle(&credentials_);
}

// One call into the provider with `input` (none on the first call); sends what it answers.
// `unused` receives how many bytes at the end of `input` belong to what follows.
bool TlsStream::handshakeStep(const char* input, size_t size, SECURITY_STATUS& status, size_t& unused) {
    // The second, empty buffer is where the provider reports input it did not use, by changing its
    // type to SECBUFFER_EXTRA.
    SecBuffer in[2] = {{ULONG(size), SECBUFFER_TOKEN, const_cast<char*>(input)}, {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
    ULONG attributes = 0;
    status = InitializeSecurityContextW(&credentials_, haveContext_ ? &context_ : nullptr, targetName_.data(),
                                        kContextFlags, 0, 0, haveContext_ ? &inDesc : nullptr, 0, &context_, &outDesc,
                                        &attributes, nullptr);
    // From here on calls pass the context and the received input, and the destructor has a context
    // to delete. A first call that fails leaves the flag false.
    if (!haveContext_ && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) haveContext_ = true;
    bool sent = true;
    if (out[0].pvBuffer) {
        // An answer is sent even when status is an error, because it may be the alert that tells
        // the peer why the handshake stops.
        if (out[0].cbBuffer > 0 && status != SEC_E_INCOMPLETE_MESSAGE)
            sent = socket_.sendAll(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
        FreeContextBuffer(out[0].pvBuffer);
    }
    // With 300 bytes given and 40 reported as extra, unused is 40 and the caller steps over the
    // first 260.
    unused = (in[1].BufferType == SECBUFFER_EXTRA) ? std::min<size_t>(in[1].cbBuffer, size) : 0;
    // Both come back for the same input again.
    if (status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_I_INCOMPLETE_CREDENTIALS) unused = size;
    return sent;
}

// Moves the unprocessed bytes to the front, enlarges the buffer if the last receive filled it,
// then receives once. Must run only when plainSize_ is 0, since moving or swapping the block would
// pull the bytes from under plain_. A close by the peer returns true with ended_ set, so callers
// have to look at both.
bool TlsStream::receiveMore() {
    if (cipherStart_ > 0) {
        std::memmove(incoming_.data(), incoming_.data() + cipherStart_, cipherEnd_ - cipherStart_);
        cipherEnd_ -= cipherStart_;
        cipherStart_ = 0;
    }
    // A buffer still full after the move holds one message that cannot be completed in it;
    // receiving into no room would get nowhere.
    if (cipherEnd_ == incoming_.size()) return fail(ERROR_CODE_CONNECTION_ERROR);
    if (lastFilled_ && incoming_.size() < kLargestStep + kLargestRecord) {
        // Grown by hand: the outgrown block holds decrypted bytes and is wiped before it is freed.
        std::vector<char> grown(std::min(2 * (incoming_.size() - kLargestRecord), kLargestStep) + kLargestRecord);
        std::memcpy(grown.data(), incoming_.data(), cipherEnd_);
        SecureZeroMemory(incoming_.data(), incoming_.size());
        // After the swap, grown holds the old, wiped block and frees it at the end of this scope.
        incoming_.swap(grown);
    }
    const size_t room = incoming_.size() - cipherEnd_;
    const long n = socket_.receive(incoming_.data() + cipherEnd_, room);
    if (n < 0) return false;
    if (n == 0) {
        ended_ = true;
        return true;
    }
    cipherEnd_ += size_t(n);
    lastFilled_ = size_t(n) == room;
    return true;
}

// Alternates between feeding the provider and receiving until it reports SEC_E_OK or fails. The
// first step has no input and produces the opening message. True comes only after the certificate
// check, so nothing should be sent or received through the session before that.
bool TlsStream::handshake(std::string_view host) {
    const std::string name = ws::resolvableHost(host);
    targetName_ = widen(name);
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    // The certificate is checked below, where the failure can be named.
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
    if (AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &settings,
                                  nullptr, nullptr, &credentials_, nullptr) != SEC_E_OK)
        return fail(ERROR_CODE_SECURE_CHANNEL);
    haveCredentials_ = true;

    SECURITY_STATUS status = SEC_E_OK;
    size_t unused = 0;
    if (!handshakeStep(nullptr, 0, status, unused)) return false;
    int steps = 0;
    while (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_INCOMPLETE_MESSAGE ||
           status == SEC_I_INCOMPLETE_CREDENTIALS) {
        // Waiting for the rest of a message is bounded by the time limits instead.
        if (status != SEC_E_INCOMPLETE_MESSAGE && ++steps > kMostHandshakeSteps) return fail(ERROR_CODE_SECURE_CHANNEL);
        // Bytes left over from the previous step are fed before the socket is asked for more, as
        // waiting could stall on data already here. An incomplete message does need more bytes,
        // and SEC_I_INCOMPLETE_CREDENTIALS repeats the call with the same input, which goes on
        // without a client certificate.
        if (status != SEC_I_INCOMPLETE_CREDENTIALS && cipherEnd_ == cipherStart_) {
            if (!receiveMore()) return false;
            if (ended_) return fail(ERROR_CODE_SECURE_CHANNEL);
        } else if (status == SEC_E_INCOMPLETE_MESSAGE) {
            if (!receiveMore()) return false;
            if (ended_) return fail(ERROR_CODE_SECURE_CHANNEL);
        }
        const size_t available = cipherEnd_ - cipherStart_;
        if (!handshakeStep(incoming_.data() + cipherStart_, available, status, unused)) return false;
        // Keeps the unused tail. After the last step this may already be application data, which
        // receive will decrypt.
        cipherStart_ = cipherEnd_ - unused;
    }
    if (status != SEC_E_OK) return fail(ERROR_CODE_SECURE_CHANNEL);
    if (QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_) != SEC_E_OK)
        return fail(ERROR_CODE_SECURE_CHANNEL);
    return verifyCertificate(targetName_);
}

// Builds a chain from the peer's certificate to a root, then puts it to the system's SSL policy
// together with the host name. Both steps are needed: a chain can be built successfully and still
// be untrusted or belong to another name.
bool TlsStream::verifyCertificate(std::wstring_view host) {
    RemoteCertificate remote;
    if (QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote.certificate) != SEC_E_OK ||
        !remote.certificate)
        return fail(kSecureFailure);
    LPSTR serverUsage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainSettings{};
    chainSettings.cbSize = sizeof(chainSettings);
    chainSettings.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainSettings.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainSettings.RequestedUsage.Usage.rgpszUsageIdentifier = serverUsage;
    ChainContext chain;
    if (!CertGetCertificateChain(nullptr, remote.certificate, nullptr, remote.certificate->hCertStore, &chainSettings,
                                 0, nullptr, &chain.chain))
        return fail(kSecureFailure);
    // The policy takes a writable, zero-terminated string, which a view does not promise.
    std::wstring serverName(host);
    HTTPSPolicyCallbackData server{};
    server.cbStruct = sizeof(server);
    server.dwAuthType = AUTHTYPE_SERVER;
    server.pwszServerName = serverName.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof(policy);
    policy.pvExtraPolicyPara = &server;
    CERT_CHAIN_POLICY_STATUS verdict{};
    verdict.cbSize = sizeof(verdict);
    // A true result says only that the policy could be evaluated; the verdict itself is in
    // dwError.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.chain, &policy, &verdict))
        return fail(kSecureFailure);
    if (verdict.dwError != 0) return fail(certificateFailure(verdict.dwError));
    return true;
}

// Splits the bytes into records of at most cbMaximumMessage and encrypts each one in outgoing_,
// leaving the caller's bytes unchanged. If that maximum is 16384, 40000 bytes go out as 16384,
// 16384 and 7232.
bool TlsStream::sendAll(const char* bytes, size_t size) {
    const size_t most = sizes_.cbMaximumMessage;
    outgoing_.resize(sizes_.cbHeader + most + sizes_.cbTrailer);
    bool sent = true;
    while (sent && size > 0) {
        const size_t part = std::min(size, most);
        char* header = outgoing_.data();
        std::memcpy(header + sizes_.cbHeader, bytes, part);
        SecBuffer record[4] = {{sizes_.cbHeader, SECBUFFER_STREAM_HEADER, header},
                               {ULONG(part), SECBUFFER_DATA, header + sizes_.cbHeader},
                               {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, header + sizes_.cbHeader + part},
                               {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc recordDesc{SECBUFFER_VERSION, 4, record};
        if (EncryptMessage(&context_, 0, &recordDesc, 0) != SEC_E_OK) {
            sent = fail(ERROR_CODE_SECURE_CHANNEL);
            // Leaves the loop instead of returning, so that the wipe below also runs after a
            // failure.
            break;
        }
        // The sizes are read back from the buffers because encryption may set a trailer shorter
        // than the room reserved for it.
        sent = socket_.sendAll(header, record[0].cbBuffer + record[1].cbBuffer + record[2].cbBuffer);
        bytes += part;
        size -= part;
    }
    // The request carries the session token.
    SecureZeroMemory(outgoing_.data(), outgoing_.size());
    return sent;
}

// Hands out decrypted bytes before touching the next record: 1000 plain bytes read through a
// 400-byte buffer come as 400, 400 and 200. A record without data leaves plainSize_ at 0 and the
// loop goes on to the next.
long TlsStream::receive(char* buffer, size_t size) {
    while (plainSize_ == 0) {
        if (ended_) return 0;
        if (cipherEnd_ > cipherStart_) {
            SecBuffer record[4] = {{ULONG(cipherEnd_ - cipherStart_), SECBUFFER_DATA, incoming_.data() + cipherStart_},
                                   {0, SECBUFFER_EMPTY, nullptr},
                                   {0, SECBUFFER_EMPTY, nullptr},
                                   {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc recordDesc{SECBUFFER_VERSION, 4, record};
            const SECURITY_STATUS status = DecryptMessage(&context_, &recordDesc, 0, nullptr);
            if (status == SEC_E_OK || status == SEC_I_RENEGOTIATE) {
                size_t extra = 0;
                // The provider rewrites the buffer types, so data and extra are found by type and
                // not by position.
                for (const SecBuffer& part : record) {
                    if (part.BufferType == SECBUFFER_DATA) {
                        plain_ = static_cast<const char*>(part.pvBuffer);
                        plainSize_ = part.cbBuffer;
                    } else if (part.BufferType == SECBUFFER_EXTRA) {
                        extra = part.cbBuffer;
                    }
                }
                // Steps past the decrypted record. Its plain bytes now lie before cipherStart_ and
                // stay valid until the next receiveMore.
                cipherStart_ = cipherEnd_ - std::min(extra, cipherEnd_ - cipherStart_);
                if (status == SEC_I_RENEGOTIATE) {
                    // Messages after the handshake (new session tickets, key updates) go back
                    // to the provider with the bytes that follow them.
                    SECURITY_STATUS next = SEC_E_OK;
                    size_t unused = 0;
                    if (!handshakeStep(incoming_.data() + cipherStart_, cipherEnd_ - cipherStart_, next, unused))
                        return -1;
                    if (next != SEC_E_OK && next != SEC_I_CONTINUE_NEEDED) {
                        fail(ERROR_CODE_CONNECTION_ERROR);
                        return -1;
                    }
                    cipherStart_ = cipherEnd_ - unused;
                }
                continue;
            }
            // The peer has closed the session properly; later calls return 0 from the check at the
            // top.
            if (status == SEC_I_CONTEXT_EXPIRED) {
                ended_ = true;
                return 0;
            }
            // An incomplete record is no error: its bytes stay in place and receiveMore below adds
            // the rest.
            if (status != SEC_E_INCOMPLETE_MESSAGE) {
                fail(ERROR_CODE_CONNECTION_ERROR);
                return -1;
            }
        }
        // A close without the session's end reads as the end here; the answer's framing tells a cut.
        if (!receiveMore()) return -1;
    }
    const size_t part = std::min(size, plainSize_);
    std::memcpy(buffer, plain_, part);
    plain_ += part;
    plainSize_ -= part;
    return long(part);
}
