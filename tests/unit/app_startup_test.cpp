/*
 * Pins down the numbers behind the first windows: the DPI in effect, the scaled font heights and
 * font table, the login window's size and the frame title. The cases are tables of inputs and
 * expected results, chosen around rounding and limits.
 */
#include <gtest/gtest.h>

#include "app/dpi.h"
#include "app/startup_layout.h"

namespace {

TEST(StartupDpi, LowScreensCountAs96) {
    EXPECT_EQ(effectiveDpi(72), 96);
    EXPECT_EQ(effectiveDpi(0), 96);
    EXPECT_EQ(effectiveDpi(96), 96);
    EXPECT_EQ(effectiveDpi(144), 144);
}

// At 120 DPI, 15 * 120 / 96 = 18.75 gives 19 and 30 becomes 37.5, so 38; at 144 DPI, 22.5 gives
// 23.
TEST(StartupDpi, FontHeightsRoundHalfUp) {
    struct Case {
        int dpi;
        int heights[kFontCount];
    } cases[] = {{96, {30, 15, 15, 15}}, {120, {38, 19, 19, 19}}, {144, {45, 23, 23, 23}}, {192, {60, 30, 30, 30}}};
    for (const Case& c : cases)
        for (int i = 0; i < kFontCount; ++i)
            EXPECT_EQ(scaleForDpi(kFontSpecs[i].height, c.dpi), c.heights[i]) << c.dpi << " dpi, font " << i;
}

TEST(StartupDpi, FontTable) {
    EXPECT_STREQ(kFontSpecs[0].face, "Segoe UI");
    EXPECT_EQ(kFontSpecs[0].weight, 700);
    EXPECT_EQ(kFontSpecs[1].weight, 400);
    EXPECT_EQ(kFontSpecs[2].weight, 700);
    EXPECT_STREQ(kFontSpecs[3].face, "Consolas");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(kFontSpecs[i].fixedPitch);
    EXPECT_TRUE(kFontSpecs[3].fixedPitch);
}

// Width and height are capped separately: 1000 of work width cuts only the width. At 120 DPI,
// 1412.5 rounds up to 1413 and 731.25 down to 731.
TEST(StartupLayout, LoginSizeCappedByWorkArea) {
    struct Case {
        int dpi, workW, workH, width, height;
    } cases[] = {
        {96, 1920, 1040, 1130, 585},  {144, 2560, 1400, 1695, 878},  // 585 * 1.5 = 877.5 rounds up
        {144, 1280, 540, 1280, 540},  {96, 1000, 1040, 1000, 585},  {96, 0, -5, 1130, 585},  // no usable work area
        {120, 1920, 1040, 1413, 731},
    };
    for (const Case& c : cases) {
        WindowSize s = loginWindowSize(c.dpi, c.workW, c.workH);
        EXPECT_EQ(s.width, c.width) << c.dpi << " " << c.workW << "x" << c.workH;
        EXPECT_EQ(s.height, c.height) << c.dpi << " " << c.workW << "x" << c.workH;
    }
}

TEST(StartupLayout, FrameTitle) {
    EXPECT_EQ(frameTitle("admin", "10.0.0.1"), "admin@10.0.0.1 - Tessaly Desktop");
    EXPECT_EQ(frameTitle("root", "[fe80::1]"), "root@[fe80::1] - Tessaly Desktop");
}

}  // namespace
