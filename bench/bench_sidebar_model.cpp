// The sidebar's model and what it stands on. The favourites read from the desktop's bookmarks file
// of 1,000, 10,000 and 100,000 lines (each line a folder's file URI, one in ten with a label; the
// largest file, 3.3 MB, within the 4 MiB the layer reads):
// ours reads the file and decodes every line by the node layer's URL rules; the peer reads it as
// the desktop toolkit's bookmarks manager does (g_file_load_contents, the text split into lines,
// g_file_new_for_uri for each line and its label checked as UTF-8). The ratios of the medians are
// printed last.
//
// The model at 1,000 and 10,000 favourites (real folders, on a scripted favourites container): a
// full rebuild that finds nothing changed (what every distributed visibility change costs), and
// Contains of a favourite's folder (asked for every entry of a rooted path). Each figure at 10,000
// is printed against its own figure at 1,000: both should grow linearly (within 12x), and a
// rebuild of 1,000 should fit in a 16 ms frame.
#include "bench/BenchSupport.h"

#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NSFavorites.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Sidebar/TSidebarController.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("sidebar-model");

// The bookmarks file of `lines` lines (made once).
std::string BookmarksFile(int lines) {
    const std::string path = gFolders.root() + "/bookmarks-" + std::to_string(lines);
    if (!std::ifstream(path)) {
        std::ofstream out(path);
        for (int i = 0; i < lines; ++i) {
            out << "file:///home/user/Folder%20" << i;
            if (i % 10 == 0) out << " Project " << i;
            out << "\n";
        }
    }
    return path;
}

void BM_OursReadBookmarks(benchmark::State& state) {
    const std::string path = BookmarksFile(int(state.range(0)));
    size_t understood = 0;
    for (auto _ : state) {
        bool whole = false;
        const ns::BookmarksText text = ns::ReadBookmarksFile(path, &whole);
        understood = 0;
        for (const ns::BookmarkLine& line : text.lines)
            understood += line.understood;
        benchmark::DoNotOptimize(understood);
    }
    if (understood != size_t(state.range(0))) state.SkipWithError("not every line was read as a bookmark");
}

void BM_GLibReadBookmarks(benchmark::State& state) {
    const std::string path = BookmarksFile(int(state.range(0)));
    GFile* file = g_file_new_for_path(path.c_str());
    size_t read = 0;
    for (auto _ : state) {
        char* contents = nullptr;
        gsize length = 0;
        if (!g_file_load_contents(file, nullptr, &contents, &length, nullptr, nullptr)) {
            state.SkipWithError("the file did not load");
            break;
        }
        char** lines = g_strsplit(contents, "\n", -1);
        read = 0;
        for (char** line = lines; *line; ++line) {
            if (!**line) continue;
            char* space = strchr(*line, ' ');
            if (space) {
                *space = 0;
                if (!g_utf8_validate(space + 1, -1, nullptr)) continue;
            }
            GFile* location = g_file_new_for_uri(*line);
            read += location != nullptr;
            g_object_unref(location);
        }
        g_strfreev(lines);
        g_free(contents);
        benchmark::DoNotOptimize(read);
    }
    g_object_unref(file);
}

BENCHMARK(BM_OursReadBookmarks)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GLibReadBookmarks)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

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
        {{"BM_OursReadBookmarks/1000/repeats:9", "BM_GLibReadBookmarks/1000/repeats:9"},
         {"BM_OursReadBookmarks/10000/repeats:9", "BM_GLibReadBookmarks/10000/repeats:9"},
         {"BM_OursReadBookmarks/100000/repeats:9", "BM_GLibReadBookmarks/100000/repeats:9"},
         {"BM_UpdateSidebarListsUnchanged/10000", "BM_UpdateSidebarListsUnchanged/1000"},
         {"BM_ContainsFavorite/10000", "BM_ContainsFavorite/1000"}});
}
