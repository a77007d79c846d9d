// No secret stays behind in freed memory. This program replaces the global
// allocator: while a watch is on, every block handed back is searched for the
// watched secrets before it is freed.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "../answer_delivery.h"
#include "../fake_transport.h"
#include "json/json.h"
#include "net/api.h"
#include "net/http_answer.h"
#include "net/secure_wipe.h"
#include "net/signin.h"
#include "views/forms.h"

namespace {

// Written by the test thread only, outside a watch; read by every free.
struct Watch {
    bool on = false;
    std::vector<std::string_view> secrets;  // text the test owns for longer than the watch
    size_t found = 0;                       // freed blocks that held one of them
};
Watch watch;

// Any run of this many bytes of a secret counts: a string moved out of its
// in-place buffer has only its first byte overwritten.
constexpr size_t kRun = 6;

bool holds(const void* block, size_t size, std::string_view secret) {
    size_t run = std::min(kRun, secret.size());
    for (size_t at = 0; run != 0 && at + run <= secret.size(); ++at)
        if (memmem(block, size, secret.data() + at, run)) return true;
    return false;
}

void inspect(void* block) {
    if (!watch.on || !block) return;
    size_t size = malloc_usable_size(block);
    for (std::string_view secret : watch.secrets)
        if (holds(block, size, secret)) {
            ++watch.found;
            return;
        }
}

void* allocate(size_t size, size_t alignment) {
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size ? size : 1);
    else if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        p = nullptr;
    return p;
}

void release(void* p) {
    inspect(p);
    std::free(p);
}

// Runs work with the watch on; returns how many freed blocks held a secret.
template <typename Work>
size_t blocksHolding(std::initializer_list<std::string_view> secrets, Work work) {
    watch.secrets.assign(secrets.begin(), secrets.end());
    watch.found = 0;
    watch.on = true;
    work();
    watch.on = false;
    return watch.found;
}

}  // namespace

void* operator new(size_t size) {
    if (void* p = allocate(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, std::align_val_t alignment) {
    if (void* p = allocate(size, static_cast<size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<size_t>(alignment));
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

namespace {

// One that fits a string's in-place buffer, one that does not; no run of them
// appears in anything else the tests free.
const std::string kSecrets[] = {"Zq#8vK!2", "Xk9#Lm2$Qp7&Wr4*Tz6^Yb3%Nc8@Hd5!Jf1~"};

TEST(FreedMemory, TheWatchSeesWhatIsLeftBehind) {
    const std::string& shortSecret = kSecrets[0];
    const std::string& longSecret = kSecrets[1];
    EXPECT_EQ(blocksHolding({longSecret}, [&] { std::string copy = longSecret; }), 1u);
    EXPECT_EQ(blocksHolding({longSecret},
                            [&] {
                                std::string copy = longSecret;
                                secureWipe(copy);
                            }),
              0u);
    // A vector that grows moves its strings, and a moved short string leaves its bytes behind.
    EXPECT_GT(blocksHolding({shortSecret},
                            [&] {
                                JsonPairs pairs;
                                for (int i = 0; i < 5; ++i) pairs.emplace_back("key", shortSecret);
                                for (auto& pair : pairs) secureWipe(pair.second);
                            }),
              0u);
    // A document read as plain text is freed as it is.
    std::string answer = R"({"ok":true,"token":")" + longSecret + R"("})";
    EXPECT_EQ(blocksHolding({longSecret}, [&] { JsonDocument doc = parseJson(answer); }), 1u);
}

TEST(FreedMemory, ItemsHandedToASinkLeaveNoSecretBehind) {
    struct Sink : JsonItemSink {
        Sink() : JsonItemSink("secrets") {}
        void begin(size_t) override {}
        void item(const JsonValue& value, size_t) override {
            JsonScratch scratch;
            seen += value.get("password").textView("", scratch).size();
        }
        size_t seen = 0;
    };
    // The first item's password is most of the text: it takes a block of its own, which goes
    // back while the text is read.
    std::string answer = R"({"ok":true,"secrets":[)";
    for (int i = 0; i < 40; ++i) {
        answer += i ? "," : "";
        answer += R"({"name":"u)" + std::to_string(i) + R"(","password":")";
        for (int k = 0; k < (i ? 1 : 2000); ++k) answer += kSecrets[1];
        answer += R"(","short":")" + kSecrets[0] + R"("})";
    }
    answer += R"(],"token":")" + kSecrets[1] + R"("})";
    for (JsonText kind : {JsonText::Plain, JsonText::Secret}) {
        Sink sink;
        size_t found = blocksHolding({kSecrets[0], kSecrets[1]}, [&] {
            JsonDocument doc = parseJson(answer, kind, nullptr, &sink);
            JsonScratch scratch;
            EXPECT_EQ(doc.get("token").textView("", scratch), kSecrets[1]);
        });
        EXPECT_EQ(sink.seen, (2000 + 39) * kSecrets[1].size());
        if (kind == JsonText::Plain) {
            EXPECT_GT(found, 1u);
        } else {
            EXPECT_EQ(found, 0u);
        }
    }
}

TEST(FreedMemory, AddFormBodiesLeaveNoSecretBehind) {
    for (const KeyedForm& entry : addForms) {
        for (const std::string& secret : kSecrets) {
            // Every field holds the secret, wherever the form keeps its password.
            std::vector<PromptField> fields = promptFieldsFor(entry.form);
            for (PromptField& field : fields) field.value = secret;
            size_t found = blocksHolding({secret}, [&] {
                std::string body = addRecordBody(entry.form, fields);
                secureWipe(body);  // as the caller does once it is sent
            });
            for (PromptField& field : fields) secureWipe(field.value);
            EXPECT_EQ(found, 0u) << entry.viewKey << ", a secret of " << secret.size() << " bytes";
        }
    }
}

TEST(FreedMemory, SignInLeavesNoPasswordOrTokenBehind) {
    const struct {
        const char* password;
        const char* answer;
        const char* token;  // as the reader decodes it
        bool ok;
    } cases[] = {
        {"Zq#8vK!2", R"({"ok":true,"token":"f3a9c07e51b2d84690ce1a57b3d2e8f4"})", "f3a9c07e51b2d84690ce1a57b3d2e8f4",
         true},
        {"Xk9#Lm2$Qp7&Wr4*Tz6^Yb3%Nc8@Hd5!Jf1~", R"({"ok":true,"token":"T0k3nQ"})", "T0k3nQ", true},
        {"pa\"ss\\Wq9!", R"({"ok":true,"token":"Tq\/Vx-9Kp2Lm4Rs8Gh7Jd"})", "Tq/Vx-9Kp2Lm4Rs8Gh7Jd", true},
        {"Zq#8vK!2", R"({"ok":false,"error":"Invalid username or password","token":"c81e728d9d4c2f63"})",
         "c81e728d9d4c2f63", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const char* answer = c.answer;
        setFakeTransport([answer](const FakeRequest&, uint32_t*) { return std::string(answer); });
        std::string quoted = jsonQuote(c.password);
        std::string_view quotedPassword = std::string_view(quoted).substr(1, quoted.size() - 2);
        RouterSession session;
        session.transport = fakeRouterRequest;
        std::string message;
        bool ok = false;
        size_t found = blocksHolding({c.password, quotedPassword, c.token}, [&] {
            ok = signIn(session, "10.0.0.1", "admin", c.password, false, "", message);
        });
        EXPECT_EQ(found, 0u);
        EXPECT_EQ(ok, c.ok) << message;
        EXPECT_EQ(session.token, c.ok ? c.token : "");
        secureWipe(session.token);
    }
    setFakeTransport(FakeHandler());
}

// A worker's copy of the session: its token goes with it, whatever the request carried.
TEST(FreedMemory, AWorkersCopyOfTheTokenGoesWithIt) {
    setFakeTransport([](const FakeRequest&, uint32_t*) { return std::string(R"({"ok":true})"); });
    RouterSession session;
    session.transport = fakeRouterRequest;
    session.endpoint = RouterEndpoint{"10.0.0.1", 443, true};
    for (const char* token : {"Tk8#qL2", "8f14e45fceea167a5a36dedd4bea2543"}) {
        SCOPED_TRACE(token);
        session.token = token;
        size_t found = blocksHolding({token}, [&] {
            RouterCall call(session);
            apiPost(call, "sys_user_add", R"({"username":"a"})");
        });
        EXPECT_EQ(found, 0u);
        secureWipe(session.token);
    }
    setFakeTransport(FakeHandler());
}

// The request head carries the token; a sign-in answer carries it in a cookie and in the body,
// and arrives in pieces that make the reader grow what it keeps, fed or (the body) received in place.
TEST(FreedMemory, HttpExchangeLeavesNoTokenBehind) {
    for (const std::string& token : kSecrets)
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(token + (inPlace ? ", received in place" : ""));
            HttpRequest request;
            request.host = "10.0.0.1";
            request.port = 443;
            request.secure = true;
            request.verb = "POST";
            request.path = "/cgi-bin/x";
            request.body = "{}";
            request.token = token;
            const std::string answer = "HTTP/1.1 200 OK\r\nSet-Cookie: sysauth_http=" + token + "; path=/" +
                                       std::string(3000, ' ') + "\r\n\r\n{\"token\":\"" + token + "\"}" +
                                       std::string(100000, ' ');
            size_t found = blocksHolding({token}, [&] {
                std::string head = httpRequestHead(request);
                secureWipe(head);
                HttpAnswerReader reader(1 << 20);
                // Byte by byte: the reader's blocks grow many times.
                for (char c : answer) deliver(reader, &c, 1, inPlace ? 7 : 0);
                EXPECT_EQ(reader.end(), HttpAnswerReader::Step::Done);
                std::string body = reader.takeBody();
                secureWipe(body);
            });
            EXPECT_EQ(found, 0u);
        }
}

}  // namespace
