// The configuration text driven through the real curl against a local HTTPS
// server with a self-signed key. Loopback only; needs curl and OpenSSL.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "net/curl_config.h"
#include "net/transport.h"

namespace {

// The configuration for curl is written for this binary by absolute path, so PATH plays no part in
// which curl runs. SetUp() checks that it is executable.
constexpr const char* kCurl = "/usr/bin/curl";

// Key, self-signed certificate and the pin of its public key.
struct Identity {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    std::string pin;
    // Generates a new P-256 key on each construction, so two Identity objects have different pins;
    // the "other key" case depends on that. The certificate names itself as issuer and is signed
    // with its own key.
    Identity() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        // X.509 versions are encoded from zero, so 2 means version 3.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Offsets are seconds from now: valid since an hour ago and for one more day, so the
        // certificate is already in force when the handshake happens.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_set_pubkey(cert, key);
        X509_sign(cert, key, EVP_sha256());
        unsigned char* der = nullptr;
        // With der null, i2d_PUBKEY allocates the buffer itself, hence the OPENSSL_free below. It
        // encodes the whole public key structure, algorithm included, which is what curl hashes
        // for a pinned key.
        int length = i2d_PUBKEY(key, &der);
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(der, length, digest);
        OPENSSL_free(der);
        // The digest can contain zero bytes, so its length is passed explicitly. Its 32 bytes
        // become 44 base64 characters after the prefix.
        pin = "sha256//" + base64Encode(std::string_view(reinterpret_cast<char*>(digest), sizeof(digest)));
    }
    ~Identity() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// Accepts TLS connections, records each raw request, answers with a fixed response.
class TlsServer {
public:
    // Binds to loopback with port 0, so the kernel picks a free port and servers in one test never
    // collide. Listening starts before the constructor returns, so curl can connect at once and
    // waits in the backlog until accepted.
    TlsServer(const Identity& identity, bool ipv6, std::string response, int answerDelayMs = 0)
        : response_(std::move(response)), delayMs_(answerDelayMs) {
        std::signal(SIGPIPE, SIG_IGN);  // curl may hang up before the answer is written
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, identity.cert);
        SSL_CTX_use_PrivateKey(ctx_, identity.key);
        listener_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        sockaddr_storage address{};
        socklen_t length;
        if (ipv6) {
            auto* a6 = reinterpret_cast<sockaddr_in6*>(&address);
            a6->sin6_family = AF_INET6;
            a6->sin6_addr = in6addr_loopback;
            length = sizeof(*a6);
        } else {
            auto* a4 = reinterpret_cast<sockaddr_in*>(&address);
            a4->sin_family = AF_INET;
            a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(*a4);
        }
        // On failure port_ stays 0 and no thread starts; callers test port() to notice this.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 8) != 0) return;
        // Reads back the port the kernel chose. It is stored in network byte order, hence ntohs.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        // Started last, because serve() uses ctx_ and listener_ straight away.
        thread_ = std::thread([this] { serve(); });
    }
    ~TlsServer() {
        // The order matters: the flag is set first, shutdown() then wakes a blocked accept(), and
        // the descriptor is closed only after the join, so the thread never accepts on a reused
        // number. The join also waits out an answer still being delayed.
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
        SSL_CTX_free(ctx_);
    }
    int port() const { return port_; }
    // Returns a copy under the lock, as the server thread may still be adding entries. handle()
    // records a request before answering it, so after curl has received an answer its request is
    // present.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    // Handles one connection at a time. A connection whose handshake fails leaves no entry in
    // requests_.
    void serve() {
        while (!stopping_) {
            int client = accept(listener_, nullptr, nullptr);
            if (client < 0) break;
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) == 1) handle(ssl);
            SSL_free(ssl);
            close(client);
        }
    }
    // Reads until the head and the number of body bytes it announces have arrived, or the
    // connection ends, then records, waits and answers.
    void handle(SSL* ssl) {
        std::string request;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        size_t wanted = 0;
        for (;;) {
            if (headerEnd == std::string::npos) {
                headerEnd = request.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    headerEnd += 4;
                    size_t at = request.find("Content-Length: ");
                    // A missing field gives npos, which is not below headerEnd, so wanted becomes
                    // 0; the same test ignores a match inside the body. 16 is the length of
                    // "Content-Length: ".
                    wanted = at < headerEnd ? std::strtoul(request.c_str() + at + 16, nullptr, 10) : 0;
                }
            }
            // Checked before reading: once a request is complete, another SSL_read would block
            // while curl waits for its answer.
            if (headerEnd != std::string::npos && request.size() >= headerEnd + wanted) break;
            int n = SSL_read(ssl, buffer, sizeof(buffer));
            if (n <= 0) break;
            request.append(buffer, n);
        }
        {
            // The lock is held for the append only, so requests() is not held up by the delay
            // below.
            std::lock_guard<std::mutex> guard(lock_);
            requests_.push_back(request);
        }
        if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        SSL_write(ssl, response_.data(), static_cast<int>(response_.size()));
        SSL_shutdown(ssl);
    }

    SSL_CTX* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::string response_;
    int delayMs_;
    // Atomic because the destructor writes it while the server thread reads it.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> requests_;
};

// exitCode stays -1 when no temporary directory could be made or the command did not exit
// normally. output holds standard output and standard error together.
struct CurlRun {
    int exitCode = -1;
    std::string output;
};

// Runs curl exactly as the client does: no default files, configuration on stdin.
CurlRun runCurl(const std::string& config) {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char dir[] = "/tmp/tessaly-curl-XXXXXX";
    CurlRun run;
    if (!mkdtemp(dir)) return run;
    const std::string in = std::string(dir) + "/config", out = std::string(dir) + "/out";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before curl reads it.
    std::ofstream(in, std::ios::binary) << config;
    // curl honours --disable only as its first option. Standard error is redirected after standard
    // output and so lands in the same file, where any diagnostic would spoil the output
    // comparisons.
    const std::string command = std::string(kCurl) + " --disable --config - <" + in + " >" + out + " 2>&1";
    int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream file(out, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    run.output = text.str();
    std::remove(in.c_str());
    std::remove(out.c_str());
    // rmdir removes only an empty directory, so both files go first.
    rmdir(dir);
    return run;
}

// The length is counted from the string, so NUL bytes in the body are included: {"ok":true} gives
// 11.
std::string httpAnswer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

class CurlReal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access(kCurl, X_OK), 0) << kCurl << " is missing (the curl package)";
    }
    // Googletest creates a new fixture for each test, so each test has its own key and pin.
    Identity identity;
};

TEST_F(CurlReal, RightPinSendsAndReturnsBytesUnchanged) {
    // The NUL is added as a separate string because a literal converted from a char pointer would
    // end there.
    const std::string answer = "{\"ok\":true}\r\n\"\\" + std::string(1, '\0') + "\xff\n";
    TlsServer server(identity, false, httpAnswer(answer));
    ASSERT_NE(server.port(), 0);
    // After C++ unescaping this holds quotes, backslashes and raw newline, tab and carriage return
    // bytes, all of which must survive quoting in the configuration text.
    const std::string body = "{\"password\":\"q\\\"b\\\\s\nl\tt\rc\"}";
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + kApiPath + "login";
    CurlRun run = runCurl(curlConfigText(url, identity.pin, "POST", body, "tok-1", 6000));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, answer);

    std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& r = requests[0];
    EXPECT_EQ(r.substr(0, r.find("\r\n")), "POST /cgi-bin/tes-quillet-api?action=login HTTP/1.1");
    // The surrounding line ends tie each match to a complete header line.
    EXPECT_NE(r.find("\r\nAuthorization: Bearer tok-1\r\n"), std::string::npos);
    EXPECT_NE(r.find("\r\nCookie: sysauth_http=tok-1\r\n"), std::string::npos);
    EXPECT_NE(r.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(r.find("\r\nUser-Agent: TES-Quillet/3.4.15\r\n"), std::string::npos);
    EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), body);
}

TEST_F(CurlReal, GetWithoutTokenSendsNoCredentialsOrBody) {
    TlsServer server(identity, false, httpAnswer("{}"));
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + kApiPath + "update_check&force=1";
    CurlRun run = runCurl(curlConfigText(url, identity.pin, "GET", "", "", 8000));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(requests[0].rfind("GET /cgi-bin/tes-quillet-api?action=update_check&force=1 HTTP/1.1\r\n", 0), 0u);
    for (const char* header : {"Authorization", "Cookie", "Content-Type", "Content-Length"})
        EXPECT_EQ(requests[0].find(header), std::string::npos) << header;
}

TEST_F(CurlReal, BracketedIpv6Host) {
    TlsServer server(identity, true, httpAnswer("{\"ok\":true}"));
    // Port 0 means the IPv6 address could not be bound, so the test is skipped instead of failing.
    if (server.port() == 0) GTEST_SKIP() << "no IPv6 loopback";
    const std::string url = "https://[::1]:" + std::to_string(server.port()) + kApiPath + "system";
    CurlRun run = runCurl(curlConfigText(url, identity.pin, "GET", "", "t", 8000));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "{\"ok\":true}");
}

TEST_F(CurlReal, RedirectIsNotFollowed) {
    const std::string answer =
        "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n"
        "Connection: close\r\n\r\nmoved";
    TlsServer server(identity, false, answer);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + kApiPath + "system";
    CurlRun run = runCurl(curlConfigText(url, identity.pin, "GET", "", "", 8000));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "moved");
    // The server keeps accepting, so a followed redirect would show up here as a second request.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CurlReal, FailuresMapToTransportCodes) {
    Identity other;
    TlsServer normal(identity, false, httpAnswer("{\"ok\":true}"));
    // Declares 64 MiB plus one byte (67108864 + 1) but sends a single byte, so the case needs no
    // large transfer.
    TlsServer oversized(identity, false, "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\nConnection: close\r\n\r\n{");
    // Answers after 1500 ms, past the 1000 ms limit its case sets.
    TlsServer silent(identity, false, httpAnswer("{}"), 1500);
    int closedPort;
    {
        // The server is destroyed at the closing brace, leaving a port number that was just valid
        // and on which it no longer listens.
        TlsServer gone(identity, false, "");
        closedPort = gone.port();
    }
    const struct {
        const char* name;
        int port;
        std::string pin;
        int timeoutMs;
        uint32_t error;
    } cases[] = {
        {"other key", normal.port(), other.pin, 8000, PINNED_KEY_MISMATCH},
        {"closed port", closedPort, identity.pin, 8000, ERROR_CODE_CANNOT_CONNECT},
        {"over the size cap", oversized.port(), identity.pin, 8000, PINNED_REQUEST_FAILED},
        {"time limit", silent.port(), identity.pin, 1000, ERROR_CODE_TIMEOUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = "https://127.0.0.1:" + std::to_string(c.port) + kApiPath + "system";
        CurlRun run = runCurl(curlConfigText(url, c.pin, "GET", "", "", c.timeoutMs));
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.output, "");  // silent: curl's diagnostics never reach the body
        EXPECT_EQ(curlExitError(static_cast<uint32_t>(run.exitCode)), c.error) << "curl exit " << run.exitCode;
    }
}

// Returns false when the interface list cannot be read, so the look-up test is then skipped. The
// list ends with an entry whose index is 0.
bool onlyLoopbackInterface() {
    struct if_nameindex* names = if_nameindex();
    if (!names) return false;
    bool onlyLo = true;
    for (struct if_nameindex* n = names; n->if_index != 0; ++n)
        if (std::string(n->if_name) != "lo") onlyLo = false;
    if_freenameindex(names);
    return onlyLo;
}

TEST_F(CurlReal, UnresolvableName) {
    // Name look-ups may leave the machine; only inside a loopback-only namespace.
    if (!onlyLoopbackInterface()) GTEST_SKIP() << "not in a loopback-only network namespace";
    // The .invalid top-level domain is reserved and never resolves.
    const std::string url = std::string("https://router.invalid:443") + kApiPath + "system";
    CurlRun run = runCurl(curlConfigText(url, identity.pin, "GET", "", "", 6000));
    EXPECT_EQ(curlExitError(static_cast<uint32_t>(run.exitCode)), ERROR_CODE_NAME_NOT_RESOLVED)
        << "curl exit " << run.exitCode;
}

}  // namespace
