// Typed preference reads by registry number, from one thread and from eight at once: rows read
// preferences while they draw, so a read must answer from memory without contention.
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOString.h"
#include "Shared/RV_TUserDefaults.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The benchmarks keep their preference files in a folder of their own, removed at exit.
struct BenchFolders {
    std::string root;
    BenchFolders() {
        char templ[] = "/tmp/rovan-bench-preferences-XXXXXX";
        if (mkdtemp(templ)) root = templ;
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("ROVAN_MANAGED_DIR", (root + "/managed").c_str(), 1);
    }
    ~BenchFolders() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
} gFolders;

using RegistryID = UDefaults::RegistryID;

constexpr RegistryID kSpringing = RegistryID(24);        // bool, stored
constexpr RegistryID kExtensionWarning = RegistryID(25); // bool, nothing stored: the default
constexpr RegistryID kSpringingDelay = RegistryID(187);  // int, stored
constexpr RegistryID kViewStyle = RegistryID(184);       // code, stored as text
constexpr RegistryID kGroupViewBy = RegistryID(291);     // string, stored
constexpr RegistryID kTunable = RegistryID(215);         // keyless float

void Prepare() {
    static const bool prepared = [] {
        InitializeFormatter();
        QOAutoreleasePool pool;
        RV_TUserDefaults::setBool_forRegID(false, kSpringing);
        RV_TUserDefaults::setSInt64_forRegID(700, kSpringingDelay);
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', kViewStyle);
        RV_TUserDefaults::setString_forRegID(QOSTR("Kind"), kGroupViewBy);
        RV_TUserDefaults::synchronize(QOClassMsg{});
        return true;
    }();
    (void)prepared;
}

void BM_BoolForRegID(benchmark::State& state) {
    Prepare();
    QOAutoreleasePool pool;
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TUserDefaults::boolForRegID(kSpringing));
}
BENCHMARK(BM_BoolForRegID)->Threads(1)->Threads(8);

void BM_BoolForRegIDDefault(benchmark::State& state) {
    Prepare();
    QOAutoreleasePool pool;
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TUserDefaults::boolForRegID(kExtensionWarning));
}
BENCHMARK(BM_BoolForRegIDDefault)->Threads(1)->Threads(8);

void BM_SInt64ForRegID(benchmark::State& state) {
    Prepare();
    QOAutoreleasePool pool;
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TUserDefaults::sint64ForRegID(kSpringingDelay));
}
BENCHMARK(BM_SInt64ForRegID)->Threads(1)->Threads(8);

void BM_FourCharCodeForRegID(benchmark::State& state) {
    Prepare();
    QOAutoreleasePool pool;
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TUserDefaults::fourCharCodeForRegID(kViewStyle));
}
BENCHMARK(BM_FourCharCodeForRegID)->Threads(1)->Threads(8);

void BM_DoubleForRegIDTunable(benchmark::State& state) {
    Prepare();
    QOAutoreleasePool pool;
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TUserDefaults::doubleForRegID(kTunable));
}
BENCHMARK(BM_DoubleForRegIDTunable)->Threads(1)->Threads(8);

// A string read hands out an autoreleased object: the loop drains its pool now and then, as a
// run-loop turn or a work item would.
void BM_StringForRegID(benchmark::State& state) {
    Prepare();
    QOAutoreleasePool pool;
    long n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RV_TUserDefaults::stringForRegID(kGroupViewBy));
        if (++n % 4096 == 0) {
            state.PauseTiming();
            pool.drain();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_StringForRegID)->Threads(1)->Threads(8);

void BM_ShowAllFiles(benchmark::State& state) {
    Prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TUserDefaults::showAllFiles());
}
BENCHMARK(BM_ShowAllFiles)->Threads(1)->Threads(8);

} // namespace

BENCHMARK_MAIN();
