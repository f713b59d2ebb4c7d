// The number and size texts of a list view's columns: the localized integer of each item, and
// the size text of each of 10,000 items, on one thread and from several at once (item information
// is prepared on work queues).
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOValue.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Setup {
    Setup() { InitializeFormatter(); }
};

const std::vector<long long>& Sizes() {
    static const Setup sSetup;
    static const std::vector<long long> sSizes = [] {
        std::vector<long long> sizes;
        unsigned long long x = 88172645463325252ULL;
        for (int i = 0; i < 10000; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            sizes.push_back(static_cast<long long>(x % (1ULL << (10 + i % 30))));
        }
        return sizes;
    }();
    return sSizes;
}

void BM_IntegerText(benchmark::State& state) {
    const auto& sizes = Sizes();
    for (auto _ : state)
        for (long long s : sizes)
            benchmark::DoNotOptimize(TAsNumber().FormatAsString(s));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
}
BENCHMARK(BM_IntegerText)->ThreadRange(1, 8)->UseRealTime();

void BM_IntegerRead(benchmark::State& state) {
    (void)Sizes();
    const TString text("Report 1,234,567");
    for (auto _ : state) {
        long long value = 0;
        benchmark::DoNotOptimize(TAsNumber().FormatAsNumber(text, 7, value));
    }
}
BENCHMARK(BM_IntegerRead)->ThreadRange(1, 8)->UseRealTime();

void BM_FileSizeText(benchmark::State& state) {
    const auto& sizes = Sizes();
    RV_TFileSizeFormatter* formatter = nullptr;
    {
        QOAutoreleasePool pool;
        formatter = RV_TFileSizeFormatter::fileSizeFormatter();
        formatter->retain();
    }
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (long long s : sizes)
            benchmark::DoNotOptimize(formatter->stringForObjectValue(QONumber::numberWithLongLong(s)));
    }
    formatter->release();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
}
BENCHMARK(BM_FileSizeText)->ThreadRange(1, 8)->UseRealTime();

void BM_KilobyteText(benchmark::State& state) {
    const auto& sizes = Sizes();
    for (auto _ : state)
        for (long long s : sizes)
            benchmark::DoNotOptimize(TAsKB::FormatAsStringDetails(s, false));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
}
BENCHMARK(BM_KilobyteText)->ThreadRange(1, 8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
