#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct PromptField {
    std::string label;
    std::string value;
    bool secret = false;
};

// Modal prompt; true when confirmed (fields then hold the edited values).
bool prompt(HWND owner, const std::string& title, std::vector<PromptField>& fields);
