#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "login/prompt_field.h"

// Modal prompt; true when confirmed (fields then hold the edited values).
bool prompt(HWND owner, const std::string& title, std::vector<PromptField>& fields);
