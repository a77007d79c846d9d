// Private to src/json: node layout shared by the value accessors and the reader.
#pragma once
#include "json/json.h"

#include <cstring>

// Keys are stored once per distinct text as a 4-byte length followed by the bytes.
struct JsonValue::Member {
    const char* key;
    JsonValue value;
};

struct JsonDocument::Block {
    Block* next;
    size_t size;  // bytes including this header
};

inline uint32_t jsonKeyLength(const char* key) {
    uint32_t n;
    std::memcpy(&n, key - sizeof n, sizeof n);
    return n;
}

// Compares two keys in plain byte order, shorter first on a common prefix.
inline int jsonCompareKeys(const char* a, size_t na, const char* b, size_t nb) {
    int c = std::memcmp(a, b, na < nb ? na : nb);
    if (c != 0) return c;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// atof of the longest leading decimal number of [s, e) (optional sign, digits,
// optional fraction, optional exponent), "." as decimal point whatever the
// locale; 0 when there is none. Correctly rounded.
double jsonDecimalPrefix(const char* s, const char* e);

// parseJson with the given budget instead of jsonMemoryBudget's (the fuzz target
// drives the limits with budgets small enough for short inputs to reach).
JsonDocument parseJsonWithin(std::string_view text, JsonText kind, size_t budget);
