// Inline progress: drawing one flat bar at scale 2 (against its peer, one rounded rectangle filled
// in the same bitmap) and one pie at scale 2 (against one filled disc); reading the progress
// record of 10,000 nodes without progress, as every visible row does while a folder fills
// (against its peer, one kind-flag read of each node); and one tick in which 100 visible rows
// advance their pies through UpdateProgressViewInView, applied at once and animated (against
// 100 plain layer property changes; the goal is well under a 16.7 ms frame).
#include "BenchSupport.h"

#include "Nodes/TRENode.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXPath.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/TRGXBitmapContext.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/RV_TInlineProgressView.h"
#include "Shared/Tavin/StLYTransaction.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

namespace {

// Holds the folder that Nodes() fills. It is constructed before main, thus before the static
// inside Nodes(), so at exit the nodes are destroyed while this object still exists.
rovanbench::BenchFolders gFolders("inline-progress");

// The surface shared by the flat bar and its peer: 160 by 20 pixels under a scale of 2 leaves 80
// by 10 units, exactly the rectangle the bar is drawn in.
struct Bitmap {
    Bitmap() : bitmap(160, 20, kGXImageAlphaPremultipliedLast) { GXContextScaleCTM(bitmap.Context(), 2, 2); }
    TRGXBitmapContext bitmap;
};

void BM_DrawFlatBarScale2(benchmark::State& state) {
    Bitmap b;
    for (auto _ : state) {
        DrawListViewInlineProgressInBounds(b.bitmap.Context(), 2, QOMakeRect(0, 0, 80, 10), 42, 2, true);
        // Nothing reads the pixels back, so this makes the compiler treat the writes to memory as
        // observed and keep them.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFlatBarScale2);

void BM_PeerFillRoundedRect(benchmark::State& state) {
    Bitmap b;
    GXContextRef ctx = b.bitmap.Context();
    for (auto _ : state) {
        // Inset by half a unit, the shape spans 0.5 to 79.5 across and 0.5 to 9.5 down. The radius
        // of 4.5 is half the height of 9, so both ends are half circles. Creating and releasing
        // the path stays inside the loop and counts as part of the peer's cost.
        GXPathRef path = GXPathCreateWithRoundedRect(QOMakeRect(0.5, 0.5, 79, 9), 4.5, 4.5, nullptr);
        GXContextSetRGBFillColor(ctx, 0, 0, 0, 0.2);
        GXContextAddPath(ctx, path);
        GXContextFillPath(ctx);
        GXPathRelease(path);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeerFillRoundedRect);

// One 16-point pie at 52.5 %, at scale 2.
void BM_DrawPieScale2(benchmark::State& state) {
    // 32 pixels at scale 2 are the 16 units of the layer's bounds below.
    TRGXBitmapContext bitmap(32, 32, kGXImageAlphaPremultipliedLast);
    GXContextScaleCTM(bitmap.Context(), 2, 2);
    // Declared before the pie, so the pie's reference is dropped first and the pool drains last,
    // after the timed loop.
    QOAutoreleasePool pool;
    TAutoRef<RV_TPieChartProgressLayer*> pie(
        static_cast<RV_TPieChartProgressLayer*>((new RV_TPieChartProgressLayer)->init()));
    pie->setBounds(QOMakeRect(0, 0, 16, 16));
    pie->setContentsScale(2);
    pie->setFractionComplete(0.525);
    for (auto _ : state) {
        // Called directly on a layer that is in no tree, so the loop times the drawing alone.
        pie->drawInContext(bitmap.Context());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawPieScale2);

void BM_PeerFillDiscScale2(benchmark::State& state) {
    TRGXBitmapContext bitmap(32, 32, kGXImageAlphaPremultipliedLast);
    GXContextRef ctx = bitmap.Context();
    GXContextScaleCTM(ctx, 2, 2);
    for (auto _ : state) {
        GXContextSetRGBFillColor(ctx, 0, 0, 0, 0.8);
        // A margin of 1 unit on each side of the 16 leaves a disc 14 units wide, 28 pixels across.
        GXContextFillEllipseInRect(ctx, QOMakeRect(1, 1, 14, 14));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeerFillDiscScale2);

// 100 rows, each with a pie that one tick moves forward by a point of percentage. Every 80 ticks
// the rows start again (outside the timing), so each timed tick advances every pie.
struct PieRows {
    static constexpr int kRows = 100;
    static constexpr int kTicks = 80;
    // Parallel to pies: pies[i] belongs to rows[i], so both are cleared and filled together.
    std::vector<TQORef<QOView>> rows;
    std::vector<TQORef<RV_TInlineProgressView>> pies;
    int tick = 0;

    PieRows() { Reset(); }
    void Reset() {
        QOAutoreleasePool pool;
        rows.clear();
        pies.clear();
        for (int i = 0; i < kRows; ++i) {
            rows.push_back(TAutoRef<QOView*>((new QOView)->initWithFrame(QOMakeRect(0, i * 20.0, 300, 20))));
            // Starts as an empty reference; the first update below is handed it together with its
            // row.
            pies.emplace_back();
            UpdateProgressViewInView(rows.back(), pies.back(), Status(1), false, nullptr);
        }
        // Matches the Status(1) just applied, so the first Tick() moves to 2 and not to a value
        // already shown.
        tick = 1;
    }
    static TNodeProgressStatus Status(float percent) {
        TNodeProgressStatus s;
        s.fOperationState = kNodeProgressStateRunning;
        s.fPercentageDone = percent;
        return s;
    }
    void Tick() {
        // Increments before use: one set of rows goes through 2 to 80, which is 79 ticks between
        // resets, and the percentage never passes 80.
        const TNodeProgressStatus status = Status(static_cast<float>(++tick));
        for (int i = 0; i < kRows; ++i)
            UpdateProgressViewInView(rows[i], pies[i], status, false, nullptr);
    }
};

// The wrappers below give each variant a plain name, which main uses to pair it with its peer.
template <bool Animated> void TickOf100Pies(benchmark::State& state) {
    PieRows rows;
    for (auto _ : state) {
        if (rows.tick >= PieRows::kTicks) {
            // Building 100 views and their first pies is setup, so the clock stops for it.
            state.PauseTiming();
            rows.Reset();
            state.ResumeTiming();
        }
        // One pool per tick, opened after any reset; its draining is part of the timed work.
        QOAutoreleasePool pool;
        if (Animated) {
            QOAnimationContext::runAnimationGroup(
                [&](QOAnimationContext* context) {
                    // Set on the group's own context before the rows change, since the changes
                    // made by Tick() are what it is to affect.
                    context->setAllowsImplicitAnimation(true);
                    rows.Tick();
                },
                nullptr);
        } else {
            rows.Tick();
        }
    }
    state.SetItemsProcessed(state.iterations() * PieRows::kRows);
}

void BM_TickOf100PiesAtOnce(benchmark::State& state) {
    TickOf100Pies<false>(state);
}
BENCHMARK(BM_TickOf100PiesAtOnce);

void BM_TickOf100PiesAnimated(benchmark::State& state) {
    TickOf100Pies<true>(state);
}
BENCHMARK(BM_TickOf100PiesAnimated);

// The peer: 100 layers in a tree, one plain property change each, without implicit actions.
void BM_Peer100LayerPropertyChanges(benchmark::State& state) {
    QOAutoreleasePool keep;
    TAutoRef<QOLayer*> root((new QOLayer)->init());
    std::vector<TQORef<QOLayer>> layers;
    for (int i = 0; i < PieRows::kRows; ++i) {
        layers.push_back(TAutoRef<QOLayer*>((new QOLayer)->init()));
        root->addSublayer(layers.back());
    }
    float opacity = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        // Declared after the pool, so it ends before the pool drains and still within the timed
        // pass. One transaction covers all 100 layers.
        StLYTransaction transaction;
        // Each pass sets a value different from the last: 0.01, 0.02 and so on until it exceeds
        // 0.5, then back to 0.1. No pass repeats the opacity the layers already have.
        opacity = opacity > 0.5f ? 0.1f : opacity + 0.01f;
        for (auto& l : layers)
            l->setOpacity(opacity);
    }
    state.SetItemsProcessed(state.iterations() * PieRows::kRows);
}
BENCHMARK(BM_Peer100LayerPropertyChanges);

// 10,000 files in a folder of their own, as nodes.
const std::vector<TRENode>& Nodes() {
    // Built once, on the first call, and shared by both node benchmarks. Each calls Nodes() before
    // its loop, so creating the files is not timed.
    static const std::vector<TRENode> sNodes = [] {
        const std::string folder = gFolders.root() + "/items";
        std::filesystem::create_directories(folder);
        std::vector<TRENode> nodes;
        nodes.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            const std::string path = folder + "/item " + std::to_string(i) + ".txt";
            // The temporary stream closes at the end of this statement, so the one-byte file is
            // complete before its node is made.
            std::ofstream(path).put('x');
            // Drained on each turn, so the temporary strings and URLs of 10,000 files do not pile
            // up.
            QOAutoreleasePool pool;
            nodes.emplace_back(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
        }
        return nodes;
    }();
    return sNodes;
}

void BM_ProgressStatusOf10000Nodes(benchmark::State& state) {
    const std::vector<TRENode>& nodes = Nodes();
    // One pool spans the whole run, so its draining falls outside the loop.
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
            // Passed by address and read afterwards, so it is set afresh for each node and no
            // result carries over to the next.
            NodeKindFlags mask = kNodeIsFolder;
            NodeIs(n.GetNodeRef(), &mask);
            benchmark::DoNotOptimize(mask);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
}
BENCHMARK(BM_PeerKindFlagsOf10000Nodes);

} // namespace

int main(int argc, char** argv) {
    // Each pair names the measured benchmark first and its peer second. The strings must match the
    // registered function names, so renaming a benchmark means changing it here too. Both tick
    // variants share one peer.
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_DrawFlatBarScale2", "BM_PeerFillRoundedRect"},
                                      {"BM_DrawPieScale2", "BM_PeerFillDiscScale2"},
                                      {"BM_ProgressStatusOf10000Nodes", "BM_PeerKindFlagsOf10000Nodes"},
                                      {"BM_TickOf100PiesAtOnce", "BM_Peer100LayerPropertyChanges"},
                                      {"BM_TickOf100PiesAnimated", "BM_Peer100LayerPropertyChanges"}});
}
