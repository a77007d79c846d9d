// Opening URLs through the shell, with a seam the tests use to see the URL instead.
#include "app/shell_win32.h"

#include <windows.h>
#include <shellapi.h>

#include "app/wide_win32.h"

namespace {

using OpenUrlFunction = void (*)(const std::string& url);
OpenUrlFunction openUrlOverride = nullptr;

}  // namespace

void openUrlInBrowser(const std::string& url) {
    if (openUrlOverride) {
        openUrlOverride(url);
        return;
    }
    ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Tests only: open receives the URLs in place of the shell; null restores the shell.
void setOpenUrlForTesting(OpenUrlFunction open) { openUrlOverride = open; }
