// The portable part of a view refresh over generated route tables: the find filter per keystroke
// and a column sort, each beside the straightforward version (a lower-cased copy of every cell
// searched one by one; a stable sort comparing cells with strcasecmp) in the same run.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "views/view_refresh.h"

namespace {

const char* const kProtocols[] = {"static", "connect", "ospf", "bgp"};

// Route-like rows in no particular order: destination, gateway, interface, protocol, metric.
const ViewTable& routeTable(size_t rows) {
    static std::map<size_t, std::unique_ptr<ViewTable>> tables;
    auto& table = tables[rows];
    if (table) return *table;
    table = std::make_unique<ViewTable>();
    uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return unsigned(state >> 33);
    };
    char dst[32], gateway[32], dev[16], metric[16];
    for (size_t i = 0; i < rows; ++i) {
        unsigned r = next();
        std::snprintf(dst, sizeof dst, "10.%u.%u.0/24", r % 256, (r >> 8) % 256);
        std::snprintf(gateway, sizeof gateway, "192.168.%u.%u", (r >> 16) % 32, 1 + (r >> 21) % 254);
        std::snprintf(dev, sizeof dev, "ether%u", 1 + next() % 24);
        std::snprintf(metric, sizeof metric, "%u", next() % 4 == 0 ? 0 : (next() % 20) * 10);
        RowBuilder(*table).cell(dst).cell(gateway).cell(dev).cell(kProtocols[next() % 4]).cell(metric);
    }
    return *table;
}

void naiveFilter(const ViewTable& table, std::string_view findText, std::vector<RowIndex>& out) {
    out.clear();
    const std::string needle = normalizedFindText(findText);
    for (size_t r = 0; r < table.rowCount(); ++r) {
        if (needle.empty()) {
            out.push_back(RowIndex(r));
            continue;
        }
        for (size_t c = 0; c < table.cellCount(r); ++c) {
            std::string lowered(table.cell(r, c));
            for (char& ch : lowered)
                if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
            if (lowered.find(needle) != std::string::npos) {
                out.push_back(RowIndex(r));
                break;
            }
        }
    }
}

void naiveSort(const ViewTable& table, size_t column, bool ascending, std::vector<RowIndex>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [&](RowIndex a, RowIndex b) {
        int c = strcasecmp(table.cellData(a, column), table.cellData(b, column));
        return ascending ? c < 0 : c > 0;
    });
}

const char* const kFinds[] = {"ether1", "10.1"};

// Checks that found a wrong result; the program then exits with 1.
int failedChecks = 0;

void fail(benchmark::State& state, const std::string& why) {
    ++failedChecks;
    state.SkipWithError(why.c_str());
}

// Both sides compare the same collation, stated in each label: with strcasecmp in the C locale
// (this program never sets another) the naive sort folds A-Z to a-z and compares bytes, as the
// folded key does, so the two orders must agree row for row.
constexpr const char* kFoldedCollation = "folded key: A-Z as a-z, then unsigned bytes";
constexpr const char* kNaiveCollation = "strcasecmp, C locale: A-Z as a-z, then unsigned bytes";

void filterBench(benchmark::State& state, bool naive) {
    const ViewTable& table = routeTable(size_t(state.range(0)));
    const char* find = kFinds[state.range(1)];
    std::vector<RowIndex> fast, slow;
    filterRows(table, find, fast);
    naiveFilter(table, find, slow);
    if (fast != slow)
        return fail(state, "the filter gives " + std::to_string(fast.size()) + " rows, the naive one " +
                               std::to_string(slow.size()) + " (or other rows)");
    std::vector<RowIndex> visible;
    for (auto _ : state) {
        if (naive)
            naiveFilter(table, find, visible);
        else
            filterRows(table, find, visible);
        benchmark::DoNotOptimize(visible.data());
    }
    state.SetLabel(std::string("\"") + find + "\" " + std::to_string(visible.size()) + " rows");
}

void sortBench(benchmark::State& state, bool naive) {
    const ViewTable& table = routeTable(size_t(state.range(0)));
    const size_t column = size_t(state.range(1));
    std::vector<RowIndex> all;
    filterRows(table, "", all);
    std::vector<RowIndex> fast = all, slow = all;
    sortRows(table, column, true, appendFoldedSortKey, fast);
    naiveSort(table, column, true, slow);
    if (fast != slow) return fail(state, "the sort and the naive one order the rows differently");
    std::vector<RowIndex> rows;
    for (auto _ : state) {
        rows = all;
        if (naive)
            naiveSort(table, column, true, rows);
        else
            sortRows(table, column, true, appendFoldedSortKey, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel("column " + std::to_string(column) + ", " + (naive ? kNaiveCollation : kFoldedCollation));
}

void BM_Filter(benchmark::State& state) { filterBench(state, false); }
void BM_FilterNaive(benchmark::State& state) { filterBench(state, true); }
void BM_Sort(benchmark::State& state) { sortBench(state, false); }
void BM_SortNaive(benchmark::State& state) { sortBench(state, true); }

// Rows x find text (index into kFinds), rows x sort column.
void filterArgs(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{100'000, 1'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);
}
void sortArgs(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{100'000, 1'000'000}, {0, 2}})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Filter)->Apply(filterArgs);
BENCHMARK(BM_FilterNaive)->Apply(filterArgs);
BENCHMARK(BM_Sort)->Apply(sortArgs);
BENCHMARK(BM_SortNaive)->Apply(sortArgs);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failedChecks ? 1 : 0;
}
