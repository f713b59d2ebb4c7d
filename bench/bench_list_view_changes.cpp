// The list view controller's change application over real folders of 1,000, 10,000 and 100,000
// files (the cells have bench_list_view.cpp): the list on the folder in an offscreen window (600
// points of rows visible, default columns), over the data source.
//
// - BM_ApplyFirstPopulation: the change applications of opening the folder (every child added
//   under the header row, in slices of one main run loop turn each for a large folder); counters
//   "longest_apply_ms", the longest single application (a change list or a slice), and
//   "stall_ms", the main thread's longest stall while the folder opened (data source and list
//   together), "opening_apply_ms", the longest of the applications that started the slices (the
//   rows' snapshot and what it starts) and of the first slices' turns after them (the first
//   rows and their views); beside BM_MirrorInsertPeer: the least that work needs, each child's
//   index read once from the data source under one read lock and all of them inserted into an
//   ordered set in one call. Counter "row_views": the row views the outline has afterwards (at
//   most the visible rows plus the table's margin).
// - BM_AddTenThousandToNinetyThousand: 10,000 files written into a folder of 90,000 the list
//   shows, the data source's announcements applied by dataSourceChanged, beside
//   BM_ApplyFirstPopulation/100000: the work of a change follows the rows it changes (goal about a
//   tenth). Counter "stall_ms": the main thread's longest stall while another thread writes the
//   files and they come into the list (data source and list together).
// Only dataSourceChanged and the population's slices are timed (the controller sums its calls as
// the data source's announcements and the slices' turns arrive): making the list, writing the
// files and taking them away are not.
#include "BenchDataSourceSupport.h"
#include "BenchSupport.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListView.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Platform/Object/QOIndexSet.h"
#include "Shared/TThread.h"
#include "support/ListViewTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <thread>

namespace {

rovanbench::BenchFolders gFolders("list-view");

// A list on a folder in an offscreen window; the controller sums the time its change
// applications take (applySeconds).
struct List {
    explicit List(const std::string& path) {
        folder = rovanbench::NodeOf(path);
        rovantest::ListViewHost::Options options;
        options.content = QORect{{0, 0}, {900, 600 + 28}};
        host = std::make_unique<rovantest::ListViewHost>(folder, options);
    }
    rovantest::RVTestListViewController* controller() const { return host->controller(); }
    size_t RowViews() const {
        size_t n = 0;
        host->outline()->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView*, QOInteger) { ++n; });
        return n;
    }
    size_t Children() const {
        StQOReadLock lock(host->dataSource());
        return host->dataSource()->numberOfSortedChildrenForContainerNode(folder);
    }

    TRENode folder;
    std::unique_ptr<rovantest::ListViewHost> host;
};

// The change applications of opening the folder, as the data source announced them.
void BM_ApplyFirstPopulation(benchmark::State& state) {
    const std::string& path = rovanbench::FlatFolder(gFolders, size_t(state.range(0)));
    double rowViews = 0, longestTurn = 0, stall = 0, opening = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        List list(path);
        {
            rovanbench::StallMeter meter;
            list.host->Open();
            list.host->WaitPopulated(300);
            stall = std::max(stall, meter.longestStallMs());
        }
        state.SetIterationTime(list.controller()->applySeconds);
        longestTurn = std::max(longestTurn, list.controller()->longestApplySeconds * 1000);
        opening = std::max(opening, list.controller()->openingApplySeconds * 1000);
        list.host->window()->displayIfNeeded();
        rowViews = double(list.RowViews());
    }
    state.counters["row_views"] = rowViews;
    state.counters["longest_apply_ms"] = longestTurn;
    state.counters["stall_ms"] = stall;
    state.counters["opening_apply_ms"] = opening;
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The least the first population needs: each child's index read once under one read lock, all
// inserted into an ordered set at once.
void BM_MirrorInsertPeer(benchmark::State& state) {
    QOAutoreleasePool pool;
    List list(rovanbench::FlatFolder(gFolders, size_t(state.range(0))));
    list.controller()->holdChanges = true;
    list.host->Open();
    list.host->WaitPopulated(300);
    rovanbench::RunIndexInsertPeer(state, list.host->dataSource(), list.folder);
}

// 10,000 files written into the 90,000-file folder the list shows: the change applications of
// their arrival. They are removed again between iterations.
void BM_AddTenThousandToNinetyThousand(benchmark::State& state) {
    QOAutoreleasePool pool;
    const std::string& path = rovanbench::FlatFolder(gFolders, 90000);
    List list(path);
    list.host->Open();
    list.host->WaitPopulated(300);
    double rowViews = 0, stall = 0;
    for (auto _ : state) {
        const double before = list.controller()->applySeconds;
        {
            // Written by another thread, as another program would, while the main thread serves
            // the data source and the list.
            rovanbench::StallMeter meter;
            std::thread writer([&path] {
                for (int i = 0; i < 10000; ++i) {
                    const std::string name = path + "/added " + std::to_string(i) + ".txt";
                    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd >= 0) close(fd);
                }
            });
            rovantest::ListViewHost::SpinUntil(
                [&] { return list.Children() == 100000 && !list.host->dataSource()->isBusy(); }, 300);
            writer.join();
            list.host->WaitIdle();
            stall = std::max(stall, meter.longestStallMs());
        }
        state.SetIterationTime(list.controller()->applySeconds - before);
        rowViews = double(list.RowViews());
        for (int i = 0; i < 10000; ++i)
            unlink((path + "/added " + std::to_string(i) + ".txt").c_str());
        rovantest::ListViewHost::SpinUntil(
            [&] { return list.Children() == 90000 && !list.host->dataSource()->isBusy(); }, 300);
        list.host->WaitIdle();
    }
    state.counters["row_views"] = rowViews;
    state.counters["stall_ms"] = stall;
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}

BENCHMARK(BM_ApplyFirstPopulation)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorInsertPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddTenThousandToNinetyThousand)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"1000", "10000", "100000"})
        pairs.push_back({std::string("BM_ApplyFirstPopulation/") + n + "/iterations:2/manual_time",
                         std::string("BM_MirrorInsertPeer/") + n});
    pairs.push_back({"BM_AddTenThousandToNinetyThousand/iterations:2/manual_time",
                     "BM_ApplyFirstPopulation/100000/iterations:2/manual_time"});
    pairs.push_back({"BM_ApplyFirstPopulation/100000/iterations:2/manual_time",
                     "BM_ApplyFirstPopulation/1000/iterations:2/manual_time"});
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
