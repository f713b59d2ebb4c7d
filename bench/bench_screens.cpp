// Screen questions on hot paths: flipping coordinates against the primary screen (value
// conversions of stored geometry, view utilities per row) and the greatest-overlap query, from
// one thread and from several at once, as work queues read the screen list.
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Shared/DisplayUtils.h"
#include "Shared/Tavin/RV_TScreen.h"

#include <benchmark/benchmark.h>

namespace {

// The screen list is set on the main thread, before the benchmarks start.
const bool kScreensInstalled = [] {
    QOAutoreleasePool pool;
    QOScreen* a = (new QOScreen)
                      ->initWithFrame_visibleFrame_backingScaleFactor_displayID(
                          QOMakeRect(0, 0, 1440, 900), QOMakeRect(0, 0, 1440, 875), 2, 1);
    QOScreen* b = (new QOScreen)
                      ->initWithFrame_visibleFrame_backingScaleFactor_displayID(
                          QOMakeRect(1440, 0, 1920, 1080), QOMakeRect(1440, 0, 1920, 1080), 1, 2);
    QOScreen::setScreens(QOArray::arrayWithObjects({a, b}));
    a->release();
    b->release();
    return true;
}();

void BM_FlipVerticalRect(benchmark::State& state) {
    benchmark::DoNotOptimize(kScreensInstalled);
    QORect r = QOMakeRect(10, 100, 50, 20);
    for (auto _ : state) {
        r = DisplayUtils::FlipVertical(r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FlipVerticalRect)->Threads(1)->Threads(8)->UseRealTime();

void BM_GreatestAreaScreenForRect(benchmark::State& state) {
    benchmark::DoNotOptimize(kScreensInstalled);
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(RV_TScreen::greatestAreaScreenForRect(QOMakeRect(1400, 100, 200, 200)));
    }
}
BENCHMARK(BM_GreatestAreaScreenForRect)->Threads(1)->Threads(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
