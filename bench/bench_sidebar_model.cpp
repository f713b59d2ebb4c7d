// The sidebar model at 1,000 and 10,000 favourites (real folders, on a scripted favourites
// container): a full rebuild that finds nothing changed (what every distributed visibility
// change costs), and Contains of a favourite's folder (asked for every entry of a rooted path).
// Each figure at 10,000 is printed against its own figure at 1,000: both should grow linearly
// (within 12x), and a rebuild of 1,000 should fit in a 16 ms frame.
#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Sidebar/TSidebarController.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("sidebar-model");

// The folders of a favourites list of `count` items.
const std::vector<TRENode>& Folders(size_t count) {
    static std::map<size_t, std::vector<TRENode>> sFolders;
    std::vector<TRENode>& folders = sFolders[count];
    if (folders.empty()) {
        const std::string root = gFolders.root() + "/favourites-" + std::to_string(count);
        for (size_t i = 0; i < count; ++i) {
            const std::string path = root + "/Folder " + std::to_string(i);
            std::filesystem::create_directories(path);
            folders.emplace_back(TString(path.c_str()), kKFURLPOSIXPathStyle, 0);
        }
    }
    return folders;
}

// The process's model over a favourites container holding the folders of `count`.
TSidebarController& ModelWithFavorites(size_t count) {
    static bool sSetUp = false;
    if (!sSetUp) {
        TMainEventHandler::SetUpNodeEventHandling();
        NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1);
        TRENodeFactory::Initialize();
        for (OSType code : {'favs', 'vols', 'proj', 'dtag', 'cldd'})
            ns::UseScriptedSidebarContainerForTesting(code, true);
        sSetUp = true;
    }
    std::vector<ns::SidebarItemSpec> items;
    for (const TRENode& folder : Folders(count)) {
        ns::SidebarItemSpec spec;
        spec.target = folder.GetNodeRef();
        items.push_back(spec);
    }
    ns::ReplaceSidebarItems(ns::SidebarContainer('favs'), items);
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(true);
    TNodeEventHandler::HandleNodeEvents();
    model->UpdateSidebarLists();
    return *model;
}

void BM_UpdateSidebarListsUnchanged(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    TSidebarController& model = ModelWithFavorites(count);
    if (model.FavoriteNodes(true).size() != count) state.SkipWithError("the favourites were not listed");
    for (auto _ : state)
        model.UpdateSidebarLists();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_UpdateSidebarListsUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ContainsFavorite(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    TSidebarController& model = ModelWithFavorites(count);
    const std::vector<TRENode>& folders = Folders(count);
    size_t i = 0;
    for (auto _ : state) {
        // Spread over the list: the folder at the middle on average.
        benchmark::DoNotOptimize(model.Contains(folders[(i * 7919) % count]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ContainsFavorite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_UpdateSidebarListsUnchanged/10000", "BM_UpdateSidebarListsUnchanged/1000"},
         {"BM_ContainsFavorite/10000", "BM_ContainsFavorite/1000"}});
}
