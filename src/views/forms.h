// Add and remove forms per view key. Portable.
#pragma once
#include <string_view>

// Whether the key has an add form ("+ New") or a remove form ("Remove").
bool hasAddForm(std::string_view viewKey);
bool hasRemoveForm(std::string_view viewKey);
