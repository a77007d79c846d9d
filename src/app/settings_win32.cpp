#include <windows.h>

#include <string>

#include "app/settings.h"

namespace {
constexpr char kFileName[] = "\\quillet.ini";
}  // namespace

std::string settingsPath() {
    char appData[260];
    DWORD length = GetEnvironmentVariableA("APPDATA", appData, sizeof appData);
    // Longer values report the size they would need and leave the buffer unusable.
    std::string folder = (length >= 1 && length <= 259) ? std::string(appData, length) + "\\Tessaly" : ".";
    // A path the profile functions cannot open would lose every save without a word.
    if (folder.size() + sizeof kFileName - 1 >= MAX_PATH) folder = ".";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + kFileName;
}

void loadSettings() {
    std::string path = settingsPath();
    UINT theme = GetPrivateProfileIntA("UI", "Theme", 0, path.c_str());
    if (themeValueAccepted(theme)) themeIndex = static_cast<int>(theme);
    showGridLines = GetPrivateProfileIntA("UI", "GridLines", 1, path.c_str()) != 0;

    char text[kSettingsTextMax + 1];
    DWORD n = GetPrivateProfileStringA("Session", "LastHost", "", text, sizeof text, path.c_str());
    lastHost.assign(text, n);
    n = GetPrivateProfileStringA("Session", "LastUser", "root", text, sizeof text, path.c_str());
    lastUser.assign(text, n);
}

void saveSettings() {
    std::string path = settingsPath();
    WritePrivateProfileStringA("UI", "Theme", std::to_string(themeIndex).c_str(), path.c_str());
    WritePrivateProfileStringA("UI", "GridLines", showGridLines ? "1" : "0", path.c_str());
    if (!lastHost.empty()) WritePrivateProfileStringA("Session", "LastHost", lastHost.c_str(), path.c_str());
    if (!lastUser.empty()) WritePrivateProfileStringA("Session", "LastUser", lastUser.c_str(), path.c_str());
}
