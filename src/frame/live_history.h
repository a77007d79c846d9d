// The last ten minutes of the status poll, for the live graphs: Tx and Rx per interface name, CPU
// and memory. Portable. GUI thread only: the frame feeds it each telemetry document it handles.
//
// Every kept poll takes one slot of fixed-size rings. Polls come every 2.5 s; one that comes
// less than kMinSampleSpacingMs after the last kept one is skipped, so the rings always hold ten
// minutes whatever the rate. Slower polls leave fewer samples in the ten minutes, and a pause
// longer than kGapMs shows as a break in the curve (graph_scale.h). Each slot is one float per
// value, so the whole history stays under a megabyte however the router behaves.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class JsonValue;

constexpr int64_t kHistorySpanMs = 600'000;
constexpr int64_t kMinSampleSpacingMs = 2'000;
constexpr size_t kHistorySlots = size_t(kHistorySpanMs / kMinSampleSpacingMs) + 1;
constexpr size_t kMaxHistoryNames = 256;
// Longer names are not kept: a name is a key, and cutting it could merge two interfaces.
constexpr size_t kMaxHistoryNameBytes = 64;
// Rates above this (1 Pbit/s) are kept as this; a hostile value cannot blow up the scale's arithmetic.
constexpr double kMaxHistoryRate = 1e15;

// One poll of one interface; a value the poll did not report is NaN.
struct TrafficSample {
    int64_t timeMs;
    double txBps, rxBps;
};

struct ResourceSample {
    int64_t timeMs;
    double cpuPercent;  // 0..100
    double memoryUsedKib;
};

class LiveHistory {
public:
    LiveHistory();
    ~LiveHistory();
    LiveHistory(const LiveHistory&) = delete;
    LiveHistory& operator=(const LiveHistory&) = delete;

    // Takes the values of one telemetry document received at nowMs (a steady clock). False when
    // the poll was not kept: "ok" not true, too soon after the last one, or the clock went back.
    bool add(const JsonValue& telemetry, int64_t nowMs);
    // A new session starts empty.
    void reset();

    // Samples of the last kHistorySpanMs before nowMs, oldest first; empty for an unknown name.
    std::vector<TrafficSample> traffic(std::string_view name, int64_t nowMs) const;
    std::vector<ResourceSample> resources(int64_t nowMs) const;
    // The last memory total reported (KiB), 0 when none was.
    double memoryTotalKib() const { return memoryTotalKib_; }

    size_t nameCount() const { return series_.size(); }
    bool hasName(std::string_view name) const { return series_.count(name) != 0; }

private:
    struct Series;
    size_t slotOf(size_t sample) const { return sample % kHistorySlots; }
    // Kept samples still inside the span, oldest first, as sample numbers.
    template <class Visit>
    void forEachRecent(int64_t nowMs, Visit visit) const;
    void dropSilentNames(int64_t nowMs);

    std::array<int64_t, kHistorySlots> times_{};
    std::array<float, kHistorySlots> cpu_{};
    std::array<float, kHistorySlots> memoryUsed_{};
    size_t kept_ = 0;  // samples ever kept; the newest is kept_ - 1
    double memoryTotalKib_ = 0;
    std::map<std::string, std::unique_ptr<Series>, std::less<>> series_;
};
