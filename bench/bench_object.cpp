// The object model's hot paths: reference counting, autorelease, weak-pointer locks and
// dictionary lookup by string key (as the view code does for every item of a large folder).
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

class RVBenchThing : public QOObject {
    QO_CLASS(RVBenchThing, QOObject)
};
QO_DEFINE_CLASS(RVBenchThing, QOObject)
QO_END_CLASS

class RVBenchTearable : public QOObject, public TMarkTornDown {
    QO_CLASS(RVBenchTearable, QOObject)
public:
    bool isTornDown() const override { return fTornDown; }
    void setTornDown(bool tornDown) override { fTornDown = tornDown; }

private:
    bool fTornDown = false;
};
QO_DEFINE_CLASS(RVBenchTearable, QOObject)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

void BM_RetainRelease(benchmark::State& state) {
    QOObject* o = (new RVBenchThing)->init();
    for (auto _ : state) {
        o->retain();
        o->release();
    }
    o->release();
}
BENCHMARK(BM_RetainRelease);

// One retain handed to the innermost pool; the pool drains every 1024 objects.
void BM_AutoreleaseInPool(benchmark::State& state) {
    QOObject* o = (new RVBenchThing)->init();
    QOAutoreleasePool pool;
    int pending = 0;
    for (auto _ : state) {
        o->retain()->autorelease();
        if (++pending == 1024) {
            pool.drain();
            pending = 0;
        }
    }
    pool.drain();
    o->release();
}
BENCHMARK(BM_AutoreleaseInPool);

// A pool opened and closed around one autorelease (the shape of a queue item or a Lock).
void BM_PoolScope(benchmark::State& state) {
    QOObject* o = (new RVBenchThing)->init();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        o->retain()->autorelease();
    }
    o->release();
}
BENCHMARK(BM_PoolScope);

// Lock of a live target: a plain class (asked by selector) and an adopter of the tear-down
// protocol (asked through the protocol).
template <class T> void BM_WeakPtrLock(benchmark::State& state) {
    T* o = static_cast<T*>((new T)->init());
    TQOWeakPtr<T> weak(o);
    QOAutoreleasePool pool;
    int pending = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(weak.Lock());
        if (++pending == 1024) {
            pool.drain();
            pending = 0;
        }
    }
    pool.drain();
    o->release();
}
BENCHMARK(BM_WeakPtrLock<RVBenchThing>);
BENCHMARK(BM_WeakPtrLock<RVBenchTearable>);

void BM_WeakPtrLockGone(benchmark::State& state) {
    RVBenchThing* o = static_cast<RVBenchThing*>((new RVBenchThing)->init());
    TQOWeakPtr<RVBenchThing> weak(o);
    o->release();
    for (auto _ : state)
        benchmark::DoNotOptimize(weak.Lock());
}
BENCHMARK(BM_WeakPtrLockGone);

// Lookup in a dictionary of N string keys with key objects equal to, but not identical with,
// the stored ones.
void BM_DictionaryLookupByStringKey(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<QOString*> keys, probes;
    std::vector<const QOObject*> keyObjects, values;
    for (size_t i = 0; i < count; ++i) {
        std::string name = "Item name " + std::to_string(i) + ".txt";
        keys.push_back(QOString::newWithUTF8String(name.c_str()));
        keyObjects.push_back(keys.back());
        probes.push_back(QOString::newWithUTF8String(name.c_str()));
        values.push_back((new RVBenchThing)->init());
    }
    QODictionary* dictionary =
        QODictionary::newWithObjects_forKeys_count(values.data(), keyObjects.data(), count);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dictionary->objectForKey(probes[i]));
        if (++i == count) i = 0;
    }
    dictionary->release();
    for (size_t k = 0; k < count; ++k) {
        keys[k]->release();
        probes[k]->release();
        values[k]->release();
    }
}
BENCHMARK(BM_DictionaryLookupByStringKey)->Arg(100)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
