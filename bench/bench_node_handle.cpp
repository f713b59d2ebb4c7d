// What the node handle adds to the library on the paths that run for every item while a large
// folder is sorted and grouped: the kind test, copying a node, and using nodes as hash keys. Each
// handle form runs beside the library form it wraps (the peer), and the ratios are printed last.
#include "Nodes/TRENode.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kItems = 10000;
constexpr NodeKindFlags kSortMask = kNodeIsContainer | kNodeIsVisible | kNodeIsPackage | kNodeIsAlias;

// A folder of kItems files in a temporary directory, looked up once; removed at exit.
struct Folder {
    fs::path path;
    std::vector<TRENode> nodes;
    std::vector<NodeRef> refs;

    Folder() {
        std::string pattern = (fs::temp_directory_path() / "rovan-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
        for (int i = 0; i < kItems; ++i)
            std::ofstream(path / ("item-" + std::to_string(i) + ".txt"));
        for (int i = 0; i < kItems; ++i) {
            QOAutoreleasePool pool;
            const fs::path item = path / ("item-" + std::to_string(i) + ".txt");
            nodes.emplace_back(QOURL::fileURLWithPath(QOString::stringWithUTF8String(item.c_str())));
            refs.push_back(nodes.back().GetNodeRef());
        }
    }
    ~Folder() {
        nodes.clear();
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

Folder& TheFolder() {
    static Folder sFolder;
    return sFolder;
}

void BM_LibraryNodeIs(benchmark::State& state) {
    const auto& refs = TheFolder().refs;
    for (auto _ : state) {
        for (NodeRef ref : refs) {
            NodeKindFlags flags = kSortMask;
            NodeIs(ref, &flags);
            benchmark::DoNotOptimize(flags);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_LibraryNodeIs);

void BM_HandleNodeIs(benchmark::State& state) {
    const auto& nodes = TheFolder().nodes;
    for (auto _ : state)
        for (const TRENode& node : nodes)
            benchmark::DoNotOptimize(node.NodeIs(kSortMask));
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_HandleNodeIs);

void BM_LibraryCopyAndDispose(benchmark::State& state) {
    const auto& refs = TheFolder().refs;
    for (auto _ : state) {
        for (NodeRef ref : refs) {
            NodeRef copy = CopyNodeRef(ref);
            benchmark::DoNotOptimize(copy);
            DisposeNode(copy);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_LibraryCopyAndDispose);

void BM_HandleCopy(benchmark::State& state) {
    const auto& nodes = TheFolder().nodes;
    for (auto _ : state) {
        for (const TRENode& node : nodes) {
            TRENode copy(node);
            benchmark::DoNotOptimize(copy.GetNodeRef());
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_HandleCopy);

void BM_LibraryRefHashSet(benchmark::State& state) {
    const auto& refs = TheFolder().refs;
    for (auto _ : state) {
        std::unordered_set<NodeRef> set(refs.begin(), refs.end());
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_LibraryRefHashSet);

void BM_HandleHashSet(benchmark::State& state) {
    const auto& nodes = TheFolder().nodes;
    for (auto _ : state) {
        std::unordered_set<TRENode> set(nodes.begin(), nodes.end());
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_HandleHashSet);

// Keeps the time per iteration of each run, then prints each handle form against its peer.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_HandleNodeIs", "BM_LibraryNodeIs"},
            {"BM_HandleCopy", "BM_LibraryCopyAndDispose"},
            {"BM_HandleHashSet", "BM_LibraryRefHashSet"},
        };
        for (const auto& [handle, library] : pairs) {
            const double h = Time(handle), l = Time(library);
            if (h <= 0 || l <= 0) continue;
            std::printf("ratio %-16s / %-24s = %.2f\n", handle, library, h / l);
        }
    }

private:
    // The median of repetitions when there are some, else the single run.
    double Time(const std::string& name) const {
        for (const std::string& key : {name + "_median", name})
            if (auto it = fTimes.find(key); it != fTimes.end()) return it->second;
        return 0;
    }

    std::map<std::string, double> fTimes;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TheFolder();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
