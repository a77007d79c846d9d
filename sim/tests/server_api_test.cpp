// The management API over real sockets: sign-in, tokens, bad input, round trips.
#include <openssl/evp.h>

#include "server_fixture.h"
#include "tls.h"

namespace simtest {
namespace {

class ApiTest : public SimServerTest {};

TEST_F(ApiTest, SignInGivesFreshTokenAndRefusesWrongCredentials) {
    std::string a = login(), b = login("viewer", "pa:ss\"word");
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);

    struct Case {
        const char* body;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {R"({"username":"admin","password":"wrong"})", 403, "Invalid username or password"},
        {R"({"username":"nobody","password":"s3cret-pass"})", 403, "Invalid username or password"},
        {R"({"username":"admin","password":""})", 403, "Invalid username or password"},
        {R"({"username":"admin"})", 400, nullptr},
        {R"({"username":"admin","password":12})", 400, nullptr},
        {R"(["admin","s3cret-pass"])", 400, nullptr},
        {R"({"username":"admin","password":"s3cret-pass")", 400, nullptr},
        {"", 400, nullptr},
    };
    for (const Case& c : cases) {
        RawAnswer r = httpRequest(endpoints.httpPort, "POST", apiTarget("login"), c.body);
        json j = parseBody(r);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(j.value("ok", true), false) << c.body;
        EXPECT_FALSE(j.contains("token")) << c.body;
        EXPECT_EQ(j.value("error", ""), c.error ? c.error : j.value("error", "?")) << c.body;
        EXPECT_FALSE(j.value("error", "").empty()) << c.body;
    }
    EXPECT_EQ(httpRequest(endpoints.httpPort, "GET", apiTarget("login")).status, 405);
}

TEST_F(ApiTest, ActionsNeedALiveTokenInBearerOrCookie) {
    std::string token = login();
    const std::string target = apiTarget("interfaces");
    struct Case {
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"", 401},
        {"Authorization: Bearer 00000000000000000000000000000000\r\n", 401},
        {"Authorization: Basic " + token + "\r\n", 401},
        {"Cookie: sysauth_http=nottoken\r\n", 401},
        {"Cookie: other=" + token + "\r\n", 401},
        {"Authorization: Bearer " + token + "\r\n", 200},
        {"Cookie: sysauth_http=" + token + "\r\n", 200},
        {"Cookie: theme=dark; sysauth_http=" + token + "\r\n", 200},
    };
    for (const Case& c : cases) {
        RawAnswer r = httpRequest(endpoints.httpPort, "GET", target, "", "", c.headers);
        json j = parseBody(r);
        EXPECT_EQ(r.status, c.status) << c.headers;
        EXPECT_EQ(j.value("ok", false), c.status == 200) << c.headers;
        if (c.status == 401) {
            EXPECT_EQ(j.value("error", ""), "Authentication required");
        }
    }
    RawAnswer unknown = httpRequest(endpoints.httpPort, "GET", apiTarget("no_such_thing"), "", token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(parseBody(unknown).value("error", ""), "Unknown action: no_such_thing");
    // Unknown actions are not revealed to callers without a token.
    EXPECT_EQ(httpRequest(endpoints.httpPort, "GET", apiTarget("no_such_thing")).status, 401);
}

class StrictApiTest : public SimServerTest {
protected:
    static void SetUpTestSuite() { startServer(true); }
};

TEST_F(StrictApiTest, ActionsNeedTheSameTokenInBearerAndCookie) {
    const std::string token = login();
    const std::string other = login();
    ASSERT_FALSE(token.empty());
    const std::string bearer = "Authorization: Bearer " + token + "\r\n";
    const std::string cookie = "Cookie: sysauth_http=" + token + "\r\n";
    struct Case {
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {bearer + cookie, 200},
        {"Cookie: theme=dark; sysauth_http=" + token + "\r\n" + bearer, 200},
        {bearer, 401},
        {cookie, 401},
        {bearer + "Cookie: sysauth_http=" + other + "\r\n", 401},  // two live tokens, but not the same
        {"Authorization: Bearer  " + token + "\r\n" + cookie, 401},
        {"Authorization: Bearer " + token + "x\r\nCookie: sysauth_http=" + token + "x\r\n", 401},
    };
    for (const Case& c : cases) {
        RawAnswer r = httpRequest(endpoints.httpPort, "GET", apiTarget("interfaces"), "", "", c.headers);
        EXPECT_EQ(r.status, c.status) << c.headers;
    }
    // The client's own shape of request passes.
    EXPECT_EQ(httpRequest(endpoints.httpPort, "GET", apiTarget("system"), "", token).status, 200);
}

TEST_F(ApiTest, BadInputGetsAnOkFalseAnswerAndTheServerCarriesOn) {
    std::string token = login();
    std::string auth = "Authorization: Bearer " + token + "\r\n";
    std::string api = apiTarget("ip_pool_add");
    struct Case {
        std::string name, request;
        int status;
    };
    const Case cases[] = {
        {"garbage", "\x16\x03\x01 hello\r\n\r\n", 400},
        {"no version", "GET " + api + "\r\n\r\n", 400},
        {"HTTP/2 line", "GET " + api + " HTTP/2\r\n\r\n", 400},
        {"header without colon", "GET " + api + " HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", 400},
        {"POST without length", "POST " + api + " HTTP/1.1\r\n" + auth + "\r\n{}", 411},
        {"chunked", "POST " + api + " HTTP/1.1\r\n" + auth + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         411},
        {"two lengths", "POST " + api + " HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
        {"negative length", "POST " + api + " HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"over 80 MiB", "POST " + api + " HTTP/1.1\r\n" + auth + "Content-Length: 83886081\r\n\r\n{", 413},
        {"malformed JSON", "POST " + api + " HTTP/1.1\r\n" + auth + "Content-Length: 9\r\n\r\n{\"name\":1", 200},
        {"no action", "GET /cgi-bin/tes-quillet-api?x=1 HTTP/1.1\r\n" + auth + "\r\n", 400},
        {"other method", "DELETE " + api + " HTTP/1.1\r\n" + auth + "\r\n", 405},
        {"other path", "GET /index.html HTTP/1.1\r\n\r\n", 404},
        {"huge head", "GET " + api + " HTTP/1.1\r\nX-Pad: " + std::string(70000, 'a') + "\r\n\r\n", 413},
        {"short body", "POST " + api + " HTTP/1.1\r\n" + auth + "Content-Length: 50\r\n\r\n{}", 400},
    };
    for (const Case& c : cases) {
        int s = connectLoopback(endpoints.httpPort);
        ASSERT_GE(s, 0);
        sendAll(s, c.request);
        ::shutdown(s, SHUT_WR);  // so an incomplete request ends
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, static_cast<size_t>(n));
        ::close(s);
        RawAnswer r = parseAnswer(all);
        json j = parseBody(r);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(j.value("ok", true), false) << c.name;
        EXPECT_FALSE(j.value("error", "").empty()) << c.name;
    }
    EXPECT_EQ(login().size(), 32u);
}

TEST_F(ApiTest, AddAndRemoveRoundTrip) {
    std::string token = login();
    const int port = endpoints.httpPort;
    auto pools = [&] { return httpRequest(port, "GET", apiTarget("ip_pools"), "", token).body; };
    ASSERT_EQ(pools().find("sim-test-pool"), std::string::npos);

    json add = {{"name", "sim-test-pool"}, {"ranges", "10.9.0.10-10.9.0.20"}};
    RawAnswer added = httpRequest(port, "POST", apiTarget("ip_pool_add"), add.dump(), token);
    EXPECT_TRUE(parseBody(added).value("ok", false)) << added.body;
    EXPECT_NE(pools().find("sim-test-pool"), std::string::npos);

    json del = {{"name", "sim-test-pool"}};
    RawAnswer removed = httpRequest(port, "POST", apiTarget("ip_pool_del"), del.dump(), token);
    EXPECT_TRUE(parseBody(removed).value("ok", false)) << removed.body;
    EXPECT_EQ(pools().find("sim-test-pool"), std::string::npos);
    RawAnswer again = httpRequest(port, "POST", apiTarget("ip_pool_del"), del.dump(), token);
    EXPECT_FALSE(parseBody(again).value("ok", true)) << again.body;
}

TEST_F(ApiTest, CodePageTextReachesTheRouterUnchanged) {
    // The client sends its ANSI code page, not always UTF-8 (0xE9 is e-acute).
    std::string token = login();
    const std::string body = "{\"name\":\"ether3\",\"comment\":\"Caf\xe9\"}";
    RawAnswer set = httpRequest(endpoints.httpPort, "POST", apiTarget("if_comment"), body, token);
    EXPECT_EQ(set.status, 200);
    EXPECT_NE(set.body.find("\"ok\":true"), std::string::npos) << set.body;
    RawAnswer list = httpRequest(endpoints.httpPort, "GET", apiTarget("interfaces"), "", token);
    EXPECT_NE(list.body.find("Caf\xe9"), std::string::npos);
    EXPECT_EQ(login().size(), 32u);
}

TEST_F(ApiTest, FileUploadAndDownloadOverPinnedHttps) {
    std::string token = login();
    const char raw[] = "line one\r\nbinary \x01\x02\xff";
    std::string content(raw, sizeof raw - 1);
    std::string b64 = base64(reinterpret_cast<const unsigned char*>(content.data()), content.size());
    json upload = {{"name", "sim-note.txt"}, {"content_b64", b64}};
    std::string out;
    int status = 0;
    ASSERT_EQ(
        curlHttps(endpoints.httpsPort, endpoints.pin, apiTarget("file_upload"), upload.dump(), token, out, &status), 0);
    json up = json::parse(out, nullptr, false);
    ASSERT_TRUE(up.value("ok", false)) << out;
    EXPECT_EQ(status, 200);
    std::string path = up.value("path", "");
    ASSERT_FALSE(path.empty()) << out;

    json download = {{"path", path}};
    ASSERT_EQ(curlHttps(endpoints.httpsPort, endpoints.pin, apiTarget("file_download"), download.dump(), token, out),
              0);
    json down = json::parse(out, nullptr, false);
    ASSERT_TRUE(down.value("ok", false)) << out;
    EXPECT_EQ(down.value("content_b64", ""), b64);
}

TEST_F(ApiTest, PinnedCurlAcceptsOnlyTheServersKey) {
    std::string out;
    json body = {{"username", "admin"}, {"password", "s3cret-pass"}};
    ASSERT_EQ(curlHttps(endpoints.httpsPort, endpoints.pin, apiTarget("login"), body.dump(), "", out), 0);
    EXPECT_TRUE(json::parse(out, nullptr, false).value("ok", false)) << out;
    const std::string otherPin = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    EXPECT_EQ(curlHttps(endpoints.httpsPort, otherPin, apiTarget("login"), body.dump(), "", out), 90);
    // A plain-HTTP request to the TLS port gets no answer, and the server goes on.
    EXPECT_EQ(httpRequest(endpoints.httpsPort, "GET", apiTarget("interfaces")).status, 0);
    EXPECT_EQ(login().size(), 32u);
}

TEST_F(ApiTest, RequestLogMasksSecretsAndListsHeaderNamesAndTimes) {
    std::string token = login();
    json secretAdd = {{"username", "u1"}, {"password", "hunter2"}, {"secret", "psk-value"}, {"note", token}};
    httpRequest(endpoints.httpPort, "POST", apiTarget("ppp_secret_add"), secretAdd.dump(), token);
    httpRequest(endpoints.httpPort, "POST", apiTarget("terminal"), "password=hunter2 not json", token);
    httpRequest(endpoints.httpPort, "GET", apiTarget("update_check&force=1"), "", token);

    std::string text = readFile(dir + "/requests.log");
    EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("psk-value"), std::string::npos);
    EXPECT_EQ(text.find(token), std::string::npos);

    std::vector<json> lines = logLines();
    ASSERT_GE(lines.size(), 4u);
    for (const json& line : lines) ASSERT_TRUE(line.is_object());
    const json& add = lines[lines.size() - 3];
    EXPECT_EQ(add["action"], "ppp_secret_add");
    EXPECT_EQ(add["method"], "POST");
    EXPECT_EQ(add["port"], endpoints.httpPort);
    EXPECT_EQ(add["scheme"], "http");
    EXPECT_EQ(add["body"]["username"], "u1");
    EXPECT_EQ(add["body"]["password"], "***");
    EXPECT_EQ(add["body"]["note"], "***");
    EXPECT_EQ(add["headers"], json({"Host", "Content-Type", "Authorization", "Cookie", "Content-Length"}));
    const json& get = lines.back();
    EXPECT_EQ(get["action"], "update_check");
    EXPECT_EQ(get["path"], "/cgi-bin/tes-quillet-api?action=update_check&force=1");
    EXPECT_EQ(get["headers"], json({"Host", "Authorization", "Cookie"}));
    EXPECT_EQ(get["body_bytes"], 0);
    EXPECT_GT(get["status"].get<int>(), 0);
    // The times in one fixed-width UTC form, so their text order is their time order.
    ASSERT_TRUE(get["connected"].is_string());
    ASSERT_TRUE(get["answering"].is_string());
    EXPECT_EQ(get["connected"].get<std::string>().size(), get["time"].get<std::string>().size());
    EXPECT_EQ(get["answering"].get<std::string>().size(), get["time"].get<std::string>().size());
    EXPECT_LE(get["connected"].get<std::string>(), get["answering"].get<std::string>());
    EXPECT_LE(get["answering"].get<std::string>(), get["time"].get<std::string>());
}

}  // namespace
}  // namespace simtest
