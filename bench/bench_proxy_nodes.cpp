// What a proxy node costs over the node it stands for, on the paths that run for every item of a
// large folder: the kind test and a string property read through a proxy, beside the same reads
// on its source (goal: within 1.3x); the registry lookup of a source's proxy with 1,000, 10,000
// and 100,000 proxies registered (goal: flat in the count; the same 1,000 sources are asked); and the
// container for browsing of symbolic links to folders, beside realpath(3) of the same links (goal: within
// 2x).
#include "BenchSupport.h"

#include "Nodes/TProxyNode.h"
#include "Platform/Object/QOURL.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr NodeKindFlags kSortMask = kNodeIsContainer | kNodeIsVisible | kNodeIsPackage | kNodeIsAlias;

// A plain proxy, as the registry lists it.
class TBenchProxy : public TProxyNode {
protected:
    explicit TBenchProxy(const TRENode& source) : TProxyNode(source) {}
};

TRENode NodeAt(const fs::path& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

// A temporary folder removed at exit.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "rovan-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

TempFolder& Scratch() {
    static TempFolder sFolder;
    return sFolder;
}

// A folder with one file, and a proxy over the folder.
struct ProxiedFolder {
    TRENode folder;
    TRENode proxy;
    ProxiedFolder() {
        const fs::path path = Scratch().path / "Proxied";
        fs::create_directory(path);
        std::ofstream(path / "item.txt");
        folder = NodeAt(path);
        proxy = TCustomNode::MakeInstance<TBenchProxy>(folder).first;
    }
};

ProxiedFolder& Proxied() {
    static ProxiedFolder sProxied;
    return sProxied;
}

void BM_SourceNodeIs(benchmark::State& state) {
    const TRENode& node = Proxied().folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(node.NodeIs(kSortMask));
}
BENCHMARK(BM_SourceNodeIs);

void BM_ProxyNodeIs(benchmark::State& state) {
    const TRENode& node = Proxied().proxy;
    for (auto _ : state)
        benchmark::DoNotOptimize(node.NodeIs(kSortMask));
}
BENCHMARK(BM_ProxyNodeIs);

void BM_SourceNameProperty(benchmark::State& state) {
    const TRENode& node = Proxied().folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(node.PropertyAsString('pnam'));
}
BENCHMARK(BM_SourceNameProperty);

void BM_ProxyNameProperty(benchmark::State& state) {
    const TRENode& node = Proxied().proxy;
    for (auto _ : state)
        benchmark::DoNotOptimize(node.PropertyAsString('pnam'));
}
BENCHMARK(BM_ProxyNameProperty);

// `count` proxies, each over a source of its own (virtual nodes), kept for the process.
const std::vector<TRENode>& RegisteredSources(size_t count) {
    static std::vector<TRENode> sSources;
    static std::vector<TRENode> sProxies;
    while (sSources.size() < count) {
        NodeRef made = nullptr;
        NodeCreateNewVirtualNode(nullptr, "source", kNodeIsContainer, 0, &made);
        sSources.emplace_back(made, false);
        sProxies.push_back(TCustomNode::MakeInstance<TBenchProxy>(sSources.back()).first);
    }
    return sSources;
}

// The same 1,000 sources are looked up whatever the count, so that the figures compare the
// lookup itself and not the cache misses of reaching more proxies and client nodes.
constexpr size_t kLookedUp = 1000;

void BM_FindProxyWithType(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    const std::vector<TRENode>& sources = RegisteredSources(count);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TProxyNode::FindProxyWithType<TCustomNode>(sources[i]));
        i = (i + 7919) % kLookedUp;
    }
}
BENCHMARK(BM_FindProxyWithType)->Arg(1000)->Arg(10000)->Arg(100000);

// A folder of `count` symbolic links to folders (the link's node and path).
struct Links {
    std::vector<TRENode> nodes;
    std::vector<std::string> paths;
};

const Links& LinksToFolders(size_t count) {
    static std::map<size_t, std::unique_ptr<Links>> sLinks;
    std::unique_ptr<Links>& links = sLinks[count];
    if (!links) {
        links = std::make_unique<Links>();
        const fs::path folder = Scratch().path / ("links-" + std::to_string(count));
        fs::create_directories(folder / "targets");
        for (size_t i = 0; i < count; ++i) {
            const std::string name = "item-" + std::to_string(i);
            fs::create_directory(folder / "targets" / name);
            fs::create_directory_symlink(folder / "targets" / name, folder / name);
            links->paths.push_back((folder / name).string());
            links->nodes.push_back(NodeAt(folder / name));
        }
    }
    return *links;
}

void BM_ContainerForBrowsingOfLinks(benchmark::State& state) {
    const Links& links = LinksToFolders(size_t(state.range(0)));
    for (auto _ : state)
        for (const TRENode& link : links.nodes)
            benchmark::DoNotOptimize(link.GetContainerNodeForBrowsing(false));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ContainerForBrowsingOfLinks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RealpathOfLinks(benchmark::State& state) {
    const Links& links = LinksToFolders(size_t(state.range(0)));
    char resolved[PATH_MAX];
    for (auto _ : state)
        for (const std::string& path : links.paths)
            benchmark::DoNotOptimize(realpath(path.c_str(), resolved));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RealpathOfLinks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {
                                         {"BM_ProxyNodeIs", "BM_SourceNodeIs"},
                                         {"BM_ProxyNameProperty", "BM_SourceNameProperty"},
                                         {"BM_FindProxyWithType/10000", "BM_FindProxyWithType/1000"},
                                         {"BM_FindProxyWithType/100000", "BM_FindProxyWithType/1000"},
                                         {"BM_ContainerForBrowsingOfLinks/1000", "BM_RealpathOfLinks/1000"},
                                         {"BM_ContainerForBrowsingOfLinks/10000", "BM_RealpathOfLinks/10000"},
                                     });
}
