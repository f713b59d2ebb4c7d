// The string value's hot paths in large folders: copying, hashing and ordering names, and each
// shared collator as the comparator of a folder of 100,000 file names (also from several threads,
// as parallel sorts use it).
#include "Shared/ICollator.h"
#include "Shared/TString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// File names as folders hold them: numbered, mixed case, accents, extensions.
std::vector<TString> FileNames(size_t n) {
    static const char* const kStems[] = {"Document ",      "IMG_",   "R\xC3\xA9sum\xC3\xA9 ",
                                         "invoice-",       "Notes ", "\xE6\x97\xA5\xE8\xA8\x98 ",
                                         "Project Plan v", "photo "};
    static const char* const kExtensions[] = {".txt", ".pdf", ".JPG", ".docx", ""};
    std::vector<TString> names;
    names.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::string name =
            std::string(kStems[i % 8]) + std::to_string((i * 7919) % 100000) + kExtensions[i % 5];
        names.emplace_back(name.c_str());
    }
    return names;
}

const std::vector<TString>& Folder() {
    static const std::vector<TString> sNames = FileNames(100000);
    return sNames;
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
    const std::vector<TString> same = FileNames(names.size()); // equal texts, other objects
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

// Each name against its neighbour: 100,000 comparisons per iteration (per thread).
void BM_CollatorCompare(benchmark::State& state) {
    const ICollator& collator = Collator(state.range(0));
    const auto& names = Folder();
    for (auto _ : state)
        for (size_t i = 1; i < names.size(); ++i)
            benchmark::DoNotOptimize(collator(names[i], names[i - 1]));
    state.SetLabel(kCollatorNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_CollatorCompare)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollatorCompare)->Arg(2)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// A sort of the whole folder with each collator as the comparator.
void BM_CollatorSort(benchmark::State& state) {
    const ICollator& collator = Collator(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TString> names = Folder();
        state.ResumeTiming();
        std::sort(names.begin(), names.end(),
                  [&](const TString& a, const TString& b) { return collator(a, b) < 0; });
        benchmark::DoNotOptimize(names.data());
    }
    state.SetLabel(kCollatorNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Folder().size()));
}
BENCHMARK(BM_CollatorSort)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
