// Per-item date work of a large folder's date column and date grouping: calendar fields of an
// item's date in the default zone, and the today/yesterday test against the cached midnights.
#include "Platform/Text/QOCalendar.h"
#include "Shared/Tavin/TRelativeDates.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GregorianFieldsInDefaultZone(benchmark::State& state) {
    double at = 741484800.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QOAbsoluteTimeGetGregorianDate(at, nullptr));
        at += 3607.0;
    }
}
BENCHMARK(BM_GregorianFieldsInDefaultZone);

void BM_IsTodayOrYesterday(benchmark::State& state) {
    const double now = QOCalendarNow();
    double offset = 0;
    for (auto _ : state) {
        const TDate date(now - offset);
        benchmark::DoNotOptimize(IsToday(date) || IsYesterday(date));
        offset = offset > 4 * 86400.0 ? 0 : offset + 977.0;
    }
}
BENCHMARK(BM_IsTodayOrYesterday);

} // namespace

BENCHMARK_MAIN();
