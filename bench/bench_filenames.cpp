// File-name questions asked once per item when a folder of many items is shown: the suffix of a
// name and whether that suffix is a known extension.
#include "Operations/TLaunch.h"
#include "Platform/Object/QOObject.h"
#include "Shared/FileNames.h"
#include "Shared/TString.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times two questions over 10,000 made-up names: extracting a name's suffix, and looking a suffix
// up among the known extensions. Both rows prepare their input before the timing loop, and the
// second extracts its suffixes there, so it measures the lookup alone.
std::vector<TString> Names() {
    static const char* kExtensions[] = {"txt", "png", "pdf", "app", "old copy", "", "tar.gz", "jpeg"};
    std::vector<TString> names;
    for (int i = 0; i < 10000; ++i) {
        std::string name = "Document " + std::to_string(i);
        // The endings repeat every eight names: 0 gives "Document 0.txt", and so does 8 with
        // "Document 8.txt". An empty ending adds no dot either.
        const char* ext = kExtensions[i % 8];
        if (*ext) name += std::string(".") + ext;
        names.emplace_back(name.c_str());
    }
    return names;
}

void BM_GetFileSuffix10k(benchmark::State& state) {
    const std::vector<TString> names = Names();
    for (auto _ : state) {
        // A pool for each pass releases whatever the calls autorelease, so it can't pile up across
        // passes; that release is timed too.
        QOAutoreleasePool pool;
        for (const TString& name : names)
            benchmark::DoNotOptimize(GetFileSuffix(name));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_GetFileSuffix10k)->Unit(benchmark::kMillisecond);

void BM_IsKnownExtension10k(benchmark::State& state) {
    std::vector<TString> suffixes;
    for (const TString& name : Names())
        suffixes.push_back(GetFileSuffix(name));
    for (auto _ : state) {
        for (const TString& suffix : suffixes)
            benchmark::DoNotOptimize(TLaunch::IsKnownExtension(suffix));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(suffixes.size()));
}
BENCHMARK(BM_IsKnownExtension10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
