// Axes, curves and texts of the live graphs, so the graph window only draws. Portable.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/live_history.h"

constexpr char kLiveValuesNeedUnencrypted[] = "Live values need \"Allow unencrypted router services\" at sign-in.";
constexpr char kResourceGraphTitle[] = "CPU and Memory";
std::string trafficGraphTitle(std::string_view interfaceName);  // "Traffic: <name>"

// Two kept polls further apart than this are not joined by the curve (a poll that failed or
// came late).
constexpr int64_t kGapMs = 7'500;

struct AxisTick {
    double value;
    std::string label;
};

// A value axis from 0 to top: ticks at 0, step, 2 step, ... top (at most five steps), labelled
// from the bottom up.
struct ValueAxis {
    double top = 0;
    std::vector<AxisTick> ticks;
};

// Bits per second, steps of 1, 2, 2.5 or 5 times a power of ten, labels by rateText; the top
// is at least 1 kbps so an idle link draws flat instead of magnifying noise.
ValueAxis rateAxis(double largestBps);
// 0 to 100 % in quarters: "0%", "25%", ... "100%".
ValueAxis cpuAxis();
// Memory in KiB up to the total when known (else the largest value), steps of a power of two,
// labels by sizeText of the bytes.
ValueAxis memoryAxis(double largestKib, double totalKib);

// The largest Tx or Rx value of the samples; 0 when there is none.
double largestRate(std::span<const TrafficSample> samples);
double largestMemory(std::span<const ResourceSample> samples);

// Time axis: seconds back from now. Labels every 60, 120, 150, 300 or 600 s, the smallest
// interval whose labels stand at least minSpacing pixels apart; "now" at the right end.
struct TimeTick {
    int x;              // from the plot's left edge
    std::string label;  // "600 s", ..., "now"
};
std::vector<TimeTick> timeAxis(int plotWidth, int minSpacing);

struct PlotPoint {
    int x, y;  // from the plot's top left corner
    friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};
// One curve as polylines in a plot of width by height pixels: time maps to x (600 s back at 0,
// now at width - 1), value to y (top at 0, 0 at height - 1, clamped). A missing value or a
// gap longer than kGapMs starts a new line; a line of one point is a dot.
struct TimedValue {
    int64_t timeMs;
    double value;
};
std::vector<std::vector<PlotPoint>> plotLines(std::span<const TimedValue> values, int64_t nowMs, double top, int width,
                                              int height);
std::vector<TimedValue> txValues(std::span<const TrafficSample> samples);
std::vector<TimedValue> rxValues(std::span<const TrafficSample> samples);
std::vector<TimedValue> cpuValues(std::span<const ResourceSample> samples);
std::vector<TimedValue> memoryValues(std::span<const ResourceSample> samples);

// The newest values in words: "Rx 1.50 Mbps  Tx 230.0 kbps"; "No values yet." without a sample,
// a dash for a value the last poll did not report.
std::string trafficValuesText(std::span<const TrafficSample> samples);
// "CPU 8%  Memory 512.0 MiB / 1024.0 MiB" (without a known total: "Memory 512.00 MiB").
std::string resourceValuesText(std::span<const ResourceSample> samples, double totalKib);
