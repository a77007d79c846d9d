// The find filter and the portable sort over tables where about 30% of the cells hold accented
// Latin, Greek, Cyrillic or CJK text, each beside the straightforward version in the same run: a
// case-folded copy of every cell searched one by one; a stable sort comparing each pair of cells
// by folded code point. Both sides fold with the same table and must give the same rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/case_fold.h"
#include "app/utf8.h"
#include "views/view_refresh.h"

namespace {

const char* const kWords[] = {
    "B\u00FCro",                             // Büro
    "Caf\u00E9",                             // Café
    "Stra\u00DFe",                           // Straße
    "G\u00E4ste",                            // Gäste
    "\u00C9QUIPE",                           // ÉQUIPE
    "\u03A3\u03BF\u03C6\u03AF\u03B1",        // Σοφία
    "\u0391\u0398\u0397\u039D\u0391",        // ΑΘΗΝΑ
    "\u041C\u043E\u0441\u043A\u0432\u0430",  // Москва
    "\u0416\u0423\u0420\u041D\u0410\u041B",  // ЖУРНАЛ
    "\u6771\u4EAC",                          // 東京
    "\u5927\u962A-gw",                       // 大阪-gw
    "\u4E0A\u6D77 \U0001F4F6",               // 上海 📶
};
const char* const kAsciiWords[] = {"uplink", "office", "backup", "lab", "guest", "core"};

// Interface-like rows of six cells; 30% of the cells beyond ASCII.
const ViewTable& mixedTable(size_t rows) {
    static std::map<size_t, std::unique_ptr<ViewTable>> tables;
    auto& table = tables[rows];
    if (table) return *table;
    table = std::make_unique<ViewTable>();
    uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return unsigned(state >> 33);
    };
    auto word = [&] {
        std::string text =
            next() % 10 < 6 ? kWords[next() % std::size(kWords)] : kAsciiWords[next() % std::size(kAsciiWords)];
        return text + " " + std::to_string(next() % 1000);
    };
    char name[32], address[32];
    for (size_t i = 0; i < rows; ++i) {
        std::snprintf(name, sizeof name, "ether%u", 1 + next() % 24);
        std::snprintf(address, sizeof address, "10.%u.%u.%u/24", next() % 256, next() % 256, 1 + next() % 254);
        RowBuilder row(*table);
        // Name, address and state stay ASCII; three cells of six are beyond ASCII 60% of the time.
        row.cell(name).cell(word()).cell(address).cell(word()).cell(word());
        row.cell(next() % 2 ? "UP" : "DOWN");
    }
    return *table;
}

void naiveFilter(const ViewTable& table, std::string_view findText, std::vector<RowIndex>& out) {
    out.clear();
    const std::string needle = normalizedFindText(findText);
    std::string folded;
    for (size_t r = 0; r < table.rowCount(); ++r) {
        if (needle.empty()) {
            out.push_back(RowIndex(r));
            continue;
        }
        for (size_t c = 0; c < table.cellCount(r); ++c) {
            folded.clear();
            appendCaseFolded(table.cell(r, c), folded);
            if (folded.find(needle) != std::string::npos) {
                out.push_back(RowIndex(r));
                break;
            }
        }
    }
}

// Folded code point by code point; a shorter text that is a prefix goes first.
int compareFolded(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const Utf8Unit x = decodeUtf8(a, i), y = decodeUtf8(b, j);
        const char32_t fx = foldCase(x.codePoint), fy = foldCase(y.codePoint);
        if (fx != fy) return fx < fy ? -1 : 1;
        i += x.length;
        j += y.length;
    }
    return (i < a.size()) - (j < b.size());
}

void naiveSort(const ViewTable& table, size_t column, bool ascending, std::vector<RowIndex>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [&](RowIndex a, RowIndex b) {
        int c = compareFolded(table.cell(a, column), table.cell(b, column));
        return ascending ? c < 0 : c > 0;
    });
}

// Beyond ASCII in several scripts and cases, and ASCII ones over the same table ("uplink" holds a k,
// which the Kelvin sign also folds to, so rows beyond ASCII are searched character by character).
const char* const kFinds[] = {"caf\u00E9", "\u03B1\u03B8\u03B7\u03BD", "\u0436\u0443\u0440", "\u6771", "ether1", "10.1",
                              "uplink"};

void filterBench(benchmark::State& state, bool naive) {
    const ViewTable& table = mixedTable(size_t(state.range(0)));
    const char* find = kFinds[state.range(1)];
    std::vector<RowIndex> visible, reference;
    filterRows(table, find, visible);
    naiveFilter(table, find, reference);
    if (visible != reference) state.SkipWithError("the two filters disagree");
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
    const ViewTable& table = mixedTable(size_t(state.range(0)));
    const size_t column = size_t(state.range(1));
    std::vector<RowIndex> all;
    filterRows(table, "", all);
    std::vector<RowIndex> rows = all, reference = all;
    for (bool ascending : {true, false}) {
        sortRows(table, column, ascending, appendFoldedSortKey, rows);
        naiveSort(table, column, ascending, reference);
        if (rows != reference) state.SkipWithError("the two sorts disagree");
    }
    for (auto _ : state) {
        rows = all;
        if (naive)
            naiveSort(table, column, true, rows);
        else
            sortRows(table, column, true, appendFoldedSortKey, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel("column " + std::to_string(column));
}

void BM_UnicodeFilter(benchmark::State& state) { filterBench(state, false); }
void BM_UnicodeFilterNaive(benchmark::State& state) { filterBench(state, true); }
void BM_UnicodeSort(benchmark::State& state) { sortBench(state, false); }
void BM_UnicodeSortNaive(benchmark::State& state) { sortBench(state, true); }

// Rows x find text (index into kFinds), rows x sort column (1 and 3 mixed, 2 ASCII addresses).
void filterArgs(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{100'000, 1'000'000}, {0, 1, 2, 3, 4, 5, 6}})->Unit(benchmark::kMillisecond);
}
void sortArgs(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{100'000, 1'000'000}, {1, 2}})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_UnicodeFilter)->Apply(filterArgs);
BENCHMARK(BM_UnicodeFilterNaive)->Apply(filterArgs);
BENCHMARK(BM_UnicodeSort)->Apply(sortArgs);
BENCHMARK(BM_UnicodeSortNaive)->Apply(sortArgs);

}  // namespace

BENCHMARK_MAIN();
