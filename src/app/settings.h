// The four persisted settings and their rules. Portable: the Windows layer reads
// and writes them through the private-profile functions (settings_win32.cpp); the
// INI text reader/writer here serves platforms without them and the native tests.
#pragma once
#include <string>
#include <string_view>

#include "app/utf8.h"

extern int themeIndex;      // 0..3
extern bool showGridLines;  // default true
extern std::string lastHost;
extern std::string lastUser;

// Platform entry points (settings_win32.cpp on Windows).
std::string settingsPath();
void loadSettings();
void saveSettings();

// A value of a section beside the four (remembered columns, recent routers), "" when missing.
// The values written there are ASCII.
std::string settingsValue(std::string_view section, std::string_view key, size_t bufferSize);
void setSettingsValue(std::string_view section, std::string_view key, std::string_view value);

// Portable rules shared by every backend.
constexpr size_t kSettingsTextMax = 255;      // bytes of a text value read from the file
bool themeValueAccepted(long long rawValue);  // unsigned reading at most 3

// Texts are written as UTF-8 (ASCII byte for byte, as always). Older versions wrote them in the
// ANSI code page, so a value read that is not UTF-8 is taken as ANSI and converted.
using AnsiToUtf8 = std::string (*)(std::string_view);
// A text value as read (at most kSettingsTextMax bytes): UTF-8 is taken as it is, and so is UTF-8
// that the read cut inside its last character (that character goes); anything else is converted.
std::string settingsTextFromFile(std::string_view raw, AnsiToUtf8 ansiToUtf8);

// INI text model: sections in brackets, key=value lines, case-insensitive names.
struct IniText {
    std::string text;
    int getInt(std::string_view section, std::string_view key, int fallback) const;
    std::string getString(std::string_view section, std::string_view key, std::string_view fallback,
                          size_t bufferSize) const;
    void set(std::string_view section, std::string_view key, std::string_view value);
};
// Load/save the four values against an in-memory INI text (used by the tests and
// by non-Windows builds, whose code page is ISO 8859-1).
void loadSettingsFrom(const IniText& ini, AnsiToUtf8 ansiToUtf8 = latin1ToUtf8);
void saveSettingsTo(IniText& ini);
