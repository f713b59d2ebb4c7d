// The drag-over decision a view asks on every mouse move (whether the target takes the drag, the
// drop-action code, the operation reported), with 1,000, 10,000 and 100,000 dragged files: the
// first move of a drag (its pasteboard read into nodes, the caches filled) beside a bare loop that
// asks the kernel about every dragged item and the target (statx of each, faccessat of the target;
// goal: within 2x), and the later moves over the same target (goal: under 50 us at every size).
#include "BenchSupport.h"

#include "Operations/TDropOperation.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOPasteboardClassic.h"

#include <benchmark/benchmark.h>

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

// A drag from another program: its pasteboard and sequence number.
class TBenchDraggingInfo : public QOObject, public QODraggingInfo {
    QO_CLASS(TBenchDraggingInfo, QOObject)
public:
    QOPoint draggingLocation() override { return {}; }
    QODragOperation draggingSourceOperationMask() override { return QODragOperationEvery; }
    QOInteger draggingSequenceNumber() override { return sequence; }
    QOPasteboard* draggingPasteboard() override { return pasteboard; }
    QOInteger sequence = 0;
    QOPasteboard* pasteboard = nullptr;
};

} // namespace

QO_DEFINE_CLASS(TBenchDraggingInfo, QOObject)
QO_ADOPTS(QODraggingInfo)
QO_END_CLASS

namespace {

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

TQORef<TBenchDraggingInfo> InfoFor(const DraggedFiles& files) {
    static QOInteger sSequence = 1 << 24;
    TQORef<TBenchDraggingInfo> info = AdoptQORef(new TBenchDraggingInfo);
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
        TQORef<TBenchDraggingInfo> info = InfoFor(files);
        TDropOperation drop(info->sequence, info.get());
        benchmark::DoNotOptimize(DragOver(drop, files.targetNode));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DragOverFirstMove)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_DragOverLaterMove(benchmark::State& state) {
    const DraggedFiles& files = Files(size_t(state.range(0)));
    QOAutoreleasePool pool;
    TQORef<TBenchDraggingInfo> info = InfoFor(files);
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

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {
                                         {"BM_DragOverFirstMove/1000", "BM_BareStatxAndAccess/1000"},
                                         {"BM_DragOverFirstMove/10000", "BM_BareStatxAndAccess/10000"},
                                         {"BM_DragOverFirstMove/100000", "BM_BareStatxAndAccess/100000"},
                                     });
}
