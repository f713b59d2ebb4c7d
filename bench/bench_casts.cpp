// The testing cast when the test fails, the common case of code that tries kinds in turn: after
// the class test, the panel rule compares the class with the panel classes. Beside it, its peer:
// the class test alone. From one thread and from eight at once.
#include "BenchSupport.h"

#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"

#include <benchmark/benchmark.h>

namespace {

void BM_QoCastMiss(benchmark::State& state) {
    QOObject* text = QOSTR("not a number");
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(qo_cast<QONumber>(text));
    }
}
BENCHMARK(BM_QoCastMiss)->Threads(1)->Threads(8);

void BM_PeerClassTestMiss(benchmark::State& state) {
    QOObject* text = QOSTR("not a number");
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(text->isKindOfClass(QONumber::Class()));
    }
}
BENCHMARK(BM_PeerClassTestMiss)->Threads(1)->Threads(8);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv, rovanbench::PairsAtThreads({{"BM_QoCastMiss", "BM_PeerClassTestMiss"}}, {1, 8}));
}
