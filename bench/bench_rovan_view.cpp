// The embeddable view's open on flat folders of 10,000 and 100,000 files (made once, warm cache),
// on the offscreen backend:
//
// - BM_RovanViewFirstRows: from making the view with {"saveMode": false, "viewStyle": 1,
//   "defaultDirectory": the folder} in an offscreen window, expanding it and ordering it in, to the
//   end of the first display pass that draws the list's rows of the complete, sorted listing.
//   Counters: "stall_ms", the main thread's longest stall from making the view to the end of that
//   pass (a 1 ms probe timer's worst lateness), and "load_stall_ms", the same from the end of
//   the order-in (the view made, its guts shown, its container made) while the folder loads.
// - BM_DataSourceFirstPopulation: the data source's own open to first complete sorted population
//   of the same folder, in the same run: the peer, with the same probe timer running (its ticks
//   wake the main loop as they do for the view; counter "stall_ms"). The view, its guts and its
//   container add their own cost on top of it; the difference is printed beside the ratio.
// - BM_ContainerFirstRows: the window container alone over the same folder, to the same end (every
//   row of the complete, sorted listing in and drawn): the window container tests' pane in the
//   view's window, filling a content view of the view's size, with the state {"ViewStyle":
//   "List"}. The view less this is what the view and its guts add over their container.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QOLaterFreeing.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVRovanView.h"
#include "Shared/TRef.h"
#include "bench/BenchDataSourceSupport.h"
#include "bench/BenchSupport.h"
#include "tests/Browser/WindowContainerSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders& Folders() {
    static auto* folders = new rovanbench::BenchFolders("rovan-view");
    return *folders;
}

const std::string& Folder(size_t count) { return rovanbench::FlatFolder(Folders(), count); }

// The offscreen window the views are shown in, made once and kept to the end of the process (the
// toolkit goes before statics would). The library's set-up is held for the whole run, so each view
// finds the services started, as a host's second panel does.
QOWindow* TheWindow() {
    static QOWindow* window = [] {
        QOAutoreleasePool pool;
        RVRovanViewGutsController::initializeCounted();
        auto* made = (new QOWindow)
                         ->initWithContentRect_styleMask_backing_defer(
                             QOMakeRect(100, 100, 700, 450), QOWindowStyleMaskTitled | QOWindowStyleMaskResizable,
                             QOBackingStoreBuffered, false);
        made->setBackgroundColor(QOColor::whiteColor());
        return made;
    }();
    return window;
}

QODictionary* OpenOptions(const std::string& folder) {
    return QODictionary::dictionaryWithPairs(
        {{QOSTR("saveMode"), QONumber::numberWithBool(false)},
         {QOSTR("viewStyle"), QONumber::numberWithInteger(1)},
         {QOSTR("defaultDirectory"), QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str()))}});
}

// A container's list shows the complete, sorted listing of its target: its data source has
// listed the target and is idle, the container reports no population, and the list has a row for
// every item.
bool ContainerListIsComplete(RV_TBrowserContainerController* container, size_t items) {
    if (!container || container->isPopulationInProgress()) return false;
    RV_TBrowserViewDataSource* source = container->dataSource();
    RV_TBrowserViewController* browser = container->browserViewController();
    if (!source || !browser || source->isBusy() || !source->containerNodeIsPopulated(browser->target())) return false;
    auto* list = qo_cast<RV_TListViewController>(browser);
    RV_TListView* outline = list ? list->listView() : nullptr;
    return outline && static_cast<size_t>(outline->numberOfRows()) >= items;
}

// The view's list shows the complete listing of the folder, and the view answers that folder.
bool ListIsComplete(RVRovanView* view, const std::string& folder, size_t items) {
    QOURL* shown = view->directoryURL();
    if (!shown || !shown->path() || shown->path()->utf8() != folder) return false;
    return ContainerListIsComplete(view->activeContainer(), items);
}

void BM_RovanViewFirstRows(benchmark::State& state) {
    const size_t items = static_cast<size_t>(state.range(0));
    const std::string& folder = Folder(items);
    QOWindow* window = TheWindow();
    double stall = 0;
    double loadStall = 0;
    for (auto _ : state) {
        TQORef<RVRovanView> view;
        bool drawn = false;
        {
            rovanbench::StallMeter meter;
            std::optional<rovanbench::StallMeter> loading;
            QOAutoreleasePool pool;
            auto* made = new RVRovanView;
            view = TQORef<RVRovanView>(made->initWithFrame_options(QORect{{0, 0}, {700, 450}}, OpenOptions(folder)));
            made->release();
            window->setContentView(view.get());
            view->setExpanded(true);
            window->makeKeyAndOrderFront(nullptr);
            view->windowOrderedIn();
            loading.emplace();
            drawn = rovanbench::SpinWithNodeEventsUntil([&] { return ListIsComplete(view.get(), folder, items); });
            window->displayIfNeeded();
            state.PauseTiming();
            stall = std::max(stall, meter.longestStallMs());
            loadStall = std::max(loadStall, loading->longestStallMs());
        }
        // The view goes as a host lets it go: the guts hide and tear the container down; its data
        // source finishes, and the rows it let go are freed over the main loop's turns, before the
        // next view starts (otherwise the next open would pay for the last one's rows).
        {
            QOAutoreleasePool pool;
            RVContainerController* container = view->activeContainer();
            TQORef<RV_TBrowserViewDataSource> source(container ? container->dataSource() : nullptr);
            window->orderOut(nullptr);
            window->setContentView(nullptr);
            view = nullptr;
            if (source) rovanbench::SpinWithNodeEventsUntil([&] { return !source->isBusy(); });
            rovanbench::SpinWithNodeEventsUntil([] { return !QOLaterFreeing::IsPending(); });
        }
        state.ResumeTiming();
        if (!drawn) {
            state.SkipWithError("the list did not show the complete folder");
            break;
        }
    }
    state.counters["stall_ms"] = stall;
    state.counters["load_stall_ms"] = loadStall;
}
BENCHMARK(BM_RovanViewFirstRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window container alone, made in the view's window, to the same end as the view.
void BM_ContainerFirstRows(benchmark::State& state) {
    const size_t items = static_cast<size_t>(state.range(0));
    const std::string& folder = Folder(items);
    QOWindow* window = TheWindow();
    const TRENodeVector path(rovanbench::NodeOf(folder).GetTargetPath());
    double stall = 0;
    for (auto _ : state) {
        std::optional<containertest::Pane> pane;
        bool drawn = false;
        {
            rovanbench::StallMeter meter;
            QOAutoreleasePool pool;
            QODictionary* list = QODictionary::dictionaryWithPairs({{QOSTR("ViewStyle"), QOSTR("List")}});
            pane.emplace(window, QOMakeSize(700, 450), path, list);
            drawn = rovanbench::SpinWithNodeEventsUntil([&] { return ContainerListIsComplete(pane->get(), items); });
            window->displayIfNeeded();
            state.PauseTiming();
            stall = std::max(stall, meter.longestStallMs());
        }
        // Torn down as the view's container is, and its rows freed, before the next one starts.
        {
            QOAutoreleasePool pool;
            pane.reset();
            window->setContentView(nullptr);
            rovanbench::SpinWithNodeEventsUntil([] { return !QOLaterFreeing::IsPending(); });
        }
        state.ResumeTiming();
        if (!drawn) {
            state.SkipWithError("the container's list did not show the complete folder");
            break;
        }
    }
    state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_ContainerFirstRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data source's own open to first complete sorted population, the peer of each view figure.
void BM_DataSourceFirstPopulation(benchmark::State& state) {
    TheWindow();
    const TRENode folder = rovanbench::NodeOf(Folder(static_cast<size_t>(state.range(0))));
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QOAutoreleasePool pool;
        TQORef<RV_TBrowserViewDataSource> ds = rovanbench::NewDataSource();
        std::optional<rovanbench::StallMeter> meter;
        meter.emplace();
        state.ResumeTiming();
        ds->openContainerNodes({TOpenContainerOptions{folder, kNodeNotifyNode | kNodeNotifyChildren, false, false}});
        const bool populated = rovanbench::SpinUntil(ds.get(), [&] { return rovanbench::Populated(ds.get(), folder); });
        state.PauseTiming();
        stall = std::max(stall, meter->longestStallMs());
        meter.reset();
        if (!populated) state.SkipWithError("the folder did not populate");
        ds->closeContainerNodes({TCloseContainerOptions{folder, kNodeNotifyNode | kNodeNotifyChildren}});
        ds->aboutToTearDown();
        rovanbench::SpinUntil(ds.get(), [&] { return !ds->isBusy(); });
        state.ResumeTiming();
        if (!populated) break;
    }
    state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_DataSourceFirstPopulation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ratios, and the difference of the real times per iteration (the view's, its guts' and its
// container's own cost over the data source's).
class DifferenceReporter : public rovanbench::RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        rovanbench::RatioReporter::ReportRuns(runs);
        for (const Run& run : runs)
            KeepFigure(fReal, run, run.GetAdjustedRealTime());
    }
    void PrintDifferences(const std::vector<rovanbench::RatioPair>& pairs) const {
        bool header = false;
        for (const rovanbench::RatioPair& pair : pairs) {
            auto ours = fReal.find(pair.ours);
            auto peer = fReal.find(pair.peer);
            if (ours == fReal.end() || peer == fReal.end()) continue;
            if (!header) {
                std::printf("\nours - peer (real time per iteration, ms):\n");
                header = true;
            }
            std::printf("  %-44s - %-36s %8.2f\n", pair.ours.c_str(), pair.peer.c_str(),
                        ours->second.first - peer->second.first);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, std::pair<double, bool>> fReal; // real time (ms), a median
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<rovanbench::RatioPair> pairs{
        {"BM_RovanViewFirstRows/10000/real_time", "BM_DataSourceFirstPopulation/10000/real_time"},
        {"BM_RovanViewFirstRows/100000/real_time", "BM_DataSourceFirstPopulation/100000/real_time"},
        {"BM_RovanViewFirstRows/10000/real_time", "BM_ContainerFirstRows/10000/real_time"},
        {"BM_RovanViewFirstRows/100000/real_time", "BM_ContainerFirstRows/100000/real_time"},
        {"BM_ContainerFirstRows/10000/real_time", "BM_DataSourceFirstPopulation/10000/real_time"},
        {"BM_ContainerFirstRows/100000/real_time", "BM_DataSourceFirstPopulation/100000/real_time"}};
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    DifferenceReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(pairs);
    reporter.PrintDifferences(pairs);
    benchmark::Shutdown();
    return 0;
}
