// Cross-thread calls on the hot paths of node-event batches: a run-soon call from post to run on
// the main thread (against a GLib idle source on the same main context, its peer; the ratio is
// printed at the end), and a synchronous main-thread call made from a worker, round trip. All run
// on the process's first thread, which is the main thread and serves the main run loop.
#include "BenchSupport.h"

#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TRunSoon.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <atomic>

namespace {

// Serves the main run loop until `done` is set. The code that sets it also stops the loop, so a
// run ends as soon as the work is done (timers alone do not end a run).
void ServeMainLoopUntil(const std::atomic<bool>& done) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    while (!done.load(std::memory_order_acquire))
        loop->runInMode(kQODefaultRunLoopMode, 0.01, true);
}

void Finish(std::atomic<bool>& done) {
    done.store(true, std::memory_order_release);
    QORunLoop::mainRunLoop()->stop();
}

// Post on the main thread, then serve the loop until the call has run: the latency a deferred
// update waits, so real time.
void BM_RunSoonPostToRun(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<bool> ran{false};
        TRunSoon::Post([&ran] { Finish(ran); });
        ServeMainLoopUntil(ran);
    }
}
BENCHMARK(BM_RunSoonPostToRun)->UseRealTime();

// The peer: an idle source added to the main context and served by iterating it.
void BM_GIdleAddPostToRun(benchmark::State& state) {
    for (auto _ : state) {
        bool ran = false;
        g_idle_add(
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &ran);
        while (!ran)
            g_main_context_iteration(nullptr, TRUE);
    }
}
BENCHMARK(BM_GIdleAddPostToRun)->UseRealTime();

// A batch of run-soon calls posted at once, then served.
void BM_RunSoonBatch(benchmark::State& state) {
    const int64_t count = state.range(0);
    for (auto _ : state) {
        std::atomic<int64_t> ran{0};
        std::atomic<bool> all{false};
        for (int64_t i = 0; i < count; ++i)
            TRunSoon::Post([&] {
                if (ran.fetch_add(1) + 1 == count) Finish(all);
            });
        ServeMainLoopUntil(all);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RunSoonBatch)->Arg(100)->Arg(1000);

void BM_CallOnMainThreadRoundTripFromWorker(benchmark::State& state) {
    QODispatchQueue* queue = QODispatchQueue::globalQueue(kQOQoSClassDefault);
    for (auto _ : state) {
        std::atomic<bool> done{false};
        queue->async([&done] {
            int answer = 0;
            CallOnMainThreadHelper(rstd::unique_function<void()>([&answer] { answer = 1; }), false);
            benchmark::DoNotOptimize(answer);
            Finish(done);
        });
        ServeMainLoopUntil(done);
    }
}
BENCHMARK(BM_CallOnMainThreadRoundTripFromWorker);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_RunSoonPostToRun/real_time", "BM_GIdleAddPostToRun/real_time"}});
}
