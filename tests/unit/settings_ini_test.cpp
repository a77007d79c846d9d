#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"

namespace {

// Load runs once per process in the product; each case starts from the pre-load values.
void resetSettings() {
    themeIndex = 0;
    showGridLines = true;
    lastHost.clear();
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
    EXPECT_NE(ini.text.find("Theme=-1\r\n"), std::string::npos);
    resetSettings();
    loadSettingsFrom(ini);
    EXPECT_EQ(themeIndex, 0);
}

TEST(IniText, SetAppendsToSectionWithoutFinalLineBreak) {
    IniText ini{"[UI]\r\nTheme=1"};
    ini.set("ui", "GridLines", "0");
    EXPECT_EQ(ini.text, "[UI]\r\nTheme=1\r\nGridLines=0\r\n");
    ini.set("Session", "LastHost", "h");
    EXPECT_EQ(ini.getString("SESSION", "lasthost", "", 256), "h");
    EXPECT_EQ(ini.getString("Session", "LastUser", "root", 256), "root");
    EXPECT_EQ(ini.getString("Session", "LastUser", "root", 3), "ro");
}

}  // namespace
