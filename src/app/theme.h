#pragma once
#include <cstdint>

using ColorRef = uint32_t;  // 0x00BBGGRR, as Windows COLORREF
constexpr ColorRef rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

struct Theme {
    const char* name;
    ColorRef frameBackground, navText, headerBackground, headerText, workspaceBackground, listBackground,
        listAltBackground, listText, separator;
};

constexpr int kThemeCount = 4;
extern const Theme kThemes[kThemeCount];
const Theme& currentTheme();  // row at themeIndex (row 0 when out of range)
bool isDarkTheme(int index);  // themes 1 and 2
constexpr ColorRef kAccentColor = rgb(25, 135, 84);
