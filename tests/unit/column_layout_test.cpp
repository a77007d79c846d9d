/*
 * Checks how a view's column widths and order are turned into a settings value and back. Widths
 * are held in the text at 96 DPI and scaled to the screen's DPI on loading, while the order is a
 * list of column indices that no scaling touches. The tests go from the defaults through the text
 * form and its malformed variants to whole settings text with several sections. Most of them use
 * the five route columns, whose default widths are the base for the expected numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings.h"
#include "views/column_layout.h"

namespace {

using Ints = std::vector<int>;

// routes: "Dst. Address" 170, "Gateway" 145, "Interface" 105, "Protocol" 95, "Metric" 65.
std::span<const ColumnDef> routes() { return viewColumns("routes"); }

TEST(ColumnLayout, DefaultsAreTheViewsWidthsScaledInTableOrder) {
    const ColumnLayout at96 = defaultColumnLayout(routes(), 96);
    EXPECT_EQ(at96.widths, (Ints{170, 145, 105, 95, 65}));
    EXPECT_EQ(at96.order, (Ints{0, 1, 2, 3, 4}));
    EXPECT_EQ(defaultColumnLayout(routes(), 144).widths, (Ints{255, 218, 158, 143, 98}));  // 217.5 and 97.5 round up
}

// Stored widths are pixels * 96 / DPI, rounded to the nearest whole number, so a width can come
// back one pixel off: 151 at 144 DPI is stored as 101, and 101 * 1.5 = 151.5 gives 152. At 120
// DPI, 50 becomes 62.5 and then 63. A width of 0 is a valid value and stays 0 at any scale.
TEST(ColumnLayout, WidthsAreStoredAt96DpiAndRestoredScaled) {
    const ColumnLayout shown{{300, 150, 75, 0, 151}, {4, 0, 1, 3, 2}};
    const std::string value = columnLayoutValue(shown, 144);
    EXPECT_EQ(value, "200,100,50,0,101|4,0,1,3,2");  // 151 * 96 / 144 = 100.67
    const ColumnLayout at96 = columnLayoutFromValue(value, routes(), 96);
    EXPECT_EQ(at96.widths, (Ints{200, 100, 50, 0, 101}));
    EXPECT_EQ(at96.order, shown.order);
    const ColumnLayout at144 = columnLayoutFromValue(value, routes(), 144);
    EXPECT_EQ(at144.widths, (Ints{300, 150, 75, 0, 152}));
    EXPECT_EQ(columnLayoutFromValue(value, routes(), 120).widths, (Ints{250, 125, 63, 0, 126}));
}

TEST(ColumnLayout, MovingBetweenScalesDoesNotDrift) {
    // Saved at one DPI, restored at another and saved again, many times: the 96-DPI value holds.
    for (int dpi : {120, 144, 168, 192, 288}) {
        SCOPED_TRACE(dpi);
        // At these scales a 96-DPI pixel covers more than one screen pixel, so the rounding error
        // stays below half a stored pixel and is rounded away again: at 120 DPI, 33 becomes 41.25,
        // then 41, then 32.8 and 33 once more. 4096 is the largest width accepted, and the limit
        // applies to the stored number, not to the 12288 pixels it becomes at 288 DPI.
        std::string value = "171,1,4096,33,97|0,1,2,3,4";
        for (int round = 0; round < 5; ++round) {
            value = columnLayoutValue(columnLayoutFromValue(value, routes(), dpi), dpi);
            value = columnLayoutValue(columnLayoutFromValue(value, routes(), 96), 96);
        }
        EXPECT_EQ(value, "171,1,4096,33,97|0,1,2,3,4");
    }
}

TEST(ColumnLayout, AMissingOrMalformedPartFallsBackToTheDefault) {
    const Ints defaultWidths = {170, 145, 105, 95, 65}, defaultOrder = {0, 1, 2, 3, 4};
    struct Case {
        const char* name;
        const char* value;
        Ints widths, order;
    };
    // The two sides of the bar are judged separately, so a bad width list does not cost the user
    // the order, and the reverse. Within one side a single bad item rejects the whole list. An
    // order counts only if it names each of the five columns once: "0,0,1,2,3" has the right
    // length but lacks column 4.
    const Case cases[] = {
        {"missing", "", defaultWidths, defaultOrder},
        {"widths only", "10,20,30,40,50", {10, 20, 30, 40, 50}, defaultOrder},
        {"order only", "|4,3,2,1,0", defaultWidths, {4, 3, 2, 1, 0}},
        {"spaces around numbers", " 10 , 20,30,40,50 | 4, 3,2,1,0", {10, 20, 30, 40, 50}, {4, 3, 2, 1, 0}},
        {"too few widths", "10,20,30,40|4,3,2,1,0", defaultWidths, {4, 3, 2, 1, 0}},
        {"too many widths", "10,20,30,40,50,60|4,3,2,1,0", defaultWidths, {4, 3, 2, 1, 0}},
        {"negative width", "10,-20,30,40,50|4,3,2,1,0", defaultWidths, {4, 3, 2, 1, 0}},
        {"absurd width", "10,20,30,40,4097|4,3,2,1,0", defaultWidths, {4, 3, 2, 1, 0}},
        {"overflowing width", "10,20,30,40,99999999999999|4,3,2,1,0", defaultWidths, {4, 3, 2, 1, 0}},
        {"not a number", "10,20,abc,40,50|4,3,2,1,0", defaultWidths, {4, 3, 2, 1, 0}},
        {"empty item", "10,,30,40,50|4,3,2,1,0", defaultWidths, {4, 3, 2, 1, 0}},
        {"a fraction", "10,20.5,30,40,50", defaultWidths, defaultOrder},
        {"order repeats a column", "10,20,30,40,50|0,0,1,2,3", {10, 20, 30, 40, 50}, defaultOrder},
        {"order too short", "10,20,30,40,50|0,1,2,3", {10, 20, 30, 40, 50}, defaultOrder},
        {"order out of range", "10,20,30,40,50|0,1,2,3,5", {10, 20, 30, 40, 50}, defaultOrder},
        {"order negative", "10,20,30,40,50|-1,1,2,3,4", {10, 20, 30, 40, 50}, defaultOrder},
        {"a third part", "10,20,30,40,50|0,1,2,3,4|x", {10, 20, 30, 40, 50}, defaultOrder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnLayout layout = columnLayoutFromValue(c.value, routes(), 96);
        EXPECT_EQ(layout.widths, c.widths);
        EXPECT_EQ(layout.order, c.order);
    }
}

TEST(ColumnLayout, SavedPerViewKeyInItsOwnSection) {
    const std::string existing = "[UI]\r\nTheme=1\r\n[Session]\r\nLastUser=admin\r\n";
    IniText ini{existing};
    saveColumnLayout(ini, "routes", {{255, 218, 158, 143, 98}, {1, 0, 2, 3, 4}}, 144);
    saveColumnLayout(ini, "log", {{60, 700}, {0, 1}}, 96);
    saveColumnLayout(ini, "routes", {{200, 218, 158, 143, 98}, {1, 0, 2, 4, 3}}, 144);
    // The second save for routes replaces its line in place, ahead of log, and the sections that
    // were there before keep their exact bytes. The first width is 200 * 96 / 144 = 133.33, stored
    // as 133, and loads below as 199.5, rounded to 200.
    EXPECT_EQ(ini.text, existing + "[Columns]\r\nroutes=133,145,105,95,65|1,0,2,4,3\r\nlog=60,700|0,1\r\n");

    const ColumnLayout routesBack = loadColumnLayout(ini, "routes", routes(), 144);
    EXPECT_EQ(routesBack.widths, (Ints{200, 218, 158, 143, 98}));
    EXPECT_EQ(routesBack.order, (Ints{1, 0, 2, 4, 3}));
    EXPECT_EQ(loadColumnLayout(ini, "log", viewColumns("log"), 96).widths, (Ints{60, 700}));
    // A key never saved, and a saved value that no longer fits the view's columns.
    EXPECT_EQ(loadColumnLayout(ini, "arp", viewColumns("arp"), 96).widths,
              defaultColumnLayout(viewColumns("arp"), 96).widths);
    // The log value holds two widths and routes has five columns, so the count alone rejects it.
    EXPECT_EQ(loadColumnLayout(ini, "log", routes(), 96).widths, defaultColumnLayout(routes(), 96).widths);
}

}  // namespace
