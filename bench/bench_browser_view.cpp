// A browser view controller over real folders of 1,000, 10,000 and 100,000 files (warm cache): the
// table-backed controller of tests/support in an offscreen window, over the data source.
//
// - BM_OpenToFirstRowsDrawn: from openTarget to the end of the first display pass that draws the
//   first screenful, beside the data source's own open to its first complete sorted population
//   (BM_DataSourcePopulation) measured in the same run. The view's share is the difference; the
//   goal is about the same at 100,000 as at 1,000 (within 2×) and under one 16 ms frame. The main
//   prints both shares after the runs.
// - BM_MainThreadStall: the main thread's longest stall (counter "stall_ms": the worst lateness of
//   a 1 ms timer on the main loop) while a 100,000-file folder loads into the view (0), and while
//   10,000 files are added to it by another thread (1). Goal: at most 16 ms.
// - BM_IconImageForNode: iconImageForNode for a screenful of 50 rows at 16 and 32 points, warm,
//   beside TRENode::IconImage alone for the same rows (BM_NodeIconImage).
// - BM_AttemptToSelectPendingNodes: attemptToSelectPendingNodes with 1,000 pending nodes in the
//   100,000-file folder, beside 1,000 containsNode lookups alone (BM_ContainsNodeLookups), and
//   beside the same in the 1,000-file folder (lookups per node, never a scan: about 1×).
// - BM_TypeSelectCandidateNodes: typeSelectCandidateNodes at 100,000, beside a copy of the data
//   source's sorted children (BM_CopySortedChildren).
#include "BenchDataSourceSupport.h"
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TString.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "support/TableBrowserViewController.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

namespace {

using rovanbench::NewDataSource;
using rovanbench::NodeOf;
using rovanbench::NowMs;
using rovanbench::Populated;
using rovanbench::SpinUntil;
using rovanbench::StallMeter;

rovanbench::BenchFolders gFolders("browser-view");

const std::string& Folder(size_t count) {
    return rovanbench::FlatFolder(gFolders, count);
}

constexpr NodeNotificationOptions kObserve = kNodeNotifyNode | kNodeNotifyChildren;

// One browser pane as the window container builds it (no container of its own: the controller
// answers the base pane's questions), in an offscreen window whose screenful is `kScreenRows`.
struct Pane {
    static constexpr size_t kScreenRows = 30;

    explicit Pane(const TRENode& target) : folder(target) {
        const QORect content =
            QOMakeRect(0, 0, 480, kScreenRows * RVTestTableBrowserViewController::kRowHeight + 40);
        window = Autorelease(new QOWindow)
                     ->initWithContentRect_styleMask_backing_defer(content, QOWindowStyleMaskTitled,
                                                                   QOBackingStoreBuffered, false);
        window->setBackgroundColor(QOColor::whiteColor());
        contentView = Autorelease(static_cast<RV_TView*>((new RV_TView)->initWithFrame(content)));
        window->setContentView(contentView);
        manager =
            Autorelease(new RV_TContainerLayoutManager)
                ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(contentView, nullptr, nullptr);
        box = Autorelease(new RV_TBrowserViewContainerController)
                  ->initWithContentView_containerLayoutManager(contentView, manager);
        ds = NewDataSource();
        // Registered before the controller's: the time each change list reaches the main thread.
        StartObserving(
            observers, TString(kBrowserViewDataSourceChangedNotification), [this] { lastChangeMs = NowMs(); },
            ds.get());
        browser = Autorelease(static_cast<RVTestTableBrowserViewController*>(
            (new RVTestTableBrowserViewController)
                ->initWithTargetPath_containerLayoutManager_containerController(TRENodeVector{target},
                                                                                manager, nullptr)));
        browser->setDataSource(ds);
        browser->bindViewSettings();
        box->configureBrowserSplitViewWithBrowserViewController(browser);
        window->orderFront(nullptr);
        window->displayIfNeeded();
    }
    ~Pane() {
        browser->unbindViewSettings();
        browser->closeTarget();
        browser->aboutToTearDown();
        box->aboutToTearDown();
        browser->view()->removeFromSuperview();
        observers.clear();
        ds->aboutToTearDown();
        SpinUntil(ds.get(), [this] { return !ds->isBusy(); });
        window->orderOut(nullptr);
    }

    // Opens the target and waits for its first screenful (or all of a smaller folder) drawn.
    // `viewShareMs`: from the arrival of the change list that brought the screenful to the end of
    // the display pass that drew it.
    bool OpenAndDraw(size_t expected) {
        browser->openTarget();
        const size_t screenful = std::min(expected, kScreenRows);
        const bool shown = SpinUntil(ds.get(), [&] { return browser->rowCount() >= screenful; });
        window->displayIfNeeded();
        viewShareMs = NowMs() - lastChangeMs;
        return shown;
    }
    bool WaitPopulated() {
        return SpinUntil(ds.get(), [this] { return Populated(ds.get(), folder); });
    }
    size_t ChildCount() const {
        StQOReadLock lock(ds.get());
        return ds->numberOfSortedChildrenForContainerNode(folder);
    }

    TRENode folder;
    TQORef<QOWindow> window;
    TQORef<RV_TView> contentView;
    TQORef<RV_TContainerLayoutManager> manager;
    TQORef<RV_TBrowserViewContainerController> box;
    TQORef<RV_TBrowserViewDataSource> ds;
    TQORef<RVTestTableBrowserViewController> browser;
    std::vector<TNotificationCenterObserver> observers;
    double lastChangeMs = 0;
    double viewShareMs = 0;
};

// The counted set-up of the library for the whole run.
struct Library {
    Library() { RVRovanViewGutsController::initializeCounted(); }
    ~Library() { RVRovanViewGutsController::finalizeCounted(); }
};

void BM_OpenToFirstRowsDrawn(benchmark::State& state) {
    static Library library;
    const size_t count = static_cast<size_t>(state.range(0));
    const TRENode folder = NodeOf(Folder(count));
    double share = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        Pane pane(folder);
        const double start = NowMs();
        const bool drawn = pane.OpenAndDraw(count);
        const double end = NowMs();
        if (!drawn) {
            state.SkipWithError("the first rows were not shown");
            break;
        }
        state.SetIterationTime((end - start) / 1000.0);
        share += pane.viewShareMs;
        ++runs;
        pane.WaitPopulated();
    }
    state.counters["view_ms"] = runs ? share / double(runs) : 0;
}

void BM_DataSourcePopulation(benchmark::State& state) {
    static Library library;
    const TRENode folder = NodeOf(Folder(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        QOAutoreleasePool pool;
        TQORef<RV_TBrowserViewDataSource> ds = NewDataSource();
        const double start = NowMs();
        ds->openContainerNodes({TOpenContainerOptions{folder, kObserve, false, false}});
        const bool populated = SpinUntil(ds.get(), [&] { return Populated(ds.get(), folder); });
        const double end = NowMs();
        if (!populated) {
            state.SkipWithError("the folder did not populate");
            break;
        }
        state.SetIterationTime((end - start) / 1000.0);
        ds->closeContainerNodes({TCloseContainerOptions{folder, kObserve}});
        ds->aboutToTearDown();
        SpinUntil(ds.get(), [&] { return !ds->isBusy(); });
    }
}

// range(0): 0 loading the 100,000-file folder into the view, 1 adding 10,000 files to it.
void BM_MainThreadStall(benchmark::State& state) {
    static Library library;
    const bool adding = state.range(0) == 1;
    const std::string& path = Folder(100000);
    const TRENode folder = NodeOf(path);
    double longest = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        Pane pane(folder);
        if (!adding) {
            StallMeter meter;
            pane.OpenAndDraw(100000);
            pane.WaitPopulated();
            longest = std::max(longest, meter.longestStallMs());
            continue;
        }
        pane.OpenAndDraw(100000);
        pane.WaitPopulated();
        const size_t before = pane.ChildCount();
        std::vector<std::string> added;
        for (int i = 0; i < 10000; ++i)
            added.push_back(path + "/added file " + std::to_string(i) + ".txt");
        bool seen = false;
        {
            StallMeter meter;
            std::thread writer([&added] {
                for (const std::string& p : added) {
                    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd >= 0) close(fd);
                }
            });
            seen =
                SpinUntil(pane.ds.get(), [&] { return pane.browser->rowCount() >= before + added.size(); });
            pane.window->displayIfNeeded();
            writer.join();
            longest = std::max(longest, meter.longestStallMs());
        }
        state.PauseTiming();
        for (const std::string& p : added)
            unlink(p.c_str());
        SpinUntil(pane.ds.get(), [&] { return pane.browser->rowCount() <= before; });
        state.ResumeTiming();
        if (!seen) {
            state.SkipWithError("the added files were not shown");
            break;
        }
    }
    state.counters["stall_ms"] = longest;
}

// The open panes the benchmarks below run inside, closed by the main after the runs.
std::map<size_t, std::unique_ptr<Pane>>& OpenPanes() {
    static std::map<size_t, std::unique_ptr<Pane>> panes;
    return panes;
}

// An open, populated and drawn pane of a folder, kept for the benchmarks that run inside it.
Pane& OpenPane(size_t count) {
    static Library library;
    auto& pane = OpenPanes()[count];
    if (!pane) {
        pane = std::make_unique<Pane>(NodeOf(Folder(count)));
        pane->OpenAndDraw(count);
        pane->WaitPopulated();
        SpinUntil(pane->ds.get(), [&] { return pane->browser->rowCount() == pane->ChildCount(); });
    }
    return *pane;
}

// The first screenful of 50 rows.
TRENodeVector Screenful(Pane& pane) {
    const TRENodeVector rows = pane.browser->rows();
    return TRENodeVector(rows.begin(), rows.begin() + std::min<size_t>(50, rows.size()));
}

void BM_IconImageForNode(benchmark::State& state) {
    Pane& pane = OpenPane(1000);
    const TRENodeVector rows = Screenful(pane);
    pane.browser->setIconSize(static_cast<double>(state.range(0)));
    for (const TRENode& node : rows) // warm
        benchmark::DoNotOptimize(pane.browser->iconImageForNode(node));
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (const TRENode& node : rows)
            benchmark::DoNotOptimize(pane.browser->iconImageForNode(node));
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

void BM_NodeIconImage(benchmark::State& state) {
    Pane& pane = OpenPane(1000);
    const TRENodeVector rows = Screenful(pane);
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    const double scale = pane.browser->scaleFactor();
    for (const TRENode& node : rows) // warm
        benchmark::DoNotOptimize(node.IconImage(size, scale, false, false, true));
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (const TRENode& node : rows)
            benchmark::DoNotOptimize(node.IconImage(size, scale, false, false, true));
    }
}

// 1,000 children of the folder picked at random (the same for every run).
TRENodeVector Picked(Pane& pane) {
    const TRENodeVector rows = pane.browser->rows();
    TRENodeVector picked;
    std::mt19937 random(11);
    for (int i = 0; i < 1000 && !rows.empty(); ++i)
        picked.push_back(rows[random() % rows.size()]);
    return picked;
}

void BM_AttemptToSelectPendingNodes(benchmark::State& state) {
    Pane& pane = OpenPane(static_cast<size_t>(state.range(0)));
    const TRENodeVector picked = Picked(pane);
    for (auto _ : state) {
        state.PauseTiming();
        pane.browser->deselectAllNodes();
        pane.browser->setPendingNodesToSelect_startEditing_renameOp(picked, false, nullptr);
        state.ResumeTiming();
        pane.browser->attemptToSelectPendingNodes();
    }
    if (pane.browser->hasPendingNodesToSelect()) state.SkipWithError("the pending nodes were not all found");
    pane.browser->deselectAllNodes();
}

void BM_ContainsNodeLookups(benchmark::State& state) {
    Pane& pane = OpenPane(100000);
    const TRENodeVector picked = Picked(pane);
    for (auto _ : state)
        for (const TRENode& node : picked)
            benchmark::DoNotOptimize(pane.browser->containsNode(node));
}

void BM_TypeSelectCandidateNodes(benchmark::State& state) {
    Pane& pane = OpenPane(100000);
    for (auto _ : state)
        benchmark::DoNotOptimize(pane.browser->typeSelectCandidateNodes());
}

void BM_CopySortedChildren(benchmark::State& state) {
    Pane& pane = OpenPane(100000);
    for (auto _ : state) {
        StQOReadLock lock(pane.ds.get());
        TRENodeVector copy = pane.ds->sortedChildrenForContainerNode(pane.folder);
        benchmark::DoNotOptimize(copy.data());
    }
}

BENCHMARK(BM_OpenToFirstRowsDrawn)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_DataSourcePopulation)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_MainThreadStall)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IconImageForNode)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NodeIconImage)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttemptToSelectPendingNodes)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContainsNodeLookups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeSelectCandidateNodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopySortedChildren)->Unit(benchmark::kMicrosecond);

// The ratios, and the view's share of open → first rows drawn (ours less the data source alone)
// at each size, with the share at 100,000 over the share at 1,000.
class ShareReporter : public rovanbench::RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        rovanbench::RatioReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                fReal[run.run_name.str()] = run.GetAdjustedRealTime();
                auto share = run.counters.find("view_ms");
                if (share != run.counters.end()) fShare[run.run_name.str()] = share->second.value;
            }
    }
    void PrintShares() const {
        std::printf("\nthe view's share of open -> first rows drawn (ms): change list to drawn, and open to\n"
                    "drawn less the data source's open to population:\n");
        double first = -1;
        for (const char* n : {"1000", "10000", "100000"}) {
            const std::string name = std::string("BM_OpenToFirstRowsDrawn/") + n + "/manual_time";
            auto ours = fReal.find(name);
            auto share = fShare.find(name);
            auto peer = fReal.find(std::string("BM_DataSourcePopulation/") + n + "/manual_time");
            if (ours == fReal.end() || peer == fReal.end() || share == fShare.end()) continue;
            if (first < 0) first = share->second;
            std::printf("  %-7s %7.2f   %7.2f (open to drawn %7.2f, data source %7.2f)%s\n", n, share->second,
                        ours->second - peer->second, ours->second, peer->second,
                        share->second < 16 ? "" : "  over one frame");
            if (std::string(n) == "100000" && first > 0)
                std::printf("  share at 100000 / share at 1000: %.2fx\n", share->second / first);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> fReal;
    std::map<std::string, double> fShare;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"1000", "10000", "100000"})
        pairs.push_back({std::string("BM_OpenToFirstRowsDrawn/") + n + "/manual_time",
                         std::string("BM_DataSourcePopulation/") + n + "/manual_time"});
    for (const char* n : {"16", "32"})
        pairs.push_back({std::string("BM_IconImageForNode/") + n, std::string("BM_NodeIconImage/") + n});
    pairs.push_back({"BM_AttemptToSelectPendingNodes/100000", "BM_ContainsNodeLookups"});
    pairs.push_back({"BM_AttemptToSelectPendingNodes/100000", "BM_AttemptToSelectPendingNodes/1000"});
    pairs.push_back({"BM_TypeSelectCandidateNodes", "BM_CopySortedChildren"});

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    {
        QOAutoreleasePool pool;
        OpenPanes().clear();
    }
    reporter.PrintRatios(pairs);
    reporter.PrintShares();
    benchmark::Shutdown();
    return 0;
}
