// The window container's figures. The history of a pane with 10,000 entries (each a folder of
// its own below one shared folder): adding them, going back over 100 entries whose folders are
// gone, and removing the shared folder (which takes every entry), each beside the node observer's
// own start or stop of the same paths, the floor the history's bookkeeping is compared with.
//
// A pane (a container in an offscreen window) over flat folders, each beside the data source's own
// open to first complete sorted population of the same folder, in the same run:
// - BM_PaneRetargetFirstRows: a retarget to a folder of 1,000, 10,000 or 100,000 files until the
//   list has drawn its first rows;
// - BM_PaneStyleSwitchReused / BM_PaneStyleSwitchNewSource: list to icons at 100,000 files, with
//   the data source reused (name order in both) and with a new one (a list sorted by size: the
//   icons' grid sorts by name); counter "relisted" is 1 when the switch made a new data source;
// - BM_PaneBackForward: back and forward between three folders of 10,000 files, one step a run.
// Each pane benchmark counts "stall_ms", the main thread's longest stall while it ran (a 1 ms
// probe timer's worst lateness).
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TWindowHistory.h"
#include "tests/Browser/WindowContainerSupport.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeObserver.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/MakeShared.h"
#include "Shared/RV_TUserDefaults.h"
#include "bench/BenchDataSourceSupport.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 10000;
constexpr int kGone = 100;

TRENode NodeAt(const std::string& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

// 10,000 folders below one shared folder, and 100 more that were made, observed and removed.
struct HistoryFolders {
    HistoryFolders() {
        char templ[] = "/tmp/rovan-bench-history-XXXXXX";
        if (!mkdtemp(templ)) return;
        root = templ;
        TMainEventHandler::SetUpNodeEventHandling();
        shared = NodeAt(root);
        char name[32];
        for (int i = 0; i < kEntries; ++i) {
            std::snprintf(name, sizeof name, "/f%05d", i);
            std::filesystem::create_directory(root + name);
            paths.emplace_back(NodeAt(root + name).GetTargetPath());
        }
        for (int i = 0; i < kGone; ++i) {
            std::snprintf(name, sizeof name, "/gone%03d", i);
            std::filesystem::create_directory(root + name);
            gonePaths.emplace_back(NodeAt(root + name).GetTargetPath());
        }
        for (int i = 0; i < kGone; ++i) {
            std::snprintf(name, sizeof name, "/gone%03d", i);
            std::filesystem::remove(root + name);
        }
    }
    ~HistoryFolders() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    std::string root;
    TRENode shared;
    std::vector<TRENodeVector> paths;
    std::vector<TRENodeVector> gonePaths;
};

HistoryFolders& Folders() {
    static HistoryFolders* folders = new HistoryFolders;
    return *folders;
}

class PlainObserver : public TNodeObserver {
protected:
    explicit PlainObserver(TMakeSharedSteps& steps) : TNodeObserver(steps) {}
};

RV_TWindowHistory* NewHistory() {
    return (new RV_TWindowHistory)->initWithBrowserContainer(nullptr);
}

void EndHistory(RV_TWindowHistory* history) {
    history->aboutToTearDown();
    history->release();
}

void BM_HistoryAdd10000(benchmark::State& state) {
    HistoryFolders& f = Folders();
    for (auto _ : state) {
        RV_TWindowHistory* history = NewHistory();
        for (const TRENodeVector& path : f.paths)
            history->addToHistory_windowState(path, nullptr);
        state.PauseTiming();
        EndHistory(history);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_HistoryAdd10000)->Unit(benchmark::kMillisecond);

void BM_ObserverStart10000(benchmark::State& state) {
    HistoryFolders& f = Folders();
    for (auto _ : state) {
        auto observer = MakeShared<PlainObserver>();
        for (const TRENodeVector& path : f.paths)
            observer->StartObservingNodes(path, 1);
        state.PauseTiming();
        for (const TRENodeVector& path : f.paths)
            observer->StopObservingNodes(path, 1);
        observer.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ObserverStart10000)->Unit(benchmark::kMillisecond);

// Each step's set-up (10,000 entries) is far longer than what is timed: a fixed count of steps,
// each with its own pool, drained untimed.
void BM_HistoryBackOver100Invalid(benchmark::State& state) {
    HistoryFolders& f = Folders();
    std::optional<QOAutoreleasePool> pool;
    for (auto _ : state) {
        state.PauseTiming();
        pool.emplace();
        RV_TWindowHistory* history = NewHistory();
        for (int i = 0; i + kGone + 1 < kEntries; ++i)
            history->addToHistory_windowState(f.paths[size_t(i)], nullptr);
        for (const TRENodeVector& path : f.gonePaths)
            history->addToHistory_windowState(path, nullptr);
        history->addToHistory_windowState(f.paths.back(), nullptr);
        state.ResumeTiming();
        RV_TWindowHistoryEntry* entry = history->previous();
        benchmark::DoNotOptimize(entry);
        state.PauseTiming();
        if (history->entryCount() != kEntries - kGone) state.SkipWithError("the invalid entries stayed");
        EndHistory(history);
        pool.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryBackOver100Invalid)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_ObserverStop100(benchmark::State& state) {
    HistoryFolders& f = Folders();
    auto observer = MakeShared<PlainObserver>();
    for (const TRENodeVector& path : f.paths)
        observer->StartObservingNodes(path, 1);
    for (auto _ : state) {
        state.PauseTiming();
        for (const TRENodeVector& path : f.gonePaths)
            observer->StartObservingNodes(path, 1);
        state.ResumeTiming();
        for (const TRENodeVector& path : f.gonePaths)
            observer->StopObservingNodes(path, 1);
    }
    for (const TRENodeVector& path : f.paths)
        observer->StopObservingNodes(path, 1);
}
BENCHMARK(BM_ObserverStop100)->Unit(benchmark::kMicrosecond);

void BM_HistoryRemoveSharedNode(benchmark::State& state) {
    HistoryFolders& f = Folders();
    for (auto _ : state) {
        state.PauseTiming();
        RV_TWindowHistory* history = NewHistory();
        for (const TRENodeVector& path : f.paths)
            history->addToHistory_windowState(path, nullptr);
        state.ResumeTiming();
        history->removeNodeFromHistory(f.shared);
        state.PauseTiming();
        if (history->entryCount() != 0) state.SkipWithError("entries stayed");
        EndHistory(history);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_HistoryRemoveSharedNode)->Unit(benchmark::kMillisecond);

void BM_ObserverStop10000(benchmark::State& state) {
    HistoryFolders& f = Folders();
    for (auto _ : state) {
        state.PauseTiming();
        auto observer = MakeShared<PlainObserver>();
        for (const TRENodeVector& path : f.paths)
            observer->StartObservingNodes(path, 1);
        state.ResumeTiming();
        for (const TRENodeVector& path : f.paths)
            observer->StopObservingNodes(path, 1);
        state.PauseTiming();
        observer.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ObserverStop10000)->Unit(benchmark::kMillisecond);

// -- A pane over flat folders.

rovanbench::BenchFolders& PaneFolders() {
    static auto* folders = new rovanbench::BenchFolders("container-pane");
    return *folders;
}

TRENodeVector PathOf(const std::string& path) {
    return TRENodeVector(rovanbench::NodeOf(path).GetTargetPath());
}

// The pane, made once and kept to the end of the process (the toolkit goes before statics would).
containertest::Pane& ThePane() {
    static containertest::Pane* pane = [] {
        QOAutoreleasePool pool;
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        const std::string start = PaneFolders().root() + "/start";
        std::filesystem::create_directories(start);
        auto* made = new containertest::Pane(PathOf(start));
        made->WaitPopulated(120.0);
        return made;
    }();
    return *pane;
}

bool ListHasRows(containertest::Pane& pane) {
    RV_TListViewController* list = pane.list();
    RV_TListView* outline = list ? list->listView() : nullptr;
    return outline && outline->numberOfRows() > 1;
}

void BM_PaneRetargetFirstRows(benchmark::State& state) {
    containertest::Pane& pane = ThePane();
    const TRENodeVector start = PathOf(PaneFolders().root() + "/start");
    const TRENodeVector folder =
        PathOf(rovanbench::FlatFolder(PaneFolders(), static_cast<size_t>(state.range(0))));
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pane->setTargetPath(start);
        pane.WaitPopulated(120.0);
        state.ResumeTiming();
        {
            rovanbench::StallMeter meter;
            pane->setTargetPath(folder);
            const bool drawn = pane.SpinUntil([&] { return ListHasRows(pane); }, 120.0);
            pane.window()->displayIfNeeded();
            state.PauseTiming();
            stall = std::max(stall, meter.longestStallMs());
            if (!drawn) {
                state.SkipWithError("no rows were drawn");
                break;
            }
        }
        pane.WaitPopulated(120.0);
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_PaneRetargetFirstRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data source's own open to first complete sorted population, the peer of each pane figure.
void BM_DataSourceFirstPopulation(benchmark::State& state) {
    ThePane();
    const TRENode folder = rovanbench::NodeOf(rovanbench::FlatFolder(PaneFolders(), static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        QOAutoreleasePool pool;
        TQORef<RV_TBrowserViewDataSource> ds = rovanbench::NewDataSource();
        state.ResumeTiming();
        ds->openContainerNodes({TOpenContainerOptions{folder, kNodeNotifyNode | kNodeNotifyChildren, false, false}});
        const bool populated = rovanbench::SpinUntil(ds.get(), [&] { return rovanbench::Populated(ds.get(), folder); });
        state.PauseTiming();
        if (!populated) state.SkipWithError("the folder did not populate");
        ds->closeContainerNodes({TCloseContainerOptions{folder, kNodeNotifyNode | kNodeNotifyChildren}});
        ds->aboutToTearDown();
        rovanbench::SpinUntil(ds.get(), [&] { return !ds->isBusy(); });
        state.ResumeTiming();
        if (!populated) break;
    }
}
BENCHMARK(BM_DataSourceFirstPopulation)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// List to icons at 100,000 files; `bySize` sorts the list by size first, so the icons need a new
// data source.
void StyleSwitch(benchmark::State& state, bool bySize) {
    containertest::Pane& pane = ThePane();
    const TRENodeVector folder = PathOf(rovanbench::FlatFolder(PaneFolders(), 100000));
    double stall = 0;
    double relisted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pane->setTargetPath(folder);
        if (pane->viewStyle() != TViewStyle('Nlsv')) pane->switchToViewStyle('Nlsv');
        pane->viewSettings()->setListViewSortColumn(bySize ? 'logs' : 'dnam');
        pane->forceSetTargetPath_withViewStyle(folder, 'Nlsv');
        pane.WaitPopulated(120.0);
        RV_TBrowserViewDataSource* before = pane->dataSource();
        state.ResumeTiming();
        {
            rovanbench::StallMeter meter;
            pane->switchToViewStyle('icnv');
            const bool done = pane.WaitPopulated(120.0) && ListHasRows(pane);
            pane.window()->displayIfNeeded();
            state.PauseTiming();
            stall = std::max(stall, meter.longestStallMs());
            relisted = std::max(relisted, pane->dataSource() != before ? 1.0 : 0.0);
            if (!done) {
                state.SkipWithError("the switch did not populate");
                break;
            }
        }
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = stall;
    state.counters["relisted"] = relisted;
}
void BM_PaneStyleSwitchReused(benchmark::State& state) { StyleSwitch(state, false); }
void BM_PaneStyleSwitchNewSource(benchmark::State& state) { StyleSwitch(state, true); }
BENCHMARK(BM_PaneStyleSwitchReused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaneStyleSwitchNewSource)->Unit(benchmark::kMillisecond)->UseRealTime();

// Back and forward between three folders of 10,000 files (10,000, 10,001 and 10,002), one step
// a run: back, back, forward, forward.
void BM_PaneBackForward(benchmark::State& state) {
    containertest::Pane& pane = ThePane();
    pane->switchToViewStyle('Nlsv');
    pane->viewSettings()->setListViewSortColumn('dnam');
    for (size_t n : {10000u, 10001u, 10002u}) {
        pane->setTargetPath(PathOf(rovanbench::FlatFolder(PaneFolders(), n)));
        pane.WaitPopulated(120.0);
    }
    double stall = 0;
    int step = 0;
    for (auto _ : state) {
        rovanbench::StallMeter meter;
        if (step % 4 < 2)
            pane->cmdBack(nullptr);
        else
            pane->cmdForward(nullptr);
        ++step;
        const bool done = pane.WaitPopulated(120.0) && ListHasRows(pane);
        pane.window()->displayIfNeeded();
        state.PauseTiming();
        stall = std::max(stall, meter.longestStallMs());
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("a step did not populate");
            break;
        }
    }
    state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_PaneBackForward)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace


int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_HistoryAdd10000", "BM_ObserverStart10000"},
                                      {"BM_HistoryBackOver100Invalid/iterations:200", "BM_ObserverStop100"},
                                      {"BM_HistoryRemoveSharedNode", "BM_ObserverStop10000"},
                                      {"BM_PaneRetargetFirstRows/1000/real_time", "BM_DataSourceFirstPopulation/1000/real_time"},
                                      {"BM_PaneRetargetFirstRows/10000/real_time", "BM_DataSourceFirstPopulation/10000/real_time"},
                                      {"BM_PaneRetargetFirstRows/100000/real_time", "BM_DataSourceFirstPopulation/100000/real_time"},
                                      {"BM_PaneStyleSwitchReused/real_time", "BM_PaneStyleSwitchNewSource/real_time"},
                                      {"BM_PaneStyleSwitchReused/real_time", "BM_DataSourceFirstPopulation/100000/real_time"},
                                      {"BM_PaneBackForward/iterations:8/real_time", "BM_DataSourceFirstPopulation/10000/real_time"}});
}
