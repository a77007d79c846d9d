/*
 * Runs the router API calls against a fake transport and checks both directions: the request that
 * goes out, and how the answer turns into a document, a success flag and a message.
 * setFakeTransport supplies the answer and must come before the call; fakeRequests then returns
 * what was sent. The tests share the session from routerSession, so signedInSession fills in its
 * endpoint and token first.
 */
#include <gtest/gtest.h>

#include <string>

#include "fake_transport.h"
#include "json/json.h"
#include "net/api.h"

namespace {

// Sets only the endpoint and token of the shared session. Other fields keep what an earlier test
// left in them.
RouterSession& signedInSession() {
    RouterSession& session = routerSession();
    session.endpoint = RouterEndpoint{"10.0.0.1", 8443, true};
    session.token = "tok";
    return session;
}

TEST(Api, RequestsCarryActionVerbAndBody) {
    setFakeTransport(fakeAnswer("{\"ok\":true}"));
    RouterSession& session = signedInSession();
    // Extra parameters travel inside the action text, which is appended to the path unchanged, so
    // the caller writes the & itself.
    apiGet(session, "update_check&force=1");
    apiPost(session, "ip_scan", "{}");
    apiPost(session, "file_delete", "{\"name\":\"a b\"}");
    std::vector<FakeRequest> requests = fakeRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].verb, "GET");
    EXPECT_EQ(requests[0].path, "/cgi-bin/tes-quillet-api?action=update_check&force=1");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].verb, "POST");
    EXPECT_EQ(requests[1].path, "/cgi-bin/tes-quillet-api?action=ip_scan");
    EXPECT_EQ(requests[1].body, "{}");
    EXPECT_EQ(requests[2].body, "{\"name\":\"a b\"}");
    // Reads and writes share the same address, token and 8 s limit.
    for (const FakeRequest& r : requests) {
        EXPECT_EQ(r.host, "10.0.0.1");
        EXPECT_EQ(r.port, 8443);
        EXPECT_TRUE(r.secure);
        EXPECT_EQ(r.timeoutMs, 8000);
        EXPECT_FALSE(r.wantsError);
        EXPECT_EQ(r.token, "tok");
    }
}

// The flag counts as true for true, a non-zero number, "true" and "1", but not for "yes". An
// array, HTML or an empty answer has no ok member and so counts as a failure. errorText falls back
// to the given default whenever there is no error text, even on success.
TEST(Api, Envelope) {
    const struct {
        const char* answer;
        bool ok;
        const char* error;
    } cases[] = {
        {"{\"ok\":true}", true, "dflt"},     {"{\"ok\":\"true\"}", true, "dflt"},
        {"{\"ok\":\"1\"}", true, "dflt"},    {"{\"ok\":3}", true, "dflt"},
        {"{\"ok\":\"yes\"}", false, "dflt"}, {"{\"ok\":false,\"error\":\"busy\"}", false, "busy"},
        {"{\"error\":\"x\"}", false, "x"},   {"[true]", false, "dflt"},
        {"<html>", false, "dflt"},           {"", false, "dflt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        setFakeTransport(fakeAnswer(c.answer));
        JsonDocument response = apiGet(signedInSession(), "system");
        EXPECT_EQ(isOk(response.root()), c.ok);
        EXPECT_EQ(errorText(response.root(), "dflt"), c.error);
    }
}

// A router that is rebooting may send nothing back; the caller then gets a Null document to test.
TEST(Api, EmptyAnswerIsNull) {
    setFakeTransport(fakeAnswer(""));
    EXPECT_EQ(apiPost(signedInSession(), "sys_power", "{\"action\":\"reboot\"}").kind(), JsonKind::Null);
}

TEST(Api, CheckedGetSetsMessageOnlyOnFailure) {
    signedInSession();
    // One string is carried through all the steps, so the first check shows that success leaves
    // earlier text alone.
    std::string message = "before";
    setFakeTransport(fakeAnswer("{\"ok\":true,\"addresses\":[]}"));
    JsonDocument response = apiGetChecked(routerSession(), "ip", message);
    EXPECT_EQ(message, "before");
    EXPECT_EQ(response.get("addresses").kind(), JsonKind::Array);

    setFakeTransport(fakeAnswer(""));
    apiGetChecked(routerSession(), "ip", message);
    EXPECT_EQ(message, "Unable to load router data.");

    // Half a table is no table.
    setFakeTransport(fakeAnswer("{\"ok\":true,\"addresses\":[{\"ifname\":\"ether1\"},{\"ifn"));
    response = apiGetChecked(routerSession(), "ip", message);
    EXPECT_EQ(message, "Unable to load router data.");
    // The first address in the cut-off answer was complete, yet none of it is handed out: the
    // whole document is Null.
    EXPECT_EQ(response.kind(), JsonKind::Null);

    // An empty error text is treated like a missing one, so the user sees the general message
    // instead of a blank.
    setFakeTransport(fakeAnswer("{\"ok\":false,\"error\":\"\"}"));
    apiGetChecked(routerSession(), "ip", message);
    EXPECT_EQ(message, "Unable to load router data.");

    setFakeTransport(fakeAnswer("{\"ok\":false,\"error\":\"permission denied\"}"));
    apiGetChecked(routerSession(), "ip", message);
    EXPECT_EQ(message, "permission denied");
    EXPECT_EQ(fakeRequests().at(0).path, "/cgi-bin/tes-quillet-api?action=ip");
}

TEST(Api, ATableReadAgainAsksForRoomOfItsLastSize) {
    RouterSession& session = signedInSession();
    // A fresh store, so sizes remembered by other tests cannot affect the first step.
    session.answerSizes = std::make_shared<AnswerSizes>();
    const size_t large = AnswerSizes::kWorthPreparing;
    std::string answer;
    // The lambda refers to the local answer, so each step can change the reply without installing
    // a new transport. It must not be called after this test returns.
    setFakeTransport([&](const FakeRequest&, uint32_t*) { return answer; });
    struct Step {
        const char* verb;
        const char* action;
        std::string answer;
        // Depends on the answers of earlier steps, not on this step's own answer.
        size_t expected;  // the room asked for by this request
    };
    // The first answer is exactly at the threshold and is remembered, so the second read asks for
    // large. That one returns large + 1, which the next two reads of "ip" ask for: the empty
    // answer between them changes nothing, while "[]" clears the size and the last read asks for
    // 0.
    const Step steps[] = {
        {"GET", "ip", std::string(large, 'r'), 0},  // first read: no size known
        {"GET", "ip", std::string(large + 1, 'r'), large},
        {"GET", "interfaces", "[]", 0},  // another table has its own size
        {"POST", "ip", "{}", 0},         // only reads are sized
        {"GET", "ip", "", large + 1},    // a failed read leaves the size as it was
        {"GET", "ip", "[]", large + 1},  // the table has shrunk...
        {"GET", "ip", "[]", 0},          // ...and small answers are not remembered
    };
    for (const Step& step : steps) {
        answer = step.answer;
        uint32_t error = 0;
        // Each step makes a new RouterCall, so the remembered size has to live in the session and
        // not in the call.
        RouterCall(session).request(step.verb, std::string(kApiPath) + step.action, "", fixedLimits(1000), &error);
    }
    const std::vector<FakeRequest> requests = fakeRequests();
    ASSERT_EQ(requests.size(), std::size(steps));
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].expectedBytes, steps[i].expected) << i << " " << steps[i].verb << " " << steps[i].action;
}

}  // namespace
