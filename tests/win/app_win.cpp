// Process-wide start-up resources: classes, fonts, brushes, DPI, and the program's resources.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "app/settings.h"
#include "app/startup_layout.h"
#include "app/theme.h"
#include "app/wide_win32.h"

namespace {

HINSTANCE self() { return GetModuleHandleA(nullptr); }

// The colour of a LOGBRUSH is meaningful for a solid brush, hence the style check first. A failed
// GetObject is reported and leaves the zeroed struct to be read.
COLORREF brushColor(HBRUSH brush) {
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectA(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_SOLID));
    return lb.lbColor;
}

TEST(AppStartup, ClassesRegisteredWithBackgrounds) {
    ASSERT_TRUE(initApplication(self()));
    struct Case {
        const wchar_t* name;
        WNDPROC proc;
        // Windows accepts either a brush handle or a system colour index plus one cast to a
        // handle. The prompt class uses the second form, so its value is compared but must not be
        // passed to brushColor.
        HBRUSH background;
    } cases[] = {
        {kLoginClass, LoginProc, whiteBrush},
        {kFrameClass, FrameProc, frameBrush},
        {kMdiChildClass, MdiChildProc, whiteBrush},
        {kPromptClass, PromptProc, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1))},
    };
    // LoadCursor returns a shared handle for a system cursor, which is why comparing handles is
    // enough.
    HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        ASSERT_TRUE(GetClassInfoExW(self(), c.name, &wc));
        EXPECT_EQ(wc.lpfnWndProc, c.proc);
        EXPECT_EQ(wc.hbrBackground, c.background);
        EXPECT_EQ(wc.style, 0u);
        EXPECT_EQ(wc.hCursor, arrow);
        EXPECT_EQ(wc.lpszMenuName, nullptr);
    }
    EXPECT_EQ(brushColor(whiteBrush), RGB(255, 255, 255));
    // A COLORREF is laid out as 0x00BBGGRR, so this is red 0x19, green 0x87, blue 0x54.
    EXPECT_EQ(brushColor(accentBrush), 0x548719u);
    EXPECT_EQ(brushColor(frameBrush), currentTheme().frameBackground);
    EXPECT_EQ(brushColor(headerBrush), currentTheme().headerBackground);
}

// Runs under both the 96 and the 144 DPI prefixes; expectations follow the measured DPI.
TEST(AppStartup, DpiFontsAndLoginSize) {
    ASSERT_TRUE(initApplication(self()));
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    int measured = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // 96 is the lower bound: a screen measuring 72 is treated as 96, while 144 is kept.
    EXPECT_EQ(screenDpi, measured < 96 ? 96 : measured);
    // When set, the variable names the DPI this run is meant to have. The check above follows
    // whatever was measured and would pass even if the wanted DPI never took effect.
    if (const char* expected = getenv("TESSALY_EXPECT_DPI")) {
        EXPECT_EQ(screenDpi, atoi(expected));
    }

    // The order must match kFontSpecs, since both are read with the same index.
    HFONT fonts[kFontCount] = {titleFont, uiFont, boldFont, monoFont};
    for (int i = 0; i < kFontCount; ++i) {
        SCOPED_TRACE(i);
        LOGFONTA lf{};
        ASSERT_EQ(GetObjectA(fonts[i], sizeof lf, &lf), static_cast<int>(sizeof lf));
        // A negative height asks for the character height; a positive one would mean the cell
        // height, including internal leading.
        EXPECT_EQ(lf.lfHeight, -dpiScale(kFontSpecs[i].height));
        EXPECT_EQ(lf.lfWeight, kFontSpecs[i].weight);
        EXPECT_STREQ(lf.lfFaceName, kFontSpecs[i].face);
        EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
        EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(lf.lfPitchAndFamily, kFontSpecs[i].fixedPitch ? FIXED_PITCH : DEFAULT_PITCH);
        EXPECT_FALSE(lf.lfItalic || lf.lfUnderline || lf.lfStrikeOut);
    }
    // Literal numbers here catch a mistake in dpiScale itself, which the loop above uses on its
    // expected side. At 144 a size grows by 1.5: 1130 becomes 1695, and 15 would become 22.5,
    // rounded to 23.
    if (screenDpi == 144) {
        EXPECT_EQ(dpiScale(1130), 1695);
        LOGFONTA lf{};
        GetObjectA(titleFont, sizeof lf, &lf);
        EXPECT_EQ(lf.lfHeight, -45);
        GetObjectA(uiFont, sizeof lf, &lf);
        EXPECT_EQ(lf.lfHeight, -23);
    }

    RECT work{};
    // The work area leaves out the taskbar, so the expected login size varies with the desktop and
    // is computed from the same inputs.
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    WindowSize size = loginWindowSize(screenDpi, work.right - work.left, work.bottom - work.top);
    EXPECT_EQ(loginWidth, size.width);
    EXPECT_EQ(loginHeight, size.height);
}

TEST(AppStartup, SecondCallCreatesNothing) {
    ASSERT_TRUE(initApplication(self()));
    // Handles are compared rather than looks: a second set of identical fonts would leak the first
    // and still look right.
    HFONT fonts[] = {titleFont, uiFont, boldFont, monoFont};
    HBRUSH brushes[] = {frameBrush, headerBrush, whiteBrush, accentBrush};
    int dpi = screenDpi;
    themeIndex = 2;  // a re-read of the settings file would put the stored value back
    EXPECT_TRUE(initApplication(self()));
    EXPECT_EQ(themeIndex, 2);
    // Put back so that the changed index does not reach tests that run later in this process.
    themeIndex = 0;
    HFONT fontsAfter[] = {titleFont, uiFont, boldFont, monoFont};
    HBRUSH brushesAfter[] = {frameBrush, headerBrush, whiteBrush, accentBrush};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fonts[i], fontsAfter[i]);
        EXPECT_EQ(brushes[i], brushesAfter[i]);
    }
    EXPECT_EQ(screenDpi, dpi);
}

// The program's own resources: icon group 1 and the version block.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
        std::string exe(path, n);
        // Replaces the test program's file name but keeps the backslash, so C:\out\wintests.exe
        // leads to C:\out\tessaly.exe. Without a backslash npos + 1 wraps to 0 and a bare relative
        // name is left.
        exe = exe.substr(0, exe.find_last_of('\\') + 1) + "tessaly.exe";
        ASSERT_NE(GetFileAttributesA(exe.c_str()), INVALID_FILE_ATTRIBUTES)
            << exe << " is missing (built with wintests)";
        exe_ = exe;
        // Mapped for its resources; as a data file none of the program's code runs.
        module_ = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a failed assertion in SetUp, when the module may
        // still be null.
        if (module_) FreeLibrary(module_);
    }
    std::string exe_;
    HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
// Mirrors the 14-byte entry stored in the resource. Default packing would pad it to 16 bytes, and
// every entry after the first would be read from the wrong place.
struct GroupIconEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

TEST_F(ProgramResources, IconGroupHasThreeTrueColourSizes) {
    HRSRC res = FindResourceA(module_, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
    ASSERT_NE(res, nullptr);
    auto* header = static_cast<const GroupIconHeader*>(LockResource(LoadResource(module_, res)));
    ASSERT_NE(header, nullptr);
    // Fatal on purpose: the loops below read three entries straight after the header.
    ASSERT_EQ(header->count, 3);
    auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
    const int sizes[] = {16, 32, 48};
    for (int i = 0; i < 3; ++i) {
        bool found = false;
        // The sizes may be stored in any order, so each wanted size is looked for among all three
        // entries.
        for (int j = 0; j < 3; ++j) found |= entries[j].width == sizes[i] && entries[j].height == sizes[i];
        EXPECT_TRUE(found) << sizes[i];
        EXPECT_EQ(entries[i].bitCount, 32);
    }
}

// The manifest that ships inside tessaly.exe, read back as Windows reads it.
TEST_F(ProgramResources, ManifestAsksForCommonControls6DpiAwarenessAndInvokerRights) {
    HRSRC res = FindResourceA(module_, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_MANIFEST));
    ASSERT_NE(res, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(module_, res)));
    ASSERT_NE(data, nullptr);
    // Resource data carries no guaranteed terminator, so the length has to come from
    // SizeofResource.
    const std::string manifest(data, SizeofResource(module_, res));
    // The text of the element that holds `needle`, from its '<' to its closing '>'.
    auto elementWith = [&](const std::string& needle) {
        size_t at = manifest.find(needle);
        // An empty result makes the expectations that follow fail with a message, where slicing
        // from npos would throw.
        if (at == std::string::npos) return std::string();
        size_t begin = manifest.rfind('<', at), end = manifest.find('>', at);
        return manifest.substr(begin, end - begin + 1);
    };
    std::string controls = elementWith("name=\"Microsoft.Windows.Common-Controls\"");
    // rfind with position 0 is a starts-with test. Version and token are then looked for in that
    // same element, so values from another assembly cannot satisfy them.
    EXPECT_EQ(controls.rfind("<assemblyIdentity", 0), 0u) << controls;
    EXPECT_NE(controls.find("version=\"6.0.0.0\""), std::string::npos) << controls;
    EXPECT_NE(controls.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << controls;
    EXPECT_NE(manifest.find("<dependentAssembly>"), std::string::npos);

    std::string level = elementWith("<requestedExecutionLevel");
    EXPECT_NE(level.find("level=\"asInvoker\""), std::string::npos) << level;
    EXPECT_NE(level.find("uiAccess=\"false\""), std::string::npos) << level;

    const std::string dpiAware = "<dpiAware>true</dpiAware>";
    size_t dpi = manifest.find(dpiAware);
    // Must hold before the next search, which runs backwards from this position; from npos it
    // would cover the whole manifest.
    ASSERT_NE(dpi, std::string::npos);
    // Inside the windowsSettings of the 2005 namespace, where Windows looks for it.
    EXPECT_NE(manifest.rfind(":windowsSettings xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\"", dpi),
              std::string::npos);
}

TEST_F(ProgramResources, VersionBlock) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(exe_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    // VerQueryValue hands back pointers into this buffer, so it has to outlive fixed and the
    // string values read below.
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(exe_.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    // MAKELONG takes the low word first, so (4, 3) is version 3.4 and (0, 15) is 15.0, together
    // 3.4.15.0. The strings below carry three parts.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(4, 3));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 15));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(4, 3));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, 15));
    struct Field {
        const char* name;
        const char* value;
    } fields[] = {{"FileDescription", "Tessaly Desktop Client"},
                  {"ProductName", "Tessaly Desktop"},
                  {"InternalName", "TES-Quillet"},
                  {"FileVersion", "3.4.15"},
                  {"ProductVersion", "3.4.15"}};
    for (const Field& f : fields) {
        char* value = nullptr;
        // Version strings are stored under a table named by language and code page in hex, so a
        // table built for another language would not be found here.
        std::string key = std::string("\\StringFileInfo\\040904b0\\") + f.name;
        ASSERT_TRUE(VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &len)) << f.name;
        EXPECT_STREQ(value, f.value);
    }
}

}  // namespace
