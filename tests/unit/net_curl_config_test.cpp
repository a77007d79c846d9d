/*
 * Checks the configuration text handed to curl for a pinned request and the translation of curl's
 * exit codes into the program's own errors. curlConfigText combines the fixed options with escaped
 * values and a time limit in whole seconds, and adds headers and data only when there is a token
 * or a body. The text is compared byte for byte, because each line is an option and a stray quote
 * or line break would change its meaning.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/curl_config.h"
#include "net/transport.h"

namespace {

const std::string kPin = "sha256//ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq=";

TEST(CurlConfig, WithTokenAndBodyByteForByte) {
    // Holds all five bytes that need escaping. A backslash followed by a quote in the body becomes
    // three backslashes and a quote in the configuration.
    const std::string body = "{\"a\":\"q\\\"b\\\\\"}\nline2\ttab\rcr";
    const std::string text = curlConfigText("https://10.0.0.1:443/cgi-bin/tes-quillet-api?action=login", kPin, "POST",
                                            body, "tok\"en", 6000);
    // The order of the lines is part of the check. insecure turns off the certificate chain check,
    // which leaves pinnedpubkey to identify the router; no-location keeps a redirect from taking
    // the token elsewhere.
    const std::string expected =
        "silent\ninsecure\nno-location\ngloboff\nhttp1.1\ntlsv1.2\n"
        "proto = \"=https\"\n"
        "noproxy = \"*\"\n"
        "pinnedpubkey = \"sha256//ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq=\"\n"
        "url = \"https://10.0.0.1:443/cgi-bin/tes-quillet-api?action=login\"\n"
        "request = \"POST\"\n"
        "max-time = \"6\"\n"
        "max-filesize = \"67108864\"\n"
        "user-agent = \"TES-Quillet/3.4.15\"\n"
        "header = \"Authorization: Bearer tok\\\"en\"\n"
        "header = \"Cookie: sysauth_http=tok\\\"en\"\n"
        "header = \"Content-Type: application/json\"\n"
        "data-binary = \"{\\\"a\\\":\\\"q\\\\\\\"b\\\\\\\\\\\"}\\nline2\\ttab\\rcr\"\n";
    EXPECT_EQ(text, expected);
    // The carriage return in the body must appear only in its escaped form.
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(CurlConfig, WithoutTokenOrBodyEndsAfterUserAgent) {
    const std::string text = curlConfigText("https://[fe80::1]:443/x", kPin, "GET", "", "", 8000);
    const std::string tail =
        "url = \"https://[fe80::1]:443/x\"\n"
        "request = \"GET\"\n"
        "max-time = \"8\"\n"
        "max-filesize = \"67108864\"\n"
        "user-agent = \"TES-Quillet/3.4.15\"\n";
    // Guards the subtraction below, which would wrap around if the text were shorter than the
    // tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("header"), std::string::npos);
}

TEST(CurlConfig, EscapesOnlyTheFiveBytes) {
    // The lengths are given because the text contains a zero byte, where a plain literal would
    // end. Five of the 12 bytes gain a backslash, making 17; the others pass through unchanged.
    EXPECT_EQ(curlEscapeValue(std::string("\t\n\r\"\\'$`\x01\xff\0z", 12)),
              std::string("\\t\\n\\r\\\"\\\\'$`\x01\xff\0z", 17));
}

TEST(CurlConfig, MaxTimeRoundsUp) {
    EXPECT_EQ(curlMaxTimeSeconds(8000), 8);
    EXPECT_EQ(curlMaxTimeSeconds(6000), 6);
    EXPECT_EQ(curlMaxTimeSeconds(2500), 3);
    // Rounding down would give 0, which curl takes as no time limit at all.
    EXPECT_EQ(curlMaxTimeSeconds(1), 1);
    EXPECT_NE(curlConfigText("https://h:1/", kPin, "GET", "", "", 2500).find("max-time = \"3\"\n"), std::string::npos);
}

// Codes 1, 2, 4 and 48 mean the transport cannot be used, 90 is a key mismatch, and 6, 7 and 28
// have errors of their own. The rest of the table, including 91 right beside 90, falls back to
// PINNED_REQUEST_FAILED.
TEST(CurlConfig, ExitCodes) {
    const struct {
        uint32_t exitCode;
        uint32_t error;
    } cases[] = {
        {0, PINNED_REQUEST_FAILED},  // curl was fine but the configuration was not written whole
        {1, PINNED_TRANSPORT_UNAVAILABLE},
        {2, PINNED_TRANSPORT_UNAVAILABLE},
        {4, PINNED_TRANSPORT_UNAVAILABLE},
        {48, PINNED_TRANSPORT_UNAVAILABLE},
        {6, 12007},
        {7, 12029},
        {28, 12002},
        {90, PINNED_KEY_MISMATCH},
        {3, PINNED_REQUEST_FAILED},
        {35, PINNED_REQUEST_FAILED},
        {60, PINNED_REQUEST_FAILED},
        {63, PINNED_REQUEST_FAILED},
        {91, PINNED_REQUEST_FAILED},
        {0xC0000005u, PINNED_REQUEST_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("exit " + std::to_string(c.exitCode));
        EXPECT_EQ(curlExitError(c.exitCode), c.error);
    }
}

}  // namespace
