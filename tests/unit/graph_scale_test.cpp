/*
 * Checks the arithmetic between the recorded samples and the drawn graphs, without a window or a
 * clock, since the current time is an argument. LiveHistory hands out the samples, their largest
 * value picks the axis, and the top of that axis scales the points in plotLines. Missing values
 * travel through all of this as NaN and come out as breaks in a curve or as a dash in the text.
 * The last test runs the whole chain from a JSON answer to pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/graph_scale.h"
#include "json/json.h"

namespace {

using Labels = std::vector<std::string>;

Labels labelsOf(const ValueAxis& axis) {
    Labels labels;
    for (const AxisTick& tick : axis.ticks) labels.push_back(tick.label);
    return labels;
}

TEST(GraphScale, RateAxisRoundsUpToAFewRoundTicks) {
    struct Case {
        double largest;
        double top;
        Labels labels;
    };
    // The step is the smallest of 1, 2, 2.5 or 5 times a power of ten that reaches the value in at
    // most five steps. For 11000, steps of 2000 would need six, so 2500 is taken and the top is
    // 12500. Below 1000 the axis stays at 1000, which also covers a silent link and the NaN of a
    // missing value.
    const Case cases[] = {
        {0, 1000, {"0 bps", "200 bps", "400 bps", "600 bps", "800 bps", "1.0 kbps"}},
        {std::nan(""), 1000, {"0 bps", "200 bps", "400 bps", "600 bps", "800 bps", "1.0 kbps"}},
        {7000, 8000, {"0 bps", "2.0 kbps", "4.0 kbps", "6.0 kbps", "8.0 kbps"}},
        {11000, 12500, {"0 bps", "2.5 kbps", "5.0 kbps", "7.5 kbps", "10.0 kbps", "12.5 kbps"}},
        {1.5e6, 1.5e6, {"0 bps", "500.0 kbps", "1.00 Mbps", "1.50 Mbps"}},
        {57.3e6, 60e6, {"0 bps", "20.00 Mbps", "40.00 Mbps", "60.00 Mbps"}},
        {1e9, 1e9, {"0 bps", "200.00 Mbps", "400.00 Mbps", "600.00 Mbps", "800.00 Mbps", "1.00 Gbps"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        const ValueAxis axis = rateAxis(c.largest);
        EXPECT_DOUBLE_EQ(axis.top, c.top);
        EXPECT_EQ(labelsOf(axis), c.labels);
    }
}

TEST(GraphScale, RateAxisAlwaysHoldsTheLargestValueInAtMostFiveEvenSteps) {
    // Growth by 7 percent visits some 520 values over all the units, so that each choice of step
    // is met many times.
    for (double largest = 1; largest < 2e15; largest *= 1.07) {
        SCOPED_TRACE(largest);
        const ValueAxis axis = rateAxis(largest);
        const double wanted = std::max(largest, 1000.0);
        ASSERT_GE(axis.top, wanted);
        // The worst case lies just above three steps, where a fourth is added: slightly over 6000
        // gives 8000, a ratio of 4/3. The bound is that ratio with a little slack.
        ASSERT_LE(axis.top, wanted * 1.34);  // never much room above the curve
        ASSERT_GE(axis.ticks.size(), 2u);
        // Six ticks are the five steps and the zero. The lower bound above also makes the access
        // to ticks[1] valid.
        ASSERT_LE(axis.ticks.size(), 6u);
        const double step = axis.ticks[1].value;
        for (size_t i = 0; i < axis.ticks.size(); ++i) ASSERT_DOUBLE_EQ(axis.ticks[i].value, step * double(i));
        ASSERT_DOUBLE_EQ(axis.ticks.back().value, axis.top);
    }
}

TEST(GraphScale, CpuAndMemoryAxes) {
    EXPECT_EQ(labelsOf(cpuAxis()), (Labels{"0%", "25%", "50%", "75%", "100%"}));
    EXPECT_EQ(cpuAxis().top, 100);
    struct Case {
        double largestKib, totalKib;
        double top;
        Labels labels;
    };
    // Steps are powers of two, at most four of them, and the axis covers the larger of the used
    // value and the total. Without a total, 300000 KiB is about 293 MiB and needs three steps of
    // 128 MiB, 393216 KiB. With nothing to show, the axis still spans 1024 KiB.
    const Case cases[] = {
        {600000, 1048576, 1048576, {"0 B", "256.00 MiB", "512.00 MiB", "768.00 MiB", "1024.00 MiB"}},
        {300000, 0, 393216, {"0 B", "128.00 MiB", "256.00 MiB", "384.00 MiB"}},
        // A used value above the total reported: the axis holds the value.
        {2e6, 1048576, 2097152, {"0 B", "512.00 MiB", "1024.00 MiB", "1536.00 MiB", "2048.00 MiB"}},
        {0, 0, 1024, {"0 B", "256.0 KiB", "512.0 KiB", "768.0 KiB", "1.00 MiB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.largestKib << " of " << c.totalKib);
        const ValueAxis axis = memoryAxis(c.largestKib, c.totalKib);
        EXPECT_DOUBLE_EQ(axis.top, c.top);
        EXPECT_EQ(labelsOf(axis), c.labels);
    }
}

TEST(GraphScale, TimeAxisLabelsSecondsBackFromNow) {
    struct Case {
        int width, minSpacing;
        std::vector<int> x;
        Labels labels;
    };
    // The axis covers 600 seconds from pixel 0 to width - 1, with steps that divide 600 evenly. At
    // width 601 a second is one pixel, so a spacing of 50 leads to steps of 60 s; at 201 a pixel
    // is three seconds and 50 pixels are 150 s. When there is no room between the ends, only they
    // remain, and a width of 0 puts both at pixel 0.
    const Case cases[] = {
        {601,
         50,
         {0, 60, 120, 180, 240, 300, 360, 420, 480, 540, 600},
         {"600 s", "540 s", "480 s", "420 s", "360 s", "300 s", "240 s", "180 s", "120 s", "60 s", "now"}},
        {201, 50, {0, 50, 100, 150, 200}, {"600 s", "450 s", "300 s", "150 s", "now"}},
        {50, 50, {0, 49}, {"600 s", "now"}},
        {0, 10, {0, 0}, {"600 s", "now"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<int> x;
        Labels labels;
        for (const TimeTick& tick : timeAxis(c.width, c.minSpacing)) {
            x.push_back(tick.x);
            labels.push_back(tick.label);
        }
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(GraphScale, CurvesMapTimeAndValueAndBreakAtHolesAndGaps) {
    const int64_t now = 1'000'000;
    const std::vector<TimedValue> values = {
        {now - 700'000, 50},            // older than the span: not drawn
        {now - 600'000, 0},             // left edge, bottom
        {now - 597'500, 50},            //
        {now - 595'000, std::nan("")},  // a hole
        {now - 592'500, 100},           // top
        {now - 590'000, 200},           // above the top: clamped
        {now - 580'000, 25},            // 10 s after the last point: a gap
        {now, -10},                     // right edge, clamped to the bottom
    };
    // With these sizes a second is one pixel and a value of 1 is one pixel of height, counted down
    // from the top. An age of 597.5 s gives x = 2.5, rounded to 3, and the value 25 gives y = 100
    // - 25 = 75.
    const auto lines = plotLines(values, now, 100, 601, 101);
    // Points 2.5 s apart are joined, while the NaN and the 10 s pause each start a new line. A
    // point left alone still forms a line of its own and must not be lost.
    const std::vector<std::vector<PlotPoint>> expected = {
        {{0, 100}, {3, 50}}, {{8, 0}, {10, 0}}, {{20, 75}}, {{600, 100}}};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(plotLines({}, now, 100, 601, 101).empty());
}

TEST(GraphScale, CurrentValuesInWords) {
    // A sample holds the time, then Tx, then Rx, while the text names Rx first. Only the last
    // sample is put into words.
    const std::vector<TrafficSample> traffic = {{0, 1, 1}, {2500, 230000, 1.5e6}};
    EXPECT_EQ(trafficValuesText(traffic), "Rx 1.50 Mbps  Tx 230.0 kbps");
    EXPECT_EQ(trafficValuesText(std::vector<TrafficSample>{{0, std::nan(""), 999}}), "Rx 999 bps  Tx -");
    EXPECT_EQ(trafficValuesText({}), "No values yet.");
    const std::vector<ResourceSample> resources = {{0, 7.6, 524288}};
    EXPECT_EQ(resourceValuesText(resources, 1048576), "CPU 8%  Memory 512.0 MiB / 1024.0 MiB");
    // Without a known total the used value stands alone and gets two decimals instead of one.
    EXPECT_EQ(resourceValuesText(resources, 0), "CPU 8%  Memory 512.00 MiB");
    EXPECT_EQ(resourceValuesText(std::vector<ResourceSample>{{0, std::nan(""), std::nan("")}}, 1048576),
              "CPU -  Memory -");
    EXPECT_EQ(resourceValuesText({}, 0), "No values yet.");
    EXPECT_EQ(trafficGraphTitle("ether1"), "Traffic: ether1");
}

TEST(GraphScale, FromTheHistoryToTheCurves) {
    LiveHistory history;
    for (int k = 0; k < 10; ++k) {
        // The rate of -1 stands for a value the router does not report. The history has to turn it
        // into a hole, because plotLines would clamp a negative number to the bottom and draw a
        // line at zero.
        const std::string text = "{\"ok\":true,\"cpu_pct\":" + std::to_string(10 * k) +
                                 ",\"mem_used_kb\":1000,\"mem_total_kb\":4000,\"interfaces\":[{\"name\":\"ether1\","
                                 "\"tx_bps\":" +
                                 std::to_string(1000 * k) + ",\"rx_bps\":-1}]}";
        history.add(parseJson(text).root(), k * 2'500);
    }
    // The time of the last sample, so its points must land on the right edge, x = 600.
    const int64_t now = 9 * 2'500;
    const auto traffic = history.traffic("ether1", now);
    EXPECT_EQ(largestRate(traffic), 9000);
    const ValueAxis axis = rateAxis(largestRate(traffic));
    // 9000 needs five steps of 2000.
    EXPECT_EQ(axis.top, 10000);
    const auto tx = plotLines(txValues(traffic), now, axis.top, 601, 101);
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].size(), 10u);
    EXPECT_EQ(tx[0].back().x, 600);
    EXPECT_EQ(tx[0].back().y, 10);                                               // 9000 of 10000
    EXPECT_TRUE(plotLines(rxValues(traffic), now, axis.top, 601, 101).empty());  // never reported
    const auto resources = history.resources(now);
    EXPECT_EQ(plotLines(cpuValues(resources), now, cpuAxis().top, 601, 101)[0].back().y, 10);
    // The total of 4000 KiB is larger than the 1000 in use and sets the axis: four steps of 1024.
    EXPECT_EQ(memoryAxis(largestMemory(resources), history.memoryTotalKib()).top, 4096);
    EXPECT_EQ(plotLines(memoryValues(resources), now, 4096, 601, 101)[0].size(), 10u);
}

}  // namespace
