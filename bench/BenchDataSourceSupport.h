// What the benchmarks of the data source and of the browser views share: flat folders of realistic
// names, the data source made and served as a window would, and the main thread's longest stall.
#pragma once

#include "BenchSupport.h"
#include "RealisticFileNames.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/TString.h"
#include "Shared/TThread.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace rovanbench {

// A folder of `count` files with realistic names in the benchmark's folder, made once per process.
inline const std::string& FlatFolder(BenchFolders& root, size_t count) {
    static std::map<size_t, std::string> folders;
    auto it = folders.find(count);
    if (it != folders.end()) return it->second;
    const std::string path = root.root() + "/flat-" + std::to_string(count);
    mkdir(path.c_str(), 0755);
    const std::vector<std::string> names = strings_bench::RealisticNames(count, true);
    for (const std::string& name : names) {
        const int fd = open((path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!write(fd, name.data(), std::min<size_t>(name.size(), 16));
            close(fd);
        }
    }
    return folders.emplace(count, path).first->second;
}

inline TRENode NodeOf(const std::string& path) {
    return TRENode(TString(path.c_str(), path.size()), kKFURLPOSIXPathStyle, 0);
}

inline double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The main thread's longest stall: a 1 ms GLib timer on the main context (served in the common
// modes) records the longest gap between two of its ticks, less the 1 ms.
//
// With ROVAN_BENCH_STALLS=<ms> in the environment, every gap longer than that many milliseconds
// is printed to stderr with its start and end on the monotonic clock (the clock `perf record -k
// CLOCK_MONOTONIC` stamps its samples with), so that a profile can be cut to the long turns.
class StallMeter {
public:
    StallMeter() {
        if (const char* report = std::getenv("ROVAN_BENCH_STALLS")) fReportOverMs = std::atof(report);
        fLast = NowMs();
        fSource = g_timeout_add(1, &StallMeter::Tick, this);
    }
    ~StallMeter() { g_source_remove(fSource); }
    double longestStallMs() const { return std::max(0.0, fLongest - 1.0); }

private:
    static gboolean Tick(gpointer self) {
        auto* m = static_cast<StallMeter*>(self);
        const double now = NowMs();
        m->fLongest = std::max(m->fLongest, now - m->fLast);
        if (m->fReportOverMs > 0 && now - m->fLast - 1.0 > m->fReportOverMs)
            std::fprintf(stderr, "stall %.2f ms from %.6f to %.6f s\n", now - m->fLast - 1.0, m->fLast / 1000,
                         now / 1000);
        m->fLast = now;
        return G_SOURCE_CONTINUE;
    }
    guint fSource = 0;
    double fLast = 0;
    double fLongest = 0;
    double fReportOverMs = 0;
};

// Turns of the main loop (serving the data source's installs) until `done` holds; false when it
// still does not after two minutes (a broken data source must not hang the run).
template <class Done> bool SpinUntil(RV_TBrowserViewDataSource* ds, Done done) {
    const QOTimeInterval deadline = QOClockNow() + 120.0;
    while (!done()) {
        if (QOClockNow() > deadline) return false;
        QOAutoreleasePool pool;
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 0.05);
        ds->handlePendingCallBacks(0);
    }
    return true;
}

// Turns of the main loop, node events handled, until `done` holds; false after two minutes.
template <class Done> bool SpinWithNodeEventsUntil(Done done) {
    const QOTimeInterval deadline = QOClockNow() + 120.0;
    while (!done()) {
        if (QOClockNow() > deadline) return false;
        QOAutoreleasePool pool;
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 0.05);
        TNodeEventHandler::HandleNodeEvents();
    }
    return true;
}

inline bool Populated(RV_TBrowserViewDataSource* ds, const TRENode& folder) {
    return ds->containerNodeIsPopulated(folder) && !ds->isBusy();
}

// The least a view's first population needs, the peer of the views' change benchmarks: each of
// the folder's sorted children's index read once under one read lock, all inserted into an
// ordered set at once, once per turn of the state.
inline void RunIndexInsertPeer(benchmark::State& state, RV_TBrowserViewDataSource* dataSource,
                               const TRENode& folder) {
    TRENodeVector children;
    {
        StQOReadLock lock(dataSource);
        children = dataSource->sortedChildrenForContainerNode(folder);
    }
    for (auto _ : state) {
        QOAutoreleasePool turn;
        TRENodeOrderedSet set;
        QOMutableIndexSet* indexes = QOMutableIndexSet::indexSet();
        {
            StQOReadLock lock(dataSource);
            for (const TRENode& node : children)
                indexes->addIndex(QOUInteger(dataSource->indexForChild_forContainerNode(node, folder)));
        }
        set.InsertNodes(children, indexes);
        benchmark::DoNotOptimize(set.Size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

inline TQORef<RV_TBrowserViewDataSource> NewDataSource() {
    return Autorelease(new RV_TBrowserViewDataSource)
        ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags('dnam', true,
                                                                                             false, 0, false);
}

} // namespace rovanbench
