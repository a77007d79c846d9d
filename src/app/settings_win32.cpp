#include <windows.h>

#include <string>

#include "app/settings.h"
#include "app/wide_win32.h"

namespace {

constexpr wchar_t kFileName[] = L"\\quillet.ini";

// The file is kept in the ANSI code page's bytes, as the profile functions write it: a value's
// bytes pass through the wide calls as code-page characters, one each, the way the ANSI calls
// pass them, so UTF-8 values land in the file as UTF-8 and ASCII stays byte for byte.
std::wstring asCodePage(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), length);
    return wide;
}

std::string codePageBytes(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::string ansiToUtf8(std::string_view text) { return narrow(asCodePage(text)); }

std::string readText(const wchar_t* key, const wchar_t* fallback, const std::wstring& path) {
    wchar_t text[kSettingsTextMax + 1];
    const DWORD n = GetPrivateProfileStringW(L"Session", key, fallback, text, DWORD(kSettingsTextMax + 1), path.c_str());
    std::string raw = codePageBytes(std::wstring_view(text, n));
    if (raw.size() > kSettingsTextMax) raw.resize(kSettingsTextMax);
    return settingsTextFromFile(raw, ansiToUtf8);
}

void writeText(const wchar_t* key, const std::string& value, const std::wstring& path) {
    WritePrivateProfileStringW(L"Session", key, asCodePage(value).c_str(), path.c_str());
}

std::wstring settingsFile() { return widen(settingsPath()); }

}  // namespace

std::string settingsPath() {
    wchar_t appData[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    // Longer values report the size they would need and leave the buffer unusable.
    std::wstring folder = (length >= 1 && length < MAX_PATH) ? std::wstring(appData, length) + L"\\Tessaly" : L".";
    // A path the profile functions cannot open would lose every save without a word.
    if (folder.size() + (sizeof kFileName / sizeof kFileName[0]) - 1 >= MAX_PATH) folder = L".";
    CreateDirectoryW(folder.c_str(), nullptr);
    return narrow(folder + kFileName);
}

void loadSettings() {
    const std::wstring path = settingsFile();
    UINT theme = GetPrivateProfileIntW(L"UI", L"Theme", 0, path.c_str());
    if (themeValueAccepted(theme)) themeIndex = static_cast<int>(theme);
    showGridLines = GetPrivateProfileIntW(L"UI", L"GridLines", 1, path.c_str()) != 0;
    lastHost = readText(L"LastHost", L"", path);
    lastUser = readText(L"LastUser", L"root", path);
}

void saveSettings() {
    const std::wstring path = settingsFile();
    WritePrivateProfileStringW(L"UI", L"Theme", std::to_wstring(themeIndex).c_str(), path.c_str());
    WritePrivateProfileStringW(L"UI", L"GridLines", showGridLines ? L"1" : L"0", path.c_str());
    if (!lastHost.empty()) writeText(L"LastHost", lastHost, path);
    if (!lastUser.empty()) writeText(L"LastUser", lastUser, path);
}

std::string settingsValue(std::string_view section, std::string_view key, size_t bufferSize) {
    std::wstring text(bufferSize + 1, L'\0');
    const DWORD n = GetPrivateProfileStringW(widen(section).c_str(), widen(key).c_str(), L"", text.data(),
                                             DWORD(text.size()), settingsFile().c_str());
    return codePageBytes(std::wstring_view(text.data(), n));
}

void setSettingsValue(std::string_view section, std::string_view key, std::string_view value) {
    WritePrivateProfileStringW(widen(section).c_str(), widen(key).c_str(), asCodePage(value).c_str(),
                               settingsFile().c_str());
}
