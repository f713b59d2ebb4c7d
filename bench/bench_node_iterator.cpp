// Listing a folder of 100,000 items through the node iterator (the handle form every view uses:
// the library's listing, each child as a node handle, visibility passed over under the
// preferences) against a bare getdents64 loop over the same folder that only counts the names.
// The custom-node wrapper over the node iterator (TNodeIterator, what custom nodes hand out over a
// library folder) is measured on a folder of 10,000 items against the node iterator it wraps.
// The medians and their ratios are printed at the end.
#include "BenchSupport.h"

#include "Nodes/TNodeIterator.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Object/QOURL.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 100000;
constexpr int kWrappedItems = 10000;

rovanbench::BenchFolders gFolders("node-iterator");

std::string MakeFolder(const char* leaf, int items) {
    const std::string dir = gFolders.root() + "/" + leaf;
    std::filesystem::create_directories(dir);
    for (int i = 0; i < items; ++i) {
        char name[64];
        snprintf(name, sizeof name, "/Item %06d.txt", i);
        const int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    return dir;
}

// The folders, made once and removed at exit with the benchmark's folders.
const std::string& Folder() {
    static const std::string path = MakeFolder("folder", kItems);
    return path;
}

const std::string& WrappedFolder() {
    static const std::string path = MakeFolder("wrapped", kWrappedItems);
    return path;
}

TRENode NodeForPath(const std::string& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

TRENode FolderNode() {
    return NodeForPath(Folder());
}

void BM_NodeIterator(benchmark::State& state) {
    const TRENode folder = FolderNode();
    for (auto _ : state) {
        TRENodeIterator it(folder, 0, 1);
        size_t items = 0;
        for (const TRENode& child : it) {
            benchmark::DoNotOptimize(child.GetNodeRef());
            ++items;
        }
        if (items != size_t(kItems)) state.SkipWithError("the folder did not list whole");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_Getdents(benchmark::State& state) {
    std::vector<char> buffer(256 * 1024);
    for (auto _ : state) {
        // Hidden names are left out, as the iterator's visible-only listing does.
        size_t items = 0;
        rovanbench::ForEachDirectoryEntry(Folder(), buffer, [&](int, const char* name) {
            if (name[0] == '.') return;
            benchmark::DoNotOptimize(name[0]);
            ++items;
        });
        if (items != size_t(kItems)) state.SkipWithError("the folder did not list whole");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// One walk of the 10,000 items through the custom-node wrapper (ours) and through the node
// iterator it wraps (the peer).
template <class Iterator> void WalkWrappedFolder(benchmark::State& state) {
    const TRENode folder = NodeForPath(WrappedFolder());
    for (auto _ : state) {
        Iterator it(folder, 0, 1, nullptr);
        size_t items = 0;
        for (TRENode child = it.First(); child; child = it.Next()) {
            benchmark::DoNotOptimize(child.GetNodeRef());
            ++items;
        }
        if (items != size_t(kWrappedItems)) state.SkipWithError("the folder did not list whole");
    }
    state.SetItemsProcessed(state.iterations() * kWrappedItems);
}

void BM_TNodeIterator(benchmark::State& state) {
    WalkWrappedFolder<TNodeIterator>(state);
}

void BM_BareNodeIterator(benchmark::State& state) {
    WalkWrappedFolder<TRENodeIterator>(state);
}

BENCHMARK(BM_NodeIterator)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Getdents)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_TNodeIterator)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareNodeIterator)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    Folder(); // made before any timing
    WrappedFolder();
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_NodeIterator/repeats:7", "BM_Getdents/repeats:7"},
                                      {"BM_TNodeIterator/repeats:7", "BM_BareNodeIterator/repeats:7"}});
}
