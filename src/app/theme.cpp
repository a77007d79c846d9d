/*
 * Keeps the colour rows and picks one by the persisted themeIndex on each call, so a changed index
 * takes effect at the next lookup.
 */
#include "app/theme.h"
#include "app/settings.h"

// A stored index selects by position, so keep the rows in order.
const Theme kThemes[kThemeCount] = {
    {"Quillet Light", rgb(243, 245, 248), rgb(33, 37, 41), rgb(243, 245, 248), rgb(33, 37, 41), rgb(233, 237, 242),
     rgb(255, 255, 255), rgb(248, 250, 252), rgb(33, 37, 41), rgb(216, 222, 230)},
    {"Quillet Dark", rgb(30, 34, 42), rgb(230, 234, 240), rgb(30, 34, 42), rgb(230, 234, 240), rgb(21, 24, 30),
     rgb(37, 42, 52), rgb(43, 49, 61), rgb(230, 234, 240), rgb(56, 63, 77)},
    {"Midnight Blue", rgb(15, 23, 42), rgb(241, 245, 249), rgb(15, 23, 42), rgb(241, 245, 249), rgb(11, 17, 32),
     rgb(30, 41, 59), rgb(36, 49, 70), rgb(241, 245, 249), rgb(51, 65, 85)},
    {"Tessaly Teal", rgb(15, 49, 48), rgb(232, 248, 243), rgb(15, 49, 48), rgb(232, 248, 243), rgb(228, 239, 236),
     rgb(255, 255, 255), rgb(244, 250, 248), rgb(24, 43, 46), rgb(185, 212, 206)},
};

const Theme& currentTheme() { return kThemes[(themeIndex >= 0 && themeIndex < kThemeCount) ? themeIndex : 0]; }

// Tied to the table's row order; row 3 has a dark frame but light lists and is not counted.
bool isDarkTheme(int index) { return index == 1 || index == 2; }
