// Drag and drop on the paths that run per dragged item: reading a drop of 10,000 file URIs, as
// another program offers them in a `text/uri-list`, into nodes, beside GLib's own reading of the
// list into file objects (the peer). The ratios are printed last.
#include "Nodes/TRENode.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODropData.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDroppedURIs = 10000;

// kDroppedURIs files in a temporary folder, and the `text/uri-list` naming them; removed at exit.
struct DroppedFiles {
    fs::path path;
    std::string uriList;

    DroppedFiles() {
        std::string pattern = (fs::temp_directory_path() / "rovan-bench-drop-XXXXXX").string();
        path = mkdtemp(pattern.data());
        std::vector<std::string> paths;
        paths.reserve(kDroppedURIs);
        for (int i = 0; i < kDroppedURIs; ++i) {
            const fs::path item = path / ("dropped item " + std::to_string(i) + ".txt");
            std::ofstream(item) << i;
            paths.push_back(item.string());
        }
        uriList = QOWriteURIList(paths);
    }
    ~DroppedFiles() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

DroppedFiles& TheDrop() {
    static DroppedFiles* const sDrop = new DroppedFiles;
    return *sDrop;
}

// Ours: the list read with its bounds and local-host rule, each path made a node.
void BM_ReadDropIntoNodes(benchmark::State& state) {
    const std::string& list = TheDrop().uriList;
    const std::string& host = QODropLocalHostName();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        QOURIList read = QOReadURIList(list, host);
        std::vector<TRENode> nodes;
        nodes.reserve(read.filePaths.size());
        for (const std::string& filePath : read.filePaths)
            nodes.emplace_back(QOURL::fileURLWithPath(QOString::stringWithUTF8String(filePath.c_str())));
        benchmark::DoNotOptimize(nodes.data());
        if (nodes.size() != size_t(kDroppedURIs)) state.SkipWithError("not every URI named a node");
    }
    state.SetItemsProcessed(state.iterations() * kDroppedURIs);
}
BENCHMARK(BM_ReadDropIntoNodes)->Unit(benchmark::kMillisecond);

// The peer: GLib's list reading and a file object per URI.
void BM_GLibURIListIntoFiles(benchmark::State& state) {
    const std::string& list = TheDrop().uriList;
    for (auto _ : state) {
        gchar** uris = g_uri_list_extract_uris(list.c_str());
        std::vector<GFile*> files;
        files.reserve(kDroppedURIs);
        for (gchar** uri = uris; uri && *uri; ++uri)
            files.push_back(g_file_new_for_uri(*uri));
        benchmark::DoNotOptimize(files.data());
        for (GFile* file : files)
            g_object_unref(file);
        g_strfreev(uris);
    }
    state.SetItemsProcessed(state.iterations() * kDroppedURIs);
}
BENCHMARK(BM_GLibURIListIntoFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TheDrop();
    return rovanbench::RunWithRatios(argc, argv, {{"BM_ReadDropIntoNodes", "BM_GLibURIListIntoFiles"}});
}
