// The tessaly-sim program as scripts start it: flags, ready file, certificate,
// announcements, stop on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "server_fixture.h"
#include "tls.h"

// Runs the simulator executable as a child process and judges it from outside: exit code, printed
// text, ready file, certificate, UDP datagrams and HTTP replies. Child starts and reaps the
// process, and waitForReady is the point of synchronisation, since the chosen ports can be read
// only once the ready file exists. pinOfCertificate works the pin out again from the certificate,
// to compare with the one the program reports. SimProgram gives a test its own directory with a
// users file, and the state kept there lets a second start be compared with the first.
extern char** environ;

namespace simtest {
namespace {

// Owns one process: a positive pid means it has not been reaped yet. The destructor kills and
// reaps it, so an ASSERT that leaves the test early does not leave a simulator running. A copy
// would hold the same pid and kill it too.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Standard output goes to outPath and errors to outPath with ".err" added. Both are truncated,
    // so after a restart they hold only the new run's text. True means only that the process was
    // spawned, not that it is ready.
    bool start(const std::vector<std::string>& args, const std::string& outPath) {
        std::vector<char*> argv;
        std::string exe = TESSALY_SIM_EXE;
        argv.push_back(exe.data());
        // The array borrows the strings' storage, which is enough because they outlive the
        // posix_spawn call. The null pointer added below ends the list.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (outPath + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0;
    }
    // Exit code, or -1 when it did not end within the time.
    int wait(int seconds) {
        // Polls twenty times a second, so wait(10) makes 200 tries 50 ms apart.
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                // Once reaped, the number may be given to another process, so it is forgotten
                // before the destructor could signal it.
                pid = -1;
                // Death by signal is reported as 128 plus its number, so SIGKILL (9) gives 137 and
                // cannot pass for a clean exit.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
};

// Waits up to 15 seconds (300 tries of 50 ms). If the file does not appear, it reads as empty and
// "first" is an empty string, which fails the caller's check.
std::map<std::string, std::string> waitForReady(const std::string& path) {
    std::map<std::string, std::string> values;
    for (int i = 0; i < 300 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::istringstream in(readFile(path));
    std::string line;
    std::getline(in, line);
    values["first"] = line;
    while (std::getline(in, line)) {
        // Splits at the first "=" only, because a value may contain more of them, as the Base64
        // padding of a pin does.
        size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Returns "" if the file cannot be opened or parsed, and then leaves namesOk untouched, so the
// caller has to initialise it.
std::string pinOfCertificate(const std::string& path, bool& namesOk) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "";
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!cert) return "";
    namesOk = X509_check_host(cert, "localhost", 0, 0, nullptr) == 1 && X509_check_ip_asc(cert, "127.0.0.1", 0) == 1;
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_PUBKEY allocates the buffer, hence OPENSSL_free below. The key
    // itself is borrowed from the certificate and not freed. The hash covers the encoded public
    // key and not the whole certificate, which is what curl's pin option compares.
    int length = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
    unsigned char digest[32];
    unsigned int digestLength = 0;
    EVP_Digest(der, static_cast<size_t>(length), digest, &digestLength, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    X509_free(cert);
    return "sha256//" + base64(digest, sizeof digest);
}

class SimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        // The unnamed stream is closed at the end of the statement, so the content is on disk
        // before the mode is changed.
        std::ofstream(dir + "/users") << "# test users\nadmin:s3cret-pass\n";
        ::chmod((dir + "/users").c_str(), 0600);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(SimProgram, StartsAnnouncesReusesItsKeyAndStopsOnSigterm) {
    // The receiver is bound before the simulator starts, so that early datagrams wait in its
    // queue.
    int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t localLength = sizeof local;
    // The socket was bound to port 0, so the number the system chose is read back here for the
    // --announce argument.
    getsockname(udp, reinterpret_cast<sockaddr*>(&local), &localLength);
    struct timeval tv = {10, 0};
    setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    const std::vector<std::string> args = {"--users-file",
                                           dir + "/users",
                                           "--state-dir",
                                           dir + "/state",
                                           "--https-port",
                                           "0",
                                           "--http-port",
                                           "0",
                                           "--telemetry-port",
                                           "0",
                                           "--announce",
                                           "127.0.0.1:" + std::to_string(ntohs(local.sin_port)),
                                           "--announce-interval-ms",
                                           "100",
                                           "--fault",
                                           "login:status=500",
                                           "--request-log",
                                           dir + "/log",
                                           "--ready-file",
                                           dir + "/ready"};
    std::string pin;
    // Both runs use the same state directory, so the second one must find the key the first one
    // stored.
    for (int run = 0; run < 2; ++run) {
        // A ready file left from the first run would make waitForReady return at once with the old
        // ports and pid. On the first run there is nothing to remove.
        std::filesystem::remove(dir + "/ready");
        Child sim;
        ASSERT_TRUE(sim.start(args, dir + "/out"));
        auto ready = waitForReady(dir + "/ready");
        // Stops here if the start failed, because stoi would throw on the missing port values
        // below.
        ASSERT_EQ(ready["first"], "ready") << readFile(dir + "/out.err");
        int https = std::stoi(ready["https_port"]), http = std::stoi(ready["http_port"]);
        EXPECT_GT(https, 0);
        EXPECT_GT(http, 0);
        EXPECT_GT(std::stoi(ready["telemetry_port"]), 0);
        EXPECT_EQ(ready["cert"], dir + "/state/cert.pem");
        EXPECT_EQ(ready["url"], "https://127.0.0.1:" + ready["https_port"] + "/");
        EXPECT_EQ(std::stoi(ready["pid"]), sim.pid);
        bool namesOk = false;
        EXPECT_EQ(ready["pin"], pinOfCertificate(ready["cert"], namesOk));
        EXPECT_TRUE(namesOk);
        // "sha256//" is 8 characters and 32 digest bytes take 44 in Base64, 52 together.
        EXPECT_EQ(ready["pin"].size(), 52u);
        if (run == 0)
            pin = ready["pin"];
        else
            EXPECT_EQ(ready["pin"], pin) << "the key is reused on later starts";

        char datagram[2048];
        // Receiving two shows that the announcement is repeated and not sent just once.
        for (int i = 0; i < 2; ++i) {
            ssize_t n = ::recv(udp, datagram, sizeof datagram, 0);
            // 14 bytes are the 4-byte header, a 4-byte entry head and a 6-byte MAC, so more than
            // the MAC entry must be present.
            ASSERT_GT(n, 14);
            // Looks for the head of the MAC entry, type 1 and length 6, both as two big-endian
            // bytes. The explicit length is needed because the literal contains zero bytes.
            EXPECT_NE(std::string(datagram, static_cast<size_t>(n)).find(std::string("\0\1\0\6", 4)),
                      std::string::npos);
        }

        RawAnswer r = httpRequest(http, "POST", apiTarget("login"), R"({"username":"admin","password":"s3cret-pass"})");
        EXPECT_EQ(r.status, 500) << "--fault applies from the start";
        EXPECT_EQ(parseBody(r).value("token", "").size(), 32u);
        std::string out;
        // curl is run without a fail-on-error option, so the 500 still gives exit code 0; a pin
        // mismatch would not.
        EXPECT_EQ(curlHttps(https, ready["pin"], apiTarget("login"), R"({"username":"admin","password":"s3cret-pass"})",
                            "", out),
                  0);

        ASSERT_EQ(::kill(sim.pid, SIGTERM), 0);
        // Zero means that the program handled the signal and exited by itself; an unhandled
        // SIGTERM would show as 143.
        EXPECT_EQ(sim.wait(10), 0);
        // Read only after the process has ended, when its buffered output has been written.
        std::string printed = readFile(dir + "/out");
        EXPECT_NE(printed.find(ready["url"]), std::string::npos) << printed;
        EXPECT_NE(printed.find(ready["pin"]), std::string::npos) << printed;
        EXPECT_NE(printed.find(ready["cert"]), std::string::npos) << printed;
    }
    ::close(udp);
    // Masks out the bits for other users: none of read, write or execute may be set.
    EXPECT_EQ(std::filesystem::status(dir + "/state/key.pem").permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);
    // The password went out in login bodies over both HTTP and HTTPS, and must not appear in the
    // request log.
    EXPECT_EQ(readFile(dir + "/log").find("s3cret-pass"), std::string::npos);
}

// These command lines must make the program end by itself with a failure code and name the reason
// on standard error.
TEST_F(SimProgram, RefusesUnsafeOrBrokenCommandLines) {
    const std::string users = dir + "/users", state = dir + "/state";
    struct Case {
        std::vector<std::string> args;
        // Only a fragment expected somewhere in the error text, so the wording around it may
        // change.
        const char* message;
    };
    const Case cases[] = {
        {{"--state-dir", state}, "user"},
        {{"--user", "admin"}, "NAME:PASSWORD"},
        {{"--users-file", dir + "/missing"}, "users file"},
        {{"--users-file", users, "--announce", "10.0.0.1:5678"}, "allow-nonlocal-announce"},
        {{"--users-file", users, "--announce", "255.255.255.255:5678"}, "allow-nonlocal-announce"},
        {{"--users-file", users, "--fault", "login:explode"}, "fault"},
        {{"--users-file", users, "--bind", "localhost", "--state-dir", state}, "numeric"},
        {{"--users-file", users, "--https-port", "70000"}, "--https-port"},
        {{"--users-file", users, "--frobnicate", "1"}, "unknown option"},
        {{"--users-file", users, "--https-port"}, "missing value"},
    };
    for (const Case& c : cases) {
        Child sim;
        ASSERT_TRUE(sim.start(c.args, dir + "/out"));
        // A program that starts serving instead of refusing runs into the 20-second limit, where
        // wait returns -1 and fails this check too. Child's destructor then kills it.
        EXPECT_GT(sim.wait(20), 0) << c.message;
        EXPECT_NE(readFile(dir + "/out.err").find(c.message), std::string::npos) << readFile(dir + "/out.err");
    }
}

}  // namespace
}  // namespace simtest
