// The settings file through the real private-profile functions, under a private APPDATA.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/settings.h"

namespace {

// Checks how the program finds, reads and writes its settings file, using real files on disk. The
// fixture points APPDATA at a new temp folder for each test and saves the process-wide settings,
// APPDATA and the current directory, then puts them back afterwards. A typical test writes an ini
// text or sets the globals, calls loadSettings or saveSettings, and compares the globals or the
// file's bytes. Some tests run the same data through the IniText functions too, so both routes
// must agree.
std::string readFile(const std::string& path) {
    // Binary mode keeps \r\n as it is on disk, which the exact-text comparison needs. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before any load
// reads it.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        char buffer[MAX_PATH];
        savedAppData_ = GetEnvironmentVariableA("APPDATA", buffer, sizeof buffer) ? buffer : "";
        GetCurrentDirectoryA(sizeof buffer, buffer);
        savedCwd_ = buffer;
        GetTempPathA(sizeof buffer, buffer);
        // GetTempPathA ends its result with a backslash, so none is added. The counter keeps names
        // apart when two folders are made within one clock tick.
        root_ = std::string(buffer) + "tes-settings-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount64()) + "-" + std::to_string(counter_++);
        ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
        useAppData(root_);
        savedTheme_ = themeIndex;
        savedGrid_ = showGridLines;
        savedHost_ = lastHost;
        savedUser_ = lastUser;
        themeIndex = 0;
        showGridLines = true;
        lastHost.clear();
        lastUser.clear();
    }
    void TearDown() override {
        SetCurrentDirectoryA(savedCwd_.c_str());
        // An empty saved value stands for a variable that was not set, and passing null removes it
        // again.
        SetEnvironmentVariableA("APPDATA", savedAppData_.empty() ? nullptr : savedAppData_.c_str());
        // Other windows under test read these process-wide values.
        themeIndex = savedTheme_;
        showGridLines = savedGrid_;
        lastHost = savedHost_;
        lastUser = savedUser_;
    }

    // Every case gets a folder of its own, so no cached profile can leak between cases.
    void useAppData(const std::string& folder) { SetEnvironmentVariableA("APPDATA", folder.c_str()); }
    // Built from root_ rather than from settingsPath(), so it can serve as the expected value for
    // that function.
    std::string iniPath() const { return root_ + "\\Tessaly\\quillet.ini"; }
    void writeIni(const std::string& text) {
        CreateDirectoryA((root_ + "\\Tessaly").c_str(), nullptr);
        writeFile(iniPath(), text);
    }

    std::string root_;

private:
    std::string savedAppData_, savedCwd_, savedHost_, savedUser_;
    int savedTheme_ = 0;
    bool savedGrid_ = true;
    static inline int counter_ = 0;
};

TEST_F(SettingsFile, DefaultsWithoutFileAndFolderCreated) {
    EXPECT_EQ(settingsPath(), iniPath());
    loadSettings();
    EXPECT_EQ(themeIndex, 0);
    EXPECT_TRUE(showGridLines);
    EXPECT_EQ(lastHost, "");
    // SetUp cleared the name, so "root" can only come from the load.
    EXPECT_EQ(lastUser, "root");
    DWORD attributes = GetFileAttributesA((root_ + "\\Tessaly").c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory check below would pass for a
    // missing folder without this one.
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(SettingsFile, ThemeAndGridValues) {
    // Theme 3 is kept while 4, 7 and -1 fall back to 0, and any nonzero GridLines, such as 5,
    // counts as on.
    struct Case {
        const char* text;
        int theme;
        bool grid;
    } cases[] = {
        {"[UI]\r\nTheme=7\r\n", 0, true},     {"[UI]\r\nTheme=-1\r\n", 0, true}, {"[UI]\r\nTheme=4\r\n", 0, true},
        {"[UI]\r\nTheme=abc\r\n", 0, true},   {"[UI]\r\nTheme=3\r\n", 3, true},  {"[UI]\r\nGridLines=0\r\n", 0, false},
        {"[UI]\r\nGridLines=5\r\n", 0, true}, {"[UI]\r\nTheme=2\r\n", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Ends the current setup and starts another, giving each row a new folder and default
        // globals. The pair stays balanced because the framework runs the last TearDown.
        TearDown();
        SetUp();
        writeIni(c.text);
        loadSettings();
        EXPECT_EQ(themeIndex, c.theme);
        EXPECT_EQ(showGridLines, c.grid);
        // The same text through the portable model gives the same values.
        themeIndex = 0;
        showGridLines = true;
        loadSettingsFrom(IniText{c.text});
        EXPECT_EQ(themeIndex, c.theme);
        EXPECT_EQ(showGridLines, c.grid);
    }
}

TEST_F(SettingsFile, TextsEmptyPresentAndLong) {
    std::string host(300, 'h');
    writeIni("[Session]\r\nLastHost=" + host + "\r\nLastUser=\r\n");
    loadSettings();
    EXPECT_EQ(lastHost, host.substr(0, 255));
    // A key that is present but empty stays empty and does not become "root".
    EXPECT_EQ(lastUser, "");
}

TEST_F(SettingsFile, FreshSaveExactText) {
    themeIndex = 1;
    lastHost = "10.0.0.1";
    lastUser = "admin";
    saveSettings();
    EXPECT_EQ(readFile(iniPath()),
              "[UI]\r\nTheme=1\r\nGridLines=1\r\n[Session]\r\nLastHost=10.0.0.1\r\nLastUser=admin\r\n");
    // The portable writer produces the same bytes.
    IniText ini;
    saveSettingsTo(ini);
    EXPECT_EQ(ini.text, readFile(iniPath()));
}

TEST_F(SettingsFile, SaveWithEmptyHostKeepsKeys) {
    writeIni("[Session]\r\nLastHost=old.example\r\nLastUser=bob\r\n");
    showGridLines = false;
    saveSettings();
    // Placeholders that the load must replace. Both globals were empty during the save, yet the
    // stored host and user survive it.
    lastHost = "x";
    lastUser = "y";
    loadSettings();
    EXPECT_EQ(lastHost, "old.example");
    EXPECT_EQ(lastUser, "bob");
    EXPECT_FALSE(showGridLines);
}

TEST_F(SettingsFile, WithoutUsableAppDataUsesCurrentDirectory) {
    ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
    struct Case {
        const char* name;
        std::string appData;
        bool unset;
    } cases[] = {{"unset", "", true},
                 {"260 bytes", std::string(260, 'a'), false},
                 // Fits the variable's buffer, but the file's path would not fit MAX_PATH.
                 {"240 bytes", root_ + "\\" + std::string(240 - root_.size() - 1, 'e'), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnvironmentVariableA("APPDATA", c.unset ? nullptr : c.appData.c_str());
        EXPECT_EQ(settingsPath(), ".\\quillet.ini");
    }
    // APPDATA still holds the last case's 240 bytes, so this save goes to the current directory,
    // which is root_.
    lastUser = "cwd-user";
    saveSettings();
    EXPECT_NE(readFile(root_ + "\\quillet.ini").find("LastUser=cwd-user"), std::string::npos);
}

// 239 bytes, then \Tessaly\quillet.ini: the longest path the profile functions still open.
TEST_F(SettingsFile, LongestUsableAppDataIsUsed) {
    // The suffix adds 20 bytes: 239 + 20 + the terminating null is exactly MAX_PATH, 260, while
    // 240 is one too many.
    std::string longPath = root_ + "\\" + std::string(239 - root_.size() - 1, 'd');
    ASSERT_EQ(longPath.size(), 239u);
    ASSERT_TRUE(CreateDirectoryA(longPath.c_str(), nullptr));
    useAppData(longPath);
    EXPECT_EQ(settingsPath(), longPath + "\\Tessaly\\quillet.ini");
    lastUser = "long-user";
    saveSettings();
    EXPECT_NE(readFile(longPath + "\\Tessaly\\quillet.ini").find("LastUser=long-user"), std::string::npos);
}

}  // namespace
