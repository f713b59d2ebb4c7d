// What a move request costs before the file manager is asked, per moved item, against the least
// work of the same kind: the cloud stage's sort of 1,000 and 10,000 items (every item in the
// cloud drive and moved into a shared folder, so each asks the most predicates) beside one read of
// each item's cloud flags; and the items descriptor of the event (one 'furl' per node in a
// 'list') beside the same list made from the URL texts already at hand. The 10,000-item rows show
// whether each grows linearly. The ratios of the medians are printed last.
#include "bench/BenchSupport.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraSharing.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/StMEDesc.h"
#include "Operations/TCloudMoveStage.h"
#include "Platform/Events/MEEvents.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("move-requests");

struct MovedItems {
    TRENode destination;
    TRENodeVector nodes;
    std::vector<std::string> urls;
};

// A folder of `count` empty files and a shared destination folder beside them, made once per size;
// every item is flagged as shared with the user, the destination as shared by the user.
const MovedItems& ItemsOf(long count) {
    static std::map<long, MovedItems>* sItems = new std::map<long, MovedItems>;
    MovedItems& items = (*sItems)[count];
    if (!items.nodes.empty()) return items;
    const std::string folder = gFolders.root() + "/items-" + std::to_string(count);
    std::filesystem::create_directories(folder + "/Shared");
    QOAutoreleasePool pool;
    items.destination =
        TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String((folder + "/Shared").c_str())));
    ns::SetCloudFlagsForTesting(items.destination.GetNodeRef(), 0x100);
    for (long i = 0; i < count; ++i) {
        const std::string path = folder + "/file " + std::to_string(i) + ".txt";
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) std::abort();
        close(fd);
        items.nodes.push_back(TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()))));
        ns::SetCloudFlagsForTesting(items.nodes.back().GetNodeRef(), 0x80);
        StMEDesc url(items.nodes.back().URL().get());
        std::string bytes(MEGetDescDataSize(&url), '\0');
        MEGetDescData(&url, bytes.data(), bytes.size());
        items.urls.push_back(bytes);
    }
    return items;
}

// Every node lies in the cloud drive; the destination is the top of its own share.
bool BenchEverythingInTheDrive(const TRENode&) {
    return true;
}
TRENode gBenchShareTop;
TRENode BenchShareTop(const TRENode& node) {
    return node == gBenchShareTop ? node : TRENode();
}

void BM_CloudMoveSort(benchmark::State& state) {
    const MovedItems& items = ItemsOf(state.range(0));
    SetInNimbraDriveForTesting(BenchEverythingInTheDrive);
    gBenchShareTop = items.destination;
    SetTopLevelSharedFolderForTesting(BenchShareTop);
    for (auto _ : state) {
        TCloudMoveLists lists;
        const bool ask = SortItemsForCloudMove(items.destination, items.nodes, lists);
        benchmark::DoNotOptimize(ask);
        if (lists.c.size() != items.nodes.size()) state.SkipWithError("the items were not sorted as shared");
    }
    SetTopLevelSharedFolderForTesting(nullptr);
    SetInNimbraDriveForTesting(nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CloudFlagsRead(benchmark::State& state) {
    const MovedItems& items = ItemsOf(state.range(0));
    for (auto _ : state) {
        uint32_t all = 0;
        for (const TRENode& node : items.nodes)
            all |= node.QuillfaneFlags(true);
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ItemsDescriptor(benchmark::State& state) {
    const MovedItems& items = ItemsOf(state.range(0));
    for (auto _ : state) {
        StMEDesc list(items.nodes, StMEDesc::ForRecording{});
        benchmark::DoNotOptimize(list.dataHandle);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BareURLList(benchmark::State& state) {
    const MovedItems& items = ItemsOf(state.range(0));
    for (auto _ : state) {
        StMEDesc list;
        MECreateList(&list);
        for (const std::string& url : items.urls) {
            StMEDesc item;
            MECreateDesc(kMETypeFileURL, url.data(), url.size(), &item);
            MEAppendDesc(&list, &item);
        }
        benchmark::DoNotOptimize(list.dataHandle);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define MOVE_ROW(fn, n)                                                                                      \
    BENCHMARK(fn)->Arg(n)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)
MOVE_ROW(BM_CloudMoveSort, 1000);
MOVE_ROW(BM_CloudFlagsRead, 1000);
MOVE_ROW(BM_CloudMoveSort, 10000);
MOVE_ROW(BM_CloudFlagsRead, 10000);
MOVE_ROW(BM_ItemsDescriptor, 1000);
MOVE_ROW(BM_BareURLList, 1000);
MOVE_ROW(BM_ItemsDescriptor, 10000);
MOVE_ROW(BM_BareURLList, 10000);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_CloudMoveSort/1000/repeats:5", "BM_CloudFlagsRead/1000/repeats:5"},
         {"BM_CloudMoveSort/10000/repeats:5", "BM_CloudFlagsRead/10000/repeats:5"},
         {"BM_ItemsDescriptor/1000/repeats:5", "BM_BareURLList/1000/repeats:5"},
         {"BM_ItemsDescriptor/10000/repeats:5", "BM_BareURLList/10000/repeats:5"},
         {"BM_CloudMoveSort/10000/repeats:5", "BM_CloudMoveSort/1000/repeats:5"},
         {"BM_ItemsDescriptor/10000/repeats:5", "BM_ItemsDescriptor/1000/repeats:5"}});
}
