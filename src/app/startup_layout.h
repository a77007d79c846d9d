// Start-up arithmetic kept apart from the window system so it can be checked anywhere.
#pragma once
#include <string>
#include <string_view>

// The four process fonts, in creation order: title, ui, bold, mono.
struct FontSpec {
    const char* face;
    int height;  // em height at 96 DPI
    int weight;
    bool fixedPitch;
};
constexpr int kFontCount = 4;
extern const FontSpec kFontSpecs[kFontCount];

// Screens below 96 DPI are laid out as 96.
int effectiveDpi(int measured);

struct WindowSize {
    int width;
    int height;
};
// 1130 x 585 scaled, capped by each positive work-area dimension.
WindowSize loginWindowSize(int dpi, int workWidth, int workHeight);

// "user@host - Tessaly Desktop"
std::string frameTitle(std::string_view user, std::string_view host);
