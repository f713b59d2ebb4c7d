// Sorting a large folder's names by name: the fast ASCII order with name digests (the locale
// comparison only where they do not decide), against std::sort with the collation library's
// collator called directly, and against std::sort with the shared locale comparison alone.
#include "BenchCollator.h"
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Browser/DataSource/TOptimizedComparator.h"
#include "Platform/Object/QOObject.h"
#include "Shared/ICollator.h"
#include "Shared/TString.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Times three ways of ordering the same 100,000 generated names, with one list built on first use
// and shared by the rows. Each pass fills a fresh array of pointers in the list's original order
// and sorts that, so the names never move and no pass starts from sorted input. Filling the array
// is part of the measured time in each row, and so is computing the digests. The main function
// then asks for the digest row's ratio to each of the other two.
constexpr size_t kNames = 100000;

// The comparator is set up inside the static's initializer, so it is ready before a row compares
// or digests a name. The rows call this ahead of their timing loops, which keeps the building out
// of the results. The list lives until the program exits, so pointers into it stay valid.
const std::vector<TString>& Names() {
    static const std::vector<TString> sNames = [] {
        InitializeOptimizedComparator();
        PrepareOptimizedComparator();
        std::vector<TString> names;
        for (const std::string& s : strings_bench::RealisticNames(kNames))
            names.emplace_back(s.c_str(), s.size());
        return names;
    }();
    return sNames;
}

struct Entry {
    const TString* name;
    uint64_t digest;
};

// A nonzero fast result is final; zero sends the pair to the locale comparison.
int FastThenFull(const TString& a, const TString& b) {
    const int c = FastCompareNames(a, b);
    return c != 0 ? c : GSystemLocaleCompare()(a, b);
}

void BM_SortFastNamesAndDigests(benchmark::State& state) {
    const std::vector<TString>& names = Names();
    for (auto _ : state) {
        std::vector<Entry> entries(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            entries[i] = {&names[i], StringCompareForSortingDigester(names[i], 0, 64)};
        // Digests settle a pair only when both are nonzero and differ: 5 against 9 puts the first
        // name ahead without reading either string. For 5 against 5, or 0 against 9, the names
        // themselves are compared.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.digest != 0 && b.digest != 0 && a.digest != b.digest) return a.digest < b.digest;
            return FastThenFull(*a.name, *b.name) < 0;
        });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_SortFastNamesAndDigests)->Unit(benchmark::kMillisecond);

// The collation library's collator, set up as the locale comparison is (numeric, case- and
// width-insensitive, punctuation significant), compared on each pair.
void BM_SortICUCollator(benchmark::State& state) {
    const std::vector<TString>& names = Names();
    UErrorCode err;
    UCollator* collator = rovanbench::OpenNameCollator(err);
    if (U_FAILURE(err)) {
        state.SkipWithError("no collator");
        return;
    }
    for (auto _ : state) {
        std::vector<const TString*> order(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            order[i] = &names[i];
        // Only UCOL_LESS counts as true, so equal names give false both ways, as std::sort
        // requires.
        std::sort(order.begin(), order.end(), [collator](const TString* a, const TString* b) {
            const std::u16string_view x = a->StringRef()->view(), y = b->StringRef()->view();
            return ucol_strcoll(collator, reinterpret_cast<const UChar*>(x.data()),
                                static_cast<int32_t>(x.size()), reinterpret_cast<const UChar*>(y.data()),
                                static_cast<int32_t>(y.size())) == UCOL_LESS;
        });
        benchmark::DoNotOptimize(order.data());
    }
    // One collator serves every pass, so opening and closing it stay outside the timing.
    ucol_close(collator);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_SortICUCollator)->Unit(benchmark::kMillisecond);

void BM_SortLocaleCompare(benchmark::State& state) {
    const std::vector<TString>& names = Names();
    for (auto _ : state) {
        std::vector<const TString*> order(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            order[i] = &names[i];
        std::sort(order.begin(), order.end(),
                  [](const TString* a, const TString* b) { return GSystemLocaleCompare()(*a, *b) < 0; });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_SortLocaleCompare)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // These strings must match the function names given to BENCHMARK, so rename both together.
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_SortFastNamesAndDigests", "BM_SortICUCollator"},
                                      {"BM_SortFastNamesAndDigests", "BM_SortLocaleCompare"}});
}
