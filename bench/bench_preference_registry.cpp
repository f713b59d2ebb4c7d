// The preference registry's lookups: key to id (the by-key reads and writes of the store, the
// preference observers and the view settings), id to key and the typed defaults that every
// failed preference read falls back on.
#include "Platform/Object/QOObject.h"
#include "Shared/TString.h"
#include "Shared/UDefaults.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Every key of the table, as fresh strings (not the registry's own objects), plus misses.
std::vector<TString> Keys() {
    std::vector<TString> keys;
    for (int id = 0; id < UDefaults::kRegistryCount; ++id) {
        const TString& key = UDefaults::StrKey(UDefaults::RegistryID(id));
        if (key.Length() != 0) keys.emplace_back(key.c_str());
    }
    keys.emplace_back("NotAPreferenceKey");
    keys.emplace_back("showharddrivesondesktop");
    return keys;
}

void BM_GetRegistryID(benchmark::State& state) {
    QOAutoreleasePool pool;
    std::vector<TString> keys = Keys();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(UDefaults::GetRegistryID(keys[i]));
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_GetRegistryID);

void BM_StrKey(benchmark::State& state) {
    int id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(UDefaults::StrKey(UDefaults::RegistryID(id)).StringRef());
        if (++id == UDefaults::kRegistryCount) id = 0;
    }
}
BENCHMARK(BM_StrKey);

void BM_BoolDefault(benchmark::State& state) {
    int id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(UDefaults::BoolValue(UDefaults::RegistryID(id)));
        if (++id == 184) id = 0;
    }
}
BENCHMARK(BM_BoolDefault)->Threads(1)->Threads(8);

} // namespace

BENCHMARK_MAIN();
