// The window container's figures. The history of a pane with 10,000 entries (each a folder of
// its own below one shared folder): adding them, going back over 100 entries whose folders are
// gone, and removing the shared folder (which takes every entry), each beside the node observer's
// own start or stop of the same paths, the floor the history's bookkeeping is compared with.
#include "Browser/RV_TWindowHistory.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeObserver.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/MakeShared.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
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

void BM_HistoryBackOver100Invalid(benchmark::State& state) {
    HistoryFolders& f = Folders();
    for (auto _ : state) {
        state.PauseTiming();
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
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryBackOver100Invalid)->Unit(benchmark::kMicrosecond);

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

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_HistoryAdd10000", "BM_ObserverStart10000"},
                                      {"BM_HistoryBackOver100Invalid", "BM_ObserverStop100"},
                                      {"BM_HistoryRemoveSharedNode", "BM_ObserverStop10000"}});
}
