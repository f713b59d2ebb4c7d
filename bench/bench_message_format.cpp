// Messages and names made per item of a large folder: filling a template with a name (plain and
// mixed directions), the count message of a selection, shortening long names for display, and
// the next unique name of a numbered copy.
#include "ItemInfo/TBaseFormatter.h"
#include "Shared/TString.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Three benchmarks time string work on names that are built once and kept for the whole process.
// Each one calls Names() before its timed loop, so whichever runs first pays for the formatter's
// set-up and the list, outside the measurement. Results go through DoNotOptimize so that the
// compiler can't drop the work.
struct Setup {
    Setup() { InitializeFormatter(); }
};

const std::vector<TString>& Names() {
    // Must stay above sNames: statics initialize in order, so the formatter is ready before the
    // first TString is made.
    static const Setup sSetup;
    static const std::vector<TString> sNames = [] {
        std::vector<TString> names;
        names.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            // Indices 0, 4, 8 and so on take the first prefix, giving 2,500 mixed-direction names
            // among the 10,000.
            std::string name =
                (i % 4 == 0 ? std::string("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ") : std::string("Report "));
            name += std::to_string(i) + " of the quarterly review with a rather long title.txt";
            names.emplace_back(name.c_str());
        }
        return names;
    }();
    return sNames;
}

void BM_WithFormatAndRanges(benchmark::State& state) {
    const auto& names = Names();
    const TString format(
        "\xE2\x80\x9C^0\xE2\x80\x9D can\xE2\x80\x99t be moved to \xE2\x80\x9C^1\xE2\x80\x9D.");
    const TString folder("Documents");
    for (auto _ : state) {
        for (const TString& name : names) {
            auto result = TString::WithFormatAndRanges(format, name, folder, TString::NotProvided(),
                                                       TString::NotProvided(), TString::NotProvided());
            benchmark::DoNotOptimize(result);
        }
    }
    // Each iteration handles the whole list, so the reported rate is per name.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_WithFormatAndRanges);

void BM_TruncateMiddle(benchmark::State& state) {
    const auto& names = Names();
    for (auto _ : state) {
        // Names run from 59 to 64 characters, so none already fits in 31.
        for (const TString& name : names)
            benchmark::DoNotOptimize(name.TruncateMiddle(31));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_TruncateMiddle);

void BM_CreateUniqueName(benchmark::State& state) {
    // Called only for its set-up, which a filtered run of this benchmark alone would otherwise
    // miss.
    Names();
    const TString name("Report copy 41");
    for (auto _ : state) {
        benchmark::DoNotOptimize(TString::CreateUniqueName(LocalizationTable(44), "N4", false, name, ".txt",
                                                           255, TString::NotProvided(),
                                                           TString::NotProvided()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateUniqueName);

} // namespace

BENCHMARK_MAIN();
