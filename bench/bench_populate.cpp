// The routes view from a 1,000,000-route "ip" answer shaped as the simulator
// sends it: JSON parse alone, rows from the parsed answer alone, the whole
// population through populateTable, the row table's memory against the
// answer's size, and the peak memory of a load with rows built from the whole
// tree beside one with rows built as the reader goes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.h"
#include "net/session.h"
#include "net/text_pages.h"
#include "net/transport.h"
#include "views/view_populate.h"
#include "views/view_table.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

namespace {

// Generated BGP routes of the simulator's --routes flag: /30s from 100.64.0.0
// via the branch peer on the site tunnel.
std::string ipAnswer(size_t routes) {
    std::string out = R"({"ok":true,"addresses":[],"routes":[)";
    out.reserve(routes * 96 + 128);
    char buf[160];
    for (size_t i = 0; i < routes; ++i) {
        uint32_t dst = 0x64400000u + uint32_t(i) * 4;
        int n = std::snprintf(buf, sizeof buf,
                              R"(%s{"dst":"%u.%u.%u.%u/30","gateway":"10.20.0.2","dev":"wg-site","protocol":"bgp",)"
                              R"("metric":%u})",
                              i ? "," : "", dst >> 24, (dst >> 16) & 255, (dst >> 8) & 255, dst & 255,
                              20 + unsigned(i % 7));
        out.append(buf, size_t(n));
    }
    out += R"(],"dhcp_leases":[],"dns_servers":["1.1.1.1"]})";
    return out;
}

const std::string& millionRoutes() {
    static const std::string answer = ipAnswer(1000000);
    return answer;
}

size_t heapInUse() {
#if defined(__GLIBC__)
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

// Bytes the table's text and offsets need, without allocator slack.
size_t tableBytesUsed(const ViewTable& table) {
    size_t cells = 0;
    for (size_t r = 0; r < table.rowCount(); ++r) cells += table.cellCount(r);
    return table.text().size() + (cells + 1 + table.rowCount() + 1) * sizeof(uint32_t);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void parseOnly(benchmark::State& state) {
    const std::string& text = millionRoutes();
    for (auto _ : state) {
        JsonDocument doc = parseJson(text);
        benchmark::DoNotOptimize(doc.root().kind());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void rowsFromParsedAnswer(benchmark::State& state) {
    JsonDocument doc = parseJson(millionRoutes());
    ViewTable table;
    for (auto _ : state) {
        table.clear();
        buildRows("routes", doc.root(), table);
        benchmark::DoNotOptimize(table.rowCount());
    }
}

// Stand-in for the platform transport: every request gets the prepared answer,
// copied as a real transport hands over its body.
std::string answerWithRoutes(const HttpRequest&, uint32_t*) { return millionRoutes(); }

void populateRoutes(benchmark::State& state) {
    millionRoutes();
    RouterSession session;
    session.transport = answerWithRoutes;
    ViewTable table;
    for (auto _ : state) {
        populateTable("routes", session, table);
        benchmark::DoNotOptimize(table.rowCount());
    }
    if (table.rowCount() != 1000000) state.SkipWithError("expected a million rows");
}

// Both phases timed in the same iteration, so the ratio compares like with like.
void parseThenRows(benchmark::State& state) {
    const std::string& text = millionRoutes();
    double parseMs = 0, rowsMs = 0;
    size_t tableHeap = 0, tableUsed = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        JsonDocument doc = parseJson(text);
        parseMs += millisecondsSince(start);
        size_t heapBefore = heapInUse();
        start = std::chrono::steady_clock::now();
        ViewTable table;
        buildRows("routes", doc.root(), table);
        rowsMs += millisecondsSince(start);
        tableHeap = heapInUse() - heapBefore;
        tableUsed = tableBytesUsed(table);
    }
    double n = double(state.iterations());
    state.counters["parse_ms"] = parseMs / n;
    state.counters["rows_ms"] = rowsMs / n;
    state.counters["rows_per_parse"] = rowsMs / parseMs;
    state.counters["total_per_parse"] = (parseMs + rowsMs) / parseMs;
    state.counters["answer_MB"] = double(text.size()) / 1e6;
    state.counters["table_MB"] = double(tableHeap) / 1e6;
    state.counters["table_used_MB"] = double(tableUsed) / 1e6;
    state.counters["table_per_answer"] = double(tableHeap) / double(text.size());
}

#if defined(__linux__)
size_t statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t n = std::string_view(field).size();
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return size_t(std::stoull(line.substr(n + 1)));
    return 0;
}

// Peak resident memory a load adds, in a child of its own so that what earlier loads left with
// the allocator does not count.
template <typename Load>
double peakBytesOf(Load load) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts over from here
        size_t before = statusKib("VmRSS:");
        load();
        double bytes = double(statusKib("VmHWM:") - before) * 1024;
        ssize_t written = write(fds[1], &bytes, sizeof bytes);
        _exit(written == sizeof bytes ? 0 : 1);
    }
    double bytes = -1;
    if (read(fds[0], &bytes, sizeof bytes) != sizeof bytes) bytes = -1;
    close(fds[0]);
    close(fds[1]);
    waitpid(child, nullptr, 0);
    return bytes;
}

// A load as it was before rows came from the reader: the text, its whole tree, then the rows.
void loadThroughTheTree() {
    std::string answer = millionRoutes();
    JsonDocument doc = parseJson(answer, JsonText::Plain, releaseReadText);
    ViewTable table;
    table.setByteLimit(rowByteLimit(answer.size()));
    buildRows("routes", doc.root(), table);
    if (table.rowCount() != 1000000) std::abort();
}

void loadStreamed() {
    RouterSession session;
    session.transport = answerWithRoutes;
    ViewTable table;
    populateTable("routes", session, table);
    if (table.rowCount() != 1000000) std::abort();
}

void peakMemory(benchmark::State& state) {
    const double answer = double(millionRoutes().size());
    double tree = 0, streamed = 0;
    for (auto _ : state) {
        tree = peakBytesOf(loadThroughTheTree);
        streamed = peakBytesOf(loadStreamed);
    }
    state.counters["answer_MB"] = answer / 1e6;
    state.counters["tree_peak_MB"] = tree / 1e6;
    state.counters["streamed_peak_MB"] = streamed / 1e6;
    state.counters["tree_per_answer"] = tree / answer;
    state.counters["streamed_per_answer"] = streamed / answer;
}
#endif

}  // namespace

BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);
BENCHMARK(rowsFromParsedAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(populateRoutes)->Unit(benchmark::kMillisecond);
BENCHMARK(parseThenRows)->Unit(benchmark::kMillisecond)->Iterations(5);
#if defined(__linux__)
BENCHMARK(peakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
BENCHMARK_MAIN();
