/*
 * Feeds made-up telemetry to a LiveHistory and checks which polls it keeps, how long samples and
 * names last, and what becomes of odd values. telemetryText builds the JSON, feed parses it and
 * passes the root to add together with an explicit time, and the tests read the result back
 * through traffic, resources and the name queries. No real clock is involved, so the millisecond
 * times are part of each case. Every test makes its own LiveHistory, and within a test the order
 * of the polls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/live_history.h"
#include "json/json.h"

namespace {

constexpr int64_t kPollMs = 2'500;

struct Interface {
    std::string name;
    // Pasted into the document unquoted, so a case can put a string, an object or null where a
    // number belongs.
    std::string tx, rx;  // JSON texts
};

// cpu, memoryUsed and ok are raw JSON as well; only the interface name is quoted and escaped. With
// no interfaces the array comes out as [].
std::string telemetryText(const std::vector<Interface>& interfaces, const std::string& cpu = "10",
                          const std::string& memoryUsed = "524288", const std::string& ok = "true") {
    std::string text = "{\"ok\":" + ok + ",\"cpu_pct\":" + cpu + ",\"mem_used_kb\":" + memoryUsed +
                       ",\"mem_total_kb\":1048576,\"interfaces\":[";
    for (size_t i = 0; i < interfaces.size(); ++i) {
        if (i > 0) text += ',';
        text += "{\"name\":" + jsonQuote(interfaces[i].name) + ",\"tx_bps\":" + interfaces[i].tx +
                ",\"rx_bps\":" + interfaces[i].rx + "}";
    }
    return text + "]}";
}

bool feed(LiveHistory& history, const std::string& text, int64_t nowMs) {
    // The parsed document is a temporary that lives until the end of this statement, so its root
    // stays valid while add runs. The result tells whether the poll was kept.
    return history.add(parseJson(text).root(), nowMs);
}

std::vector<double> txOf(const std::vector<TrafficSample>& samples) {
    std::vector<double> values;
    for (const TrafficSample& sample : samples) values.push_back(sample.txBps);
    return values;
}

TEST(LiveHistory, KeepsTheLastTenMinutesAcrossTheRingsWrap) {
    LiveHistory history;
    const int polls = 1000;  // four times round the ring
    for (int k = 0; k < polls; ++k)
        ASSERT_TRUE(feed(history, telemetryText({{"ether1", std::to_string(k), std::to_string(2 * k)}}), k * kPollMs));
    const int64_t now = (polls - 1) * kPollMs;
    const std::vector<TrafficSample> samples = history.traffic("ether1", now);
    // The last poll is at 2,497,500 ms. Poll 759 is then exactly 600 s old and already outside,
    // which leaves polls 760 to 999. Asked 300 s later, the same rule leaves polls 880 to 999, or
    // 120.
    ASSERT_EQ(samples.size(), 240u);  // 600 s of 2.5 s polls
    for (size_t i = 0; i < samples.size(); ++i) {
        // Sample 0 is poll 760 and sample 239 is poll 999. Because rx is twice tx, swapped
        // directions would show.
        const int k = polls - 240 + int(i);
        EXPECT_EQ(samples[i].timeMs, k * kPollMs);
        EXPECT_EQ(samples[i].txBps, k);
        EXPECT_EQ(samples[i].rxBps, 2 * k);
    }
    EXPECT_EQ(history.resources(now).size(), 240u);
    // Later, the older samples leave the span even without a poll.
    EXPECT_EQ(history.traffic("ether1", now + 300'000).size(), 120u);
}

TEST(LiveHistory, FasterPollsAreThinnedAndSlowerOnesLeaveFewerSamples) {
    struct Case {
        int64_t intervalMs;
        size_t keptOfTen;
        size_t samplesInSpan;  // after a long run at that rate
    };
    const Case cases[] = {
        {1'000, 5, 300},  // every other poll: samples stay at least 2 s apart, the ring still spans 600 s
        {2'000, 10, 300},
        {2'500, 10, 240},
        {10'000, 10, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intervalMs);
        LiveHistory history;
        size_t kept = 0;
        // feed returns a bool, so the sum counts the kept polls. At 1 s intervals polls 0, 2, 4, 6
        // and 8 are kept, which makes 5.
        for (int k = 0; k < 10; ++k) kept += feed(history, telemetryText({{"e", "1", "1"}}), k * c.intervalMs);
        EXPECT_EQ(kept, c.keptOfTen);
        int64_t now = 0;
        // The assignment inside the call leaves now at the time of poll 1999, whether or not that
        // poll was kept. At 1 s intervals it is not: the newest sample is poll 1998 and the oldest
        // in the span is poll 1400, giving 300.
        for (int k = 10; k < 2000; ++k) feed(history, telemetryText({{"e", "1", "1"}}), now = k * c.intervalMs);
        const std::vector<ResourceSample> samples = history.resources(now);
        EXPECT_EQ(samples.size(), c.samplesInSpan);
        EXPECT_GT(samples.front().timeMs, now - kHistorySpanMs);
    }
}

TEST(LiveHistory, AClockThatGoesBackOrADocumentThatIsNotOkIsNotKept) {
    LiveHistory history;
    EXPECT_TRUE(feed(history, telemetryText({{"e", "1", "1"}}), 10'000));
    EXPECT_FALSE(feed(history, telemetryText({{"e", "2", "2"}}), 5'000));
    EXPECT_FALSE(feed(history, telemetryText({{"e", "3", "3"}}, "1", "1", "false"), 20'000));
    EXPECT_FALSE(feed(history, "not json", 30'000));
    // The query comes 20 s after the one good poll, well inside the span. A refused poll that left
    // a trace would add a 2, a 3 or a NaN hole to this list.
    EXPECT_EQ(txOf(history.traffic("e", 30'000)), std::vector<double>{1});
}

TEST(LiveHistory, EachNameHasItsOwnSeriesAndAPollWithoutItIsAHole) {
    LiveHistory history;
    feed(history, telemetryText({{"ether1", "100", "200"}, {"wg0", "5", "6"}}), 0);
    feed(history, telemetryText({{"ether1", "110", "210"}}), kPollMs);
    // The interfaces come in a different order from the first poll, so matching them by position
    // instead of by name would mix up the series.
    feed(history, telemetryText({{"wg0", "7", "8"}, {"ether1", "120", "220"}, {"lo", "1", "1"}}), 2 * kPollMs);
    const auto ether1 = history.traffic("ether1", 2 * kPollMs);
    const auto wg0 = history.traffic("wg0", 2 * kPollMs);
    const auto lo = history.traffic("lo", 2 * kPollMs);
    EXPECT_EQ(txOf(ether1), (std::vector<double>{100, 110, 120}));
    // Every known name has one sample per kept poll in the span, so series line up by index. The
    // poll that lacked wg0 is a NaN at index 1, not a shorter list.
    ASSERT_EQ(wg0.size(), 3u);
    EXPECT_EQ(wg0[0].rxBps, 6);
    EXPECT_TRUE(std::isnan(wg0[1].txBps) && std::isnan(wg0[1].rxBps));
    EXPECT_EQ(wg0[2].txBps, 7);
    ASSERT_EQ(lo.size(), 3u);  // a name that appears later: nothing before it
    EXPECT_TRUE(std::isnan(lo[0].txBps) && std::isnan(lo[1].txBps));
    EXPECT_EQ(lo[2].txBps, 1);
    // A name never reported gives an empty list, not a row of holes.
    EXPECT_TRUE(history.traffic("ether9", 2 * kPollMs).empty());
    EXPECT_EQ(history.nameCount(), 3u);
}

TEST(LiveHistory, AtMost256NamesAndASilentNameIsDroppedAfterTenMinutes) {
    LiveHistory history;
    std::vector<Interface> many;
    for (int i = 0; i < 1000; ++i) many.push_back({"if" + std::to_string(i), "1", "1"});
    feed(history, telemetryText(many), 0);
    // The names are taken in document order until the cap is reached, so if0 to if255 get in and
    // if256 is turned away.
    EXPECT_EQ(history.nameCount(), kMaxHistoryNames);
    EXPECT_TRUE(history.hasName("if0"));
    EXPECT_TRUE(history.hasName("if255"));
    EXPECT_FALSE(history.hasName("if256"));

    // Only if0 goes on reporting; the others fall silent and leave after 600 s, making room.
    int64_t now = 0;
    for (now = kPollMs; now < kHistorySpanMs; now += kPollMs) feed(history, telemetryText({{"if0", "1", "1"}}), now);
    // The span is a whole number of polls, so the loop stops exactly at 600,000 ms and its last
    // kept poll is at 597,500 ms.
    EXPECT_EQ(now, kHistorySpanMs);
    // This is 1.5 s after the last kept poll, under the 2 s minimum. A refused poll must neither
    // add "new" nor drop the silent names.
    feed(history, telemetryText({{"if0", "1", "1"}, {"new", "1", "1"}}), now - 1'000);
    EXPECT_EQ(history.nameCount(), kMaxHistoryNames);  // that poll came too soon and was not kept
    // Measured from the kept poll at 597.5 s the gap is 2.5 s, so this one counts; the refused
    // poll did not move the starting point. Names last seen at 0 are now 600 s old and go, leaving
    // if0 and "new".
    feed(history, telemetryText({{"if0", "1", "1"}, {"new", "1", "1"}}), now);
    EXPECT_EQ(history.nameCount(), 2u);
    EXPECT_TRUE(history.hasName("new"));
    EXPECT_FALSE(history.hasName("if1"));
}

TEST(LiveHistory, ANameIsKeptUntilItsLastReportIsTenMinutesOld) {
    LiveHistory history;
    feed(history, telemetryText({{"ether5", "1", "1"}}), 0);
    for (int64_t now = kPollMs; now < kHistorySpanMs; now += kPollMs) feed(history, telemetryText({}), now);
    EXPECT_TRUE(history.hasName("ether5"));  // last poll at 597.5 s
    // An empty interface list still counts as a poll and moves time on. At exactly 600 s the
    // name's only report is outside the span, the same boundary as for samples.
    feed(history, telemetryText({}), kHistorySpanMs);
    EXPECT_FALSE(history.hasName("ether5"));
}

TEST(LiveHistory, ResetEmptiesItForANewSession) {
    LiveHistory history;
    // Leaves a late timestamp and a memory total of 1048576 behind, so the checks after reset can
    // tell cleared state from state that was never set.
    feed(history, telemetryText({{"ether1", "1", "1"}}), 100'000);
    history.reset();
    EXPECT_EQ(history.nameCount(), 0u);
    EXPECT_TRUE(history.resources(100'000).empty());
    EXPECT_EQ(history.memoryTotalKib(), 0);
    EXPECT_TRUE(feed(history, telemetryText({{"ether2", "3", "4"}}), 0));  // a new clock may start lower
    EXPECT_EQ(txOf(history.traffic("ether2", 0)), std::vector<double>{3});
    EXPECT_FALSE(history.hasName("ether1"));
}

TEST(LiveHistory, HostileValuesAndNamesDoNotGrowOrPoisonIt) {
    struct Case {
        const char* name;
        const char* tx;
        double expected;  // NaN: not reported
    };
    const double missing = std::nan("");
    const Case cases[] = {
        {"number", "2500000", 2.5e6},
        {"string number", "\"1500000\"", 1.5e6},
        {"string text", "\"fast\"", 0},  // read as the status line reads it
        {"negative", "-5", missing},
        {"huge", "1e300", kMaxHistoryRate},
        {"overflowing string", "\"1e999\"", missing},
        {"boolean", "true", missing},
        {"object", "{}", missing},
        {"null", "null", missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveHistory history;
        feed(history, telemetryText({{"e", c.tx, "0"}}), 0);
        const auto samples = history.traffic("e", 0);
        ASSERT_EQ(samples.size(), 1u);
        // NaN is unequal even to itself, so missing values need isnan. The other values are
        // compared as floats, which allows for rounding to single precision.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(samples[0].txBps));
        else
            EXPECT_FLOAT_EQ(float(samples[0].txBps), float(c.expected));
    }

    LiveHistory history;
    // One byte over the limit: such a name is skipped, not shortened, or nameCount below would be
    // 3.
    const std::string longName(kMaxHistoryNameBytes + 1, 'n');
    // Mixes usable entries with an empty name, entries that are not objects and one without a
    // name. A bad entry is skipped without losing the poll or its neighbors. The processor load of
    // 250 is cut to 100, and the negative memory figure becomes NaN.
    const std::string text =
        "{\"ok\":true,\"cpu_pct\":250,\"mem_used_kb\":-1,\"interfaces\":["
        "{\"name\":\"dup\",\"tx_bps\":1},{\"name\":\"dup\",\"tx_bps\":2},"
        "{\"name\":\"\",\"tx_bps\":3},{\"name\":\"" +
        longName + "\",\"tx_bps\":4},5,\"text\",null,[1],{\"tx_bps\":6},{\"name\":7,\"tx_bps\":8}]}";
    ASSERT_TRUE(feed(history, text, 0));
    EXPECT_EQ(history.nameCount(), 2u);                                  // "dup" and "7"
    EXPECT_EQ(txOf(history.traffic("dup", 0)), std::vector<double>{2});  // the later entry wins
    EXPECT_EQ(txOf(history.traffic("7", 0)), std::vector<double>{8});
    const auto resources = history.resources(0);
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].cpuPercent, 100);
    EXPECT_TRUE(std::isnan(resources[0].memoryUsedKib));

    // Thousands of fresh names every poll: the count stays at the cap.
    LiveHistory flooded;
    // The poll number is part of each name, so no name repeats. Twenty polls cover only 47.5 s, so
    // nothing ages out and the cap alone holds the count down.
    for (int poll = 0; poll < 20; ++poll) {
        std::vector<Interface> names;
        for (int i = 0; i < 3000; ++i) names.push_back({std::to_string(poll) + "-" + std::to_string(i), "1", "1"});
        feed(flooded, telemetryText(names), poll * kPollMs);
        EXPECT_LE(flooded.nameCount(), kMaxHistoryNames);
    }
    // An object in place of the interface array yields no names, yet the poll itself is kept.
    EXPECT_TRUE(feed(history, "{\"ok\":true,\"interfaces\":{\"name\":\"x\"}}", kPollMs));
    EXPECT_FALSE(history.hasName("x"));
}

}  // namespace
