// The number and size texts of a list view's columns: the localized integer and fractional number
// of each item, and the size text of each of 10,000 items, on one thread and from eight at once
// (item information is prepared on work queues).
//
// Each is measured beside a peer in the same binary: the bare ICU formatting loop the text rests
// on (unum_formatInt64 / unum_formatDouble into a stack buffer, with formatters made once per
// thread, the displayed values computed beforehand). At the end the ratio of each to its peer is
// printed (from the medians when --benchmark_repetitions is given), and how each scales from one
// thread to eight. On a busy machine add --benchmark_enable_random_interleaving=true, so that
// the repetitions of a benchmark and of its peer meet the same load.
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Shared/TRef.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOFileSizeText.h"

#include <benchmark/benchmark.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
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

// Fractional numbers as a column shows them: up to two fraction digits.
const std::vector<double>& Fractions() {
    static const std::vector<double> sFractions = [] {
        std::vector<double> fractions;
        for (long long size : Sizes())
            fractions.push_back(static_cast<double>(size % 100000) / 64.0);
        return fractions;
    }();
    return sFractions;
}

// What a size column shows of each size: the number in its decimal unit, rounded half up, and its
// fraction digits (bytes and KB whole, larger units one), for the peer to format. A size that
// rounds up into the next unit stays in its own here: the peer's work is the same.
struct ShownSize {
    double value;
    int digits;
};

const std::vector<ShownSize>& ShownSizes() {
    static const std::vector<ShownSize> sShown = [] {
        std::vector<ShownSize> shown;
        for (long long size : Sizes()) {
            const unsigned long long bytes = static_cast<unsigned long long>(size);
            unsigned long long divisor = 1;
            int unit = 0;
            while (unit < 6 && bytes >= divisor * 1000) {
                divisor *= 1000;
                ++unit;
            }
            const unsigned long long step = unit >= 2 ? divisor / 10 : divisor;
            const unsigned long long steps = (bytes + step / 2) / step;
            shown.push_back({unit >= 2 ? static_cast<double>(steps) / 10.0 : static_cast<double>(steps),
                             unit >= 2 ? 1 : 0});
        }
        return shown;
    }();
    return sShown;
}

// -- The peer: ICU formatters of the current locale, made once per thread.

struct PeerFormatters {
    UNumberFormat* grouping = Open(3, 0);   // integers: the decimal style
    UNumberFormat* wholeUnits = Open(0, 0); // bytes and KB
    UNumberFormat* tenths = Open(1, 0);     // MB and larger
    UNumberFormat* twoDigits = Open(2, 0);  // fractional numbers

    ~PeerFormatters() {
        for (UNumberFormat* f : {grouping, wholeUnits, tenths, twoDigits})
            unum_close(f);
    }
    static UNumberFormat* Open(int maximumDigits, int minimumDigits) {
        UErrorCode status = U_ZERO_ERROR;
        UNumberFormat* f = unum_open(UNUM_DECIMAL, nullptr, 0, uloc_getDefault(), nullptr, &status);
        unum_setAttribute(f, UNUM_MAX_FRACTION_DIGITS, maximumDigits);
        unum_setAttribute(f, UNUM_MIN_FRACTION_DIGITS, minimumDigits);
        return f;
    }
};

PeerFormatters& Peer() {
    thread_local PeerFormatters formatters;
    return formatters;
}

// Our loop: the text of each value, made by `text`.
template <class Value, class Text>
void TextLoop(benchmark::State& state, const std::vector<Value>& values, Text text) {
    for (auto _ : state)
        for (const Value& value : values)
            benchmark::DoNotOptimize(text(value));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

// The peer's loop: `format` writes the text of each value into a buffer on the stack.
template <class Value, class Format>
void PeerLoop(benchmark::State& state, const std::vector<Value>& values, Format format) {
    UChar buffer[64];
    for (auto _ : state) {
        for (const Value& value : values) {
            UErrorCode status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(format(value, buffer, static_cast<int32_t>(std::size(buffer)), &status));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

// -- Integers and fractional numbers.

void BM_IntegerText(benchmark::State& state) {
    TextLoop(state, Sizes(), [](long long value) { return TAsNumber().FormatAsString(value); });
}

void BM_PeerIntegerText(benchmark::State& state) {
    UNumberFormat* f = Peer().grouping;
    PeerLoop(state, Sizes(), [f](long long value, UChar* out, int32_t capacity, UErrorCode* status) {
        return unum_formatInt64(f, value, out, capacity, nullptr, status);
    });
}

void BM_FractionText(benchmark::State& state) {
    TextLoop(state, Fractions(), [](double value) { return TAsNumber::FloatAsString(value, 2, false); });
}

void BM_PeerFractionText(benchmark::State& state) {
    UNumberFormat* f = Peer().twoDigits;
    PeerLoop(state, Fractions(), [f](double value, UChar* out, int32_t capacity, UErrorCode* status) {
        return unum_formatDouble(f, value, out, capacity, nullptr, status);
    });
}

// -- Sizes.

// The list view's column formatter: a number object in, an autoreleased string out.
void BM_FileSizeText(benchmark::State& state) {
    TQORef<RV_TFileSizeFormatter> formatter;
    {
        QOAutoreleasePool pool;
        formatter = RV_TFileSizeFormatter::fileSizeFormatter();
    }
    const auto& sizes = Sizes();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (long long s : sizes)
            benchmark::DoNotOptimize(formatter->stringForObjectValue(QONumber::numberWithLongLong(s)));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
}

// The text layer's size text alone: no number object in, the string released at once.
void BM_SizeTextFunction(benchmark::State& state) {
    TextLoop(state, Sizes(), [](long long size) {
        return TAutoRef<QOString*>(QOCreateFileSizeText(size, kQOFileSizeDecimalUnits)).get() != nullptr;
    });
}

void BM_KilobyteText(benchmark::State& state) {
    TextLoop(state, Sizes(), [](long long size) { return TAsKB::FormatAsStringDetails(size, false); });
}

void BM_PeerSizeText(benchmark::State& state) {
    PeerFormatters& peer = Peer();
    PeerLoop(state, ShownSizes(),
             [&peer](const ShownSize& shown, UChar* out, int32_t capacity, UErrorCode* status) {
                 return unum_formatDouble(shown.digits ? peer.tenths : peer.wholeUnits, shown.value, out,
                                          capacity, nullptr, status);
             });
}

// -- Reading.

void BM_IntegerRead(benchmark::State& state) {
    (void)Sizes();
    const TString text("Report 1,234,567");
    for (auto _ : state) {
        long long value = 0;
        benchmark::DoNotOptimize(TAsNumber().FormatAsNumber(text, 7, value));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PeerIntegerRead(benchmark::State& state) {
    (void)Sizes();
    const std::u16string text = u"1,234,567";
    UNumberFormat* f = Peer().grouping;
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t position = 0;
        benchmark::DoNotOptimize(unum_parseInt64(f, reinterpret_cast<const UChar*>(text.data()),
                                                 static_cast<int32_t>(text.size()), &position, &status));
    }
    state.SetItemsProcessed(state.iterations());
}

// -- Registration and ratios.

struct Pair {
    const char* name;
    void (*ours)(benchmark::State&);
    const char* peerName;
    void (*peer)(benchmark::State&);
};

const Pair kPairs[] = {
    {"BM_IntegerText", BM_IntegerText, "BM_PeerIntegerText", BM_PeerIntegerText},
    {"BM_FractionText", BM_FractionText, "BM_PeerFractionText", BM_PeerFractionText},
    {"BM_FileSizeText", BM_FileSizeText, "BM_PeerSizeText/beside:FileSizeText", BM_PeerSizeText},
    {"BM_SizeTextFunction", BM_SizeTextFunction, "BM_PeerSizeText/beside:SizeTextFunction", BM_PeerSizeText},
    {"BM_KilobyteText", BM_KilobyteText, "BM_PeerSizeText/beside:KilobyteText", BM_PeerSizeText},
    {"BM_IntegerRead", BM_IntegerRead, "BM_PeerIntegerRead", BM_PeerIntegerRead},
};
constexpr int kThreadCounts[] = {1, 8};

// Each benchmark runs right before its peer at the same thread count, so that both meet the same
// load; the size peer runs again beside each size benchmark, under a name of its own.
void RegisterPairs() {
    for (const Pair& pair : kPairs)
        for (int threads : kThreadCounts) {
            benchmark::RegisterBenchmark(pair.name, pair.ours)->Threads(threads)->UseRealTime();
            benchmark::RegisterBenchmark(pair.peerName, pair.peer)->Threads(threads)->UseRealTime();
        }
}

// The console report, then each benchmark against its peer.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) continue;
            // The median replaces the single runs before it.
            const Key key{run.run_name.function_name, run.threads};
            if (median || !fMedian.count(key)) fRate[key] = rate->second.value;
            if (median) fMedian[key] = true;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nTime per item against the peer (target 1.30x or less); items/s from 1 to 8 threads\n");
        for (const Pair& pair : kPairs) {
            std::printf("  %-20s", pair.name);
            for (int threads : kThreadCounts) {
                const double o = Rate(pair.name, threads), p = Rate(pair.peerName, threads);
                if (o > 0 && p > 0)
                    std::printf("  threads:%d %5.2fx", threads, p / o);
                else
                    std::printf("  threads:%d     - ", threads);
            }
            const double o1 = Rate(pair.name, 1), o8 = Rate(pair.name, 8);
            const double p1 = Rate(pair.peerName, 1), p8 = Rate(pair.peerName, 8);
            if (o1 > 0 && o8 > 0 && p1 > 0 && p8 > 0)
                std::printf("   scaling %5.2fx (peer %5.2fx)", o8 / o1, p8 / p1);
            std::printf("\n");
        }
        std::fflush(stdout);
    }

private:
    using Key = std::pair<std::string, int64_t>;
    double Rate(const char* name, int64_t threads) const {
        auto found = fRate.find(Key{name, threads});
        return found == fRate.end() ? 0 : found->second;
    }
    std::map<Key, double> fRate;
    std::map<Key, bool> fMedian;
};

} // namespace

int main(int argc, char** argv) {
    // One locale for ours and the peer whatever the environment says: the grouping separators of
    // en_US, as a user's columns show them.
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterPairs();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
