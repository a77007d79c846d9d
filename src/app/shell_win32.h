// Hands a URL to the shell, which opens it in the user's browser.
#pragma once
#include <string>

// The shell's result is not examined: a system without a browser shows its own message.
void openUrlInBrowser(const std::string& url);
