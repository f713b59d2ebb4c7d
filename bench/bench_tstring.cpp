// The string value's hot paths in large folders: copying, hashing and ordering names, and each
// shared collator over a folder of 100,000 file names: comparing neighbours of the sorted folder
// (names that share long prefixes) and sorting the folder, through sort keys and through the
// comparison, against ICU used directly (ucol_strcoll, ucol_getSortKey).
//
// The compared pairs run five repetitions each and their medians are compared; on a busy machine
// add --benchmark_enable_random_interleaving=true, so that both sides of a pair see the same load.
#include "Platform/Text/QOCollator.h"
#include "Shared/ICollator.h"
#include "Shared/TString.h"
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const std::vector<TString>& Folder() {
    static const std::vector<TString> sNames = [] {
        std::vector<TString> names;
        for (const std::string& n : strings_bench::RealisticNames(100000))
            names.emplace_back(n.c_str());
        return names;
    }();
    return sNames;
}

// The same names as other objects with the same texts.
std::vector<TString> FolderCopies() {
    std::vector<TString> names;
    for (const std::string& n : strings_bench::RealisticNames(100000))
        names.emplace_back(n.c_str());
    return names;
}

void BM_TStringCopy(benchmark::State& state) {
    const auto& names = Folder();
    for (auto _ : state) {
        std::vector<TString> copy(names);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_TStringCopy)->Unit(benchmark::kMillisecond);

void BM_TStringHash(benchmark::State& state) {
    const auto& names = Folder();
    for (auto _ : state)
        for (const TString& s : names)
            benchmark::DoNotOptimize(FowlerNollVoHash::hash(s));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_TStringHash)->Unit(benchmark::kMillisecond);

void BM_TStringHashSetInsert(benchmark::State& state) {
    const auto& names = Folder();
    for (auto _ : state) {
        std::unordered_set<TString> set(names.begin(), names.end());
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_TStringHashSetInsert)->Unit(benchmark::kMillisecond);

void BM_TStringLess(benchmark::State& state) {
    const auto& names = Folder();
    for (auto _ : state)
        for (size_t i = 1; i < names.size(); ++i)
            benchmark::DoNotOptimize(names[i] < names[i - 1]);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_TStringLess)->Unit(benchmark::kMillisecond);

void BM_TStringEqual(benchmark::State& state) {
    const auto& names = Folder();
    const std::vector<TString> same = FolderCopies(); // equal texts, other objects
    for (auto _ : state)
        for (size_t i = 0; i < names.size(); ++i)
            benchmark::DoNotOptimize(names[i] == same[i]);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_TStringEqual)->Unit(benchmark::kMillisecond);

const ICollator& Collator(int64_t which) {
    switch (which) {
    case 0:
        return GRawCompare();
    case 1:
        return GCaseInsensitiveRawCompare();
    case 2:
        return GSystemLocaleCompare();
    case 3:
        return GTypeSelectCompare();
    default:
        return GCaseSensitiveSystemLocaleCompare();
    }
}

const char* const kCollatorNames[] = {"Raw", "CaseInsensitiveRaw", "SystemLocale", "TypeSelect",
                                      "CaseSensitiveSystemLocale"};

// The compared benchmarks: in milliseconds, five repetitions, their medians reported.
void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
}

// The folder in a collator's order: its neighbours share long prefixes, as in a sorted folder.
const std::vector<TString>& SortedFolder(int64_t which) {
    static std::mutex lock;
    static std::map<int64_t, std::vector<TString>> sorted;
    std::lock_guard<std::mutex> g(lock);
    auto [it, added] = sorted.try_emplace(which);
    if (added) {
        it->second = Folder();
        SortByCollator(it->second, Collator(which));
    }
    return it->second;
}

// ICU's collator with the attributes of a shared locale collator (2, 3 or 4), used directly.
UCollator* ICUCollator(int64_t which) {
    static std::mutex lock;
    static std::map<int64_t, UCollator*> made;
    std::lock_guard<std::mutex> g(lock);
    UCollator*& c = made[which];
    if (!c) {
        UErrorCode err = U_ZERO_ERROR;
        c = ucol_open(QOCollationLocaleIdentifier(), &err);
        ucol_setAttribute(c, UCOL_STRENGTH, UCOL_SECONDARY, &err);
        ucol_setAttribute(c, UCOL_CASE_LEVEL, which == 4 ? UCOL_ON : UCOL_OFF, &err);
        ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &err);
        ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &err);
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, which == 3 ? UCOL_OFF : UCOL_ON, &err);
    }
    return c;
}

std::u16string_view Units(const TString& s) {
    return s.StringRef()->view();
}

// Each name against its neighbour in the collator's order: 100,000 comparisons per iteration.
void BM_CollatorCompare(benchmark::State& state) {
    const ICollator& collator = Collator(state.range(0));
    const auto& names = SortedFolder(state.range(0));
    for (auto _ : state)
        for (size_t i = 1; i < names.size(); ++i)
            benchmark::DoNotOptimize(collator(names[i], names[i - 1]));
    state.SetLabel(kCollatorNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_CollatorCompare)->DenseRange(0, 4)->Apply(Repeated);
BENCHMARK(BM_CollatorCompare)->Arg(2)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peers: the same neighbours with ucol_strcoll (2, 3, 4), or as UTF-16 views (0).
void BM_PeerCompare(benchmark::State& state) {
    const int64_t which = state.range(0);
    const auto& names = SortedFolder(which);
    UCollator* c = which == 0 ? nullptr : ICUCollator(which);
    for (auto _ : state)
        for (size_t i = 1; i < names.size(); ++i) {
            const std::u16string_view a = Units(names[i]), b = Units(names[i - 1]);
            if (c)
                benchmark::DoNotOptimize(
                    ucol_strcoll(c, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                                 reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size())));
            else
                benchmark::DoNotOptimize(a.compare(b));
        }
    state.SetLabel(which == 0 ? "u16string_view::compare" : "ucol_strcoll");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_PeerCompare)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Apply(Repeated);

// Times `sort` on a fresh copy of the folder each iteration (the copy is not timed).
template <class Sort> void TimeSorts(benchmark::State& state, const char* label, Sort&& sort) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TString> names = Folder();
        state.ResumeTiming();
        sort(names);
        benchmark::DoNotOptimize(names.data());
    }
    state.SetLabel(label);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Folder().size()));
}

// A sort of the whole folder with each collator as the comparator (std::sort, no keys).
void BM_CollatorSort(benchmark::State& state) {
    const ICollator& collator = Collator(state.range(0));
    TimeSorts(state, kCollatorNames[state.range(0)], [&](std::vector<TString>& names) {
        std::sort(names.begin(), names.end(),
                  [&](const TString& a, const TString& b) { return collator(a, b) < 0; });
    });
}
BENCHMARK(BM_CollatorSort)->DenseRange(0, 4)->Apply(Repeated);

// The same sort through sort keys made once per name (SortByCollator), keys included.
void BM_CollatorSortByKeys(benchmark::State& state) {
    const ICollator& collator = Collator(state.range(0));
    TimeSorts(state, kCollatorNames[state.range(0)],
              [&](std::vector<TString>& names) { SortByCollator(names, collator); });
}
BENCHMARK(BM_CollatorSortByKeys)->DenseRange(0, 4)->Apply(Repeated);

// The peer: ICU's sort keys made once per name into one buffer, std::sort of the keys by memcmp,
// then the names in that order (keys included).
void BM_ICUSortKeySort(benchmark::State& state) {
    UCollator* c = ICUCollator(state.range(0));
    TimeSorts(state, "ucol_getSortKey + std::sort", [c](std::vector<TString>& names) {
        std::vector<uint8_t> bytes;
        std::vector<size_t> starts;
        starts.reserve(names.size() + 1);
        starts.push_back(0);
        for (const TString& n : names) {
            const std::u16string_view u = Units(n);
            const auto* units = reinterpret_cast<const UChar*>(u.data());
            const auto length = static_cast<int32_t>(u.size());
            const size_t at = bytes.size();
            bytes.resize(at + u.size() * 3 + 16);
            int32_t needed =
                ucol_getSortKey(c, units, length, bytes.data() + at, static_cast<int32_t>(bytes.size() - at));
            if (static_cast<size_t>(needed) > bytes.size() - at) {
                bytes.resize(at + static_cast<size_t>(needed));
                ucol_getSortKey(c, units, length, bytes.data() + at, needed);
            }
            bytes.resize(at + static_cast<size_t>(needed));
            starts.push_back(bytes.size());
        }
        std::vector<uint32_t> order(names.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return std::strcmp(reinterpret_cast<const char*>(bytes.data() + starts[a]),
                               reinterpret_cast<const char*>(bytes.data() + starts[b])) < 0;
        });
        std::vector<TString> sorted;
        sorted.reserve(names.size());
        for (uint32_t i : order)
            sorted.push_back(std::move(names[i]));
        names.swap(sorted);
    });
}
BENCHMARK(BM_ICUSortKeySort)->Arg(2)->Arg(3)->Arg(4)->Apply(Repeated);

// The other peer: std::sort with ucol_strcoll as the comparator.
void BM_ICUStrcollSort(benchmark::State& state) {
    UCollator* c = ICUCollator(state.range(0));
    TimeSorts(state, "ucol_strcoll + std::sort", [c](std::vector<TString>& names) {
        std::sort(names.begin(), names.end(), [c](const TString& a, const TString& b) {
            const std::u16string_view x = Units(a), y = Units(b);
            return ucol_strcoll(c, reinterpret_cast<const UChar*>(x.data()), static_cast<int32_t>(x.size()),
                                reinterpret_cast<const UChar*>(y.data()),
                                static_cast<int32_t>(y.size())) == UCOL_LESS;
        });
    });
}
BENCHMARK(BM_ICUStrcollSort)->Arg(2)->Apply(Repeated);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_CollatorSortByKeys/2/repeats:5", "BM_ICUSortKeySort/2/repeats:5"},
                                      {"BM_CollatorSortByKeys/3/repeats:5", "BM_ICUSortKeySort/3/repeats:5"},
                                      {"BM_CollatorSortByKeys/4/repeats:5", "BM_ICUSortKeySort/4/repeats:5"},
                                      {"BM_CollatorSortByKeys/2/repeats:5", "BM_ICUStrcollSort/2/repeats:5"},
                                      {"BM_CollatorSort/2/repeats:5", "BM_ICUStrcollSort/2/repeats:5"},
                                      {"BM_CollatorCompare/0/repeats:5", "BM_PeerCompare/0/repeats:5"},
                                      {"BM_CollatorCompare/2/repeats:5", "BM_PeerCompare/2/repeats:5"},
                                      {"BM_CollatorCompare/3/repeats:5", "BM_PeerCompare/3/repeats:5"},
                                      {"BM_CollatorCompare/4/repeats:5", "BM_PeerCompare/4/repeats:5"}});
}
