// The visibility test every listing runs for each child: TRENode::IsVisible over the 10,000
// children of a real folder (one in ten a dot file, the show-all-files switch off), against a
// bare peer that tests the name's first byte and stats the child (what a plain listing needs to
// tell a hidden item from a visible one). The medians and their ratio are printed at the end.
#include "BenchSupport.h"

#include "Nodes/TRENode.h"
#include "Platform/Object/QOURL.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 10000;

rovanbench::BenchFolders gFolders("node-semantics");

const std::string& Folder() {
    static const std::string path = [] {
        const std::string dir = gFolders.root() + "/folder";
        std::filesystem::create_directories(dir);
        for (int i = 0; i < kItems; ++i) {
            char name[64];
            snprintf(name, sizeof name, i % 10 == 0 ? "/.Hidden %05d" : "/Item %05d.txt", i);
            const int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
        return dir;
    }();
    return path;
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    std::vector<char> buffer(256 * 1024);
    rovanbench::ForEachDirectoryEntry(Folder(), buffer,
                                      [&](int, const char* name) { names.emplace_back(name); });
    return names;
}

void BM_NodeIsVisible(benchmark::State& state) {
    std::vector<TRENode> children;
    for (const std::string& name : Names()) {
        QOAutoreleasePool pool;
        const std::string path = Folder() + "/" + name;
        children.emplace_back(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
    }
    if (children.size() != size_t(kItems)) state.SkipWithError("the folder did not list whole");
    for (auto _ : state) {
        size_t visible = 0;
        for (const TRENode& child : children)
            visible += child.IsVisible();
        if (visible != size_t(kItems - kItems / 10)) state.SkipWithError("wrong visible count");
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_DotAndStat(benchmark::State& state) {
    const std::vector<std::string> names = Names();
    const int folder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        size_t visible = 0;
        for (const std::string& name : names) {
            struct stat info;
            if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            visible += name[0] != '.';
        }
        if (visible != size_t(kItems - kItems / 10)) state.SkipWithError("wrong visible count");
        benchmark::DoNotOptimize(visible);
    }
    close(folder);
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_NodeIsVisible)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_DotAndStat)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    Folder(); // made before any timing
    return rovanbench::RunWithRatios(argc, argv, {{"BM_NodeIsVisible/repeats:7", "BM_DotAndStat/repeats:7"}});
}
