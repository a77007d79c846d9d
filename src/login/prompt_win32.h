#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "login/prompt_field.h"

// Field i of a prompt is the edit with id kPromptFirstEditId + i; the buttons are IDOK and IDCANCEL.
constexpr int kPromptFirstEditId = 700;

// Modal prompt centred over owner; owner's top-level window is disabled while it is open. True when
// confirmed (fields then hold the edited values, read whole).
bool prompt(HWND owner, const std::string& title, std::vector<PromptField>& fields);
