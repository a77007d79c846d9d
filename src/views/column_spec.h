#pragma once
#include <string>

// One list-view column.
struct ColumnSpec {
    std::string title;
    int width = 0;  // screen pixels, already scaled
};
