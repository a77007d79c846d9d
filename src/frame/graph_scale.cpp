/*
 * Turns samples into what a graph draws: value axes with labelled ticks, time ticks, polylines in
 * pixels and a line of text. It holds no state. The largest value of the samples sets the rate
 * axis and can set the memory axis, and plotLines maps values against whatever top it is given.
 * Time ticks and curve points get their x from the same function, with now at width - 1. A missing
 * value arrives as NaN: it counts as 0 in the search for a maximum, breaks a curve and reads as a
 * dash in the text.
 */
#include "frame/graph_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "views/view_format.h"

namespace {

constexpr int kMaxSteps = 5;
constexpr double kMinRateTop = 1000;    // 1 kbps
constexpr double kMinMemoryTop = 1024;  // 1 MiB in KiB

// Each tick is step * i, not a running sum, so no rounding error builds up and the last tick
// equals top exactly. There are steps + 1 ticks, as 0 has one too.
ValueAxis evenAxis(double step, int steps, std::string (*label)(double)) {
    ValueAxis axis;
    axis.top = step * steps;
    for (int i = 0; i <= steps; ++i) axis.ticks.push_back({step * i, label(step * i)});
    return axis;
}

// The 1e-9 keeps a quotient that rounding pushed just above a whole number, such as
// 3.0000000000000004, at 3 steps instead of 4. A value of 0 still gets one step.
int stepsToCover(double value, double step) { return std::max(1, int(std::ceil(value / step - 1e-9))); }

std::string rateLabel(double bps) { return rateText(bps); }
std::string percentLabel(double percent) { return std::to_string(int(percent)) + "%"; }
std::string memoryLabel(double kib) { return sizeText(kib * 1024); }

// NaN, infinity and negative numbers become 0, so they can't win a maximum or serve as a total.
double usable(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

int rounded(double value) { return int(std::lround(value)); }

// x of a point ageMs old in a plot whose right edge (now) is at right: whole numbers, rounded
// half up, so a tick and a sample of the same age meet on one pixel.
int xForAge(int64_t ageMs, int right) {
    // A sample newer than now lands on the right edge, one older than the span on the left.
    const int64_t fromLeft = kHistorySpanMs - std::clamp<int64_t>(ageMs, 0, kHistorySpanMs);
    // Adding half the divisor rounds half up: with right 101 and an age of 300 s, the exact 50.5
    // becomes 51. The product needs 64 bits, since a plot 2000 pixels wide already gives 2.4
    // billion.
    return int((int64_t(right) * fromLeft * 2 + kHistorySpanMs) / (2 * kHistorySpanMs));
}

template <class Sample, class Field>
std::vector<TimedValue> timedValues(std::span<const Sample> samples, Field field) {
    std::vector<TimedValue> values;
    values.reserve(samples.size());
    for (const Sample& sample : samples) values.push_back({sample.timeMs, sample.*field});
    return values;
}

std::string valueOrDash(double value, std::string (*text)(double)) { return std::isnan(value) ? "-" : text(value); }

}  // namespace

std::string trafficGraphTitle(std::string_view interfaceName) { return "Traffic: " + std::string(interfaceName); }

ValueAxis rateAxis(double largestBps) {
    const double value = std::max(usable(largestBps), kMinRateTop);
    const double magnitude = std::pow(10.0, std::floor(std::log10(value / kMaxSteps)));
    // The finest step that needs at most five steps wins. For 1.5 Mbps the magnitude is 100,000:
    // factors 1, 2 and 2.5 need 15, 8 and 6 steps, factor 5 needs 3, so the ticks are 0.5 Mbps
    // apart.
    for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = factor * magnitude;
        const int steps = stepsToCover(value, step);
        if (steps <= kMaxSteps) return evenAxis(step, steps, rateLabel);
    }
    return evenAxis(value, 1, rateLabel);  // not reached: ten times the magnitude always fits
}

ValueAxis cpuAxis() { return evenAxis(25, 4, percentLabel); }

ValueAxis memoryAxis(double largestKib, double totalKib) {
    const double largest = usable(largestKib), total = usable(totalKib);
    // A total below the largest sample is passed over, as it would press the curve flat against
    // the top.
    const double value = std::max(total >= largest && total > 0 ? total : largest, kMinMemoryTop);
    // Doubles until four steps are enough, so the top can lie above the total: 1,000,000 KiB gives
    // four steps of 262,144 and a top of 1,048,576.
    double step = 1;
    while (stepsToCover(value, step) > 4) step *= 2;
    return evenAxis(step, stepsToCover(value, step), memoryLabel);
}

double largestRate(std::span<const TrafficSample> samples) {
    double largest = 0;
    for (const TrafficSample& sample : samples)
        largest = std::max({largest, usable(sample.txBps), usable(sample.rxBps)});
    return largest;
}

double largestMemory(std::span<const ResourceSample> samples) {
    double largest = 0;
    for (const ResourceSample& sample : samples) largest = std::max(largest, usable(sample.memoryUsedKib));
    return largest;
}

std::vector<TimeTick> timeAxis(int plotWidth, int minSpacing) {
    const int span = int(kHistorySpanMs / 1000);
    const int right = std::max(plotWidth - 1, 0);
    // Stays at the whole span when no candidate is wide enough, which leaves just the two end
    // labels.
    int interval = span;
    for (int candidate : {60, 120, 150, 300}) {
        // With right at 529 and a minimum of 70, 60 s would be 52.9 pixels and 120 s is 105.8, so
        // 120 is taken.
        if (double(right) * candidate / span >= minSpacing) {
            interval = candidate;
            break;
        }
    }
    std::vector<TimeTick> ticks;
    // Each possible interval divides 600 evenly, so the countdown ends on exactly 0 and "now" gets
    // its label.
    for (int back = span; back >= 0; back -= interval)
        ticks.push_back({xForAge(int64_t(back) * 1000, right), back == 0 ? "now" : std::to_string(back) + " s"});
    return ticks;
}

// Expects values in time order, oldest first: the gap test only compares a point with the one
// before it.
std::vector<std::vector<PlotPoint>> plotLines(std::span<const TimedValue> values, int64_t nowMs, double top, int width,
                                              int height) {
    std::vector<std::vector<PlotPoint>> lines;
    const int right = std::max(width - 1, 0);
    const double bottom = std::max(height - 1, 0);
    // Guards the division below against a top that is zero, negative or not finite.
    const double scaleTop = usable(top) > 0 ? top : 1;
    bool joined = false;
    int64_t previousMs = 0;
    for (const TimedValue& point : values) {
        const int64_t age = nowMs - point.timeMs;
        if (age > kHistorySpanMs || !std::isfinite(point.value)) {
            joined = false;
            continue;
        }
        // The first point, and the first after a skipped one, comes here with joined false, so
        // lines.back() below exists. Samples at 0, 5,000 and 13,000 ms make two lines, as 8,000 is
        // more than kGapMs.
        if (!joined || point.timeMs - previousMs > kGapMs) lines.emplace_back();
        const double height01 = std::clamp(point.value / scaleTop, 0.0, 1.0);
        // y grows downwards: at a height of 101, a quarter of the top is drawn at y 75.
        lines.back().push_back({xForAge(age, right), rounded(bottom * (1 - height01))});
        joined = true;
        previousMs = point.timeMs;
    }
    return lines;
}

std::vector<TimedValue> txValues(std::span<const TrafficSample> samples) {
    return timedValues(samples, &TrafficSample::txBps);
}
std::vector<TimedValue> rxValues(std::span<const TrafficSample> samples) {
    return timedValues(samples, &TrafficSample::rxBps);
}
std::vector<TimedValue> cpuValues(std::span<const ResourceSample> samples) {
    return timedValues(samples, &ResourceSample::cpuPercent);
}
std::vector<TimedValue> memoryValues(std::span<const ResourceSample> samples) {
    return timedValues(samples, &ResourceSample::memoryUsedKib);
}

std::string trafficValuesText(std::span<const TrafficSample> samples) {
    if (samples.empty()) return "No values yet.";
    const TrafficSample& last = samples.back();
    return "Rx " + valueOrDash(last.rxBps, rateLabel) + "  Tx " + valueOrDash(last.txBps, rateLabel);
}

std::string resourceValuesText(std::span<const ResourceSample> samples, double totalKib) {
    if (samples.empty()) return "No values yet.";
    const ResourceSample& last = samples.back();
    auto cpu = [](double percent) {
        char text[16];
        std::snprintf(text, sizeof text, "%.0f%%", percent);
        return std::string(text);
    };
    // The missing value is tested first, so a known total alone gives a dash and not a pair.
    std::string memory = std::isnan(last.memoryUsedKib) ? "-"
                         : usable(totalKib) > 0         ? memoryPairText(last.memoryUsedKib, totalKib)
                                                        : memoryLabel(last.memoryUsedKib);
    return "CPU " + (std::isnan(last.cpuPercent) ? std::string("-") : cpu(last.cpuPercent)) + "  Memory " + memory;
}
