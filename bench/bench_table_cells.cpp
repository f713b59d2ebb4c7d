// The layout cost of a view-based table's cells in a window: 1,000 rows of four columns, 600
// points visible, each cell an icon, a name field, a subtitle field and a badge held by a dozen
// constraints (the name field's trailing edge on a guide of the cell at priority 510), against
// the peer, the same cells laid out by frames and autoresizing masks. Measured: a page scroll
// (the rows that arrive take views from the reuse queues, move and are laid out again) and one
// page of cells made, filled and laid out from nothing, and a page scroll whose cells are all made
// anew and thrown away (a data source that never reuses views: the window's solver sees every
// cell's constraints come and go).
//
// "views/op" counts the views made per operation (none for a scroll after warm-up).
#include "bench/BenchSupport.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Times the making, filling and laying out of table cells twice over, once placed by constraints
// and once by frames. MakeCell builds a cell in either form, BCellSource hands cells to the table,
// reused or fresh, and CellRig puts window, scroll view, table and source together and finishes a
// first layout before any timing. PageScroll then moves the rig back and forth between two
// offsets, while PageFromNothing uses MakeCell without a table. Cells come back autoreleased, so
// each timed loop drains its pool once per iteration.
constexpr double kColumnWidth = 190;
// Two 16-point text lines with 1 point above and below make 34. At 600 visible points that is
// about 17.6 rows, hence pages of 18.
constexpr double kRowHeight = 34;

// The list grows to the largest count asked for and keeps its strings. CellRig calls it before the
// table does, so later calls with the same count cost one size check. Growing can move the
// elements, so don't hold a reference to one across a call with a larger count.
const std::vector<QOStrong<QOString>>& Texts(long count) {
    static std::vector<QOStrong<QOString>> texts;
    while (static_cast<long>(texts.size()) < count)
        texts.emplace_back(
            QOString::stringWithUTF8String(("Document " + std::to_string(texts.size()) + ".txt").c_str()));
    return texts;
}

void Activate(std::initializer_list<QOLayoutConstraint*> constraints) {
    std::vector<const QOObject*> list(constraints.begin(), constraints.end());
    QOLayoutConstraint::activateConstraints(
        QOArray::arrayWithObjects_count(list.data(), static_cast<QOUInteger>(list.size())));
}

// A cell of icon, name, subtitle and badge; `constrained`: placed by constraints, else by frames.
QOTableCellView* MakeCell(const QOString* identifier, bool constrained) {
    const QORect frame{{0, 0}, {kColumnWidth, kRowHeight}};
    auto* cell = static_cast<QOTableCellView*>((new QOTableCellView)->initWithFrame(frame)->autorelease());
    cell->setIdentifier(identifier);
    auto* icon = static_cast<QOImageView*>((new QOImageView)->initWithFrame({{4, 9}, {16, 16}})->autorelease());
    QOTextField* name = QOTextField::labelWithString(QOString::emptyString());
    QOTextField* subtitle = QOTextField::labelWithString(QOString::stringWithUTF8String("12 KB"));
    auto* badge = static_cast<QOView*>((new QOView)->initWithFrame({{kColumnWidth - 24, 18}, {20, 10}})->autorelease());
    for (QOView* v : {static_cast<QOView*>(icon), static_cast<QOView*>(name), static_cast<QOView*>(subtitle), badge})
        cell->addSubview(v);
    cell->setImageView(icon);
    cell->setTextField(name);
    if (!constrained) {
        // At 190 points the name runs from 25 to 25 + 137 = 162, the badge from 166 to 186 and the
        // subtitle from 25 to 186, which leaves 4 points free at the right edge.
        name->setFrame({{25, 17}, {kColumnWidth - 53, 16}});
        subtitle->setFrame({{25, 1}, {kColumnWidth - 29, 16}});
        name->setAutoresizingMask(QOViewWidthSizable);
        subtitle->setAutoresizingMask(QOViewWidthSizable);
        badge->setAutoresizingMask(QOViewMinXMargin);
        return cell;
    }
    // Without this, the views' frames and masks would be turned into constraints of their own and
    // clash with those below.
    for (QOView* v : {static_cast<QOView*>(icon), static_cast<QOView*>(name), static_cast<QOView*>(subtitle), badge})
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto* guide = static_cast<QOLayoutGuide*>((new QOLayoutGuide)->init()->autorelease());
    cell->addLayoutGuide(guide);
    // The guide is 190 - 40 = 150 points wide from the cell's leading edge, so this asks the name
    // to end by 150. The priority is below required, so the limit can give way, whereas the
    // badge's own limit holds the name to 190 - 4 - 20 - 4 = 162.
    QOLayoutConstraint* onGuide = name->trailingAnchor()->constraintLessThanOrEqualToAnchor(guide->trailingAnchor());
    onGuide->setPriority(510);
    Activate({
        icon->leadingAnchor()->constraintEqualToAnchor_constant(cell->leadingAnchor(), 4),
        icon->centerYAnchor()->constraintEqualToAnchor(cell->centerYAnchor()),
        icon->widthAnchor()->constraintEqualToConstant(16),
        icon->heightAnchor()->constraintEqualToConstant(16),
        name->leadingAnchor()->constraintEqualToAnchor_constant(icon->trailingAnchor(), 5),
        name->topAnchor()->constraintEqualToAnchor_constant(cell->topAnchor(), 1),
        subtitle->leadingAnchor()->constraintEqualToAnchor(name->leadingAnchor()),
        subtitle->topAnchor()->constraintEqualToAnchor(name->bottomAnchor()),
        subtitle->trailingAnchor()->constraintLessThanOrEqualToAnchor_constant(cell->trailingAnchor(), -4),
        badge->leadingAnchor()->constraintEqualToAnchor_constant(name->trailingAnchor(), 4),
        badge->centerYAnchor()->constraintEqualToAnchor(name->centerYAnchor()),
        badge->widthAnchor()->constraintEqualToConstant(20),
        badge->heightAnchor()->constraintEqualToConstant(10),
        badge->trailingAnchor()->constraintLessThanOrEqualToAnchor_constant(cell->trailingAnchor(), -4),
        guide->leadingAnchor()->constraintEqualToAnchor(cell->leadingAnchor()),
        guide->widthAnchor()->constraintEqualToConstant(kColumnWidth - 40),
        onGuide,
    });
    return cell;
}

class BCellSource : public QOObject, public QOTableViewDataSource, public QOTableViewDelegate {
    QO_CLASS(BCellSource, QOObject)
public:
    long rows = 0;
    bool constrained = false;
    bool reuse = true;
    QOInteger numberOfRowsInTableView(QOTableView*) override { return rows; }
    QOView* tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column, QOInteger row) override {
        // Each column's identifier is its reuse key. The table may have no cell to give back, and
        // then one is made. With reuse off the table isn't asked and the new cell gets no
        // identifier.
        auto* cell = reuse ? static_cast<QOTableCellView*>(
                                 table->makeViewWithIdentifier_owner(column->identifier(), this))
                           : nullptr;
        if (!cell) cell = MakeCell(reuse ? column->identifier() : nullptr, constrained);
        // Set on reused cells too, as they still carry the text of the row they left. Texts holds
        // at least as many strings as there are rows, so each valid row has one.
        cell->textField()->setStringValue(Texts(rows)[static_cast<size_t>(row)].get());
        return cell;
    }
};

QO_DEFINE_CLASS(BCellSource, QOObject)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_viewForTableColumn_row, "tableView:viewForTableColumn:row:")
QO_END_CLASS

struct CellRig {
    QOStrong<QOWindow> window;
    QOStrong<QOScrollView> scroll;
    QOStrong<QOTableView> table;
    QOStrong<BCellSource> source;

    CellRig(long rows, bool constrained, bool reuse = true) {
        Texts(rows);
        // This comes to 792 by 600 points: four columns of 190 fit side by side, and the height
        // equals the step PageScroll uses, so one step brings in a new page.
        const QORect content{{100, 100}, {4 * (kColumnWidth + 3) + 20, 600}};
        window = QOStrong<QOWindow>::Adopt((new QOWindow)->initWithContentRect_styleMask_backing_defer(
            content, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        scroll = QOStrong<QOScrollView>::Adopt((new QOScrollView)->initWithFrame({{0, 0}, content.size}));
        table = QOStrong<QOTableView>::Adopt((new QOTableView)->initWithFrame({{0, 0}, {content.size.width, 100}}));
        for (int c = 0; c < 4; c++) {
            char identifier[8];
            std::snprintf(identifier, sizeof identifier, "c%d", c);
            auto column = QOStrong<QOTableColumn>::Adopt(
                (new QOTableColumn)->initWithIdentifier(QOString::stringWithUTF8String(identifier)));
            column->setWidth(kColumnWidth);
            table->addTableColumn(column);
        }
        table->setRowHeight(kRowHeight);
        scroll->setDocumentView(table);
        window->setContentView(scroll);
        source = QOStrong<BCellSource>::Adopt(new BCellSource);
        source->init();
        // The source is set up before the table gets it, because the table reads the row count and
        // asks for cells through it.
        source->rows = rows;
        source->constrained = constrained;
        source->reuse = reuse;
        table->setDataSource(source);
        table->setDelegate(source);
        table->_tileIfNeeded();
        window->layoutIfNeeded();
    }
    void scrollTo(double y) {
        scroll->contentView()->scrollToPoint({0, y});
        // Tiling brings in the cells of the rows now visible, and the layout pass then places
        // their contents. Both are forced here so that their cost falls inside the timed call.
        table->_tileIfNeeded();
        window->layoutIfNeeded();
    }
};

void PageScroll(benchmark::State& state, bool constrained, bool reuse = true) {
    QOAutoreleasePool pool;
    CellRig rig(state.range(0), constrained, reuse);
    // Starting at row 500 of 1,000 leaves rows to scroll to on either side. Visiting both offsets
    // before the loop fills the reuse queues and ends at middle, where the first timed step down
    // begins.
    const double middle = rig.table->rectOfRow(state.range(0) / 2).origin.y;
    rig.scrollTo(middle);
    rig.scrollTo(middle + 600);
    rig.scrollTo(middle);
    const size_t before = rig.table->_viewsMade();
    // Alternating keeps each step at 600 points however many iterations run, where scrolling on
    // would reach the end of the table.
    bool down = true;
    for (auto _ : state) {
        rig.scrollTo(down ? middle + 600 : middle);
        down = !down;
        pool.drain();
    }
    state.counters["views/op"] = benchmark::Counter(static_cast<double>(rig.table->_viewsMade() - before),
                                                    benchmark::Counter::kAvgIterations);
}

void BM_ConstrainedCellsPageScroll(benchmark::State& state) {
    PageScroll(state, true);
}
void BM_FramedCellsPageScroll(benchmark::State& state) {
    PageScroll(state, false);
}

// Every arriving cell made anew, every leaving one thrown away ("views/op" counts them).
void BM_ConstrainedCellsDiscardedPageScroll(benchmark::State& state) {
    PageScroll(state, true, false);
}
void BM_FramedCellsDiscardedPageScroll(benchmark::State& state) {
    PageScroll(state, false, false);
}

// One page of cells (18 rows of four columns) made, filled and each laid out on its own.
void PageFromNothing(benchmark::State& state, bool constrained) {
    QOAutoreleasePool pool;
    const std::vector<QOStrong<QOString>>& texts = Texts(state.range(0));
    // Held strongly because pool.drain() below could otherwise free the autoreleased string after
    // the first iteration. One identifier serves all four columns, since no table looks these
    // cells up.
    const QOStrong<QOString> identifier(QOString::stringWithUTF8String("c0"));
    size_t made = 0;
    for (auto _ : state) {
        for (int row = 0; row < 18; ++row) {
            for (int column = 0; column < 4; ++column) {
                QOTableCellView* cell = MakeCell(identifier, constrained);
                cell->textField()->setStringValue(texts[static_cast<size_t>(row)].get());
                // The cell has no superview or window, so its layout is solved alone and not among
                // a page of other cells as in PageScroll.
                cell->layoutSubtreeIfNeeded();
                ++made;
            }
        }
        pool.drain();
    }
    // Comes to 18 x 4 = 72 whatever the iteration count.
    state.counters["views/op"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}

void BM_ConstrainedCellsPageFromNothing(benchmark::State& state) {
    PageFromNothing(state, true);
}
void BM_FramedCellsPageFromNothing(benchmark::State& state) {
    PageFromNothing(state, false);
}

// The argument is the row count and also adds /1000 to the registered name, which main has to
// repeat in its pairs.
BENCHMARK(BM_ConstrainedCellsPageScroll)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramedCellsPageScroll)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConstrainedCellsDiscardedPageScroll)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramedCellsDiscardedPageScroll)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConstrainedCellsPageFromNothing)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramedCellsPageFromNothing)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_ConstrainedCellsPageScroll/1000", "BM_FramedCellsPageScroll/1000"},
         {"BM_ConstrainedCellsDiscardedPageScroll/1000", "BM_FramedCellsDiscardedPageScroll/1000"},
         {"BM_ConstrainedCellsPageFromNothing/1000", "BM_FramedCellsPageFromNothing/1000"}});
}
