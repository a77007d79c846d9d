/*
 * Checks two parsers of typed text: parseRouterAddress, which splits a router address into scheme,
 * host and port, and isValidPin, which accepts or refuses a public key pin. Both must match the
 * whole text, so one stray character is enough for a refusal. Addresses run through a table; a
 * separate test covers the secure flag, which is set even when parsing fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/pin.h"
#include "net/router_address.h"

namespace {

// Refused addresses give just the text and false; the defaulted fields are not compared for them.
struct AddressCase {
    const char* text;
    bool ok;
    bool secure = false;
    const char* host = "";
    int port = 0;
};

const AddressCase kAddressCases[] = {
    {"192.168.1.1", true, true, "192.168.1.1", 443},
    {"http://10.0.0.1", true, false, "10.0.0.1", 80},
    {"https://10.0.0.1:8443/", true, true, "10.0.0.1", 8443},
    {"http://10.0.0.1:8080", true, false, "10.0.0.1", 8080},
    {"10.0.0.1:080", true, true, "10.0.0.1", 80},
    {"[fe80::1]", true, true, "[fe80::1]", 443},
    {"[fe80::1]:8443", true, true, "[fe80::1]", 8443},
    {"http://[::1]/", true, false, "[::1]", 80},
    {"router.lan:65535", true, true, "router.lan", 65535},
    {"10.0.0.1:1", true, true, "10.0.0.1", 1},
    {"fe80::1", false},
    {"[fe80::1", false},
    {"[fe80::1]x", false},
    {"[fe80::1]:", false},
    {"10.0.0.1:", false},
    {":443", false},
    {"10.0.0.1:0", false},
    {"10.0.0.1:65536", false},
    {"10.0.0.1:123456", false},
    {"10.0.0.1:00443x", false},
    {"10.0.0.1:-1", false},
    {"10.0.0.1//", false},
    {"10.0.0.1/path", false},
    {"admin@10.0.0.1", false},
    {"10.0.0.1?x", false},
    {"10.0.0.1#x", false},
    {"10.0.0.1\\x", false},
    {"10.0.\t0.1", false},
    {"10.0.0.1\r\n", false},
    {"HTTP://10.0.0.1", false},
    {"ftp://10.0.0.1", false},
    {"", false},
    {"/", false},
    {"http://", false},
    {"https://", false},
    {"https:///", false},
    {" 10.0.0.1", false},
    {"10.0.0.1 ", false},
};

TEST(RouterAddress, Table) {
    for (const AddressCase& c : kAddressCases) {
        SCOPED_TRACE(std::string("address \"") + c.text + "\"");
        RouterEndpoint endpoint;
        // ASSERT leaves the test at the first wrong verdict, because the fields of a failed parse
        // mean nothing.
        ASSERT_EQ(parseRouterAddress(c.text, endpoint), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(endpoint.secure, c.secure);
        EXPECT_EQ(endpoint.host, c.host);
        EXPECT_EQ(endpoint.port, c.port);
    }
}

TEST(RouterAddress, SecureFlagIsSetEvenOnFailure) {
    RouterEndpoint endpoint;
    // Starts with the opposite value, so the false below must have been written by the parser. The
    // second call then turns it back to true, as an address without a scheme means https.
    endpoint.secure = true;
    EXPECT_FALSE(parseRouterAddress("http://a b", endpoint));
    EXPECT_FALSE(endpoint.secure);
    EXPECT_FALSE(parseRouterAddress("a b", endpoint));
    EXPECT_TRUE(endpoint.secure);
}

// A SHA-256 digest has 32 bytes, which base64 writes as 43 characters and one "=". With the 8
// bytes of "sha256//" a pin is 52 bytes long.
const std::string kAlphabet43 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq";

TEST(Pin, Format) {
    ASSERT_EQ(kAlphabet43.size(), 43u);
    const std::string good = "sha256//" + kAlphabet43 + "=";
    EXPECT_TRUE(isValidPin(good));
    // Covers the digits, + and /, which the first pin does not contain.
    EXPECT_TRUE(isValidPin("sha256//rstuvwxyz0123456789+/ABCDEFGHIJKLMNOPQRSTUV="));

    // Apart from the empty, 51-byte and 53-byte entries, these are all 52 bytes long, so a length
    // check alone would let them through.
    const std::string bad[] = {
        "",
        good.substr(0, 51),                             // 51 bytes
        good + "=",                                     // 53 bytes
        "SHA256//" + kAlphabet43 + "=",                 // prefix case
        "sha256//" + kAlphabet43.substr(0, 42) + "==",  // 51st byte not in the alphabet
        "sha256//" + kAlphabet43.substr(0, 42) + "-=",  // URL-safe alphabet
        "sha256//" + kAlphabet43.substr(0, 20) + " " + kAlphabet43.substr(21) + "=",
        " sha256//" + kAlphabet43,                  // leading space, 52 bytes
        "sha256//" + kAlphabet43.substr(1) + "= ",  // trailing space, 52 bytes
        "sha256//" + kAlphabet43 + "A",             // no trailing "="
        "sha256/" + kAlphabet43 + "A=",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE("pin \"" + text + "\"");
        EXPECT_FALSE(isValidPin(text));
    }
}

}  // namespace
