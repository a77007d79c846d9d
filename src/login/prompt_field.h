#pragma once
#include <string>

// One labelled input of the modal prompt.
struct PromptField {
    std::string label;
    std::string value;
    bool secret = false;
};
