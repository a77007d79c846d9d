/*
 * Holds the fixed start-up measures: fonts looked up by position, a floor for the DPI, and a login
 * window size that is scaled first and capped afterwards, so the caps count in scaled pixels.
 */
#include "app/startup_layout.h"

#include "app/dpi.h"

const FontSpec kFontSpecs[kFontCount] = {
    {"Segoe UI", 30, 700, false},
    {"Segoe UI", 15, 400, false},
    {"Segoe UI", 15, 700, false},
    {"Consolas", 15, 400, true},
};

int effectiveDpi(int measured) { return measured < 96 ? 96 : measured; }

WindowSize loginWindowSize(int dpi, int workWidth, int workHeight) {
    WindowSize size{scaleForDpi(1130, dpi), scaleForDpi(585, dpi)};
    // Zero or less means no limit.
    if (workWidth > 0 && size.width > workWidth) size.width = workWidth;
    if (workHeight > 0 && size.height > workHeight) size.height = workHeight;
    return size;
}

std::string frameTitle(std::string_view user, std::string_view host) {
    std::string title(user);
    title += '@';
    title += host;
    title += " - Tessaly Desktop";
    return title;
}
