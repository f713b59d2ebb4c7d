// Typed preference reads by registry number, from one thread and from eight at once: rows read
// preferences while they draw, so a read must answer from memory without contention. Each typed
// read runs beside its peer, a table of the same values in a std::unordered_map behind a
// std::shared_mutex, and the ratios are printed at the end.
#include "BenchSupport.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Shared/RV_TUserDefaults.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace {

rovanbench::BenchFolders gFolders("preferences");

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

// The peer: the values by id in a hash table behind a reader-writer lock, about as many as the
// registry has.
template <class T> class PeerTable {
public:
    PeerTable() {
        for (int id = 0; id < UDefaults::kRegistryCount; ++id)
            fValues.emplace(id, T(id));
    }
    T read(RegistryID id) const {
        std::shared_lock<std::shared_mutex> hold(fLock);
        auto it = fValues.find(int32_t(id));
        return it == fValues.end() ? T() : it->second;
    }

private:
    mutable std::shared_mutex fLock;
    std::unordered_map<int32_t, T> fValues;
};

template <class T> const PeerTable<T>& Peer() {
    static const PeerTable<T> sTable;
    return sTable;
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

void BM_PeerBool(benchmark::State& state) {
    const PeerTable<bool>& peer = Peer<bool>();
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.read(kSpringing));
}
BENCHMARK(BM_PeerBool)->Threads(1)->Threads(8);

void BM_SInt64ForRegID(benchmark::State& state) {
    Prepare();
    QOAutoreleasePool pool;
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TUserDefaults::sint64ForRegID(kSpringingDelay));
}
BENCHMARK(BM_SInt64ForRegID)->Threads(1)->Threads(8);

void BM_PeerSInt64(benchmark::State& state) {
    const PeerTable<int64_t>& peer = Peer<int64_t>();
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.read(kSpringingDelay));
}
BENCHMARK(BM_PeerSInt64)->Threads(1)->Threads(8);

void BM_FourCharCodeForRegID(benchmark::State& state) {
    Prepare();
    QOAutoreleasePool pool;
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TUserDefaults::fourCharCodeForRegID(kViewStyle));
}
BENCHMARK(BM_FourCharCodeForRegID)->Threads(1)->Threads(8);

void BM_PeerFourCharCode(benchmark::State& state) {
    const PeerTable<uint32_t>& peer = Peer<uint32_t>();
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.read(kViewStyle));
}
BENCHMARK(BM_PeerFourCharCode)->Threads(1)->Threads(8);

void BM_DoubleForRegIDTunable(benchmark::State& state) {
    Prepare();
    QOAutoreleasePool pool;
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TUserDefaults::doubleForRegID(kTunable));
}
BENCHMARK(BM_DoubleForRegIDTunable)->Threads(1)->Threads(8);

void BM_PeerDouble(benchmark::State& state) {
    const PeerTable<double>& peer = Peer<double>();
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.read(kTunable));
}
BENCHMARK(BM_PeerDouble)->Threads(1)->Threads(8);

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

// What a change costs the next typed read: every write makes a new generation of the domain, and
// the first read after it decodes the table again, here of a domain holding a value for every
// keyed record but one (as a well-used domain does), each in its stored form. Writes are rare
// beside reads; no peer.
void BM_TypedReadAfterAWrite(benchmark::State& state) {
    Prepare();
    static const bool filled = [] {
        QOAutoreleasePool pool;
        for (int i = 0; i < UDefaults::kRegistryCount; ++i) {
            RegistryID id = RegistryID(i);
            if (UDefaults::StrKey(id).Length() == 0 || id == kExtensionWarning) continue;
            if (RV_TUserDefaults::regIDExists(QOClassMsg{}, id)) continue;
            // The stored form of each kind: the default object, an empty collection.
            const QOObject* value = UDefaults::Value(id);
            if (!value && UDefaults::GetValueType(id) == UDefaults::kValueTypeArray) value = QOArray::array();
            if (!value) value = QODictionary::dictionary();
            RV_TUserDefaults::setObject_forRegID(QOClassMsg{}, value, id);
        }
        return true;
    }();
    (void)filled;
    QOAutoreleasePool pool;
    bool value = false;
    for (auto _ : state) {
        RV_TUserDefaults::setBool_forRegID(value = !value, kSpringing);
        benchmark::DoNotOptimize(RV_TUserDefaults::boolForRegID(kSpringing));
    }
}
BENCHMARK(BM_TypedReadAfterAWrite);

void BM_ShowAllFiles(benchmark::State& state) {
    Prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(RV_TUserDefaults::showAllFiles());
}
BENCHMARK(BM_ShowAllFiles)->Threads(1)->Threads(8);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv,
        rovanbench::PairsAtThreads({{"BM_BoolForRegID", "BM_PeerBool"},
                                    {"BM_BoolForRegIDDefault", "BM_PeerBool"},
                                    {"BM_SInt64ForRegID", "BM_PeerSInt64"},
                                    {"BM_FourCharCodeForRegID", "BM_PeerFourCharCode"},
                                    {"BM_DoubleForRegIDTunable", "BM_PeerDouble"}},
                                   {1, 8}));
}
