/*
 * Checks how settings move between INI text and the globals themeIndex, showGridLines, lastHost
 * and lastUser. loadSettingsFrom parses the text, puts defaults in place of bad or absent values
 * and decodes the names; saveSettingsTo writes the globals into an IniText and leaves foreign
 * lines alone. The globals outlive a test, so resetSettings comes before a load or save, and again
 * between the two so that the values read back come from the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "app/utf8.h"

namespace {

// Load runs once per process in the product; each case starts from the pre-load values.
void resetSettings() {
    themeIndex = 0;
    showGridLines = true;
    lastHost.clear();
    // Empty, not "root": the cases that expect root then show that loading filled it in.
    lastUser.clear();
}

struct LoadCase {
    const char* name;
    const char* text;
    int theme;
    bool grid;
    const char* host;
    const char* user;
};

// Theme is accepted from 0 to 3 and otherwise becomes 0; a leading number counts, as the 2 in
// "2x". A non-zero GridLines is true, and a non-numeric one reads as 0 and turns the lines off,
// though an absent key leaves them on. An absent LastUser becomes root, but one that is present
// and empty stays empty.
const LoadCase kLoadCases[] = {
    {"no file", "", 0, true, "", "root"},
    {"theme 7", "[UI]\r\nTheme=7\r\n", 0, true, "", "root"},
    {"theme -1", "[UI]\r\nTheme=-1\r\n", 0, true, "", "root"},
    {"theme 4", "[UI]\r\nTheme=4\r\n", 0, true, "", "root"},
    {"theme abc", "[UI]\r\nTheme=abc\r\n", 0, true, "", "root"},
    {"theme 3", "[UI]\r\nTheme=3\r\n", 3, true, "", "root"},
    {"theme leading number", "[UI]\r\nTheme=2x\r\n", 2, true, "", "root"},
    {"theme overflow", "[UI]\r\nTheme=99999999999999\r\n", 0, true, "", "root"},
    {"theme empty keeps default", "[UI]\r\nTheme=\r\n", 0, true, "", "root"},
    {"grid 0", "[UI]\r\nGridLines=0\r\n", 0, false, "", "root"},
    {"grid 5", "[UI]\r\nGridLines=5\r\n", 0, true, "", "root"},
    {"grid non-numeric", "[UI]\r\nGridLines=no\r\n", 0, false, "", "root"},
    {"empty user present", "[Session]\r\nLastUser=\r\n", 0, true, "", ""},
    {"names case-insensitive, spaces trimmed, LF only",
     "[ui]\n theme = 1 \n[SESSION]\nlasthost= 10.0.0.1 \nLASTUSER=admin", 1, true, "10.0.0.1", "admin"},
    {"key of another section ignored", "[Other]\r\nTheme=2\r\nLastUser=x\r\n[UI]\r\nGridLines=0\r\n", 0, false, "",
     "root"},
    {"comment and junk lines", "; note\r\n[UI]\r\n;Theme=2\r\njunk\r\nTheme=1\r\n", 1, true, "", "root"},
    {"first duplicate key wins", "[UI]\r\nTheme=1\r\nTheme=2\r\n", 1, true, "", "root"},
};

TEST(SettingsLoad, Table) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        resetSettings();
        loadSettingsFrom(IniText{c.text});
        EXPECT_EQ(themeIndex, c.theme);
        EXPECT_EQ(showGridLines, c.grid);
        EXPECT_EQ(lastHost, c.host);
        EXPECT_EQ(lastUser, c.user);
    }
}

TEST(SettingsLoad, LongTextsCutTo255Bytes) {
    resetSettings();
    // 256 is the shortest length that no longer fits; 300 is well beyond it.
    std::string host(300, 'h'), user(256, 'u');
    loadSettingsFrom(IniText{"[Session]\r\nLastHost=" + host + "\r\nLastUser=" + user + "\r\n"});
    EXPECT_EQ(lastHost, host.substr(0, 255));
    EXPECT_EQ(lastUser, user.substr(0, 255));
}

TEST(SettingsLoad, ThemeAcceptedOnlyAsSmallUnsigned) {
    EXPECT_TRUE(themeValueAccepted(0));
    EXPECT_TRUE(themeValueAccepted(3));
    EXPECT_FALSE(themeValueAccepted(4));
    EXPECT_FALSE(themeValueAccepted(-1));
    // 4294967295 is -1 read as an unsigned 32-bit number, so narrowing the value before the check
    // would change what is being tested.
    EXPECT_FALSE(themeValueAccepted(4294967295LL));
    EXPECT_FALSE(themeValueAccepted(-2147483648LL));
}

TEST(SettingsSave, FreshFileText) {
    resetSettings();
    themeIndex = 1;
    lastHost = "10.0.0.1";
    lastUser = "admin";
    IniText ini;
    saveSettingsTo(ini);
    EXPECT_EQ(ini.text, "[UI]\r\nTheme=1\r\nGridLines=1\r\n[Session]\r\nLastHost=10.0.0.1\r\nLastUser=admin\r\n");
}

TEST(SettingsSave, NeverDeletesAndKeepsForeignContent) {
    resetSettings();
    showGridLines = false;
    themeIndex = 2;
    // [UI] is followed by another section, and the text has no final line break. Theme changes in
    // place, while the missing GridLines goes in at the end of [UI], ahead of [Other].
    IniText ini{"; mine\r\n[Session]\r\nLastHost=old\r\nLastUser=bob\r\n[UI]\r\nExtra=x\r\nTheme=0\r\n[Other]\r\nk=v"};
    saveSettingsTo(ini);  // empty host and user: their keys stay as they were
    EXPECT_EQ(ini.text,
              "; mine\r\n[Session]\r\nLastHost=old\r\nLastUser=bob\r\n[UI]\r\nExtra=x\r\nTheme=2\r\nGridLines=0\r\n"
              "[Other]\r\nk=v");
    resetSettings();
    loadSettingsFrom(ini);
    EXPECT_EQ(themeIndex, 2);
    EXPECT_FALSE(showGridLines);
    EXPECT_EQ(lastHost, "old");
    EXPECT_EQ(lastUser, "bob");
}

TEST(SettingsSave, NegativeThemeWrittenWithSignAndRejectedOnLoad) {
    resetSettings();
    themeIndex = -1;
    IniText ini;
    saveSettingsTo(ini);
    // Saving does not check the range: -1 is written as it is, and the fallback to 0 happens on
    // loading.
    EXPECT_NE(ini.text.find("Theme=-1\r\n"), std::string::npos);
    resetSettings();
    loadSettingsFrom(ini);
    EXPECT_EQ(themeIndex, 0);
}

// A stand-in for the platform's ANSI code page: Windows-1252, whose 0x80-0x9F differ from ISO 8859-1.
std::string windows1252ToUtf8(std::string_view text) {
    // Indexed by byte minus 0x80, with an entry for each byte up to 0x9F: 0x9C takes entry 28,
    // U+0153. Bytes outside that range are their own code point.
    static const char16_t k80To9F[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    std::string out;
    for (char c : text) {
        // Plain char may be signed; without the cast 0x80 could be negative and miss the range
        // test.
        const auto byte = static_cast<unsigned char>(c);
        appendUtf8(byte >= 0x80 && byte <= 0x9F ? k80To9F[byte - 0x80] : byte, out);
    }
    return out;
}

TEST(SettingsLoad, Utf8ElseAnsi) {
    const std::string utf8Cut = std::string(253, 'h') + "\u00FC";  // 255 bytes, whole
    // Valid UTF-8 is kept and other text is converted as ANSI, with one exception: at 255 bytes,
    // where the read may have cut it, an incomplete last character is dropped if all before it is
    // valid. So 254 letters plus C3 lose the C3, while the E9 ending a four-byte text cannot come
    // from a cut and becomes U+00E9.
    const struct {
        const char* name;
        std::string raw;
        std::string read;
    } cases[] = {
        {"ASCII", "10.0.0.1", "10.0.0.1"},
        {"UTF-8", "\u0395\u03BB\u03AD\u03BD\u03B7", "\u0395\u03BB\u03AD\u03BD\u03B7"},
        {"UTF-8 four-byte", "gw-\U0001F4F6", "gw-\U0001F4F6"},
        {"ANSI from an older version", "B\xFCro", "B\u00FCro"},
        {"ANSI bytes only Windows-1252 has", "\x80 \x9C", "\u20AC \u0153"},
        {"ANSI that looks like a cut UTF-8 start", "caf\xE9", "caf\u00E9"},
        {"UTF-8 cut inside its last character by the 255-byte read", std::string(254, 'h') + "\xC3",
         std::string(254, 'h')},
        {"cut inside a four-byte character", std::string(253, 'h') + "\xF0\x9F", std::string(253, 'h')},
        {"255 bytes that are whole UTF-8", utf8Cut, utf8Cut},
        {"255 bytes of ANSI", std::string(254, 'h') + "\xFC", std::string(254, 'h') + "\u00FC"},
        {"255 bytes: UTF-8 cut, but invalid before the cut", "\xFC" + std::string(253, 'h') + "\xC3",
         "\u00FC" + std::string(253, 'h') + "\u00C3"},
    };
    for (const auto& c : cases) EXPECT_EQ(settingsTextFromFile(c.raw, windows1252ToUtf8), c.read) << c.name;
}

TEST(SettingsLoad, FileValuesThroughTheRule) {
    resetSettings();
    // The encoding is decided for each value on its own: F6 is not valid UTF-8 here and is
    // converted, while the Greek name in the same text is kept.
    loadSettingsFrom(IniText{"[Session]\r\nLastHost=r\xF6uter\r\nLastUser=\u0395\u03BB\u03AD\u03BD\u03B7\r\n"},
                     windows1252ToUtf8);
    EXPECT_EQ(lastHost, "r\u00F6uter");
    EXPECT_EQ(lastUser, "\u0395\u03BB\u03AD\u03BD\u03B7");
    // A 300-byte UTF-8 name read through the 255-byte buffer keeps its whole characters.
    resetSettings();
    // The character takes 3 bytes, so the text grows to 100 characters and the 255-byte cut falls
    // exactly after the 85th.
    std::string longUser;
    while (longUser.size() < 300) longUser += "\u6771";
    loadSettingsFrom(IniText{"[Session]\r\nLastUser=" + longUser + "\r\n"}, windows1252ToUtf8);
    EXPECT_EQ(lastUser, longUser.substr(0, 255));
    // The portable build's code page is ISO 8859-1.
    resetSettings();
    // Without a converter argument, byte 80 becomes U+0080, stored as C2 80; windows1252ToUtf8
    // would give U+20AC.
    loadSettingsFrom(IniText{"[Session]\r\nLastHost=\x80\xFC\r\n"});
    EXPECT_EQ(lastHost, "\xC2\x80\u00FC");
}

TEST(SettingsSave, TextsWrittenAsUtf8AndReadBack) {
    resetSettings();
    lastHost = "\u6771\u4EAC-gw";
    lastUser = "\u0395\u03BB\u03AD\u03BD\u03B7";
    IniText ini;
    saveSettingsTo(ini);
    EXPECT_EQ(ini.text,
              "[UI]\r\nTheme=0\r\nGridLines=1\r\n[Session]\r\nLastHost=\u6771\u4EAC-gw\r\n"
              "LastUser=\u0395\u03BB\u03AD\u03BD\u03B7\r\n");
    resetSettings();
    // The converter would garble these bytes if it were applied, so equal texts show that the
    // saved UTF-8 was recognised.
    loadSettingsFrom(ini, windows1252ToUtf8);
    EXPECT_EQ(lastHost, "\u6771\u4EAC-gw");
    EXPECT_EQ(lastUser, "\u0395\u03BB\u03AD\u03BD\u03B7");
}

TEST(IniText, SetAppendsToSectionWithoutFinalLineBreak) {
    // The section is found whatever its letter case and keeps its spelling; the missing line break
    // is added before the new key.
    IniText ini{"[UI]\r\nTheme=1"};
    ini.set("ui", "GridLines", "0");
    EXPECT_EQ(ini.text, "[UI]\r\nTheme=1\r\nGridLines=0\r\n");
    ini.set("Session", "LastHost", "h");
    EXPECT_EQ(ini.getString("SESSION", "lasthost", "", 256), "h");
    EXPECT_EQ(ini.getString("Session", "LastUser", "root", 256), "root");
    // The size leaves room for a terminator: 3 gives two characters, and the default is cut too.
    EXPECT_EQ(ini.getString("Session", "LastUser", "root", 3), "ro");
}

}  // namespace
