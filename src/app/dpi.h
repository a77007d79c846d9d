#pragma once
#include <cstdint>
// MulDiv(n, dpi, 96) with 64-bit intermediate, rounded half away from zero.
int scaleForDpi(int n, int dpi);
