// The object model's hot paths: reference counting, autorelease, weak-pointer locks (against
// std::weak_ptr, the ratios printed at the end) and dictionary lookup by string key (as the view
// code does for every item of a large folder).
#include "BenchSupport.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <benchmark/benchmark.h>

#include <memory>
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

// Weak-reference locks of one live target, on one thread and on four threads locking the same
// object at once, against std::weak_ptr::lock. Each lock's strong reference is dropped before the
// next lock. The targets: a plain class (never torn down) and an adopter of the tear-down protocol
// (asked at every lock).
template <class T> struct SharedTarget {
    static inline T* object = nullptr;
    static void Make(const benchmark::State& state) {
        if (state.thread_index() == 0) object = static_cast<T*>((new T)->init());
    }
    static void Drop(const benchmark::State& state) {
        if (state.thread_index() == 0) {
            object->release();
            object = nullptr;
        }
    }
};

// The library's form: the answer is autoreleased into the caller's pool (drained every 1024).
template <class T> void BM_TQOWeakPtrLock(benchmark::State& state) {
    SharedTarget<T>::Make(state);
    {
        TQOWeakPtr<T> weak(SharedTarget<T>::object);
        QOAutoreleasePool pool;
        int pending = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(weak.Lock());
            if (++pending == 1024) {
                pool.drain();
                pending = 0;
            }
        }
    }
    SharedTarget<T>::Drop(state);
}
BENCHMARK(BM_TQOWeakPtrLock<RVBenchThing>)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_TQOWeakPtrLock<RVBenchTearable>)->Threads(1)->Threads(4)->UseRealTime();

// The answer held by a strong holder: no pool.
template <class T> void BM_TQOWeakPtrLockRef(benchmark::State& state) {
    SharedTarget<T>::Make(state);
    {
        TQOWeakPtr<T> weak(SharedTarget<T>::object);
        for (auto _ : state) {
            TQORef<T> strong = weak.LockRef();
            benchmark::DoNotOptimize(strong.get());
        }
    }
    SharedTarget<T>::Drop(state);
}
BENCHMARK(BM_TQOWeakPtrLockRef<RVBenchThing>)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_TQOWeakPtrLockRef<RVBenchTearable>)->Threads(1)->Threads(4)->UseRealTime();

// The platform layer's own weak holder.
void BM_QOWeakLock(benchmark::State& state) {
    SharedTarget<RVBenchThing>::Make(state);
    {
        QOWeak<RVBenchThing> weak(SharedTarget<RVBenchThing>::object);
        for (auto _ : state) {
            QOStrong<RVBenchThing> strong = weak.lock();
            benchmark::DoNotOptimize(strong.get());
        }
    }
    SharedTarget<RVBenchThing>::Drop(state);
}
BENCHMARK(BM_QOWeakLock)->Threads(1)->Threads(4)->UseRealTime();

// The peer.
struct StdThing {
    int value = 0;
};
std::shared_ptr<StdThing> gStdThing;

void BM_StdWeakPtrLock(benchmark::State& state) {
    if (state.thread_index() == 0) gStdThing = std::make_shared<StdThing>();
    {
        std::weak_ptr<StdThing> weak = gStdThing;
        for (auto _ : state) {
            std::shared_ptr<StdThing> strong = weak.lock();
            benchmark::DoNotOptimize(strong.get());
        }
    }
    if (state.thread_index() == 0) gStdThing.reset();
}
BENCHMARK(BM_StdWeakPtrLock)->Threads(1)->Threads(4)->UseRealTime();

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

int main(int argc, char** argv) {
    const std::string peer = "BM_StdWeakPtrLock/real_time";
    return rovanbench::RunWithRatios(
        argc, argv,
        rovanbench::PairsAtThreads({{"BM_TQOWeakPtrLock<RVBenchThing>/real_time", peer},
                                    {"BM_TQOWeakPtrLock<RVBenchTearable>/real_time", peer},
                                    {"BM_TQOWeakPtrLockRef<RVBenchThing>/real_time", peer},
                                    {"BM_TQOWeakPtrLockRef<RVBenchTearable>/real_time", peer},
                                    {"BM_QOWeakLock/real_time", peer}},
                                   {1, 4}));
}
