// The four persisted settings and their rules. Portable: the Windows layer reads
// and writes them through the private-profile functions (settings_win32.cpp); the
// INI text reader/writer here serves platforms without them and the native tests.
#pragma once
#include <string>
#include <string_view>

extern int themeIndex;      // 0..3
extern bool showGridLines;  // default true
extern std::string lastHost;
extern std::string lastUser;

// Platform entry points (settings_win32.cpp on Windows).
std::string settingsPath();
void loadSettings();
void saveSettings();

// Portable rules shared by every backend.
constexpr size_t kSettingsTextMax = 255;
bool themeValueAccepted(long long rawValue);  // unsigned reading at most 3

// INI text model: sections in brackets, key=value lines, case-insensitive names.
struct IniText {
    std::string text;
    int getInt(std::string_view section, std::string_view key, int fallback) const;
    std::string getString(std::string_view section, std::string_view key, std::string_view fallback,
                          size_t bufferSize) const;
    void set(std::string_view section, std::string_view key, std::string_view value);
};
// Load/save the four values against an in-memory INI text (used by the tests and
// by non-Windows builds).
void loadSettingsFrom(const IniText& ini);
void saveSettingsTo(IniText& ini);
