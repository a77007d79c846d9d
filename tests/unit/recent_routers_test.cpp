/*
 * Checks the list of routers kept from past sign-ins: adding, comparing, refusing, matching typed
 * text, and storing in an IniText. rememberRouter builds the list newest first, saveRecentRouters
 * writes it to the keys Router1 to Router10, and loadRecentRouters rebuilds it by key number, so
 * the order survives without being stored. Loading checks entries again, since the text may have
 * been edited or cut.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings.h"
#include "login/recent_routers.h"

namespace {

// Also 52 characters long; the '+' shows that a base64 character other than a letter passes
// validation and is stored unescaped.
const std::string kPin = "sha256//" + std::string(42, 'Q') + "+=";

RecentRouter entry(std::string address, std::string user = "admin", bool unencrypted = false, std::string pin = "") {
    return {std::move(address), std::move(user), unencrypted, std::move(pin)};
}

// Gives "address user" for each entry; the unencrypted flag and the pin are left out and need
// checks of their own.
std::vector<std::string> addressesOf(const RecentRouters& routers) {
    std::vector<std::string> out;
    for (const RecentRouter& router : routers) out.push_back(router.address + " " + router.user);
    return out;
}

bool sameEntry(const RecentRouter& a, const RecentRouter& b) {
    return a.address == b.address && a.user == b.user && a.allowUnencrypted == b.allowUnencrypted &&
           a.pinnedKey == b.pinnedKey;
}

TEST(RecentRouters, NewestFirstUniqueByRouterAndUserCappedAtTen) {
    RecentRouters routers;
    EXPECT_TRUE(rememberRouter(routers, entry("10.0.0.1")));
    EXPECT_TRUE(rememberRouter(routers, entry("10.0.0.2")));
    EXPECT_TRUE(rememberRouter(routers, entry("10.0.0.1", "noc")));  // another user: its own entry
    EXPECT_EQ(addressesOf(routers), (std::vector<std::string>{"10.0.0.1 noc", "10.0.0.2 admin", "10.0.0.1 admin"}));

    // Signing in again moves the entry up and takes the new details and the address as typed now.
    EXPECT_TRUE(rememberRouter(routers, entry("https://10.0.0.1:443", "admin", false, kPin)));
    EXPECT_EQ(addressesOf(routers),
              (std::vector<std::string>{"https://10.0.0.1:443 admin", "10.0.0.1 noc", "10.0.0.2 admin"}));
    EXPECT_EQ(routers[0].pinnedKey, kPin);

    // Three entries plus ten new ones make 13; with room for ten, the list ends at 10.0.0.3.
    for (int i = 3; i <= 12; ++i) rememberRouter(routers, entry("10.0.0." + std::to_string(i)));
    ASSERT_EQ(routers.size(), kRecentRouterLimit);
    EXPECT_EQ(routers.front().address, "10.0.0.12");
    EXPECT_EQ(routers.back().address, "10.0.0.3");  // the three oldest went
}

TEST(RecentRouters, WhatCountsAsTheSameRouter) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"10.0.0.1", "https://10.0.0.1:443", true},   {"10.0.0.1", "10.0.0.1/", true},
        {"Router.LAN:8443", "router.lan:8443", true}, {"10.0.0.1", "http://10.0.0.1", false},
        {"localhost:8443", "localhost", false},       {"[fd00::1]:8443", "https://[FD00::1]:8443", true},
        {"not an address!", "NOT AN ADDRESS!", true},  // unparsable: as text, ASCII case ignored
        {"not an address!", "not an address", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(sameRecentRouter(entry(c.a), entry(c.b)), c.same);
    }
    EXPECT_FALSE(sameRecentRouter(entry("10.0.0.1", "admin"), entry("10.0.0.1", "Admin")));  // users exactly
}

TEST(RecentRouters, OnlyWhatASignInCouldHaveUsedIsRemembered) {
    // The two long texts exceed their limit by one byte. The NUL case passes the length 6
    // explicitly, because a plain literal would end at "ad" and be a valid user.
    const RecentRouter rejected[] = {
        entry(""),
        entry("10.0.0.1", ""),
        entry(std::string(kRecentAddressLimit + 1, 'a')),
        entry("10.0.0.1", std::string(kRecentUserLimit + 1, 'u')),
        entry("10.0.0.1", "admin", false, "sha256//short="),
        entry("10.0.0.1", "admin", true, kPin),  // the sign-in refuses a pin with unencrypted services
        entry("10.0.0.1\n", "admin"),
        entry("10.0.0.1", std::string("ad\0min", 6)),
    };
    for (const RecentRouter& router : rejected) {
        SCOPED_TRACE(router.address + " " + router.user);
        // Starting with one entry shows that a refusal neither adds to the list nor empties it.
        RecentRouters routers = {entry("10.9.9.9")};
        EXPECT_FALSE(rememberRouter(routers, router));
        EXPECT_EQ(routers.size(), 1u);
    }
    RecentRouters routers;
    EXPECT_TRUE(rememberRouter(routers, entry(std::string(kRecentAddressLimit, 'a'), "admin", true)));
}

TEST(RecentRouters, PopUpMatchesAddressesStartingWithTheTypedText) {
    RecentRouters routers;
    for (const char* address : {"10.0.0.1", "https://Core-1.lan:8443", "10.0.0.10", "http://10.20.0.1"})
        rememberRouter(routers, entry(address));
    // Newest first: http://10.20.0.1, 10.0.0.10, https://Core-1.lan:8443, 10.0.0.1
    struct Case {
        const char* typed;
        std::vector<size_t> matches;
    };
    const Case cases[] = {
        {"", {0, 1, 2, 3}}, {"10.0.0.1", {1, 3}}, {"10.0.0.10", {1}}, {"HTTPS://core", {2}},
        {"http", {0, 2}},   {"10.0.0.100", {}},   {"ftp", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(matchingRouters(routers, c.typed), c.matches);
    }
}

TEST(RecentRouters, ValuesRoundTripWhateverTheFieldsHold) {
    // The fields are address, user, flag and pin, and an empty pin still leaves the last bar. A
    // bar inside a field becomes %7C and a percent sign %25, so splitting at bars stays
    // unambiguous.
    EXPECT_EQ(recentRouterValue(entry("https://10.0.0.1:8443")), "https://10.0.0.1:8443|admin|0|");
    EXPECT_EQ(recentRouterValue(entry("gw", "a|b%c", false, kPin)), "gw|a%7Cb%25c|0|" + kPin);
    EXPECT_EQ(recentRouterValue(entry("gw", " j\u00FCrgen ", true)), "gw|%20j%C3%BCrgen%20|1|");
    // These fields clash with the encoding: a%20b must come back with its percent sign, not as a
    // space, and the bytes 7F FF, which are not valid UTF-8, need escaping byte by byte.
    const RecentRouter entries[] = {
        entry("https://[fd00::1]:8443/", "root", false, kPin),
        entry("http://10.0.0.1:8080", "\"quoted\" user", true),
        entry("  spaced  ", " x ", false),
        entry("r\u00F6uter.lan", "\u7BA1\u7406", false),
        entry("a%20b", "100%", false),
        entry("x", std::string("\x7F\xFF", 2), false),
    };
    for (const RecentRouter& original : entries) {
        SCOPED_TRACE(original.address);
        const std::string value = recentRouterValue(original);
        for (char c : value) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << value;
        // Reading an INI value trims the spaces around it, so an unescaped space at either end
        // would be lost.
        EXPECT_NE(value.front(), ' ');
        EXPECT_NE(value.back(), ' ');
        RecentRouter parsed;
        ASSERT_TRUE(parseRecentRouterValue(value, parsed));
        EXPECT_TRUE(sameEntry(parsed, original));
    }
}

TEST(RecentRouters, SavedInTheirOwnSectionBesideTheExistingSettings) {
    const std::string existing =
        "[UI]\r\nTheme=2\r\nGridLines=0\r\n[Session]\r\nLastHost=10.0.0.1\r\nLastUser=admin\r\n";
    IniText ini{existing};
    RecentRouters routers;
    rememberRouter(routers, entry("10.0.0.2", "noc", true));
    rememberRouter(routers, entry("https://10.0.0.1:8443", "admin", false, kPin));
    saveRecentRouters(routers, ini);
    EXPECT_EQ(ini.text.substr(0, existing.size()), existing);
    std::string expected = existing + "[RecentRouters]\r\nRouter1=https://10.0.0.1:8443|admin|0|" + kPin +
                           "\r\nRouter2=10.0.0.2|noc|1|\r\n";
    // Unused places are written as empty keys, so the section holds ten keys however short the
    // list is.
    for (int i = 3; i <= 10; ++i) expected += "Router" + std::to_string(i) + "=\r\n";
    EXPECT_EQ(ini.text, expected);

    const RecentRouters loaded = loadRecentRouters(ini);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_TRUE(sameEntry(loaded[0], routers[0]));
    EXPECT_TRUE(sameEntry(loaded[1], routers[1]));

    // A shorter list empties the keys it no longer uses; the other sections stay as they were.
    saveRecentRouters({entry("10.0.0.3")}, ini);
    EXPECT_EQ(ini.text.substr(0, existing.size()), existing);
    EXPECT_EQ(loadRecentRouters(ini).size(), 1u);
    // A missing key would return the default "?"; the empty result shows that Router2 is still
    // there with its value cleared.
    EXPECT_EQ(ini.getString("RecentRouters", "Router2", "?", 100), "");
    EXPECT_EQ(ini.getString("Session", "LastHost", "", 256), "10.0.0.1");
}

TEST(RecentRouters, AMalformedSectionIsReadAsFarAsItIsValid) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> loaded;  // address and user
    };
    const std::string pin = kPin;
    // Entries follow the key number, not their position in the text; a gap does not end the
    // reading, and Router0 and Router11 lie outside 1 to 10. A bad entry is dropped alone, whether
    // for its field count, flag, escape, empty address, pin, or a control character that appears
    // after decoding. Of two entries for the same router and user, the lower key number wins
    // because it is the newer.
    const Case cases[] = {
        {"no section", "[UI]\r\nTheme=1\r\n", {}},
        {"empty section", "[RecentRouters]\r\n", {}},
        {"a gap and a later key", "[RecentRouters]\r\nRouter1=a|u|0|\r\nRouter3=c|u|1|\r\n", {"a u", "c u"}},
        {"keys out of order, numbered from 1",
         "[RecentRouters]\r\nRouter2=b|u|0|\r\nRouter1=a|u|0|\r\nRouter0=z|u|0|\r\nRouter11=k|u|0|\r\n",
         {"a u", "b u"}},
        {"malformed entries skipped",
         "[RecentRouters]\r\n"
         "Router1=only|three|0\r\n"
         "Router2=flag|u|yes|\r\n"
         "Router3=bad%G1escape|u|0|\r\n"
         "Router4=cut%4|u|0|\r\n"
         "Router5=|u|0|\r\n"
         "Router6=five|u|0||extra\r\n"
         "Router7=pin|u|0|sha256//nope=\r\n"
         "Router8=both|u|1|" +
             pin +
             "\r\n"
             "Router9=ctl%0A|u|0|\r\n"
             "Router10=good|u|0|" +
             pin + "\r\n",
         {"good u"}},
        {"a repeated router and user keeps the newer entry",
         "[RecentRouters]\r\nRouter1=10.0.0.1|u|1|\r\nRouter2=https://10.0.0.1:443|u|0|\r\nRouter3=10.0.0.1|v|0|\r\n",
         {"10.0.0.1 u", "10.0.0.1 v"}},
        {"junk lines and a last line without its end",
         "[RecentRouters]\r\n; note\r\njunk\r\nRouter1 = a|u|0| \r\nRouter2=b|u|0|",
         {"a u", "b u"}},
        {"cut short inside the value", "[RecentRouters]\r\nRouter1=a|u|0|sha256//QQ", {}},
    };
    // In the last case the cut pin fails validation, so the entry is lost instead of being loaded
    // without a pin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(addressesOf(loadRecentRouters(IniText{c.text})), c.loaded);
    }
}

}  // namespace
