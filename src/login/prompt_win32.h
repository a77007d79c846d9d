#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "login/prompt_field.h"

// Field i of a prompt is the edit with id kPromptFirstEditId + i; the buttons are IDOK and IDCANCEL.
constexpr int kPromptFirstEditId = 700;
// The note above the fields, when the prompt has one.
constexpr int kPromptNoteId = 699;

// Modal prompt centred over owner; owner's top-level window is disabled while it is open. True when
// confirmed (fields then hold the edited values, read whole). A note (why the values came back) shows
// above the fields.
bool prompt(HWND owner, const std::string& title, std::vector<PromptField>& fields, const std::string& note = {});
