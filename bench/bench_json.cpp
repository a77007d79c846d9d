// Reader throughput and tree size on generated router answers, side by side
// with a widely used DOM parser as the reference.
#include "json/json.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::string routesAnswer(size_t routes) {
    static const char* const kProtocols[] = {"static", "connect", "ospf", "bgp"};
    std::string out = R"({"ok":true,"routes":[)";
    // With up to a million routes the longest row is 100 bytes including its comma, so this one
    // allocation holds the whole text and the appends never move it.
    out.reserve(routes * 100 + 64);
    char buf[256];
    for (size_t i = 0; i < routes; ++i) {
        unsigned n = static_cast<unsigned>(i);
        std::snprintf(
            buf, sizeof buf,
            R"(%s{"dst":"%u.%u.%u.0/24","gateway":"192.168.%u.1","dev":"ether%u","protocol":"%s","metric":%u})",
            i ? "," : "", 10 + (n >> 16), (n >> 8) & 255, n & 255, 88 + n % 4, 1 + n % 8, kProtocols[n % 4],
            (n * 7) % 1000);
        out += buf;
    }
    out += "]}";
    return out;
}

std::string interfacesAnswer(size_t count) {
    std::string out = R"({"ok":true,"interfaces":[)";
    char buf[1024];
    for (size_t i = 0; i < count; ++i) {
        unsigned n = static_cast<unsigned>(i);
        // The arguments must keep the order of the placeholders across all the joined literals.
        // rx_bytes takes two of them: n = 2 gives "3" followed by "000074", the number 3000074.
        // Using n + 1 as the leading part avoids a leading zero, which JSON forbids, and later
        // rows go past 32 bits. A row has to fit in buf, since a truncated one would break the
        // document.
        std::snprintf(buf, sizeof buf,
                      R"(%s{"name":"ether%u","comment":"uplink \"isp-%u\" caf\u00e9\\backup\nline two","type":"ether",)"
                      R"("mtu":1500,"running":%s,"disabled":false,"mac":"4C:5E:0C:%02X:%02X:01",)"
                      R"("stats":{"rx_bytes":%u%06u,"tx_bytes":%u,"rx_rate":%u.%02u,"tx_rate":-%u.5,)"
                      R"("load":%u.25e-3,"errors":{"rx":%u,"tx":0,"ratio":1.5E+2}},)"
                      R"("addresses":[{"addr":"192.168.%u.1","prefix":24,"scope":"global"},)"
                      R"({"addr":"fe80::4e5e:cff:fe%02x:%02x01","prefix":64,"scope":"link"}],)"
                      R"("tags":["wan","\/monitored\/",null,true]})",
                      i ? "," : "", n + 1, n, n % 2 ? "true" : "false", (n >> 8) & 255, n & 255, n + 1,
                      (n * 37) % 1000000, n * 911, n % 1000, n % 100, n % 50, n % 7, n % 3, n % 256, (n >> 8) & 255,
                      n & 255);
        out += buf;
    }
    out += "]}";
    return out;
}

// The text is built on the first call and kept until exit. Benchmarks call this before their timed
// loop, so generation is not measured, and a text is only built if a benchmark that uses it runs.
const std::string& routes100k() {
    static const std::string doc = routesAnswer(100000);
    return doc;
}

const std::string& routes1m() {
    static const std::string doc = routesAnswer(1000000);
    return doc;
}

const std::string& interfaces() {
    static const std::string doc = interfacesAnswer(20000);
    return doc;
}

// Throughput needs the bytes of all iterations together, so this has to run after the loop.
// domBytes is the size of a single tree, and megabytes here are 10^6 bytes.
void report(benchmark::State& state, const std::string& text, size_t domBytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["doc_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["dom_MB"] = static_cast<double>(domBytes) / 1e6;
    state.counters["dom_per_doc"] = static_cast<double>(domBytes) / static_cast<double>(text.size());
}

// Checks that found a wrong result; the program then exits with 1.
int failedChecks = 0;

// SkipWithError marks the run as failed but does not leave the calling function, so a caller still
// has to return or break. The constant false lets a check fail and return in one statement.
bool fail(benchmark::State& state, const std::string& why) {
    ++failedChecks;
    state.SkipWithError(why.c_str());
    return false;
}

// The reader's tree must hold what the reference finds, or a reader that gave up early would
// look fast: an unbroken object whose array under key has as many items as the reference's.
bool matchesReference(benchmark::State& state, const std::string& text, const char* key) {
    rapidjson::Document expected;
    expected.Parse<rapidjson::kParseDefaultFlags>(text.data(), text.size());
    // The order matters: the parse must have succeeded before members are looked up, and the key
    // must exist before operator[] is used, because RapidJSON asserts on a missing member.
    if (expected.HasParseError() || !expected.HasMember(key) || !expected[key].IsArray())
        return fail(state, "reference parser rejected the document");
    const size_t items = expected[key].Size();
    JsonDocument doc = parseJson(text);
    if (doc.kind() != JsonKind::Object || doc.cutShort() || !doc.get("ok").asBool(false))
        return fail(state, "the reader did not parse the whole document");
    if (doc.get(key).size() != items)
        return fail(state, "the reader found " + std::to_string(doc.get(key).size()) + " " + key + ", the reference " +
                               std::to_string(items));
    state.counters["items"] = static_cast<double>(items);
    return true;
}

// The comparison with the reference runs before the loop and so stays out of the timing. Each
// iteration builds and destroys its own document, so the time includes freeing the tree, as it
// does in reference().
void ours(benchmark::State& state, const std::string& (*source)(), const char* key) {
    const std::string& text = source();
    if (!matchesReference(state, text, key)) return;
    size_t dom = 0;
    for (auto _ : state) {
        JsonDocument doc = parseJson(text);
        // Using a value from the result keeps the optimizer from discarding the parse.
        benchmark::DoNotOptimize(doc.root().kind());
        dom = doc.memoryFootprint();
    }
    report(state, text, dom);
}

void reference(benchmark::State& state, const std::string& (*source)()) {
    const std::string& text = source();
    size_t dom = 0;
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseDefaultFlags>(text.data(), text.size());
        if (doc.HasParseError()) {
            fail(state, "reference parser rejected the document");
            // The loop must be left by hand after an error is reported, or the remaining
            // iterations would go on.
            break;
        }
        benchmark::DoNotOptimize(doc.IsObject());
        // Capacity counts the whole chunks the allocator holds, including space not yet handed
        // out.
        dom = doc.GetAllocator().Capacity();
    }
    report(state, text, dom);
}

// Parse, then read every route the way a view fills its rows.
void oursWalk(benchmark::State& state) {
    const std::string& text = routes100k();
    if (!matchesReference(state, text, "routes")) return;
    for (auto _ : state) {
        JsonDocument doc = parseJson(text);
        const JsonValue& routes = doc.get("routes");
        size_t bytes = 0;
        for (size_t i = 0; i < routes.size(); ++i) {
            const JsonValue& r = routes.at(i);
            // Adding up text lengths and the metric makes the result depend on all five fields, so
            // no lookup can be dropped as unused.
            bytes += r.get("dst").asString("").size() + r.get("gateway").asString("").size() +
                     r.get("dev").asString("").size() + r.get("protocol").asString("").size() +
                     static_cast<size_t>(r.get("metric").asNumber(0));
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The same walk over each route as the reader hands it to a sink: no tree of the routes.
void oursWalkStreamed(benchmark::State& state) {
    struct RouteSink : JsonItemSink {
        RouteSink() : JsonItemSink("routes") {}
        void begin(size_t) override {}
        void item(const JsonValue& r, size_t) override {
            bytes += r.get("dst").asString("").size() + r.get("gateway").asString("").size() +
                     r.get("dev").asString("").size() + r.get("protocol").asString("").size() +
                     static_cast<size_t>(r.get("metric").asNumber(0));
        }
        size_t bytes = 0;
    };
    const std::string& text = routes100k();
    size_t peak = 0;
    for (auto _ : state) {
        // A new sink for each iteration starts the sum at zero again. It is declared before the
        // document and filled during parseJson, so the total is ready as soon as that call
        // returns.
        RouteSink sink;
        JsonDocument doc = parseJson(text, JsonText::Plain, nullptr, &sink);
        benchmark::DoNotOptimize(sink.bytes);
        peak = doc.memoryPeak();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["reader_peak_MB"] = static_cast<double>(peak) / 1e6;
}

void referenceWalk(benchmark::State& state) {
    const std::string& text = routes100k();
    // Returns an empty string for a missing or non-string member, the counterpart of asString("")
    // in the other walks. The explicit length avoids a scan for the terminator.
    auto str = [](const rapidjson::Value& v, const char* key) -> std::string {
        auto m = v.FindMember(key);
        return m != v.MemberEnd() && m->value.IsString() ? std::string(m->value.GetString(), m->value.GetStringLength())
                                                         : std::string();
    };
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseDefaultFlags>(text.data(), text.size());
        const rapidjson::Value& routes = doc["routes"];
        size_t bytes = 0;
        for (const rapidjson::Value& r : routes.GetArray()) {
            bytes += str(r, "dst").size() + str(r, "gateway").size() + str(r, "dev").size() + str(r, "protocol").size();
            auto m = r.FindMember("metric");
            if (m != r.MemberEnd() && m->value.IsNumber()) bytes += static_cast<size_t>(m->value.GetDouble());
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK_CAPTURE(ours, routes_100k, routes100k, "routes")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reference, routes_100k, routes100k)->Unit(benchmark::kMillisecond);
// The warm-up runs for at least a second before measuring starts, and its iterations are not
// counted.
BENCHMARK_CAPTURE(ours, routes_1m, routes1m, "routes")->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);
BENCHMARK_CAPTURE(reference, routes_1m, routes1m)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);
BENCHMARK_CAPTURE(ours, interfaces, interfaces, "interfaces")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reference, interfaces, interfaces)->Unit(benchmark::kMillisecond);
BENCHMARK(oursWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(oursWalkStreamed)->Unit(benchmark::kMillisecond);
BENCHMARK(referenceWalk)->Unit(benchmark::kMillisecond);

// Written out instead of using BENCHMARK_MAIN so that allocator settings come before any document
// is built and failed checks can set the exit code.
int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Keep freed memory in the process for both parsers alike, so the figures
    // measure parsing rather than the kernel handing out fresh pages.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    // Initialize removes the flags it recognizes from argv, so the check for leftover arguments
    // has to come after it.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failedChecks ? 1 : 0;
}
