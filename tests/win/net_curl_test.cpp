// The curl process plumbing, driven against the stand-in curl (fakecurl.exe).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "net/curl_config.h"
#include "net/curl_transport_win32.h"
#include "net/signin.h"
#include "net/signin_worker.h"
#include "net/transport.h"
#include "net_test_support.h"

namespace {

// Sends requests through curlRequest, routerRequest, signIn and the sign-in worker with
// fakecurl.exe started in place of the system curl, so no router is needed. Two environment
// variables steer that child: one picks how it behaves, the other names a file where it leaves the
// configuration it received, with its command line in a .cmd file beside it. The tests check the
// returned text, the error code and those files. The variables and the program override belong to
// the whole process, so a mode holds for later requests until it is changed, and the fixture
// resets everything after each test.
const std::string kPin = "sha256//ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq=";
const std::string kUrl = "https://10.0.0.1:443/cgi-bin/tes-quillet-api?action=login";
const std::string kAnswer = "{\"ok\":true,\"token\":\"fake-token\"}";

class CurlPlumbing : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring program = testProgramDirectory() + L"fakecurl.exe";
        ASSERT_TRUE(fileExists(program)) << "fakecurl.exe is missing beside the test program (built with wintests)";
        setCurlProgramForTesting(program);
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        // The process id keeps test programs that run at the same time from sharing a file.
        savePath = std::wstring(dir) + L"tessaly-fakecurl-" + std::to_wstring(GetCurrentProcessId()) + L".cfg";
        // Some tests take a missing file as proof that curl never ran, so one left by an earlier
        // run must go first.
        DeleteFileW(savePath.c_str());
        DeleteFileW((savePath + L".cmd").c_str());
    }
    void TearDown() override {
        setCurlProgramForTesting(L"");
        // A null value removes the variable, so the next test's child does not inherit this mode.
        SetEnvironmentVariableW(L"TESSALY_FAKECURL_MODE", nullptr);
        SetEnvironmentVariableW(L"TESSALY_FAKECURL_SAVE", nullptr);
        DeleteFileW(savePath.c_str());
        DeleteFileW((savePath + L".cmd").c_str());
    }
    void mode(const std::wstring& text) { SetEnvironmentVariableW(L"TESSALY_FAKECURL_MODE", text.c_str()); }
    void saveConfig() { SetEnvironmentVariableW(L"TESSALY_FAKECURL_SAVE", savePath.c_str()); }

    std::string request(uint32_t& error, const std::string& body = "{}", const std::string& url = kUrl,
                        const std::string& pin = kPin) {
        // A value no test expects: a check for 0 passes only if curlRequest really wrote the code.
        error = 0xDEADBEEF;
        return curlRequest(url, pin, "POST", body, "tok", 6000, &error);
    }

    std::wstring savePath;
};

TEST_F(CurlPlumbing, ConfigurationGoesInAndBodyComesBack) {
    saveConfig();
    // Quote, backslash, newline and tab are the characters that could break a quoted value in the
    // configuration.
    const std::string body = "{\"password\":\"q\\\"b\\\\s\nl\tt\"}";
    uint32_t error;
    EXPECT_EQ(request(error, body), kAnswer);
    EXPECT_EQ(error, 0u);
    // The arguments repeat those request() passes, 6000 included; a change there has to be made
    // here too.
    EXPECT_EQ(readWholeFile(savePath), curlConfigText(kUrl, kPin, "POST", body, "tok", 6000));
    const std::string commandLine = readWholeFile(savePath + L".cmd");
    EXPECT_EQ(commandLine.front(), '"');
    const std::string tail = "fakecurl.exe\" --disable --config -";
    // Without this stop, a shorter command line would make the unsigned subtraction below wrap and
    // substr throw.
    ASSERT_GE(commandLine.size(), tail.size());
    EXPECT_EQ(commandLine.substr(commandLine.size() - tail.size()), tail);
    // Other processes can read a command line, so the token may travel only in the configuration
    // on standard input.
    EXPECT_EQ(commandLine.find("tok"), std::string::npos);
}

TEST_F(CurlPlumbing, ExitCodes) {
    const struct {
        int exitCode;
        uint32_t error;
    } cases[] = {
        // One of each kind; the whole table is checked natively.
        {2, PINNED_TRANSPORT_UNAVAILABLE},
        {7, 12029},
        {90, PINNED_KEY_MISMATCH},
        {35, PINNED_REQUEST_FAILED},
    };
    uint32_t error;
    // The first child processes, one answering and one failing, settle what the process keeps for good.
    request(error);
    mode(L"exit:7");
    request(error);
    // The baseline is counted after both warm-up requests, or what they keep for good would look
    // like a leak.
    mode(L"");
    // Pipes, the child's process and thread handles: all closed, whatever the outcome.
    const int handlesBefore = processHandleCount();
    for (const auto& c : cases) {
        SCOPED_TRACE("exit " + std::to_string(c.exitCode));
        mode(L"exit:" + std::to_wstring(c.exitCode));
        EXPECT_EQ(request(error), "");  // output is dropped when curl fails
        EXPECT_EQ(error, c.error);
    }
    mode(L"");
    // A request after the failures still succeeds, so no failure carries over into the next one.
    EXPECT_EQ(request(error), kAnswer);
    EXPECT_TRUE(noHandlesLeftOver(handlesBefore));
}

TEST_F(CurlPlumbing, LingeringChildIsEnded) {
    uint32_t error;
    // Warm-up before the baseline, as in ExitCodes.
    request(error);
    const int handlesBefore = processHandleCount();
    mode(L"linger");
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(request(error), "");
    EXPECT_EQ(error, PINNED_REQUEST_FAILED);
    EXPECT_LT(GetTickCount64() - start, 15000u);       // ended well before the child would have exited
    EXPECT_TRUE(noHandlesLeftOver(handlesBefore));  // the ended child's handles too
}

TEST_F(CurlPlumbing, OutputOverCapIsRefused) {
    uint32_t error;
    // A large answer below the cap must arrive whole; the second request asks for one byte more
    // than the cap and gets an empty result, not a cut-off one.
    mode(L"size:" + std::to_wstring(100000));
    EXPECT_EQ(request(error).size(), 100000u);
    EXPECT_EQ(error, 0u);

    mode(L"size:" + std::to_wstring(kCurlOutputCap + 1));
    EXPECT_EQ(request(error), "");
    EXPECT_EQ(error, PINNED_REQUEST_FAILED);
}

TEST_F(CurlPlumbing, ConfigurationNotWrittenFails) {
    mode(L"noread");
    uint32_t error;
    // 4 << 20 is 4194304 bytes of filler, meant to be more than a pipe takes in by itself, so the
    // write depends on the child reading.
    EXPECT_EQ(request(error, "{\"data\":\"" + std::string(4 << 20, 'a') + "\"}"), "");
    EXPECT_EQ(error, PINNED_REQUEST_FAILED);
}

TEST_F(CurlPlumbing, UnusableTransport) {
    // Makes any child that does start leave a file, which gives the missing file below its
    // meaning.
    saveConfig();
    uint32_t error;
    EXPECT_EQ(request(error, "{}", "http://10.0.0.1:80/x"), "");
    EXPECT_EQ(error, PINNED_TRANSPORT_UNAVAILABLE);
    // The pin is 52 characters, 8 of prefix and 44 of base64; keeping 51 drops the closing "=".
    EXPECT_EQ(request(error, "{}", kUrl, kPin.substr(0, 51)), "");
    EXPECT_EQ(error, PINNED_TRANSPORT_UNAVAILABLE);
    EXPECT_FALSE(fileExists(savePath));  // nothing was started

    // Here the URL and pin are good and only the program is missing, yet the caller sees the same
    // error code.
    setCurlProgramForTesting(testProgramDirectory() + L"no-such-curl.exe");
    EXPECT_EQ(request(error), "");
    EXPECT_EQ(error, PINNED_TRANSPORT_UNAVAILABLE);
}

TEST_F(CurlPlumbing, RouterRequestChoosesCurlOnlyForPinnedHttps) {
    saveConfig();
    RouterSession session;
    session.pinnedKey = kPin;
    session.token = "tok";
    uint32_t error = 0;
    // The address keeps its IPv6 brackets and gets the port appended, as the expected URL below
    // shows.
    EXPECT_EQ(routerRequest(session, "[fe80::1]", 8443, true, "GET", "/cgi-bin/tes-quillet-api?action=system", "", 8000,
                            &error),
              kAnswer);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(readWholeFile(savePath), curlConfigText("https://[fe80::1]:8443/cgi-bin/tes-quillet-api?action=system",
                                                      kPin, "GET", "", "tok", 8000));

    // Plain HTTP ignores the pin: the socket transport to a closed loopback port.
    DeleteFileW(savePath.c_str());
    EXPECT_EQ(routerRequest(session, "127.0.0.1", 1, false, "GET", "/api/telemetry", "", 2500, &error), "");
    // The same code that curl's exit code 7 maps to in ExitCodes, so callers see one value from
    // either transport.
    EXPECT_EQ(error, 12029u);
    EXPECT_FALSE(fileExists(savePath));
}

TEST_F(CurlPlumbing, SignInThroughPinnedTransport) {
    RouterSession session;
    session.transport = routerExchange;
    std::string message;
    ASSERT_TRUE(signIn(session, "10.0.0.1", "admin", "pw", false, kPin, message)) << message;
    EXPECT_EQ(session.token, "fake-token");

    // Exit code 90 becomes PINNED_KEY_MISMATCH, which signIn turns into the message below, naming
    // the address as it was given, port included.
    mode(L"exit:90");
    EXPECT_FALSE(signIn(session, "[fe80::1]:8443", "admin", "pw", false, kPin, message));
    EXPECT_EQ(message,
              "The router at [fe80::1]:8443 presented a different TLS public key. Verify the router's current key "
              "before changing the pin.");

    // The mode is still exit:90, but no child starts to act on it, so the message is about the
    // missing program.
    setCurlProgramForTesting(testProgramDirectory() + L"no-such-curl.exe");
    EXPECT_FALSE(signIn(session, "10.0.0.1", "admin", "pw", false, kPin, message));
    EXPECT_EQ(message,
              "Pinned HTTPS needs a compatible Windows system curl.exe. Use a Windows-trusted router certificate if "
              "system curl is unavailable.");
}

TEST_F(CurlPlumbing, WorkerPostsResult) {
    // A message-only window is enough to receive the post. It belongs to this thread, so the
    // result waits in this thread's queue.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The session is shared by the whole process; clearing the token first proves that this worker
    // set it.
    routerSession().token.clear();
    SignInRequest request;
    request.window = window;
    request.session = &routerSession();
    request.address = "10.0.0.1";
    request.userName = "admin";
    request.password = "pw";
    request.pinnedKey = kPin;
    HANDLE thread = static_cast<HANDLE>(startSignInWorker(std::move(request)));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    CloseHandle(thread);
    MSG msg;
    // No message loop is needed: the worker has ended, so its post is already queued. Stopping
    // here on failure also keeps lParam from being read out of an unfilled msg.
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_SIGNIN_RESULT, WM_SIGNIN_RESULT, PM_REMOVE));
    auto* result = reinterpret_cast<SignInResult*>(msg.lParam);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->message, "");
    EXPECT_EQ(routerSession().token, "fake-token");
    // Once the post succeeds the receiver owns the result and must delete it.
    delete result;
    DestroyWindow(window);
    // Leaves no token or pin in the shared session for later tests.
    routerSession().token.clear();
    routerSession().pinnedKey.clear();
}

TEST_F(CurlPlumbing, WorkerOutlivesItsWindow) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Destroyed before the worker starts, so its post is sure to find no window, whatever the
    // timing.
    DestroyWindow(window);
    SignInRequest request;
    request.window = window;
    request.address = "127.0.0.1:1";  // closed loopback port: a quick failure
    request.password = "pw";
    HANDLE thread = static_cast<HANDLE>(startSignInWorker(std::move(request)));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);  // the post failed and the worker kept its result
    CloseHandle(thread);
}

}  // namespace
