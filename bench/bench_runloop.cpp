// Run loop and work queues: perform-to-run latency on the main loop, queue async throughput, and
// the parallel sort against std::sort and, where the toolchain has them (TBB), the parallel
// standard algorithms; the ratios are printed at the end.
#include "BenchSupport.h"

#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/parallel_sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#if ROVAN_BENCH_PARALLEL_STD
#include <execution>
#endif
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A perform posted on the main thread and served by the next loop turn.
void BM_MainLoopPerformToRun(benchmark::State& state) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    for (auto _ : state) {
        bool ran = false;
        loop->performBlock([&] { ran = true; });
        // The flag, not the number of turns, ends the wait. The block writes to a local of this
        // iteration, so the iteration must not end before the block has run.
        while (!ran)
            loop->runInMode(kQODefaultRunLoopMode, kQODistantFuture, true);
    }
}
BENCHMARK(BM_MainLoopPerformToRun);

// A perform posted from another thread: the post, the wake-up of the waiting loop and the serve.
void BM_MainLoopPerformToRunFromWorker(benchmark::State& state) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    // The main thread raises requests, the poster answers each raise with one post, and the posted
    // block raises served. Counters rather than flags mean nothing has to be reset between
    // iterations.
    std::atomic<int> requests{0};
    std::atomic<bool> quit{false};
    std::atomic<int> served{0};
    std::thread poster([&] {
        int seen = 0;
        while (!quit.load(std::memory_order_acquire)) {
            // The poster spins instead of sleeping, so waking it adds nothing to the measured
            // latency. Each pass also reads quit again, which is how the thread gets out when no
            // request is pending.
            if (requests.load(std::memory_order_acquire) == seen) continue;
            ++seen;
            loop->performBlock([&] { served.fetch_add(1, std::memory_order_release); });
        }
    });
    int expected = 0;
    for (auto _ : state) {
        ++expected;
        requests.store(expected, std::memory_order_release);
        // At most one request is outstanding: with expected at 3, the loop turns until the third
        // block has run. After the last iteration no posted block is left that could still refer
        // to these locals.
        while (served.load(std::memory_order_acquire) < expected)
            loop->runInMode(kQODefaultRunLoopMode, kQODistantFuture, true);
    }
    // Must come before the join, since the poster leaves its loop only on this flag.
    quit = true;
    poster.join();
}
// Wall time is what counts here: part of the work is on the poster's thread, and a main thread
// asleep in its loop uses no CPU time.
BENCHMARK(BM_MainLoopPerformToRunFromWorker)->UseRealTime();

// Items per second through a queue: a serial queue, a concurrent queue, and a global queue.
void BM_QueueAsyncThroughput(benchmark::State& state) {
    constexpr int kItems = 10000;
    // Set only for a queue created here, so that the release at the end leaves the global queue
    // alone.
    QODispatchQueue* own = nullptr;
    QODispatchQueue* q;
    switch (state.range(0)) {
    case 0:
        q = own = QODispatchQueue::Create("bench.serial", QODispatchQueueAttr::Serial());
        break;
    case 1:
        q = own = QODispatchQueue::Create("bench.concurrent", QODispatchQueueAttr::Concurrent());
        break;
    default:
        q = QODispatchQueue::globalQueue(kQOQoSClassDefault);
        break;
    }
    std::atomic<long> sink{0};
    for (auto _ : state) {
        QOGroup* group = QOGroup::Create();
        for (int i = 0; i < kItems; ++i)
            group->async(q, [&sink, i] { sink.fetch_add(i, std::memory_order_relaxed); });
        // Returns once all 10,000 items have run. They hold sink by reference, so nothing may
        // still be queued when the function goes on to leave.
        group->wait();
        group->release();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    if (own) own->release();
}
BENCHMARK(BM_QueueAsyncThroughput)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

// Keeps two sets, one for sizes up to 100,000 and one for larger sizes. Asking for another size in
// the same slot refills that vector, which changes what an earlier reference shows; the sizes used
// here, 100,000 and 1,000,000, fall in different slots.
const std::vector<std::string>& Strings(size_t n) {
    static std::vector<std::string> sSmall, sLarge;
    std::vector<std::string>& v = n <= 100000 ? sSmall : sLarge;
    if (v.size() != n) {
        // A fixed seed gives both sorts the same strings, in this run and the next.
        std::mt19937 rng(42);
        v.clear();
        v.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            // File-name-like strings: a shared prefix and a varying tail.
            std::string s = "IMG_";
            // 4 to 15 letters after the prefix, so 8 to 19 characters in all. Every comparison has
            // to get past the four shared ones first.
            size_t len = 4 + rng() % 12;
            for (size_t k = 0; k < len; ++k)
                s.push_back(static_cast<char>('a' + rng() % 26));
            v.push_back(std::move(s));
        }
    }
    return v;
}

void BM_SortStrings(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const bool parallel = state.range(1) != 0;
    const std::vector<std::string>& source = Strings(n);
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works in place, so each iteration needs a fresh unsorted copy; otherwise the
        // second one would time already sorted input. The copying itself is kept off the clock.
        std::vector<std::string> v = source;
        state.ResumeTiming();
        auto less = [](const std::string& a, const std::string& b) { return a < b; };
        if (parallel)
            rstd::parallel_sort(v.begin(), v.end(), less, nullptr);
        else
            std::sort(v.begin(), v.end(), less);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
    state.SetLabel(parallel ? "rstd::parallel_sort" : "std::sort");
}
// The second argument picks the sort: 0 for std::sort, 1 for the parallel one. Real time is used
// because CPU time of the calling thread would miss work done on other threads.
BENCHMARK(BM_SortStrings)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// As the data source sorts a folder's children: indices into per-item keys, with a cheap
// comparator that compares the keys of two indices.
struct IndexSort {
    std::vector<uint32_t> keys;
    std::vector<uint64_t> shuffled;
    explicit IndexSort(size_t n) : keys(n), shuffled(n) {
        std::mt19937 rng(7);
        for (auto& k : keys)
            k = rng();
        // Fills in 0 to n - 1 before shuffling, so the result is a permutation and every value in
        // it is a valid index into keys.
        for (size_t i = 0; i < n; ++i)
            shuffled[i] = i;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
    }
    static const IndexSort& Of(size_t n) {
        static std::map<size_t, IndexSort> sCache;
        auto it = sCache.find(n);
        // The costly construction happens only on a miss. Map nodes do not move, so references
        // handed out earlier stay valid when another size is added.
        if (it == sCache.end()) it = sCache.emplace(n, IndexSort(n)).first;
        return it->second;
    }
};

enum SortKind { kParallelSort, kStdSort, kStdSortPar };

// The sort is chosen at compile time, so no branch on the kind runs inside the timed part. The
// kStdSortPar case has a body, and is registered, only where the parallel algorithms are
// available.
template <SortKind kKind> void BM_SortIndices(benchmark::State& state) {
    const IndexSort& data = IndexSort::Of(static_cast<size_t>(state.range(0)));
    const uint32_t* keys = data.keys.data();
    auto less = [keys](uint64_t a, uint64_t b) { return keys[a] < keys[b]; };
    // Declared outside the loop so that, after the first iteration, refilling it reuses the same
    // buffer.
    std::vector<uint64_t> v;
    for (auto _ : state) {
        state.PauseTiming();
        v = data.shuffled;
        state.ResumeTiming();
        if constexpr (kKind == kParallelSort) {
            rstd::parallel_sort(v.begin(), v.end(), less, nullptr);
        } else if constexpr (kKind == kStdSort) {
            std::sort(v.begin(), v.end(), less);
        } else {
#if ROVAN_BENCH_PARALLEL_STD
            std::sort(std::execution::par, v.begin(), v.end(), less);
#endif
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortIndices<kParallelSort>)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SortIndices<kStdSort>)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
#if ROVAN_BENCH_PARALLEL_STD
BENCHMARK(BM_SortIndices<kStdSortPar>)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"100000", "1000000"}) {
        // Has to match the reported name exactly, for example
        // BM_SortIndices<kParallelSort>/100000/real_time; the last part is there because the
        // benchmarks are registered with UseRealTime.
        const std::string ours = std::string("BM_SortIndices<kParallelSort>/") + n + "/real_time";
        pairs.push_back({ours, std::string("BM_SortIndices<kStdSort>/") + n + "/real_time"});
#if ROVAN_BENCH_PARALLEL_STD
        pairs.push_back({ours, std::string("BM_SortIndices<kStdSortPar>/") + n + "/real_time"});
#endif
    }
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
