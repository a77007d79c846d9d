/*
 * Scales 96-DPI pixel sizes; -5 at 144 DPI becomes -768 / 96 = -8.
 */
#include "app/dpi.h"

int scaleForDpi(int n, int dpi) {
    int64_t product = int64_t(n) * dpi;
    int64_t half = 48;
    return int((product >= 0 ? product + half : product - half) / 96);
}
