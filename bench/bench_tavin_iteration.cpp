// Walking a large folder's worth of objects (10,000) through the range adaptor over fast
// enumeration, next to the array's own range loop.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Tavin/IDContainerIteratorAdaptor.h"

#include <benchmark/benchmark.h>

namespace {

// Times two ways of walking one array of 10,000 numbers, the range adaptor and the array's own
// range loop, with the same loop body in both so that the results differ by the iteration alone.
// MakeItems hands its caller an array to release, and each benchmark fills it before the clock
// starts and releases it after the last pass.
QOArray* MakeItems(long count) {
    QOMutableArray* items = QOMutableArray::newMutableArray(count);
    for (long i = 0; i < count; ++i)
        items->addObject(QONumber::numberWithInteger(i));
    return items;
}

void BM_AdaptorWalk(benchmark::State& state) {
    QOAutoreleasePool pool;
    QOArray* items = MakeItems(state.range(0));
    for (auto _ : state) {
        long sum = 0;
        for (QOObject* item : IDContainerIteratorAdaptor(items))
            sum += reinterpret_cast<uintptr_t>(item) & 1;
        // Makes the sum count as used, so that the compiler can't drop the walk.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    items->release();
}
BENCHMARK(BM_AdaptorWalk)->Arg(10000);

void BM_ArrayRangeWalk(benchmark::State& state) {
    QOAutoreleasePool pool;
    QOArray* items = MakeItems(state.range(0));
    for (auto _ : state) {
        long sum = 0;
        for (QOObject* item : *items)
            sum += reinterpret_cast<uintptr_t>(item) & 1;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    items->release();
}
BENCHMARK(BM_ArrayRangeWalk)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
