// The path bar's figures, on a pane (a container in an offscreen window, preference 43 on) over a
// folder of 10,000 files, each beside a peer measured in the same run:
// - BM_PathBarSelect/1, /999: a selection change of 1 or 999 files of the folder (two selections
//   taken in turn, so every step is a change), beside BM_ObserveAndFindCommonParent/1, /999: the
//   node observer's own start and stop of the same nodes plus FindCommonParent (goal within 1.2×);
// - BM_PathBarSelect/1000: a selection of 1,000 empties the bar unanalysed (goal under a tenth of
//   the 999 case);
// - BM_PathBarArrowDown: a two-file selection moved down one file a step, the common path
//   unchanged, beside BM_PopupPathForNode, the container's path of the folder alone (goal 3×);
//   counter "rebuilt" is the components rebuilt over the run (goal 0);
// - BM_PathBarRenames100: 100 renames of a component within 0.2 s until the bar has refreshed;
//   counter "refreshes" per step (goal 1).
// Each pane benchmark counts "stall_ms", the main thread's longest stall while it ran, and
// "main_icon_reads", the icons read synchronously on the main thread meanwhile (goal 0).
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TPathBarController.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeObserver.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Shared/MakeShared.h"
#include "Shared/RV_TUserDefaults.h"
#include "bench/BenchDataSourceSupport.h"
#include "bench/BenchSupport.h"
#include "tests/Browser/WindowContainerSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t kFiles = 10000;

rovanbench::BenchFolders& Folders() {
    static auto* folders = new rovanbench::BenchFolders("path-bar");
    return *folders;
}

struct PathBarPane {
    containertest::Pane* pane = nullptr;
    TRENode folder;
    TRENodeVector files; // in name order
    RV_TPathBarController* bar() const {
        RV_TBrowserViewContainerController* box = (*pane)->browserViewContainerController();
        return box ? box->pathBarController() : nullptr;
    }
};

// The pane, made once and kept to the end of the process (the toolkit goes before statics would).
PathBarPane& ThePane() {
    static PathBarPane* made = [] {
        QOAutoreleasePool pool;
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        RV_TUserDefaults::setBool_forRegID(true, UDefaults::RegistryID(43));
        auto* p = new PathBarPane;
        const std::string path = rovanbench::FlatFolder(Folders(), kFiles);
        p->folder = rovanbench::NodeOf(path);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            p->files.push_back(rovanbench::NodeOf(path + "/" + name));
        p->pane = new containertest::Pane(TRENodeVector(p->folder.GetTargetPath()));
        p->pane->WaitPopulated(120.0);
        return p;
    }();
    return *made;
}

class PlainObserver : public TNodeObserver {
protected:
    explicit PlainObserver(TMakeSharedSteps& steps) : TNodeObserver(steps) {}
};

void BM_PathBarSelect(benchmark::State& state) {
    PathBarPane& p = ThePane();
    RV_TPathBarController* bar = p.bar();
    if (!bar) {
        state.SkipWithError("no path bar");
        return;
    }
    const size_t n = size_t(state.range(0));
    const TRENodeVector first(p.files.begin(), p.files.begin() + long(n));
    const TRENodeVector second(p.files.end() - long(n), p.files.end());
    double stall = 0;
    bool which = false;
    const unsigned iconReads = ns::MainThreadIconReadsForTesting();
    {
        rovanbench::StallMeter meter;
        for (auto _ : state) {
            QOAutoreleasePool pool;
            bar->setTarget_selection(p.folder, which ? first : second);
            which = !which;
        }
        stall = meter.longestStallMs();
    }
    state.counters["main_icon_reads"] = double(ns::MainThreadIconReadsForTesting() - iconReads);
    bar->setTarget_selection(p.folder, {});
    state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_PathBarSelect)->Arg(1)->Arg(999)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ObserveAndFindCommonParent(benchmark::State& state) {
    PathBarPane& p = ThePane();
    const size_t n = size_t(state.range(0));
    const TRENodeVector first(p.files.begin(), p.files.begin() + long(n));
    const TRENodeVector second(p.files.end() - long(n), p.files.end());
    auto observer = MakeShared<PlainObserver>();
    bool which = false;
    observer->StartObservingNodes(second, 1);
    for (auto _ : state) {
        const TRENodeVector& now = which ? second : first;
        const TRENodeVector& before = which ? first : second;
        observer->StopObservingNodes(before, 1);
        observer->StartObservingNodes(now, 1);
        TRENode parent;
        now.FindCommonParent(parent, 0);
        benchmark::DoNotOptimize(parent);
        which = !which;
    }
    observer->StopObservingNodes(which ? first : second, 1);
}
BENCHMARK(BM_ObserveAndFindCommonParent)->Arg(1)->Arg(999)->Unit(benchmark::kMicrosecond);

void BM_PathBarArrowDown(benchmark::State& state) {
    PathBarPane& p = ThePane();
    RV_TPathBarController* bar = p.bar();
    if (!bar) {
        state.SkipWithError("no path bar");
        return;
    }
    bar->setTarget_selection(p.folder, {p.files[0], p.files[1]});
    const uint64_t rebuilt = bar->_componentRebuildCount();
    size_t i = 1;
    double stall = 0;
    {
        rovanbench::StallMeter meter;
        for (auto _ : state) {
            QOAutoreleasePool pool;
            bar->setTarget_selection(p.folder, {p.files[i], p.files[i + 1]});
            i = i + 2 < p.files.size() ? i + 1 : 0;
        }
        stall = meter.longestStallMs();
    }
    state.counters["rebuilt"] = double(bar->_componentRebuildCount() - rebuilt);
    state.counters["stall_ms"] = stall;
    bar->setTarget_selection(p.folder, {});
}
BENCHMARK(BM_PathBarArrowDown)->Unit(benchmark::kMicrosecond);

void BM_PopupPathForNode(benchmark::State& state) {
    PathBarPane& p = ThePane();
    for (auto _ : state) {
        TRENodeVector path = (*p.pane)->popupPathForNode(p.folder);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_PopupPathForNode)->Unit(benchmark::kMicrosecond);

void BM_PathBarRenames100(benchmark::State& state) {
    PathBarPane& p = ThePane();
    RV_TPathBarController* bar = p.bar();
    if (!bar) {
        state.SkipWithError("no path bar");
        return;
    }
    bar->setTarget_selection(p.folder, {p.files[0]});
    double refreshes = 0, stall = 0;
    for (auto _ : state) {
        const uint64_t before = bar->_componentRebuildCount();
        rovanbench::StallMeter meter;
        for (int i = 0; i < 100; ++i)
            TNodeEventHandler::SendNodeEvent(TNodeEvent(p.folder, p.folder, kNodeEventChanged, 'pnam'));
        p.pane->SpinUntil([&] { return bar->_componentRebuildCount() > before; }, 30.0);
        // Anything a second refresh would need has had its 0.2 s.
        rovantest::SpinMainRunLoopFor(0.3);
        stall = std::max(stall, meter.longestStallMs());
        refreshes = double(bar->_componentRebuildCount() - before);
    }
    state.counters["refreshes"] = refreshes;
    state.counters["stall_ms"] = stall;
    bar->setTarget_selection(p.folder, {});
}
BENCHMARK(BM_PathBarRenames100)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_PathBarSelect/1", "BM_ObserveAndFindCommonParent/1"},
                                      {"BM_PathBarSelect/999", "BM_ObserveAndFindCommonParent/999"},
                                      {"BM_PathBarSelect/1000", "BM_PathBarSelect/999"},
                                      {"BM_PathBarArrowDown", "BM_PopupPathForNode"}});
}
