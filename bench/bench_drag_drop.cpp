// The drag-over decision a view asks on every mouse move (whether the target takes the drag, the
// drop-action code, the operation reported), with 1,000, 10,000 and 100,000 dragged files: the
// first move of a drag (its pasteboard read into nodes, the caches filled) beside a bare loop that
// asks the kernel about every dragged item and the target (statx of each, faccessat of the target;
// goal: within 2x), and the later moves over the same target (goal: under 50 us at every size).
// Reading a drop of 10,000 file URIs, as another program offers them in a `text/uri-list`, into
// nodes, beside GLib's reading of the list into file objects (goal: within 1.5x).
#include "BenchSupport.h"

#include "Operations/TDropOperation.h"
#include "Platform/NodeServices/NodeFromBytes.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QODropData.h"
#include "Platform/Toolkit/QOPasteboardClassic.h"
#include "tests/support/FakeDraggingInfo.h"

#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

rovanbench::BenchFolders gBenchFolders("drag-drop");

// A folder of `count` files and a target folder beside it, with a pasteboard of the files' URLs.
struct DraggedFiles {
    fs::path root;
    std::vector<std::string> paths;
    std::string target;
    QOPasteboardRef pasteboard = nullptr;
    TRENode targetNode;
};

const DraggedFiles& Files(size_t count) {
    static auto* sByCount = new std::map<size_t, std::unique_ptr<DraggedFiles>>;
    auto& slot = (*sByCount)[count];
    if (slot) return *slot;
    slot = std::make_unique<DraggedFiles>();
    slot->root = fs::path(gBenchFolders.root()) / ("drag-" + std::to_string(count));
    fs::create_directories(slot->root / "items");
    fs::create_directory(slot->root / "target");
    slot->target = (slot->root / "target").string();
    QOAutoreleasePool pool;
    QOPasteboardCreate(nullptr, &slot->pasteboard);
    for (size_t i = 0; i < count; ++i) {
        const fs::path path = slot->root / "items" / ("Photo " + std::to_string(i) + ".jpg");
        std::ofstream(path).put('x');
        slot->paths.push_back(path.string());
        const std::string url =
            QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()))->absoluteString()->utf8();
        QOData* data = QOData::dataWithBytes(url.data(), url.size());
        QOPasteboardPutItemFlavor(slot->pasteboard, i + 1, QOPasteboardTypeFileURL, data, 0);
    }
    slot->targetNode = TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(slot->target.c_str())));
    return *slot;
}

TQORef<TFakeDraggingInfo> InfoFor(const DraggedFiles& files) {
    static QOInteger sSequence = 1 << 24;
    TQORef<TFakeDraggingInfo> info = AdoptQORef(new TFakeDraggingInfo);
    info->sequence = ++sSequence;
    info->pasteboard = files.pasteboard;
    return info;
}

// One mouse move as a view asks it.
uint64_t DragOver(const TDropOperation& drop, const TRENode& target) {
    if (!drop.NodeAcceptsDrop(target)) return 0;
    benchmark::DoNotOptimize(drop.AcceptableDropActionsForNode(target, 0, 0xFFFFFFFFu));
    return drop.DropActionsForNode(target, QODragOperationEvery);
}

void BM_DragOverFirstMove(benchmark::State& state) {
    const DraggedFiles& files = Files(size_t(state.range(0)));
    for (auto _ : state) {
        QOAutoreleasePool pool;
        TQORef<TFakeDraggingInfo> info = InfoFor(files);
        TDropOperation drop(info->sequence, info.get());
        benchmark::DoNotOptimize(DragOver(drop, files.targetNode));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DragOverFirstMove)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_DragOverLaterMove(benchmark::State& state) {
    const DraggedFiles& files = Files(size_t(state.range(0)));
    QOAutoreleasePool pool;
    TQORef<TFakeDraggingInfo> info = InfoFor(files);
    TDropOperation drop(info->sequence, info.get());
    if (DragOver(drop, files.targetNode) != QODragOperationMove) state.SkipWithError("not a move");
    for (auto _ : state) {
        QOAutoreleasePool inner;
        benchmark::DoNotOptimize(DragOver(drop, files.targetNode));
    }
}
BENCHMARK(BM_DragOverLaterMove)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The bare peer: the kernel asked about every dragged item and whether the target takes files.
void BM_BareStatxAndAccess(benchmark::State& state) {
    const DraggedFiles& files = Files(size_t(state.range(0)));
    for (auto _ : state) {
        struct statx sx {};
        for (const std::string& path : files.paths)
            benchmark::DoNotOptimize(
                statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_INO, &sx));
        benchmark::DoNotOptimize(statx(AT_FDCWD, files.target.c_str(), 0, STATX_TYPE | STATX_MODE, &sx));
        benchmark::DoNotOptimize(faccessat(AT_FDCWD, files.target.c_str(), W_OK | X_OK, AT_EACCESS));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BareStatxAndAccess)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
            nodes.emplace_back(NodeCopyFromPathBytes(filePath), false);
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
    return rovanbench::RunWithRatios(argc, argv,
                                     {
                                         {"BM_DragOverFirstMove/1000", "BM_BareStatxAndAccess/1000"},
                                         {"BM_DragOverFirstMove/10000", "BM_BareStatxAndAccess/10000"},
                                         {"BM_DragOverFirstMove/100000", "BM_BareStatxAndAccess/100000"},
                                         {"BM_ReadDropIntoNodes", "BM_GLibURIListIntoFiles"},
                                     });
}
