// Sorting by value over generated route tables: the value keys through the radix sort, beside the
// straightforward version (each cell parsed once, then a stable sort comparing the parsed values
// pair by pair), the text sort of the same column and the column order kept with the table, in one run. Both value sorts must give the
// same order, ascending and descending, or the program exits with 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "views/column_kind.h"
#include "views/view_format.h"
#include "views/view_refresh.h"

namespace {

constexpr size_t kAddressColumn = 0, kRateColumn = 5;
constexpr ColumnKind kKinds[] = {ColumnKind::Address, ColumnKind::Text,   ColumnKind::Text,
                                 ColumnKind::Text,    ColumnKind::Number, ColumnKind::Rate};

// Route-like rows in no particular order: destination, gateway, interface, protocol, metric, and
// a rate. Most destinations are IPv4 prefixes, some IPv6, a few are not addresses ("default");
// rates run from bps to Gbps as rateText writes them, a few cells are empty or "n/a".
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
    char dst[64], gateway[32], dev[16], metric[16];
    for (size_t i = 0; i < rows; ++i) {
        const unsigned r = next(), kind = next() % 100;
        if (kind < 85)
            std::snprintf(dst, sizeof dst, "%u.%u.%u.0/%u", 10 + r % 190, (r >> 8) % 256, (r >> 16) % 256,
                          16 + (r >> 24) % 15);
        else if (kind < 99)
            std::snprintf(dst, sizeof dst, "2001:db8:%x:%x::/64", r % 65536, (r >> 16) % 4096);
        else
            std::snprintf(dst, sizeof dst, "default");
        std::snprintf(gateway, sizeof gateway, "192.168.%u.%u", (r >> 16) % 32, 1 + (r >> 21) % 254);
        std::snprintf(dev, sizeof dev, "ether%u", 1 + next() % 24);
        std::snprintf(metric, sizeof metric, "%u", next() % 200);
        const unsigned rateKind = next() % 100;
        std::string rate;
        if (rateKind == 0)
            rate = "";
        else if (rateKind == 1)
            rate = "n/a";
        else
            rate = rateText(double(next() % 1000) * std::pow(10.0, double(next() % 10)));
        RowBuilder(*table).cell(dst).cell(gateway).cell(dev).cell("bgp").cell(metric).cell(rate);
    }
    return *table;
}

// One cell as the straightforward version holds it after parsing.
struct ParsedCell {
    int rank = 0;  // 0 empty, 1 parsed, 2 not parsed
    double value = 0;
    AddressValue address;
    std::string text;  // folded, for the cells that do not parse
};

ParsedCell parse(ColumnKind kind, std::string_view text) {
    ParsedCell cell;
    cell.rank = text.empty() ? 0 : 1;
    if (cell.rank == 0) return cell;
    const bool parsed =
        kind == ColumnKind::Address ? parseAddressCell(text, cell.address) : numericCellValue(kind, text, cell.value);
    if (!parsed) {
        cell.rank = 2;
        appendFoldedSortKey(text, cell.text);
    }
    return cell;
}

// <0, 0, >0 like strcmp.
int compareAddresses(const AddressValue& a, const AddressValue& b) {
    if (a.ipv6 != b.ipv6) return a.ipv6 ? 1 : -1;
    const size_t length = a.ipv6 ? 16 : 4;
    if (int c = std::memcmp(a.bytes.data(), b.bytes.data(), length)) return c;
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    if (a.range != b.range) return a.range ? 1 : -1;
    return a.range ? std::memcmp(a.rangeEnd.data(), b.rangeEnd.data(), length) : 0;
}

int compareCells(ColumnKind kind, const ParsedCell& a, const ParsedCell& b) {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    if (a.rank == 0) return 0;
    if (a.rank == 2) return a.text.compare(b.text);
    if (kind == ColumnKind::Address) return compareAddresses(a.address, b.address);
    return a.value < b.value ? -1 : b.value < a.value ? 1 : 0;
}

void naiveSort(const ViewTable& table, size_t column, bool ascending, std::vector<RowIndex>& rows) {
    const ColumnKind kind = kKinds[column];
    std::vector<ParsedCell> cells(table.rowCount());
    for (RowIndex row : rows) cells[row] = parse(kind, table.cell(row, column));
    std::stable_sort(rows.begin(), rows.end(), [&](RowIndex a, RowIndex b) {
        const int c = compareCells(kind, cells[a], cells[b]);
        return ascending ? c < 0 : c > 0;
    });
}

int failedChecks = 0;

void sortBench(benchmark::State& state, int method) {
    const ViewTable& table = routeTable(size_t(state.range(0)));
    const size_t column = size_t(state.range(1));
    const ColumnKind kind = kKinds[column];
    std::vector<RowIndex> all;
    filterRows(table, "", all);
    // Checked once per table and column, whichever method runs first.
    static std::set<std::pair<size_t, size_t>> checked;
    for (bool ascending : {true, false}) {
        if (checked.count({table.rowCount(), column})) break;
        std::vector<RowIndex> fast = all, slow = all;
        sortRows(table, column, ascending, kind, appendFoldedSortKey, fast);
        naiveSort(table, column, ascending, slow);
        if (fast != slow) {
            ++failedChecks;
            return state.SkipWithError(ascending ? "the value sorts disagree ascending"
                                                 : "the value sorts disagree descending");
        }
        if (!ascending) checked.insert({table.rowCount(), column});
    }
    std::vector<RowIndex> rows;
    for (auto _ : state) {
        rows = all;
        if (method == 0)
            sortRows(table, column, true, kind, appendFoldedSortKey, rows);
        else if (method == 1)
            naiveSort(table, column, true, rows);
        else
            sortRows(table, column, true, appendFoldedSortKey, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    static const char* const kMethods[] = {"value keys, radix", "parsed once, pairwise stable sort",
                                           "text keys (the order before kinds)"};
    state.SetLabel(std::string(column == kAddressColumn ? "address" : "rate") + " column, " + kMethods[method]);
}

void BM_ValueSort(benchmark::State& state) { sortBench(state, 0); }
void BM_ValueSortNaive(benchmark::State& state) { sortBench(state, 1); }
void BM_TextSortSameColumn(benchmark::State& state) { sortBench(state, 2); }

void sortArgs(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{100'000, 1'000'000}, {int64_t(kAddressColumn), int64_t(kRateColumn)}})
        ->Unit(benchmark::kMillisecond);
}

// The column's order kept with the table: built at the first sort (which pays for it), then each
// later sort of the column, in the other direction or of a find's rows, is one pass over it.
void BM_KeptOrderFirstSort(benchmark::State& state) {
    const ViewTable& table = routeTable(size_t(state.range(0)));
    const size_t column = size_t(state.range(1));
    std::vector<RowIndex> rows;
    for (auto _ : state) {
        filterRows(table, "", rows);
        const ColumnOrder order = columnOrder(table, column, kKinds[column], appendFoldedSortKey);
        orderRows(order, true, table.rowCount(), rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel("kept order: built, then ascending");
}

void BM_KeptOrderOtherDirection(benchmark::State& state) {
    const ViewTable& table = routeTable(size_t(state.range(0)));
    const size_t column = size_t(state.range(1));
    const ColumnOrder order = columnOrder(table, column, kKinds[column], appendFoldedSortKey);
    std::vector<RowIndex> rows, check;
    filterRows(table, "", check);
    sortRows(table, column, false, kKinds[column], appendFoldedSortKey, check);
    for (auto _ : state) {
        filterRows(table, "", rows);
        orderRows(order, false, table.rowCount(), rows);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows != check) {
        ++failedChecks;
        state.SkipWithError("the kept order disagrees with sortRows descending");
    }
    state.SetLabel("kept order: descending again, checked against sortRows");
}

BENCHMARK(BM_ValueSort)->Apply(sortArgs);
BENCHMARK(BM_KeptOrderFirstSort)->Apply(sortArgs);
BENCHMARK(BM_KeptOrderOtherDirection)->Apply(sortArgs);
BENCHMARK(BM_ValueSortNaive)->Apply(sortArgs);
BENCHMARK(BM_TextSortSameColumn)->Apply(sortArgs);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failedChecks ? 1 : 0;
}
