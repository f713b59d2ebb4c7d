// Inline progress: drawing one flat bar at scale 2 (against its peer, one rounded rectangle filled
// in the same bitmap), and reading the progress record of 10,000 nodes without progress, as every
// visible row does while a folder fills (against its peer, one kind-flag read of each node).
#include "BenchSupport.h"

#include "Nodes/TRENode.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXPath.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/TRGXBitmapContext.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("inline-progress");

struct Bitmap {
    Bitmap() : bitmap(160, 20, kGXImageAlphaPremultipliedLast) { GXContextScaleCTM(bitmap.Context(), 2, 2); }
    TRGXBitmapContext bitmap;
};

void BM_DrawFlatBarScale2(benchmark::State& state) {
    Bitmap b;
    for (auto _ : state) {
        DrawListViewInlineProgressInBounds(b.bitmap.Context(), 2, QOMakeRect(0, 0, 80, 10), 42, 2, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFlatBarScale2);

void BM_PeerFillRoundedRect(benchmark::State& state) {
    Bitmap b;
    GXContextRef ctx = b.bitmap.Context();
    for (auto _ : state) {
        GXPathRef path = GXPathCreateWithRoundedRect(QOMakeRect(0.5, 0.5, 79, 9), 4.5, 4.5, nullptr);
        GXContextSetRGBFillColor(ctx, 0, 0, 0, 0.2);
        GXContextAddPath(ctx, path);
        GXContextFillPath(ctx);
        GXPathRelease(path);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeerFillRoundedRect);

// 10,000 files in a folder of their own, as nodes.
const std::vector<TRENode>& Nodes() {
    static const std::vector<TRENode> sNodes = [] {
        const std::string folder = gFolders.root() + "/items";
        std::filesystem::create_directories(folder);
        std::vector<TRENode> nodes;
        nodes.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            const std::string path = folder + "/item " + std::to_string(i) + ".txt";
            std::ofstream(path).put('x');
            QOAutoreleasePool pool;
            nodes.emplace_back(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
        }
        return nodes;
    }();
    return sNodes;
}

void BM_ProgressStatusOf10000Nodes(benchmark::State& state) {
    const std::vector<TRENode>& nodes = Nodes();
    QOAutoreleasePool pool;
    RV_TInlineProgressController* reader = RV_TInlineProgressController::instance();
    for (auto _ : state)
        for (const TRENode& n : nodes)
            benchmark::DoNotOptimize(reader->progressStatusForNode(n).fOperationState);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
}
BENCHMARK(BM_ProgressStatusOf10000Nodes);

void BM_PeerKindFlagsOf10000Nodes(benchmark::State& state) {
    const std::vector<TRENode>& nodes = Nodes();
    for (auto _ : state)
        for (const TRENode& n : nodes) {
            NodeKindFlags mask = kNodeIsFolder;
            NodeIs(n.GetNodeRef(), &mask);
            benchmark::DoNotOptimize(mask);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
}
BENCHMARK(BM_PeerKindFlagsOf10000Nodes);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_DrawFlatBarScale2", "BM_PeerFillRoundedRect"},
                                      {"BM_ProgressStatusOf10000Nodes", "BM_PeerKindFlagsOf10000Nodes"}});
}
