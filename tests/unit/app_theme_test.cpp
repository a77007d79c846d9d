/*
 * Compares the theme table with a second copy of its values and checks how the current theme is
 * picked from the global themeIndex. A deliberate colour change therefore has to be made in both
 * places.
 */
#include <gtest/gtest.h>

#include "app/settings.h"
#include "app/theme.h"

namespace {

// The COLORREF values as documented for each row, field by field.
TEST(AppTheme, TableColourRefs) {
    struct Row {
        const char* name;
        ColorRef values[9];
    } rows[] = {
        {"Quillet Light", {0xF8F5F3, 0x292521, 0xF8F5F3, 0x292521, 0xF2EDE9, 0xFFFFFF, 0xFCFAF8, 0x292521, 0xE6DED8}},
        {"Quillet Dark", {0x2A221E, 0xF0EAE6, 0x2A221E, 0xF0EAE6, 0x1E1815, 0x342A25, 0x3D312B, 0xF0EAE6, 0x4D3F38}},
        {"Midnight Blue", {0x2A170F, 0xF9F5F1, 0x2A170F, 0xF9F5F1, 0x20110B, 0x3B291E, 0x463124, 0xF9F5F1, 0x554133}},
        {"Tessaly Teal", {0x30310F, 0xF3F8E8, 0x30310F, 0xF3F8E8, 0xECEFE4, 0xFFFFFF, 0xF8FAF4, 0x2E2B18, 0xCED4B9}},
    };
    // rows needs an entry for each of the kThemeCount themes, in the table's order. Colours are
    // COLORREF values, with blue in the high byte and red in the low one.
    for (int i = 0; i < kThemeCount; ++i) {
        const Theme& t = kThemes[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(t.name, rows[i].name);
        const ColorRef got[9] = {
            t.frameBackground, t.navText,           t.headerBackground, t.headerText, t.workspaceBackground,
            t.listBackground,  t.listAltBackground, t.listText,         t.separator};
        for (int f = 0; f < 9; ++f) EXPECT_EQ(got[f], rows[i].values[f]) << "field " << f;
    }
    EXPECT_EQ(kAccentColor, 0x548719u);
}

TEST(AppTheme, CurrentRowAndDarkness) {
    // themeIndex is shared with the other tests, so it is put back afterwards. The loop uses
    // EXPECT, which carries on after a mismatch and so still reaches that step.
    const int saved = themeIndex;
    // 4 and -1 lie outside the table and must give the first theme.
    const int indexes[] = {0, 1, 2, 3, 4, -1};
    const char* names[] = {"Quillet Light", "Quillet Dark",  "Midnight Blue",
                           "Tessaly Teal",  "Quillet Light", "Quillet Light"};
    for (int i = 0; i < 6; ++i) {
        themeIndex = indexes[i];
        EXPECT_STREQ(currentTheme().name, names[i]) << indexes[i];
    }
    themeIndex = saved;
    EXPECT_FALSE(isDarkTheme(0));
    EXPECT_TRUE(isDarkTheme(1));
    EXPECT_TRUE(isDarkTheme(2));
    EXPECT_FALSE(isDarkTheme(3));
}

}  // namespace
