// A window of 2,000 views (a 50 × 40 grid of small drawing views, every other row in a flipped
// row view): hit testing at many points, a full display pass, and the partial display of one
// dirty view, drawn by the offscreen backend; the partial display again in a key window whose
// focused view carries the focus ring (each pass finds the ring, and draws it where it meets the
// dirty region).
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kColumns = 50, kRows = 40;
constexpr double kCellWidth = 20, kCellHeight = 15;

class TBenchCellView : public QOView {
    QO_CLASS(TBenchCellView, QOView)
public:
    void drawRect(QORect) override {
        GXContext* gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, 0.2, 0.4, 0.8, 1);
        GXContextFillRect(gx, QOInsetRect(bounds(), 1, 1));
    }
};
QO_DEFINE_CLASS(TBenchCellView, QOView)
QO_END_CLASS

// A cell that takes the keyboard focus.
class TBenchFocusCellView : public TBenchCellView {
    QO_CLASS(TBenchFocusCellView, TBenchCellView)
public:
    bool acceptsFirstResponder() override { return true; }
};
QO_DEFINE_CLASS(TBenchFocusCellView, TBenchCellView)
QO_END_CLASS

class TBenchRowView : public QOView {
    QO_CLASS(TBenchRowView, QOView)
public:
    bool flipped = false;
    bool isFlipped() const override { return flipped; }
};
QO_DEFINE_CLASS(TBenchRowView, QOView)
QO_END_CLASS

// The window and its views, made once on the main thread.
struct Grid {
    QOWindow* window = nullptr;
    std::vector<QOView*> cells;

    // `focused`: a titled key window whose middle cell has the keyboard focus.
    explicit Grid(bool focused = false) {
        QOAutoreleasePool pool;
        const QORect content{{0, 0}, {kColumns * kCellWidth, kRows * kCellHeight}};
        window = (new QOWindow)
                     ->initWithContentRect_styleMask_backing_defer(
                         content, focused ? QOWindowStyleMaskTitled : QOWindowStyleMaskBorderless,
                         QOBackingStoreBuffered, false);
        QOView* root = window->contentView();
        for (int r = 0; r < kRows; r++) {
            auto* row = static_cast<TBenchRowView*>(
                (new TBenchRowView)
                    ->initWithFrame({{0, r * kCellHeight}, {content.size.width, kCellHeight}}));
            row->flipped = r % 2 == 1;
            root->addSubview(row);
            row->release();
            for (int c = 0; c < kColumns; c++) {
                const bool focus = focused && r == kRows / 2 && c == kColumns / 2;
                QOView* cell = (focus ? new TBenchFocusCellView : new TBenchCellView)
                                   ->initWithFrame({{c * kCellWidth, 0}, {kCellWidth, kCellHeight}});
                row->addSubview(cell);
                cells.push_back(cell);
                cell->release();
            }
        }
        if (focused) {
            window->makeKeyAndOrderFront(nullptr);
            window->makeFirstResponder(cells[size_t(kRows / 2 * kColumns + kColumns / 2)]);
        } else {
            window->orderFront(nullptr);
        }
        window->display();
    }
};

Grid& TheGrid() {
    static Grid* grid = new Grid;
    return *grid;
}

Grid& TheFocusedGrid() {
    static Grid* grid = new Grid(true);
    return *grid;
}

void BM_ViewTreeHitTest(benchmark::State& state) {
    Grid& grid = TheGrid();
    QOView* root = grid.window->contentView();
    std::vector<QOPoint> points;
    for (int i = 0; i < 997; i++)
        points.push_back({(i * 37 % 1000) + 0.5, (i * 53 % 600) + 0.5});
    size_t i = 0;
    for (auto _ : state) {
        QOView* hit = root->hitTest(points[i]);
        benchmark::DoNotOptimize(hit);
        i = (i + 1) % points.size();
    }
}
BENCHMARK(BM_ViewTreeHitTest);

void BM_ViewTreeFullDisplay(benchmark::State& state) {
    Grid& grid = TheGrid();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        grid.window->display();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(grid.cells.size()));
}
BENCHMARK(BM_ViewTreeFullDisplay)->Unit(benchmark::kMillisecond);

void BM_ViewTreePartialDisplay(benchmark::State& state) {
    Grid& grid = TheGrid();
    size_t i = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        grid.cells[i]->setNeedsDisplay(true);
        grid.window->displayIfNeeded();
        i = (i + 7) % grid.cells.size();
    }
}
BENCHMARK(BM_ViewTreePartialDisplay)->Unit(benchmark::kMicrosecond);

// The same in the key window with a focused cell; every 7th cell of 2,000, so some passes meet
// the ring and draw it.
void BM_ViewTreePartialDisplayWithFocusRing(benchmark::State& state) {
    Grid& grid = TheFocusedGrid();
    size_t i = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        grid.cells[i]->setNeedsDisplay(true);
        grid.window->displayIfNeeded();
        i = (i + 7) % grid.cells.size();
    }
}
BENCHMARK(BM_ViewTreePartialDisplayWithFocusRing)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
