// The collection browser base's icon prefetch after a batch, over real folders of 1,000 and
// 10,000 files shown in an offscreen window (items 80 × 80, spacing 10, a 400 × 300 view: about
// 16 items in view):
//
// - BM_PrefetchInsertedInView: every item of the folder handed over as inserted, as a batch that
//   added the whole folder would; only the items whose layout frames meet the visible area are
//   fetched. Counter "fetched": the nodes handed to the fetcher.
// - BM_PrefetchEveryInsertedPeer: the same items all handed to one fetcher, as a prefetch that
//   does not look at the view would.
//
// Only the prefetch call is timed (it starts the fetcher and sets the made items' images); the
// fetchers are let go between iterations. The ratio shows what looking at the view saves.
#include "BenchDataSourceSupport.h"
#include "BenchSupport.h"

#include "Browser/IconView/CollectionSelectionSupport.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Shared/TThread.h"
#include "support/RunLoopSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("collection-prefetch");

struct Grid {
    explicit Grid(size_t count) {
        folder = rovanbench::NodeOf(rovanbench::FlatFolder(gFolders, count));
        host = std::make_unique<rovantest::CollectionHost>(folder);
        host->OpenAndWait(300);
        host->controller()->setSupportsPrefetching(true);
        StQOReadLock lock(host->dataSource());
        children = host->dataSource()->sortedChildrenForContainerNode(folder);
    }
    ~Grid() { host->Close(); }
    // Lets every fetcher go, and serves the main loop.
    void DropFetchers() {
        auto fetchers = host->controller()->pendingIconFetchers();
        for (const auto& fetcher : fetchers)
            host->controller()->removePendingIconFetcher(fetcher);
        rovantest::DrainMainRunLoop();
    }
    size_t LastFetched() const {
        const auto& seen = host->container()->notices.prefetchEnableStates;
        return seen.empty() ? 0 : seen.back().size();
    }
    TRENode folder;
    std::unique_ptr<rovantest::CollectionHost> host;
    TRENodeVector children;
};

void BM_PrefetchInsertedInView(benchmark::State& state) {
    Grid grid(static_cast<size_t>(state.range(0)));
    TInsertedNodesByContainer inserted;
    inserted.emplace(grid.folder, TRENodeOrderedSet::FromDistinctNodes(grid.children));
    for (auto _ : state) {
        grid.host->controller()->prefetchIconsForNewlyInsertedNodes(inserted);
        state.PauseTiming();
        grid.DropFetchers();
        state.ResumeTiming();
    }
    state.counters["fetched"] = double(grid.LastFetched());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_PrefetchEveryInsertedPeer(benchmark::State& state) {
    Grid grid(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        grid.host->controller()->prefetchIconsForNodes(grid.children);
        state.PauseTiming();
        grid.DropFetchers();
        state.ResumeTiming();
    }
    state.counters["fetched"] = double(grid.LastFetched());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_PrefetchInsertedInView)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrefetchEveryInsertedPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"1000", "10000"})
        pairs.push_back({std::string("BM_PrefetchInsertedInView/") + n,
                         std::string("BM_PrefetchEveryInsertedPeer/") + n});
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
