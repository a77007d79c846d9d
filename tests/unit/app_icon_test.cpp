// The committed application icon: three 32-bit images whose corners are see-through.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads the icon file as raw bytes and checks its directory, then each image the directory points
// to. The helper assembles little-endian numbers from the highest byte down, so bytes 01 02 give
// 0x0201. It checks no bounds, so the test asserts sizes and offsets before reading further.
uint32_t le(const std::string& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + i]);
    return v;
}

TEST(AppIcon, ThreeTrueColourImages) {
    std::ifstream in(TESSALY_SOURCE_DIR "/src/res/tessaly.ico", std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(d.size(), 6u + 3 * 16);
    EXPECT_EQ(le(d, 0, 2), 0u);
    EXPECT_EQ(le(d, 2, 2), 1u);  // icon, not cursor
    ASSERT_EQ(le(d, 4, 2), 3u);
    const uint32_t sizes[] = {16, 32, 48};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sizes[i]);
        size_t entry = 6 + 16 * i;
        uint32_t side = sizes[i];
        EXPECT_EQ(le(d, entry, 1), side);
        EXPECT_EQ(le(d, entry + 1, 1), side);
        EXPECT_EQ(le(d, entry + 6, 2), 32u);
        uint32_t bytes = le(d, entry + 8, 4), offset = le(d, entry + 12, 4);
        ASSERT_LE(uint64_t(offset) + bytes, d.size());
        // Bottom-up BITMAPINFOHEADER with a doubled height (colour rows, then the mask).
        ASSERT_EQ(le(d, offset, 4), 40u);
        EXPECT_EQ(le(d, offset + 4, 4), side);
        EXPECT_EQ(le(d, offset + 8, 4), side * 2);
        EXPECT_EQ(le(d, offset + 14, 2), 32u);
        // Counts the header and colour rows only, without the mask: side 16 needs at least 40 + 16
        // * 16 * 4 = 1064 bytes.
        ASSERT_GE(bytes, 40 + side * side * 4);
        size_t pixels = offset + 40;
        // Rows are stored bottom-up and alpha is the fourth byte of a pixel. For side 16 the top
        // left corner is pixel 15 * 16 = 240, its alpha at byte 963.
        auto alpha = [&](uint32_t x, uint32_t y) { return le(d, pixels + 4 * ((side - 1 - y) * side + x) + 3, 1); };
        EXPECT_LT(alpha(0, 0), 64u) << "rounded corner";
        EXPECT_EQ(alpha(side / 2, side / 2), 255u) << "opaque middle";
    }
}

}  // namespace
