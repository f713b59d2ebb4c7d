// The view tree of a large folder: 10,000 row views under one document view. Building and
// tearing down the tree, resizing it (every row autoresizes), marking rows dirty, converting
// points through a nested tree, and sending mouse moves through a window with tracking areas.
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// With a row height of 20, these rows make the document 200,000 units tall. The same count feeds
// SetItemsProcessed, so the reported rates are per row.
constexpr int kRows = 10000;
constexpr double kRowHeight = 20;

// The caller owns the returned view and must release it.
QOView* NewView(QORect frame) {
    return (new QOView)->initWithFrame(frame);
}

// Stacks rows without gaps, row 3 at y = 60. Each local reference is dropped after addSubview, so
// the document's hold is what keeps a row alive.
void AddRows(QOView* document, int count) {
    for (int r = 0; r < count; r++) {
        QOView* row = NewView({{0, r * kRowHeight}, {400, kRowHeight}});
        row->setAutoresizingMask(QOViewWidthSizable);
        document->addSubview(row);
        row->release();
    }
}

void BM_AddAndRemoveRows(benchmark::State& state) {
    for (auto _ : state) {
        // One pool per iteration keeps autoreleased objects from piling up across iterations.
        QOAutoreleasePool pool;
        QOView* document = NewView({{0, 0}, {400, kRows * kRowHeight}});
        AddRows(document, kRows);
        // Removing from the end, as a table dropping its rows does.
        std::vector<QOView*> rows = document->_subviewsSnapshot();
        // The snapshot is a separate vector, so removals don't disturb the walk. A row may be
        // freed by its removal; its pointer isn't touched again.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            (*it)->removeFromSuperview();
        document->release();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AddAndRemoveRows)->Unit(benchmark::kMillisecond);

void BM_AutoresizeRows(benchmark::State& state) {
    QOAutoreleasePool pool;
    QOView* document = NewView({{0, 0}, {400, kRows * kRowHeight}});
    AddRows(document, kRows);
    double width = 400;
    for (auto _ : state) {
        // Flips 400 to 600 and back, so every iteration is a real width change for the rows to
        // follow; the height stays constant.
        width = width == 400 ? 600 : 400;
        document->setFrameSize({width, kRows * kRowHeight});
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    document->release();
}
BENCHMARK(BM_AutoresizeRows)->Unit(benchmark::kMillisecond);

void BM_MarkRowsDirty(benchmark::State& state) {
    QOAutoreleasePool pool;
    QOWindow* window =
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer({{0, 0}, {400, 400}}, QOWindowStyleMaskBorderless,
                                                          QOBackingStoreBuffered, false);
    QOView* document = NewView({{0, 0}, {400, kRows * kRowHeight}});
    window->contentView()->addSubview(document);
    AddRows(document, kRows);
    // Taken once: the tree doesn't change during the loop, so these unowned pointers stay valid.
    const std::vector<QOView*> rows = document->_subviewsSnapshot();
    for (auto _ : state) {
        for (QOView* row : rows)
            row->setNeedsDisplayInRect({{0, 0}, {100, kRowHeight}});
        // Clearing lets the next iteration mark clean rows again instead of adding to regions
        // already dirty. Its cost is part of the measured time.
        for (QOView* row : rows)
            row->_clearDirtyRegion();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    document->release();
    window->release();
}
BENCHMARK(BM_MarkRowsDirty)->Unit(benchmark::kMillisecond);

void BM_ConvertThroughNestedViews(benchmark::State& state) {
    QOAutoreleasePool pool;
    QOView* root = NewView({{0, 0}, {1000, 1000}});
    QOView* leaf = root;
    // Each level shifts by (1, 1), so (5, 5) in the innermost view is (17, 17) in the root.
    // Releasing the child leaves it owned by its parent, and releasing the root at the end lets go
    // of the whole chain.
    for (int depth = 0; depth < 12; depth++) {
        QOView* child = NewView({{1, 1}, {900, 900}});
        leaf->addSubview(child);
        child->release();
        leaf = child;
    }
    QOPoint p{5, 5};
    for (auto _ : state) {
        QOPoint base = leaf->convertPoint_toView(p, nullptr);
        benchmark::DoNotOptimize(leaf->convertPoint_fromView(base, nullptr));
    }
    root->release();
}
BENCHMARK(BM_ConvertThroughNestedViews);

void BM_MouseMovesOverTrackingAreas(benchmark::State& state) {
    QOAutoreleasePool pool;
    QOWindow* window = (new QOWindow)
                           ->initWithContentRect_styleMask_backing_defer(
                               {{0, 0}, {400, 2000}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false);
    QOView* document = window->contentView();
    // 100 rows of 20 cover the content height of 2000.
    for (int r = 0; r < 100; r++) {
        QOView* row = NewView({{0, r * kRowHeight}, {400, kRowHeight}});
        document->addSubview(row);
        QOTrackingArea* area =
            (new QOTrackingArea)
                ->initWithRect_options_owner_userInfo(
                    row->bounds(), QOTrackingMouseEnteredAndExited | QOTrackingActiveAlways, row, nullptr);
        row->addTrackingArea(area);
        area->release();
        row->release();
    }
    window->orderFront(nullptr);
    double y = 0;
    for (auto _ : state) {
        // Drains each turn's event; the outer pool would otherwise hold them all until the
        // benchmark ends.
        QOAutoreleasePool turn;
        // Steps of 7 cross into a new row about every third move: 7 and 14 are in row 0, 21 in row
        // 1. The last value is 1995, inside row 99, then it wraps to 0.
        y = y > 1990 ? 0 : y + 7;
        QOApp->sendEvent(
            QOEvent::
                mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                    QOEventTypeMouseMoved, {50, y}, 0, 0, window->windowNumber(), nullptr, 0, 0, 0));
    }
    window->orderOut(nullptr);
    window->release();
}
BENCHMARK(BM_MouseMovesOverTrackingAreas);

} // namespace

BENCHMARK_MAIN();
