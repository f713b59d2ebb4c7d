// The date and size texts of a list view's columns: 100,000 dates and sizes, formatted on one thread
// and from eight at once (item information is prepared on work queues), in two ways:
//
// - through the shared formatters' class operations, which serialize on the one recursive date
//   formatter lock;
// - through copies of the formatters, one per thread, used without any lock, as parallel callers do.
//
// Each is measured beside its peer in the same binary: a bare ICU loop per thread (udat_format of
// the medium date and short time, unum_formatDouble of the size's number, formatters made once per
// thread, into stack buffers). At the end the ratio of each to the peer is printed (from the
// medians when --benchmark_repetitions is given).
#include "BenchSupport.h"

#include "ItemInfo/RV_TDateFormatter.h"
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOCalendar.h"
#include "Shared/TRef.h"

#include <benchmark/benchmark.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr size_t kCount = 100000;
constexpr size_t kPoolEvery = 256;

struct Item {
    TQORef<QODate> date;
    TQORef<QONumber> size;
    double seconds;   // the date, for the peer
    double shownSize; // the size's number in its unit, for the peer
    bool tenths;      // whether the unit shows a fraction digit
};

const std::vector<Item>& Items() {
    static const std::vector<Item> sItems = [] {
        InitializeFormatter();
        std::vector<Item> items;
        items.reserve(kCount);
        uint64_t x = 88172645463325252ULL;
        for (size_t i = 0; i < kCount; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            QOAutoreleasePool pool;
            // Dates over twenty years, sizes from bytes to terabytes.
            const double seconds = 5e8 + static_cast<double>(x % 630720000ULL);
            const long long size = static_cast<long long>(x % (1ULL << (10 + i % 30)));
            unsigned long long divisor = 1;
            int unit = 0;
            while (unit < 6 && static_cast<unsigned long long>(size) >= divisor * 1000) {
                divisor *= 1000;
                ++unit;
            }
            items.push_back({TQORef<QODate>(QODate::dateWithTimeIntervalSinceReferenceDate(seconds)),
                             TQORef<QONumber>(QONumber::numberWithLongLong(size)), seconds,
                             static_cast<double>(size) / static_cast<double>(divisor), unit >= 2});
        }
        return items;
    }();
    return sItems;
}

// Ours: each item's date text by `dateText` and its size text by the column's size formatter.
template <class DateText> void OurLoop(benchmark::State& state, DateText dateText) {
    const auto& items = Items();
    TQORef<RV_TFileSizeFormatter> sizes;
    {
        QOAutoreleasePool pool;
        sizes = RV_TFileSizeFormatter::fileSizeFormatter();
    }
    for (auto _ : state) {
        for (size_t i = 0; i < items.size(); i += kPoolEvery) {
            QOAutoreleasePool pool;
            const size_t end = std::min(items.size(), i + kPoolEvery);
            for (size_t j = i; j < end; ++j) {
                benchmark::DoNotOptimize(dateText(items[j].date.get()));
                benchmark::DoNotOptimize(sizes->stringForObjectValue(items[j].size.get()));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}

void BM_DatesAndSizesThroughTheLock(benchmark::State& state) {
    OurLoop(state, [](const QODate* date) { return RV_TDateFormatter::mediumDateTime(date); });
}

void BM_DatesAndSizesWithCopies(benchmark::State& state) {
    TQORef<RV_TValidatingDateFormatter> mine = RV_TDateFormatter::mediumDateTimeFormatter(false);
    OurLoop(state, [&mine](const QODate* date) { return mine->stringForObjectValue(date); });
}

// The peer: ICU's formatters of the same locale and zone, made once per thread.
struct PeerFormatters {
    UDateFormat* date = nullptr;
    UNumberFormat* wholeUnits = OpenNumber(0);
    UNumberFormat* tenths = OpenNumber(1);

    PeerFormatters() {
        UErrorCode status = U_ZERO_ERROR;
        const std::u16string zone = u"UTC";
        date =
            udat_open(UDAT_SHORT, UDAT_MEDIUM, uloc_getDefault(), reinterpret_cast<const UChar*>(zone.data()),
                      static_cast<int32_t>(zone.size()), nullptr, 0, &status);
    }
    ~PeerFormatters() {
        udat_close(date);
        unum_close(wholeUnits);
        unum_close(tenths);
    }
    static UNumberFormat* OpenNumber(int digits) {
        UErrorCode status = U_ZERO_ERROR;
        UNumberFormat* f = unum_open(UNUM_DECIMAL, nullptr, 0, uloc_getDefault(), nullptr, &status);
        unum_setAttribute(f, UNUM_MAX_FRACTION_DIGITS, digits);
        unum_setAttribute(f, UNUM_MIN_FRACTION_DIGITS, digits);
        return f;
    }
};

void BM_PeerDatesAndSizes(benchmark::State& state) {
    const auto& items = Items();
    thread_local PeerFormatters peer;
    UChar buffer[96];
    for (auto _ : state) {
        for (const Item& item : items) {
            UErrorCode status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(udat_format(peer.date, (item.seconds + 978307200.0) * 1000.0, buffer,
                                                 static_cast<int32_t>(std::size(buffer)), nullptr, &status));
            status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(
                unum_formatDouble(item.tenths ? peer.tenths : peer.wholeUnits, item.shownSize, buffer,
                                  static_cast<int32_t>(std::size(buffer)), nullptr, &status));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}

// Each benchmark runs right before its peer at the same thread count, so that both meet the same
// load.
void Register() {
    for (int threads : {1, 8}) {
        benchmark::RegisterBenchmark("BM_DatesAndSizesThroughTheLock", BM_DatesAndSizesThroughTheLock)
            ->Threads(threads)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PeerDatesAndSizes/beside:ThroughTheLock", BM_PeerDatesAndSizes)
            ->Threads(threads)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_DatesAndSizesWithCopies", BM_DatesAndSizesWithCopies)
            ->Threads(threads)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PeerDatesAndSizes/beside:WithCopies", BM_PeerDatesAndSizes)
            ->Threads(threads)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    // One locale and zone for ours and the peer whatever the environment says.
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    QOTimeZoneSetDefaultName("UTC");
    (void)Items();
    Register();
    return rovanbench::RunWithRatios(
        argc, argv,
        rovanbench::PairsAtThreads(
            {{"BM_DatesAndSizesThroughTheLock/real_time",
              "BM_PeerDatesAndSizes/beside:ThroughTheLock/real_time"},
             {"BM_DatesAndSizesWithCopies/real_time", "BM_PeerDatesAndSizes/beside:WithCopies/real_time"}},
            {1, 8}));
}
