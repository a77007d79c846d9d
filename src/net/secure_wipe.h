#pragma once
#include <cstddef>
#include <string>

// Overwrites bytes in a way the optimiser cannot drop.
void secureWipe(void* data, size_t size);
void secureWipe(std::string& text);  // wipes the whole capacity, then clears
