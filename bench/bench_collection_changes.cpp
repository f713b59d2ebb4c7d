// The collection browser base's change application (dataSourceChanged: one batch of the
// collection view per change list) over real folders of 1,000, 10,000 and 100,000 files, in an
// offscreen window of 640 x 400 points of 100 x 100 items, over the data source.
//
// - BM_CollectionApplyFirstPopulation: the change applications of opening the folder (every child
//   inserted into the target's section); counters "longest_apply_ms", the longest single
//   application, "batches_per_list" (1 when every change list became one batch) and "items_made"
//   (at most the visible items plus the margin);
// - BM_CollectionApplyReSort: the change applications of a re-sort of every child the other way in
//   keep-arranged mode (one move per child, one batch);
// - beside both, BM_CollectionIndexPeer: the least that work needs, each child's index read once
//   from the data source under one read lock and all of them inserted into an ordered set in one
//   call.
// Only dataSourceChanged is timed (the controller sums its calls as the data source's
// announcements arrive): making the view, writing the files and listing them are not.
#include "BenchDataSourceSupport.h"
#include "BenchSupport.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Platform/Object/QOIndexSet.h"
#include "Shared/TThread.h"
#include "support/CollectionViewTestSupport.h"

#include <algorithm>
#include <memory>

namespace {

rovanbench::BenchFolders gCollectionFolders("collection-changes");

struct BenchCollection {
    explicit BenchCollection(const std::string& path) {
        folder = rovanbench::NodeOf(path);
        collectiontest::CollectionHost::Options options;
        host = std::make_unique<collectiontest::CollectionHost>(folder, options);
    }
    collectiontest::FixtureCollectionController* controller() const { return host->controller(); }
    size_t Children() const {
        StQOReadLock lock(host->dataSource());
        return host->dataSource()->numberOfSortedChildrenForContainerNode(folder);
    }

    TRENode folder;
    std::unique_ptr<collectiontest::CollectionHost> host;
};

void BM_CollectionApplyFirstPopulation(benchmark::State& state) {
    const std::string& path = rovanbench::FlatFolder(gCollectionFolders, size_t(state.range(0)));
    double longest = 0, batchesPerList = 0, itemsMade = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        BenchCollection shown(path);
        shown.host->OpenAndWait(300);
        shown.host->Realise();
        state.SetIterationTime(shown.controller()->applySeconds);
        longest = std::max(longest, shown.controller()->longestApplySeconds * 1000);
        const int lists = std::max(1, shown.controller()->appliedChangeLists);
        batchesPerList = double(shown.host->view()->batches) / lists;
        itemsMade = double(shown.host->view()->_itemsMade());
    }
    state.counters["longest_apply_ms"] = longest;
    state.counters["batches_per_list"] = batchesPerList;
    state.counters["items_made"] = itemsMade;
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_CollectionApplyReSort(benchmark::State& state) {
    QOAutoreleasePool pool;
    BenchCollection shown(rovanbench::FlatFolder(gCollectionFolders, size_t(state.range(0))));
    shown.host->OpenAndWait(300);
    shown.host->Realise();
    bool ascending = true;
    double longest = 0;
    for (auto _ : state) {
        const double before = shown.controller()->applySeconds;
        const double longestBefore = shown.controller()->longestApplySeconds;
        shown.controller()->longestApplySeconds = 0;
        ascending = !ascending;
        shown.host->dataSource()->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', ascending,
                                                                                                 false, {});
        shown.host->WaitIdle(300);
        state.SetIterationTime(shown.controller()->applySeconds - before);
        longest = std::max(longest, shown.controller()->longestApplySeconds * 1000);
        shown.controller()->longestApplySeconds = std::max(longestBefore, shown.controller()->longestApplySeconds);
    }
    state.counters["longest_apply_ms"] = longest;
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The least the first population needs: each child's index read once under one read lock, all
// inserted into an ordered set at once.
void BM_CollectionIndexPeer(benchmark::State& state) {
    QOAutoreleasePool pool;
    BenchCollection shown(rovanbench::FlatFolder(gCollectionFolders, size_t(state.range(0))));
    shown.controller()->holdChanges = true;
    shown.host->OpenAndWait(300);
    rovanbench::RunIndexInsertPeer(state, shown.host->dataSource(), shown.folder);
}

BENCHMARK(BM_CollectionApplyFirstPopulation)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionApplyReSort)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionIndexPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"1000", "10000", "100000"}) {
        pairs.push_back({std::string("BM_CollectionApplyFirstPopulation/") + n + "/iterations:2/manual_time",
                         std::string("BM_CollectionIndexPeer/") + n});
        pairs.push_back({std::string("BM_CollectionApplyReSort/") + n + "/iterations:2/manual_time",
                         std::string("BM_CollectionIndexPeer/") + n});
    }
    pairs.push_back({"BM_CollectionApplyFirstPopulation/100000/iterations:2/manual_time",
                     "BM_CollectionApplyFirstPopulation/1000/iterations:2/manual_time"});
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
