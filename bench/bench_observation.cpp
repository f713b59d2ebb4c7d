// Observation and notification hot paths: setters that announce (with and without observers),
// reading a property by key, posting to many observers (one per item of a large folder), and
// string-table lookups.
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class BenchItem : public QOObject {
    QO_CLASS(BenchItem, QOObject)
public:
    int size() const { return fSize; }
    void setSize(int s) {
        // The assignment runs inside the callback, so the announcement can surround it. The key
        // has to match the property name registered for the class below.
        QOChangeValueForKey(this, QOSTR("size"), [&] { fSize = s; });
    }
    // Reached through the "noted:" selector; it does almost nothing, so the posting benchmarks
    // measure mostly delivery.
    void noted(QONotification*) { ++fNoted; }
    long fNoted = 0;

private:
    int fSize = 0;
};

// These strings tie the names to the C++ members: "size" is what valueForKey and the observers
// use, "noted:" what the notification center is given.
QO_DEFINE_CLASS(BenchItem, QOObject)
QO_PROPERTY("size", size, setSize)
QO_METHOD(noted, "noted:")
QO_END_CLASS

class BenchObserver : public QOObject {
    QO_CLASS(BenchObserver, QOObject)
public:
    long heard = 0;
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                        void*) override {
        ++heard;
    }
};
QO_DEFINE_CLASS(BenchObserver, QOObject)
QO_END_CLASS

void BM_SetterWithoutObservers(benchmark::State& state) {
    // Adopt takes over the reference that new returns, so the holder's release at scope end is the
    // last one and no extra retain is needed.
    auto item = QOStrong<BenchItem>::Adopt(new BenchItem);
    // Counting up gives each call a value different from the stored one, so every timed call is a
    // real change.
    int i = 0;
    for (auto _ : state)
        item->setSize(++i);
}
BENCHMARK(BM_SetterWithoutObservers);

// Observers of other keys only: the setter still looks, and finds none for its key.
void BM_SetterWithObserversOfOtherKeys(benchmark::State& state) {
    auto item = QOStrong<BenchItem>::Adopt(new BenchItem);
    auto obs = QOStrong<BenchObserver>::Adopt(new BenchObserver);
    std::vector<QOStrong<QOString>> keys;
    for (int k = 0; k < 8; ++k) {
        std::string key = "other" + std::to_string(k);
        // The vector keeps the key strings alive until the removal loop, which passes the same
        // objects again. The keys are other0 to other7, so none equals "size".
        keys.push_back(QOStrong<QOString>::Adopt(QOString::newWithUTF8String(key.c_str())));
        item->addObserver_forKeyPath_options_context(obs.get(), keys.back().get(), 0, nullptr);
    }
    int i = 0;
    for (auto _ : state)
        item->setSize(++i);
    // Locals are destroyed in reverse order, so the observer would go before the item that has it
    // registered; removing it first avoids that.
    for (auto& k : keys)
        item->removeObserver_forKeyPath(obs.get(), k.get());
}
BENCHMARK(BM_SetterWithObserversOfOtherKeys);

void BM_SetterWithOldNewObserver(benchmark::State& state) {
    QOAutoreleasePool pool;
    auto item = QOStrong<BenchItem>::Adopt(new BenchItem);
    auto obs = QOStrong<BenchObserver>::Adopt(new BenchObserver);
    // With both options set, every change has to supply two values: the third call, for example,
    // reports 2 as old and 3 as new.
    item->addObserver_forKeyPath_options_context(
        obs.get(), QOSTR("size"), QOKeyValueObservingOptionOld | QOKeyValueObservingOptionNew, nullptr);
    int i = 0;
    for (auto _ : state) {
        item->setSize(++i);
        // Draining in each iteration stops autoreleased objects from piling up over the run; the
        // cost of the drain is part of the measured time.
        pool.drain();
    }
    item->removeObserver_forKeyPath(obs.get(), QOSTR("size"));
}
BENCHMARK(BM_SetterWithOldNewObserver);

void BM_ValueForKey(benchmark::State& state) {
    QOAutoreleasePool pool;
    auto item = QOStrong<BenchItem>::Adopt(new BenchItem);
    item->setSize(7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(item->valueForKey(QOSTR("size")));
        pool.drain();
    }
}
BENCHMARK(BM_ValueForKey);

// N items each observe one name with itself as the object filter; one item posts.
void BM_PostToOneOfManyFilteredObservers(benchmark::State& state) {
    // A center of its own keeps observers from other benchmarks out of the figures.
    auto center = QOStrong<QONotificationCenter>::Adopt((new QONotificationCenter)->init());
    std::vector<QOStrong<BenchItem>> items;
    for (long i = 0; i < state.range(0); ++i) {
        items.push_back(QOStrong<BenchItem>::Adopt(new BenchItem));
        // Each item is both the observer and the sender it listens for, so a post from one item
        // calls noted on that item alone, however many are registered.
        center->addObserver_selector_name_object(items.back().get(), QOSel("noted:"), QOSTR("ItemChanged"),
                                                 items.back().get());
    }
    // The poster sits in the middle of the registration order: items[5] of 10, items[5000] of
    // 10,000.
    BenchItem* poster = items[items.size() / 2].get();
    for (auto _ : state)
        center->postNotificationName_object(QOSTR("ItemChanged"), poster);
    for (auto& it : items)
        center->removeObserver(it.get());
}
// One observer is notified at both sizes, so a difference between the two figures comes from the
// number registered, not from deliveries.
BENCHMARK(BM_PostToOneOfManyFilteredObservers)->Arg(10)->Arg(10000);

// N items observe one name from any sender; each post reaches all of them.
void BM_PostToManyObservers(benchmark::State& state) {
    auto center = QOStrong<QONotificationCenter>::Adopt((new QONotificationCenter)->init());
    std::vector<QOStrong<BenchItem>> items;
    for (long i = 0; i < state.range(0); ++i) {
        items.push_back(QOStrong<BenchItem>::Adopt(new BenchItem));
        center->addObserver_selector_name_object(items.back().get(), QOSel("noted:"), QOSTR("AllChanged"),
                                                 nullptr);
    }
    for (auto _ : state)
        center->postNotificationName_object(QOSTR("AllChanged"), nullptr);
    // Counts deliveries, not posts: with 10,000 observers, one iteration adds 10,000 items to the
    // rate.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The items vector is destroyed before the center, so the observers are taken out while both
    // still exist.
    for (auto& it : items)
        center->removeObserver(it.get());
}
BENCHMARK(BM_PostToManyObservers)->Arg(10)->Arg(10000);

// Adding then removing N observers of one name.
void BM_AddAndRemoveManyObservers(benchmark::State& state) {
    auto center = QOStrong<QONotificationCenter>::Adopt((new QONotificationCenter)->init());
    std::vector<QOStrong<BenchItem>> items;
    for (long i = 0; i < state.range(0); ++i)
        items.push_back(QOStrong<BenchItem>::Adopt(new BenchItem));
    for (auto _ : state) {
        // The items are built before timing. Every iteration removes all it added, in the same
        // order, so the next one starts from an empty center again.
        for (auto& it : items)
            center->addObserver_selector_name_object(it.get(), QOSel("noted:"), QOSTR("Row"), nullptr);
        for (auto& it : items)
            center->removeObserver(it.get());
    }
    // One processed item stands for an add together with its remove.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddAndRemoveManyObservers)->Arg(10000);

void BM_StringTableLookup(benchmark::State& state) {
    namespace fs = std::filesystem;
    // The process id keeps runs going on at the same time out of each other's folders.
    fs::path dir = fs::temp_directory_path() / ("rovan-bench-strings-" + std::to_string(getpid()));
    fs::create_directories(dir / "strings");
    {
        // The enclosing block closes the stream, which flushes the table to disk before the bundle
        // reads it. Lines look like "key500 = Text number 500".
        std::ofstream out(dir / "strings" / "Localizable.txt");
        for (int i = 0; i < 1000; ++i)
            out << "key" << i << " = Text number " << i << "\n";
    }
    QOAutoreleasePool pool;
    QOBundle* bundle = QOBundle::bundleWithPath(QOString::stringWithUTF8String(dir.c_str()));
    // This reference keeps the bundle alive independently of the pool and is given back after the
    // loop, before the folder is deleted.
    bundle->retain();
    bundle->localizedStringForKey_value_table(QOSTR("key1"), nullptr, nullptr); // loads the table
    for (auto _ : state)
        benchmark::DoNotOptimize(
            bundle->localizedStringForKey_value_table(QOSTR("key500"), QOSTR("+++"), nullptr));
    bundle->release();
    fs::remove_all(dir);
}
BENCHMARK(BM_StringTableLookup);

} // namespace

// The macro defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
