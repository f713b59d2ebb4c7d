// Preference reads: a domain's by-key read from one thread and from eight at once (the hot path of
// row drawing reads a boolean per row), and the same while another thread keeps writing.
#include "BenchSupport.h"

#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("defaults");

QOPreferencesDomain* BenchDomain() {
    static QOPreferencesDomain* const d = [] {
        QOAutoreleasePool pool;
        QOPreferencesDomain* domain = QOPreferencesDomain::domainNamed(QOSTR("com.meridane.rovan.bench"));
        // About as many keys as the library's domain holds.
        for (int i = 0; i < 230; ++i)
            domain->setObject_forKey(QONumber::numberWithInt(i),
                                     QOString::stringWithUTF8String(("Key" + std::to_string(i)).c_str()));
        domain->setObject_forKey(QOBoolean::True(), QOSTR("ShowItemInfo"));
        domain->synchronize();
        return domain;
    }();
    return d;
}

void BM_DomainRead(benchmark::State& state) {
    QOPreferencesDomain* d = BenchDomain();
    QOAutoreleasePool pool;
    for (auto _ : state)
        benchmark::DoNotOptimize(d->objectForKey(QOSTR("ShowItemInfo")));
}
BENCHMARK(BM_DomainRead)->Threads(1)->Threads(8);

// Reads while another thread writes a different key ten thousand times a second.
void BM_DomainReadWhileWriting(benchmark::State& state) {
    QOPreferencesDomain* d = BenchDomain();
    static std::atomic<bool> stop{false};
    static std::thread* writer = nullptr;
    if (state.thread_index() == 0) {
        stop = false;
        writer = new std::thread([d] {
            for (int i = 0; !stop.load(); ++i) {
                QOAutoreleasePool pool;
                d->setObject_forKey(QONumber::numberWithInt(i), QOSTR("Churn"));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    }
    {
        QOAutoreleasePool pool;
        long n = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(d->objectForKey(QOSTR("ShowItemInfo")));
            if (++n % 4096 == 0) {
                // A worker drains its pool between items; so does this loop, now and then.
                state.PauseTiming();
                pool.drain();
                state.ResumeTiming();
            }
        }
    }
    if (state.thread_index() == 0) {
        stop = true;
        writer->join();
        delete writer;
        writer = nullptr;
    }
}
BENCHMARK(BM_DomainReadWhileWriting)->Threads(1)->Threads(8);

} // namespace

BENCHMARK_MAIN();
