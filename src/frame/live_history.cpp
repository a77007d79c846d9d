/*
 * Keeps the samples of the status poll in fixed rings: times, CPU and memory, and two more for
 * each interface name, all indexed by the same slot. add fills the slot of sample number kept_ and
 * then counts it; traffic and resources walk from the oldest sample still held to the newest,
 * leaving out those past the span. A value that wasn't reported is stored as NaN, so the rings
 * stay in step and a graph can show the gap.
 */
#include "frame/live_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "json/json.h"

// The two arrays start with no set values, so add fills them before a new series is used.
struct LiveHistory::Series {
    int64_t lastSeenMs = 0;
    std::array<float, kHistorySlots> tx, rx;
};

namespace {

constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();
// 2^50 KiB: beyond any router's memory, small enough for a float.
constexpr double kMaxMemoryKib = 1125899906842624.0;

// A member as the status line reads it (a number, or a string read as one); NaN when it is
// missing or of another kind, or not a finite value at least 0.
double reportedValue(const JsonValue& member) {
    double value = member.asNumber(std::numeric_limits<double>::quiet_NaN());
    return std::isfinite(value) && value >= 0 ? value : std::numeric_limits<double>::quiet_NaN();
}

// Values above the limit are cut to it, so a CPU reading of 130 is kept as 100; NaN stays missing.
float stored(double value, double limit) { return std::isnan(value) ? kMissing : float(std::min(value, limit)); }

}  // namespace

LiveHistory::LiveHistory() = default;
LiveHistory::~LiveHistory() = default;

bool LiveHistory::add(const JsonValue& telemetry, int64_t nowMs) {
    if (!telemetry.get("ok").asBool(false)) return false;
    if (kept_ > 0) {
        // Refusing times that run backwards or follow too closely keeps times_ ascending, which
        // forEachRecent relies on. A refused reply changes nothing.
        const int64_t last = times_[slotOf(kept_ - 1)];
        if (nowMs < last || nowMs - last < kMinSampleSpacingMs) return false;
    }
    // Names silent for the whole span leave first, making room for new ones.
    dropSilentNames(nowMs);
    const size_t slot = slotOf(kept_);
    times_[slot] = nowMs;
    cpu_[slot] = stored(reportedValue(telemetry.get("cpu_pct")), 100.0);
    memoryUsed_[slot] = stored(reportedValue(telemetry.get("mem_used_kb")), kMaxMemoryKib);
    const double total = reportedValue(telemetry.get("mem_total_kb"));
    // A reply without a total leaves the last known one in place.
    if (total > 0) memoryTotalKib_ = std::min(total, kMaxMemoryKib);

    // The slot may still hold a value from the ring's previous round, and a name absent from this
    // reply has to show a gap.
    for (auto& [name, series] : series_) series->tx[slot] = series->rx[slot] = kMissing;
    const JsonValue& interfaces = telemetry.get("interfaces");
    for (size_t i = 0; i < interfaces.size(); ++i) {
        const JsonValue& entry = interfaces.at(i);
        // The name may point into scratch, so scratch must live as long as it does.
        JsonScratch scratch;
        const std::string_view name = entry.get("name").textView("", scratch);
        if (name.empty() || name.size() > kMaxHistoryNameBytes) continue;
        auto found = series_.find(name);
        if (found == series_.end()) {
            // At the limit only new names are turned away; known ones are still updated.
            if (series_.size() >= kMaxHistoryNames) continue;
            auto series = std::make_unique<Series>();
            series->tx.fill(kMissing);
            series->rx.fill(kMissing);
            found = series_.emplace(std::string(name), std::move(series)).first;
        }
        // A later entry of the same name replaces an earlier one, as in the interface list.
        Series& series = *found->second;
        series.lastSeenMs = nowMs;
        series.tx[slot] = stored(reportedValue(entry.get("tx_bps")), kMaxHistoryRate);
        series.rx[slot] = stored(reportedValue(entry.get("rx_bps")), kMaxHistoryRate);
    }
    // Counted last, once the slot is complete.
    ++kept_;
    return true;
}

void LiveHistory::reset() {
    times_.fill(0);
    cpu_.fill(0);
    memoryUsed_.fill(0);
    kept_ = 0;
    memoryTotalKib_ = 0;
    series_.clear();
}

void LiveHistory::dropSilentNames(int64_t nowMs) {
    std::erase_if(series_, [nowMs](const auto& entry) { return nowMs - entry.second->lastSeenMs >= kHistorySpanMs; });
}

template <class Visit>
void LiveHistory::forEachRecent(int64_t nowMs, Visit visit) const {
    // Older samples have been overwritten: with three more kept than there are slots, the walk
    // starts at sample 3.
    size_t sample = kept_ > kHistorySlots ? kept_ - kHistorySlots : 0;
    while (sample < kept_ && nowMs - times_[slotOf(sample)] >= kHistorySpanMs) ++sample;
    for (; sample < kept_; ++sample) visit(slotOf(sample));
}

std::vector<TrafficSample> LiveHistory::traffic(std::string_view name, int64_t nowMs) const {
    std::vector<TrafficSample> samples;
    auto found = series_.find(name);
    if (found == series_.end()) return samples;
    const Series& series = *found->second;
    forEachRecent(nowMs, [&](size_t slot) { samples.push_back({times_[slot], series.tx[slot], series.rx[slot]}); });
    return samples;
}

std::vector<ResourceSample> LiveHistory::resources(int64_t nowMs) const {
    std::vector<ResourceSample> samples;
    forEachRecent(nowMs, [&](size_t slot) { samples.push_back({times_[slot], cpu_[slot], memoryUsed_[slot]}); });
    return samples;
}
