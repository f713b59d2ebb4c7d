// Tables and outlines of large folders: a table of four text columns in a 600-point scroll view
// at 1,000, 10,000 and 100,000 rows — reloading, a page scroll, noting 1,000 appended rows,
// point-to-row and row-to-point lookups with uniform and with delegate heights, select-all with
// its notification — and an outline's reload of 100,000 top-level items, expanding an item of
// 10,000 children and its item/row lookups, and a batch insert of N items into an outline beside a
// plain vector splice of the same items (BM_VectorSpliceInsertPeer).
//
// Each table operation is compared with itself at 1,000 rows: the goal is about the same cost at
// 100,000 (within 2×). "views/op" counts the views made per operation (after warm-up a page
// scroll takes every view from the reuse queues); "child/row" counts the outline's child:ofItem:
// calls per shown row.
#include "bench/BenchSupport.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/RunLoop/QORunLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The rows' texts, made once per size.
const std::vector<QOStrong<QOString>>& Texts(long count) {
    // The list is shared by every rig in the process and keeps each string it has made. Entry i
    // reads "Document i.txt", so a row number is also its index.
    static std::vector<QOStrong<QOString>> texts;
    // The list only grows: after a call for 101,000 texts, a call for 5 still answers all 101,000.
    // Callers index into it and must not take its size for their row count.
    while (static_cast<long>(texts.size()) < count)
        texts.emplace_back(
            QOString::stringWithUTF8String(("Document " + std::to_string(texts.size()) + ".txt").c_str()));
    return texts;
}

// Four text columns: each cell a cell view with a label showing the row's text.
class BTblSource : public QOObject, public QOTableViewDataSource, public QOTableViewDelegate {
    QO_CLASS(BTblSource, QOObject)
public:
    // Benchmarks write this directly. The table is told separately, through reloadData or
    // noteNumberOfRowsChanged.
    long rows = 0;
    // Counts only the cells built here because the reuse queue had none. TableRig::viewsMade adds
    // the table's own count to it.
    long viewsMade = 0;
    long notifications = 0;
    bool heights = false;
    QOInteger numberOfRowsInTableView(QOTableView*) override { return rows; }
    QOObject* tableView_objectValueForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger row) override {
        // Asking for row + 1 texts makes sure that index row exists, even for a row beyond those
        // built in advance.
        return Texts(row + 1)[static_cast<size_t>(row)].get();
    }
    QOView* tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                             QOInteger row) override {
        // Cells are reused per column, under the column's identifier. A null answer means that
        // none is waiting and a new one has to be built.
        auto* cell =
            static_cast<QOTableCellView*>(table->makeViewWithIdentifier_owner(column->identifier(), this));
        if (!cell) {
            cell = static_cast<QOTableCellView*>(
                (new QOTableCellView)->initWithFrame({{0, 0}, {150, 17}})->autorelease());
            // The new cell gets the identifier that the lookup above asks for, so a later call can
            // find it again.
            cell->setIdentifier(column->identifier());
            QOTextField* label = QOTextField::labelWithString(QOString::emptyString());
            label->setFrame({{0, 0}, {150, 17}});
            label->setAutoresizingMask(QOViewWidthSizable);
            cell->addSubview(label);
            // Registers the label as the cell's text field, so that textField() below finds it in
            // new and reused cells alike.
            cell->setTextField(label);
            viewsMade++;
        }
        // Runs on both paths, because a reused cell still shows the text of the row it served
        // before.
        cell->textField()->setStringValue(Texts(row + 1)[static_cast<size_t>(row)].get());
        return cell;
    }
    void tableViewSelectionDidChange(QONotification*) override { notifications++; }
};

// Maps the C++ methods to the selector names of the two protocols. tableView:heightOfRow: is not
// among them; only BTblHeightSource below registers it.
QO_DEFINE_CLASS(BTblSource, QOObject)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_objectValueForTableColumn_row, "tableView:objectValueForTableColumn:row:")
QO_METHOD(tableView_viewForTableColumn_row, "tableView:viewForTableColumn:row:")
QO_METHOD(tableViewSelectionDidChange, "tableViewSelectionDidChange:")
QO_END_CLASS

// The same with a height for each row.
class BTblHeightSource : public BTblSource {
    QO_CLASS(BTblHeightSource, BTblSource)
public:
    // Rows 0, 10, 20 and so on are 28 points high and the others 17, so ten rows take 28 + 9 × 17
    // = 181 points. A row's position therefore can't be had by multiplying its index by one
    // height.
    double tableView_heightOfRow(QOTableView*, QOInteger row) override { return row % 10 == 0 ? 28 : 17; }
};

QO_DEFINE_CLASS(BTblHeightSource, BTblSource)
QO_METHOD(tableView_heightOfRow, "tableView:heightOfRow:")
QO_END_CLASS

struct TableRig {
    QOStrong<QOScrollView> scroll;
    QOStrong<QOTableView> table;
    QOStrong<BTblSource> source;

    // Builds a table that is ready to measure: columns first, then the source with its row count
    // already set, then a first layout. Everything done here falls before the benchmark's timed
    // loop.
    TableRig(long rows, bool heights) {
        // The 1,000 extra texts cover the rows that BM_TableNoteAppendedRows appends, so no
        // strings are built while the clock runs.
        Texts(rows + 1000);
        scroll = QOStrong<QOScrollView>::Adopt((new QOScrollView)->initWithFrame({{0, 0}, {620, 624}}));
        table = QOStrong<QOTableView>::Adopt((new QOTableView)->initWithFrame({{0, 0}, {620, 100}}));
        for (int c = 0; c < 4; c++) {
            char identifier[8];
            std::snprintf(identifier, sizeof identifier, "c%d", c);
            auto column = QOStrong<QOTableColumn>::Adopt(
                (new QOTableColumn)->initWithIdentifier(QOString::stringWithUTF8String(identifier)));
            column->setWidth(150);
            table->addTableColumn(column);
        }
        // Select-all needs this; a table limited to a single selection could not take all its
        // rows.
        table->setAllowsMultipleSelection(true);
        scroll->setDocumentView(table);
        // Either source is held through the base type. Only the height source registers a
        // row-height method, so this choice is all that separates the uniform case from the
        // delegate-height case.
        source = heights ? QOStrong<BTblSource>::Adopt(new BTblHeightSource)
                         : QOStrong<BTblSource>::Adopt(new BTblSource);
        source->init();
        source->rows = rows;
        table->setDataSource(source);
        table->setDelegate(source);
        // Lays out the first rows now, so that this work isn't charged to the first measured pass.
        table->_tileIfNeeded();
    }
    long viewsMade() const { return source->viewsMade + static_cast<long>(table->_viewsMade()); }
    void scrollTo(double y) {
        // The layout is forced straight after the move because the benchmarks run no run loop turn
        // for the table. Without it, the timed scroll could leave out the work of filling the new
        // page.
        scroll->contentView()->scrollToPoint({0, y});
        table->_tileIfNeeded();
    }
};

// Takes the total made over the whole run; kAvgIterations divides it by the number of iterations.
// For example, 40 views in 20 iterations are reported as 2.
void ViewsPerOp(benchmark::State& state, long made) {
    state.counters["views/op"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}

void BM_TableReload(benchmark::State& state) {
    QOAutoreleasePool pool;
    TableRig rig(state.range(0), false);
    // Taken after the rig is built, so that the views of the first layout don't count.
    const long before = rig.viewsMade();
    for (auto _ : state) {
        rig.table->reloadData();
        // Draining inside the timed loop charges each reload with freeing its own autoreleased
        // objects and keeps them from piling up over the run.
        pool.drain();
    }
    ViewsPerOp(state, rig.viewsMade() - before);
}

void BM_TablePageScroll(benchmark::State& state) {
    QOAutoreleasePool pool;
    TableRig rig(state.range(0), false);
    // Starting at the middle row leaves room for a page below at each measured size.
    const double middle = rig.table->rectOfRow(state.range(0) / 2).origin.y;
    // Warm-up: enough views in the queues for two pages.
    rig.scrollTo(middle);
    rig.scrollTo(middle + 600);
    // Ends the warm-up back at the middle, so the first timed scroll, which goes down, really
    // moves the page.
    rig.scrollTo(middle);
    const long before = rig.viewsMade();
    // The direction flips at each pass. The table moves between the same two pages however many
    // iterations run, and never reaches its end.
    bool down = true;
    for (auto _ : state) {
        rig.scrollTo(down ? middle + 600 : middle);
        down = !down;
        pool.drain();
    }
    ViewsPerOp(state, rig.viewsMade() - before);
}

void BM_TableNoteAppendedRows(benchmark::State& state) {
    QOAutoreleasePool pool;
    TableRig rig(state.range(0), false);
    const long rows = state.range(0);
    const long before = rig.viewsMade();
    for (auto _ : state) {
        // Only the growth is timed. At 1,000 rows, each pass goes to 2,000 and then back to 1,000
        // with the clock stopped, so every pass starts from the same count.
        rig.source->rows = rows + 1000;
        rig.table->noteNumberOfRowsChanged();
        state.PauseTiming();
        rig.source->rows = rows;
        rig.table->noteNumberOfRowsChanged();
        pool.drain();
        state.ResumeTiming();
    }
    // Pausing stops the clock but not the view counters, so views made while shrinking back are
    // included here.
    ViewsPerOp(state, rig.viewsMade() - before);
}

// One iteration is a pair of lookups, point to row and then row to rectangle, so the reported time
// covers both.
void RowLookups(benchmark::State& state, bool heights) {
    QOAutoreleasePool pool;
    TableRig rig(state.range(0), heights);
    const double total = rig.table->bounds().size.height;
    const QOInteger rows = state.range(0);
    // State of a xorshift generator. The fixed start gives the same sequence of points in each
    // run; it must not be zero, since zero would only ever produce zero.
    uint64_t x = 88172645463325252ull;
    for (auto _ : state) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The remainder keeps y from 0 to just below the table's height, so each point falls
        // within its bounds. The height must be at least 1, or this would divide by zero.
        const QOInteger row =
            rig.table->rowAtPoint({10, static_cast<double>(x % static_cast<uint64_t>(total))});
        // Takes the row after the one found, wrapping at the end: with 1,000 rows, row 999 leads
        // to row 0. Using the first lookup's result also ties the two calls together.
        benchmark::DoNotOptimize(rig.table->rectOfRow((row + 1) % rows));
    }
}

void BM_TableRowAtPointUniform(benchmark::State& state) {
    RowLookups(state, false);
}

void BM_TableRowAtPointDelegateHeights(benchmark::State& state) {
    RowLookups(state, true);
}

void BM_TableSelectAll(benchmark::State& state) {
    QOAutoreleasePool pool;
    TableRig rig(state.range(0), false);
    for (auto _ : state) {
        rig.table->selectAll(nullptr);
        state.PauseTiming();
        // Clears the selection with the clock stopped. Otherwise, from the second pass on,
        // selectAll would find every row selected already and have nothing to change.
        rig.table->deselectAll(nullptr);
        pool.drain();
        state.ResumeTiming();
    }
    // The untimed deselect raises the same notification as the select, hence the halving: 100
    // iterations with 200 notifications are reported as 1 per operation.
    state.counters["notes/op"] = benchmark::Counter(static_cast<double>(rig.source->notifications) / 2,
                                                    benchmark::Counter::kAvgIterations);
}

// -- The outline

class BOutItem : public QOObject {
    QO_CLASS(BOutItem, QOObject)
public:
    // Items own their children and hold no reference back to a parent, so no ownership cycle
    // arises.
    std::vector<QOStrong<BOutItem>> children;
};

QO_DEFINE_CLASS(BOutItem, QOObject)
QO_END_CLASS

class BOutSource : public QOObject, public QOOutlineViewDataSource, public QOOutlineViewDelegate {
    QO_CLASS(BOutSource, QOObject)
public:
    std::vector<QOStrong<BOutItem>> top;
    long childCalls = 0;
    // A null item stands for the invisible root, whose children are the top-level items. The list
    // is returned by reference, since this runs for each child asked for and a copy would
    // duplicate the whole vector.
    const std::vector<QOStrong<BOutItem>>& of(QOObject* item) {
        return item ? static_cast<BOutItem*>(item)->children : top;
    }
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        return static_cast<QOInteger>(of(item).size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject* item) override {
        // Calls are counted whether or not the clock is running; benchmarks reset the count after
        // building their rig.
        childCalls++;
        return of(item)[static_cast<size_t>(index)].get();
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject* item) override { return !of(item).empty(); }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView* outline, QOTableColumn* column,
                                                QOObject*) override {
        // The views carry no text and the item is ignored, so the outline benchmarks measure row
        // handling rather than label updates.
        QOView* view = outline->makeViewWithIdentifier_owner(column->identifier(), this);
        if (view) return view;
        view = static_cast<QOView*>((new QOTableCellView)->initWithFrame({{0, 0}, {150, 17}})->autorelease());
        view->setIdentifier(column->identifier());
        return view;
    }
};

QO_DEFINE_CLASS(BOutSource, QOObject)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_END_CLASS

struct OutlineRig {
    QOStrong<QOScrollView> scroll;
    QOStrong<QOOutlineView> outline;
    QOStrong<BOutSource> source;

    // Only the first top-level item gets children. Asking for children therefore needs at least
    // one top-level item, while (0, 0) gives an empty outline.
    OutlineRig(long topItems, long childrenOfFirst) {
        source = QOStrong<BOutSource>::Adopt(new BOutSource);
        source->init();
        for (long i = 0; i < topItems; i++) {
            auto item = QOStrong<BOutItem>::Adopt(new BOutItem);
            item->init();
            source->top.push_back(item);
        }
        for (long i = 0; i < childrenOfFirst; i++) {
            auto child = QOStrong<BOutItem>::Adopt(new BOutItem);
            child->init();
            source->top[0]->children.push_back(child);
        }
        scroll = QOStrong<QOScrollView>::Adopt((new QOScrollView)->initWithFrame({{0, 0}, {620, 624}}));
        outline = QOStrong<QOOutlineView>::Adopt(
            static_cast<QOOutlineView*>((new QOOutlineView)->initWithFrame({{0, 0}, {620, 100}})));
        auto column = QOStrong<QOTableColumn>::Adopt((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        column->setWidth(600);
        outline->addTableColumn(column);
        scroll->setDocumentView(outline);
        outline->setDataSource(source);
        outline->setDelegate(source);
        outline->_tileIfNeeded();
    }
};

// An outline frees the rows a reload let go over the next turns of the main run loop, which a
// loop of reloads never gives it: the turns run here, outside the timing.
void FreeLetGoRows() {
    // Each turn has a zero time limit, so it handles what is ready and doesn't wait. The number of
    // turns is fixed; the loop doesn't check whether rows are left.
    for (int i = 0; i < 64; ++i)
        QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0, false);
}

void BM_OutlineReload(benchmark::State& state) {
    QOAutoreleasePool pool;
    OutlineRig rig(state.range(0), 0);
    // Drops the calls made while the rig was first laid out.
    rig.source->childCalls = 0;
    for (auto _ : state) {
        rig.outline->reloadData();
        pool.drain();
        // The turns after the reload, which free the rows it let go.
        state.PauseTiming();
        FreeLetGoRows();
        state.ResumeTiming();
    }
    // Divides by the rows here and by the iterations through kAvgIterations: 50,000 calls over 50
    // reloads of 1,000 rows give 1.
    state.counters["child/row"] =
        benchmark::Counter(static_cast<double>(rig.source->childCalls) / static_cast<double>(state.range(0)),
                           benchmark::Counter::kAvgIterations);
}

void BM_OutlineExpand(benchmark::State& state) {
    QOAutoreleasePool pool;
    // Here the benchmark's argument is the number of children under the first item; the outline
    // has 1,000 top-level items at every size.
    OutlineRig rig(1000, state.range(0));
    QOObject* first = rig.source->top[0].get();
    rig.source->childCalls = 0;
    for (auto _ : state) {
        rig.outline->expandItem(first);
        state.PauseTiming();
        // Puts the outline back for the next pass with the clock stopped. Collapsing alone isn't
        // enough, as the reload below is what makes the next expansion ask the data source again.
        rig.outline->collapseItem(first);
        rig.outline->reloadItem_reloadChildren(first, true); // children are fetched again
        pool.drain();
        FreeLetGoRows();
        state.ResumeTiming();
    }
    state.counters["child/row"] =
        benchmark::Counter(static_cast<double>(rig.source->childCalls) / static_cast<double>(state.range(0)),
                           benchmark::Counter::kAvgIterations);
}

// A re-sort of an expanded item's N children (their order reversed each time, a middle child
// selected): reordered in place (the new order asked of the data source, or handed over as old
// indexes), beside its peer, the reload of the item's children that a re-sort did before (the
// turns that free the reload's old rows run outside the timing).
enum class Resort { AskedInPlace, GivenInPlace, Reload };
// Shared body of the three re-sort benchmarks. Setup, reversal and clean-up are the same for each,
// so their times differ only by the outline call that `how` picks.
void OutlineResort(benchmark::State& state, Resort how) {
    QOAutoreleasePool pool;
    OutlineRig rig(10, state.range(0));
    QOObject* first = rig.source->top[0].get();
    rig.outline->expandItem(first);
    // Row 0 is the expanded item and its children start at row 1. With 1,000 children, this
    // selects row 500, which is the child at index 499.
    rig.outline->selectRowIndexes_byExtendingSelection(
        QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(state.range(0) / 2)), false);
    auto& children = rig.source->top[0]->children;
    // Entry i is the old index of the child that moves to place i: for four children, 3, 2, 1, 0.
    // A reversal undoes itself, so this one order stays right for every pass.
    QOOutlineView::ChildOrder reversed(children.size());
    for (size_t i = 0; i < reversed.size(); i++)
        reversed[i] = reversed.size() - 1 - i;
    // Gives an order for the re-sorted item only and null for any other. It captures locals by
    // reference, so it must not be used after this function returns.
    auto given = [&](const QOObject* item) { return item == first ? &reversed : nullptr; };
    for (auto _ : state) {
        // The source's list is changed before the outline is told, so the outline finds the new
        // order when it asks. All three variants include this reversal in their time.
        std::reverse(children.begin(), children.end());
        if (how == Resort::AskedInPlace)
            rig.outline->reorderChildrenOfItem(first);
        else if (how == Resort::GivenInPlace)
            rig.outline->reorderChildrenOfItem_withChildOrders(first, given);
        else
            rig.outline->reloadItem_reloadChildren(first, true);
        pool.drain();
        state.PauseTiming();
        FreeLetGoRows();
        state.ResumeTiming();
    }
    // A plain value read once at the end, not an average. With the item still expanded, it is 10
    // top-level rows plus the children, so 1,010 for 1,000 children.
    state.counters["rows"] = static_cast<double>(rig.outline->numberOfRows());
}
void BM_OutlineReorderChildren(benchmark::State& state) {
    OutlineResort(state, Resort::AskedInPlace);
}
void BM_OutlineReorderChildrenInGivenOrder(benchmark::State& state) {
    OutlineResort(state, Resort::GivenInPlace);
}
void BM_OutlineReloadChildrenPeer(benchmark::State& state) {
    OutlineResort(state, Resort::Reload);
}

void BM_OutlineRowForItem(benchmark::State& state) {
    QOAutoreleasePool pool;
    OutlineRig rig(state.range(0), 0);
    size_t i = 0;
    const size_t n = rig.source->top.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.outline->rowForItem(rig.source->top[i].get()));
        // The step shares no factor with 1,000 or 100,000, so every item is visited before one
        // repeats, in jumps rather than in order: with 1,000 items, 0, 919, 838 and so on.
        i = (i + 7919) % n;
    }
}

void BM_OutlineItemAtRow(benchmark::State& state) {
    QOAutoreleasePool pool;
    OutlineRig rig(state.range(0), 0);
    QOInteger r = 0;
    const QOInteger n = state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.outline->itemAtRow(r));
        // Same stride as in BM_OutlineRowForItem, over row numbers that stay between 0 and n - 1.
        r = (r + 7919) % n;
    }
}

// A batch insert of N items into an outline that shows none (a folder's first population: one
// index set, the data source asked once per item), beside its peer: a plain vector splice of the
// same items.
void BM_OutlineBatchInsert(benchmark::State& state) {
    QOAutoreleasePool pool;
    OutlineRig rig(0, 0);
    // These references keep the items alive across passes, so clearing the source's list neither
    // destroys them nor calls for new ones.
    std::vector<QOStrong<BOutItem>> items;
    for (long i = 0; i < state.range(0); i++) {
        items.push_back(QOStrong<BOutItem>::Adopt(new BOutItem));
        items.back()->init();
    }
    QOIndexSet* all = QOIndexSet::indexSetWithIndexesInRange({0, static_cast<QOUInteger>(state.range(0))});
    // The index set comes from a factory method and belongs to the pool, which is drained in every
    // pass. This reference keeps it valid for the whole loop.
    QOStrong<QOIndexSet> keepAll(all);
    for (auto _ : state) {
        state.PauseTiming();
        // The order matters: the outline is reloaded while the source is empty so that it shows no
        // rows, and the source is filled afterwards without telling it. The insert below then
        // announces items that the source can already supply.
        rig.source->top.clear();
        rig.outline->reloadData();
        rig.source->top = items;
        pool.drain();
        FreeLetGoRows();
        state.ResumeTiming();
        // A null parent means the top level, and 0 asks for no animation.
        rig.outline->insertItemsAtIndexes_inParent_withAnimation(keepAll, nullptr, 0);
    }
    // Reports items per second, in the same form as the vector peer, so the two can be read side
    // by side.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_VectorSpliceInsertPeer(benchmark::State& state) {
    std::vector<QOStrong<BOutItem>> items;
    for (long i = 0; i < state.range(0); i++) {
        items.push_back(QOStrong<BOutItem>::Adopt(new BOutItem));
        items.back()->init();
    }
    std::vector<QOStrong<BOutItem>> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows.clear();
        // clear() alone keeps the capacity. Giving the storage back makes each timed insert pay
        // for its allocation as well as for copying the strong references.
        rows.shrink_to_fit();
        state.ResumeTiming();
        rows.insert(rows.begin(), items.begin(), items.end());
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The arguments become part of the reported names, such as "BM_TableReload/1000", and main() pairs
// benchmarks by those names. A size changed here has to be changed there too.
BENCHMARK(BM_TableReload)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TablePageScroll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableNoteAppendedRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableRowAtPointUniform)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TableRowAtPointDelegateHeights)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TableSelectAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
// The outline reload and lookups have no 10,000-row run, which is why main() adds that pair for
// tables only.
BENCHMARK(BM_OutlineReload)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineExpand)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlineRowForItem)->Arg(1000)->Arg(100000);
BENCHMARK(BM_OutlineItemAtRow)->Arg(1000)->Arg(100000);
BENCHMARK(BM_OutlineBatchInsert)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorSpliceInsertPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlineReorderChildren)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlineReorderChildrenInGivenOrder)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlineReloadChildrenPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* name :
         {"BM_TableReload", "BM_TablePageScroll", "BM_TableNoteAppendedRows", "BM_TableRowAtPointUniform",
          "BM_TableRowAtPointDelegateHeights", "BM_TableSelectAll", "BM_OutlineRowForItem",
          "BM_OutlineItemAtRow", "BM_OutlineReload"}) {
        std::string base = name;
        pairs.push_back({base + "/100000", base + "/1000"});
        // rfind with position 0 can match only at the start, so this is a prefix test.
        // "BM_TableReload" passes and gets a second pair; "BM_OutlineReload" does not.
        if (base.rfind("BM_Table", 0) == 0) pairs.push_back({base + "/10000", base + "/1000"});
    }
    // Compares expansions that differ a hundredfold in the number of children, so this ratio shows
    // how the cost grows with them.
    pairs.push_back({"BM_OutlineExpand/10000", "BM_OutlineExpand/100"});
    for (const char* n : {"/1000", "/10000", "/100000"})
        pairs.push_back(
            {std::string("BM_OutlineBatchInsert") + n, std::string("BM_VectorSpliceInsertPeer") + n});
    pairs.push_back({"BM_OutlineBatchInsert/100000", "BM_OutlineBatchInsert/1000"});
    for (const char* n : {"/1000", "/10000", "/100000"})
        pairs.push_back(
            {std::string("BM_OutlineReorderChildren") + n, std::string("BM_OutlineReloadChildrenPeer") + n});
    pairs.push_back({"BM_OutlineReorderChildren/100000", "BM_OutlineReorderChildren/1000"});
    // Each size gets two pairs: the given order against the full reload, and against the reorder
    // that asks the data source.
    for (const char* n : {"/1000", "/10000", "/100000"}) {
        pairs.push_back({std::string("BM_OutlineReorderChildrenInGivenOrder") + n,
                         std::string("BM_OutlineReloadChildrenPeer") + n});
        pairs.push_back({std::string("BM_OutlineReorderChildrenInGivenOrder") + n,
                         std::string("BM_OutlineReorderChildren") + n});
    }
    pairs.push_back(
        {"BM_OutlineReorderChildrenInGivenOrder/100000", "BM_OutlineReorderChildrenInGivenOrder/1000"});
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
