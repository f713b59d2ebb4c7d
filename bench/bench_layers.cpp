// Layer trees of a large folder's views: drawing a window's worth of item layers, hit testing
// them, and the per-change cost of a property set inside a tree.
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOLayerRenderer.h"

#include <benchmark/benchmark.h>

namespace {

// A grid of `count` item layers of 60 × 20 points with a background and rounded corners.
QOStrong<QOLayer> MakeGrid(int count, bool shadows) {
    QOStrong<QOLayer> root = QOStrong<QOLayer>::Adopt((new QOLayer)->init());
    root->setFrame({{0, 0}, {800, 600}});
    root->setGeometryFlipped(true);
    for (int i = 0; i < count; ++i) {
        QOStrong<QOLayer> item = QOStrong<QOLayer>::Adopt((new QOLayer)->init());
        // Columns sit 64 points apart, leaving 4-point gaps, and rows 22 points apart, with y
        // wrapping at 600. Item 299 lands at x = 704, y = 528; item 336 would start row 28 at 616
        // % 600 = 16, so larger grids stack items on top of each other.
        item->setFrame(
            {{static_cast<double>((i % 12) * 64), static_cast<double>((i / 12) * 22 % 600)}, {60, 20}});
        item->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(0.2, 0.4, 0.8, 1));
        item->setCornerRadius(4);
        if (shadows) {
            item->setShadowOpacity(0.5f);
            item->setShadowRadius(2);
        }
        root->addSublayer(item);
    }
    return root;
}

void BM_RenderItemLayers(benchmark::State& state) {
    QOAutoreleasePool pool;
    QOTransaction::begin();
    QOTransaction::setDisableActions(true);
    QOStrong<QOLayer> root = MakeGrid(static_cast<int>(state.range(0)), state.range(1) != 0);
    QOTransaction::commit();
    // 1600 × 1200 pixels at scale 2 cover the root's 800 × 600 points.
    GXContext* ctx = GXBitmapContextCreateWithScale(nullptr, 1600, 1200, 0, 2);
    for (auto _ : state) {
        QOLayerRenderer::render(root, ctx, GXAffineTransformIdentity);
        benchmark::ClobberMemory();
    }
    ctx->release();
}
BENCHMARK(BM_RenderItemLayers)->Args({300, 0})->Args({300, 1});

void BM_HitTestItemLayers(benchmark::State& state) {
    QOAutoreleasePool pool;
    QOTransaction::begin();
    QOTransaction::setDisableActions(true);
    QOStrong<QOLayer> root = MakeGrid(10000, false);
    QOTransaction::commit();
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(root->hitTest({x, 300}));
        // x walks 0, 7, 14 … 791 and starts over, staying inside the 800-point root. At y = 300
        // the row spanning 286 to 306 is crossed; x = 63 falls in a gap between columns, so item
        // misses are measured too.
        x = x > 790 ? 0 : x + 7;
    }
}
BENCHMARK(BM_HitTestItemLayers);

void BM_SetPropertyWithActionsDisabled(benchmark::State& state) {
    QOAutoreleasePool pool;
    QOStrong<QOLayer> root = MakeGrid(1, false);
    QOLayer* item = root->sublayerAtIndex(0);
    // The transaction stays open across the whole loop, which keeps the cost of its commit out of
    // the timing.
    QOTransaction::begin();
    QOTransaction::setDisableActions(true);
    float o = 0;
    for (auto _ : state) {
        item->setOpacity(o);
        // The value differs from one iteration to the next, so no set repeats the opacity already
        // there.
        o = o > 0.9f ? 0 : o + 0.01f;
        pool.drain();
    }
    QOTransaction::commit();
}
BENCHMARK(BM_SetPropertyWithActionsDisabled);

} // namespace

BENCHMARK_MAIN();
