// The list at 1,000, 10,000 and 100,000 rows of a real folder, 600 points visible, the default
// columns: the property refresh of 1,000 changed items; one page of cells made, filled and laid
// out from nothing, the same page again from the reuse queues (a reload of the realised rows), the
// size column reloaded, the whole reload (every row asked again: a population, left out of the 2x
// goal), a page scroll, and the walk that tells the name cells of the realised rows that the
// master layout guide moved. (The change application has bench_list_view_changes.cpp.)
//
// The peer is a plain view-based table of the same size and columns whose cells are a label
// each, showing the item's name: what the toolkit costs for the same rows without the list's
// cells. "views/op" counts the views made per operation; "rows" the realised rows (at most the
// visible rows plus the table's margin). Goals: one page from nothing within a 16.7 ms frame, a
// page scroll within a quarter of one, and every figure but the whole reload at 100,000 rows
// within 2x of 1,000.
#include "bench/BenchSupport.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QOLaterFreeing.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Shared/ICollator.h"
#include "Shared/TRef.h"
#include "Shared/TThread.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

rovanbench::BenchFolders gFolders("list-view");

constexpr QORect kContent{{100, 100}, {800, 600}};

// A folder of `count` small files under the benchmark's folder, made once.
fs::path Folder(long count) {
    const fs::path folder = fs::path(gFolders.root()) / ("items-" + std::to_string(count));
    if (fs::exists(folder)) return folder;
    fs::create_directories(folder);
    for (long i = 0; i < count; ++i) {
        std::ofstream(folder / ("Document " + std::to_string(i) + ".txt")) << "contents " << i;
    }
    return folder;
}

// The list shown on a folder of `count` items, populated; made once per size.
rovantest::ListViewHost& Host(long count) {
    // Kept to the end of the process: the toolkit goes before the statics would.
    static auto* hosts = new std::map<long, std::unique_ptr<rovantest::ListViewHost>>;
    auto& host = (*hosts)[count];
    if (!host) {
        QOAutoreleasePool pool;
        const fs::path folder = Folder(count);
        TRENode node(QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str())));
        rovantest::ListViewHost::Options options;
        options.content = kContent;
        host = std::make_unique<rovantest::ListViewHost>(node, options);
        host->OpenAndWait(600);
        host->window()->layoutIfNeeded();
    }
    return *host;
}

std::vector<RV_TListTableColumn*> VisibleColumns(RV_TListView* outline) {
    std::vector<RV_TListTableColumn*> columns;
    for (const auto& column : outline->_tableColumns())
        if (auto* listColumn = qo_cast<RV_TListTableColumn>(column.get()))
            if (!listColumn->isHidden()) columns.push_back(listColumn);
    return columns;
}

QOClipView* ClipOf(QOView* view) {
    QOScrollView* scroll = view->enclosingScrollView();
    return scroll ? scroll->contentView() : nullptr;
}

// The rows a page shows from the middle of the list.
QORange PageRows(QOTableView* table) {
    const QOInteger middle = table->numberOfRows() / 2;
    const QORect first = table->rectOfRow(middle);
    return table->rowsInRect(QORect{{0, first.origin.y}, {table->bounds().size.width, 600}});
}

void Counters(benchmark::State& state, size_t made, size_t rows) {
    state.counters["views/op"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    state.counters["rows"] = static_cast<double>(rows);
}

size_t RealisedRows(QOTableView* table) {
    size_t rows = 0;
    table->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView*, QOInteger) { ++rows; });
    return rows;
}

// -- The peer: a plain table of labels with the list's columns.

class PlainSource : public QOObject, public QOTableViewDataSource, public QOTableViewDelegate {
    QO_CLASS(PlainSource, QOObject)
public:
    std::vector<TQORef<QOString>> names;
    QOInteger numberOfRowsInTableView(QOTableView*) override { return static_cast<QOInteger>(names.size()); }
    QOView* tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                             QOInteger row) override {
        auto* cell =
            static_cast<QOTableCellView*>(table->makeViewWithIdentifier_owner(column->identifier(), this));
        if (!cell)
            cell = MakeCell(column->identifier(), QORect{{0, 0}, {column->width(), table->rowHeight()}});
        cell->textField()->setStringValue(names[static_cast<size_t>(row)].get());
        return cell;
    }
    static QOTableCellView* MakeCell(const QOString* identifier, QORect frame) {
        auto* cell =
            static_cast<QOTableCellView*>((new QOTableCellView)->initWithFrame(frame)->autorelease());
        cell->setIdentifier(identifier);
        QOTextField* label = QOTextField::labelWithString(QOString::emptyString());
        label->setFrame(QORect{{7, 0}, {frame.size.width - 14, frame.size.height}});
        label->setAutoresizingMask(QOViewWidthSizable);
        cell->addSubview(label);
        cell->setTextField(label);
        return cell;
    }
};

QO_DEFINE_CLASS(PlainSource, QOObject)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_viewForTableColumn_row, "tableView:viewForTableColumn:row:")
QO_END_CLASS

struct PlainRig {
    TQORef<QOWindow> window;
    TQORef<QOScrollView> scroll;
    TQORef<QOTableView> table;
    TQORef<PlainSource> source;

    explicit PlainRig(long count) {
        QOAutoreleasePool pool;
        rovantest::ListViewHost& host = Host(count);
        RV_TListView* outline = host.controller()->listView();
        window = AdoptQORef((new QOWindow)
                                ->initWithContentRect_styleMask_backing_defer(
                                    kContent, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        scroll = AdoptQORef((new QOScrollView)->initWithFrame(QORect{{0, 0}, kContent.size}));
        table = AdoptQORef((new QOTableView)->initWithFrame(QORect{{0, 0}, {kContent.size.width, 100}}));
        for (RV_TListTableColumn* listColumn : VisibleColumns(outline)) {
            TQORef<QOTableColumn> column =
                AdoptQORef((new QOTableColumn)->initWithIdentifier(listColumn->identifier()));
            column->setWidth(listColumn->width());
            table->addTableColumn(column.get());
        }
        table->setRowHeight(outline->rowHeight());
        source = AdoptQORef(static_cast<PlainSource*>((new PlainSource)->init()));
        for (QOInteger row = 0; row < outline->numberOfRows(); ++row) {
            const TRENode node(qo_cast<RVNode>(outline->itemAtRow(row)));
            TQORef<QOString> name(const_cast<QOString*>(node.Name().StringRef()));
            source->names.push_back(name ? name : TQORef<QOString>(QOString::emptyString()));
        }
        scroll->setDocumentView(table.get());
        window->setContentView(scroll.get());
        table->setDataSource(source.get());
        table->setDelegate(source.get());
        window->layoutIfNeeded();
        table->_tileIfNeeded();
    }
};

PlainRig& Plain(long count) {
    static auto* rigs = new std::map<long, std::unique_ptr<PlainRig>>;
    auto& rig = (*rigs)[count];
    if (!rig) rig = std::make_unique<PlainRig>(count);
    return *rig;
}

// -- One page of cells from nothing.

void BM_ListCellsPageFromNothing(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListViewController* controller = host.controller();
    RV_TListView* outline = controller->listView();
    const std::vector<RV_TListTableColumn*> columns = VisibleColumns(outline);
    const QORange rows = PageRows(outline);
    size_t made = 0;
    for (auto _ : state) {
        for (QOInteger row = rows.location; row < static_cast<QOInteger>(rows.location + rows.length);
             ++row) {
            const TRENode node(qo_cast<RVNode>(outline->itemAtRow(row)));
            for (RV_TListTableColumn* column : columns) {
                RV_TListBaseCellView* cell = controller->makeCellViewWithColumn_node(column, node);
                controller->updateCellView_node(cell, node);
                cell->layoutSubtreeIfNeeded();
                ++made;
            }
        }
        pool.drain();
    }
    Counters(state, made, rows.length);
}

void BM_PlainCellsPageFromNothing(benchmark::State& state) {
    QOAutoreleasePool pool;
    PlainRig& rig = Plain(state.range(0));
    QOTableView* table = rig.table.get();
    const QORange rows = PageRows(table);
    size_t made = 0;
    for (auto _ : state) {
        for (QOInteger row = rows.location; row < static_cast<QOInteger>(rows.location + rows.length);
             ++row) {
            for (const auto& column : table->_tableColumns()) {
                QOTableCellView* cell = PlainSource::MakeCell(
                    column->identifier(), QORect{{0, 0}, {column->width(), table->rowHeight()}});
                cell->textField()->setStringValue(rig.source->names[static_cast<size_t>(row)].get());
                cell->layoutSubtreeIfNeeded();
                ++made;
            }
        }
        pool.drain();
    }
    Counters(state, made, rows.length);
}

// -- The realised page again, from the reuse queues: the realised rows reloaded in every column,
// each cell given back to its queue and taken again for the same row.

QOIndexSet* RealisedRowIndexes(QOTableView* table) {
    QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
    table->enumerateAvailableRowViewsUsingBlock(
        [&](QOTableRowView*, QOInteger row) { rows->addIndex(static_cast<QOUInteger>(row)); });
    return rows;
}

QOIndexSet* AllColumnIndexes(QOTableView* table) {
    return QOIndexSet::indexSetWithIndexesInRange(
        QORange{0, static_cast<QOUInteger>(table->numberOfColumns())});
}

void PageFromReuse(benchmark::State& state, QOTableView* table, QOWindow* window) {
    QOAutoreleasePool pool;
    TQORef<QOIndexSet> rows(RealisedRowIndexes(table));
    TQORef<QOIndexSet> columns(AllColumnIndexes(table));
    const size_t before = table->_viewsMade();
    for (auto _ : state) {
        table->reloadDataForRowIndexes_columnIndexes(rows.get(), columns.get());
        table->_tileIfNeeded();
        window->layoutIfNeeded();
        pool.drain();
    }
    Counters(state, table->_viewsMade() - before, RealisedRows(table));
}

void BM_ListCellsPageFromReuse(benchmark::State& state) {
    rovantest::ListViewHost& host = Host(state.range(0));
    PageFromReuse(state, host.controller()->listView(), host.window());
    host.outline()->ops.clear();
}

void BM_PlainCellsPageFromReuse(benchmark::State& state) {
    PlainRig& rig = Plain(state.range(0));
    PageFromReuse(state, rig.table.get(), rig.window.get());
}

// The size column reloaded (as when folder sizes are switched on): a reload of every row's size
// cell, of which only the realised rows have one.
void BM_ListReloadSizeColumn(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListView* outline = host.controller()->listView();
    const size_t before = outline->_viewsMade();
    for (auto _ : state) {
        host.controller()->reloadColumnWithColumnProperty('logs');
        outline->_tileIfNeeded();
        host.window()->layoutIfNeeded();
        pool.drain();
    }
    host.outline()->ops.clear();
    Counters(state, outline->_viewsMade() - before, RealisedRows(outline));
}

// -- The whole reload: every row asked of the data source again (its tree, heights and group
// rows), then the realised page from the reuse queues. A population of every row, not of a page.

void BM_ListReloadData(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListView* outline = host.controller()->listView();
    const size_t before = outline->_viewsMade();
    for (auto _ : state) {
        outline->reloadData();
        outline->_tileIfNeeded();
        host.window()->layoutIfNeeded();
        pool.drain();
        // The outline and the list free the rows a reload let go over the next turns of the main
        // run loop, which a loop of reloads never gives them: freed here, outside the timing.
        state.PauseTiming();
        QOLaterFreeing::FreeAll();
        host.outline()->ops.clear();
        state.ResumeTiming();
    }
    Counters(state, outline->_viewsMade() - before, RealisedRows(outline));
}

void BM_PlainReloadData(benchmark::State& state) {
    QOAutoreleasePool pool;
    PlainRig& rig = Plain(state.range(0));
    const size_t before = rig.table->_viewsMade();
    for (auto _ : state) {
        rig.table->reloadData();
        rig.table->_tileIfNeeded();
        rig.window->layoutIfNeeded();
        pool.drain();
    }
    Counters(state, rig.table->_viewsMade() - before, RealisedRows(rig.table.get()));
}

// -- A page scroll, down and up in turn from the middle.

void PageScroll(benchmark::State& state, QOTableView* table, QOWindow* window) {
    QOAutoreleasePool pool;
    QOClipView* clip = ClipOf(table);
    const double middle = table->rectOfRow(table->numberOfRows() / 2).origin.y;
    auto scrollTo = [&](double y) {
        clip->scrollToPoint(QOPoint{0, y});
        table->_tileIfNeeded();
        window->layoutIfNeeded();
    };
    // Warm-up: views for two pages in the queues.
    scrollTo(middle);
    scrollTo(middle + 600);
    scrollTo(middle);
    const size_t before = table->_viewsMade();
    bool down = true;
    for (auto _ : state) {
        scrollTo(down ? middle + 600 : middle);
        down = !down;
        pool.drain();
    }
    Counters(state, table->_viewsMade() - before, RealisedRows(table));
}

void BM_ListPageScroll(benchmark::State& state) {
    rovantest::ListViewHost& host = Host(state.range(0));
    PageScroll(state, host.controller()->listView(), host.window());
    host.outline()->ops.clear();
}

void BM_PlainPageScroll(benchmark::State& state) {
    PlainRig& rig = Plain(state.range(0));
    PageScroll(state, rig.table.get(), rig.window.get());
}

// -- The master guide's walk over the realised rows.

void BM_ListGuideWalk(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListViewController* controller = host.controller();
    for (auto _ : state) {
        controller->nameCellViewMasterLayoutGuideFrameDidChange();
    }
    Counters(state, 0, RealisedRows(controller->listView()));
}

// The peer visits the same rows and touches each first cell.
void BM_PlainGuideWalk(benchmark::State& state) {
    QOAutoreleasePool pool;
    PlainRig& rig = Plain(state.range(0));
    for (auto _ : state) {
        rig.table->enumerateAvailableRowViewsUsingBlock([](QOTableRowView* rowView, QOInteger) {
            if (QOView* cell = rowView->viewAtColumn(0)) cell->setNeedsLayout(true);
        });
    }
    Counters(state, 0, RealisedRows(rig.table.get()));
}


// -- The property refresh of 1,000 items, against the plain table reloading those rows.

// The folder's sorted children whose index the filter keeps, as changed items (their sizes) and
// as the data source's indexes.
struct ChildLists {
    TChangedPropertiesMap changed;
    std::vector<QOInteger> indexes;
};

template <class Keep> ChildLists ListsOfChildren(rovantest::ListViewHost& host, Keep keep) {
    ChildLists lists;
    RV_TBrowserViewDataSource* ds = host.dataSource();
    StQOReadLock lock(ds);
    const size_t count = ds->numberOfSortedChildrenForContainerNode(host.folder());
    for (size_t i = 0; i < count; ++i) {
        if (!keep(i, count)) continue;
        const TRENode& node = ds->childOfContainerNode_atIndex(host.folder(), i);
        lists.changed[node] = {'logs'};
        lists.indexes.push_back(QOInteger(i));
    }
    return lists;
}

bool AThousand(size_t i, size_t count) {
    return i % std::max<size_t>(1, count / 1000) == 0;
}

// The property refresh of 1,000 items spread over the folder (their sizes changed).
void BM_ListRefreshThousand(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    const ChildLists lists = ListsOfChildren(host, AThousand);
    RV_TListView* outline = host.controller()->listView();
    const size_t before = outline->_viewsMade();
    for (auto _ : state) {
        host.controller()->dataSourceItemsDidChange(lists.changed);
        pool.drain();
    }
    host.outline()->ops.clear();
    Counters(state, outline->_viewsMade() - before, RealisedRows(outline));
}

// The refresh has no peer yet: the plain table's reload of the same 1,000 rows did not end (not
// yet understood), so the refresh is compared across sizes only.
BENCHMARK(BM_ListRefreshThousand)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCellsPageFromNothing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCellsPageFromNothing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCellsPageFromReuse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCellsPageFromReuse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListReloadSizeColumn)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListReloadData)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReloadData)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListPageScroll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPageScroll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListGuideWalk)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainGuideWalk)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

// -- begin: header benchmarks
// The header row at 1,000, 10,000 and 100,000 rows. A click on the size column's title that
// re-sorts (the size column already the sort column, so each click inverts the direction): from
// the press to the re-sorted rows shown, a middle row staying selected; "apply ms" is the main
// thread's change application, "worker ms" the rest of the wait (the data source's sort on its
// worker). Its peer asks the view settings and the data source for the same inversion directly,
// without the header row. A column drag of two steps (the size column past its neighbour and
// back) with the header row laid out after it, beside the same drag on a plain table's header.
namespace headerbench {

QOEvent* MouseAt(QOView* view, QOEventType type, QOPoint point) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, view->convertPoint_toView(point, nullptr), 0, 0, view->window()->windowNumber(), nullptr, 0, 1,
            type == QOEventTypeLeftMouseUp ? 0 : 1);
}

// A press at `at` (the view's coordinates) with the drags and the mouse-up queued first.
void Gesture(QOView* view, QOPoint at, const std::vector<QOPoint>& drags) {
    for (const QOPoint& p : drags) QOApp->postEvent_atStart(MouseAt(view, QOEventTypeLeftMouseDragged, p), false);
    QOApp->postEvent_atStart(MouseAt(view, QOEventTypeLeftMouseUp, drags.empty() ? at : drags.back()), false);
    QOApp->sendEvent(MouseAt(view, QOEventTypeLeftMouseDown, at));
}

QOPoint TitleOf(RV_TListHeaderRowView* header, QOInteger index) {
    const QORect frame = header->cellViews()[size_t(index)]->frame();
    return {QORectGetMidX(frame), 14};
}

// The list sorted by size, a middle row selected.
struct ResortRig {
    rovantest::ListViewHost* host;
    RV_TListHeaderRowView* header;
    QOInteger sizeIndex;
    TRENode selected;
    explicit ResortRig(long count) : host(&Host(count)) {
        rovantest::RVTestListViewController* controller = host->controller();
        RV_TListView* outline = controller->listView();
        host->window()->layoutIfNeeded();
        header = controller->headerRowView();
        header->layout();
        sizeIndex = outline->columnIndexWithColumnProperty('logs');
        if (controller->sortColumn() != 'logs') Click();
        const QOInteger row = outline->numberOfRows() / 2;
        selected = TRENode(qo_cast<RVNode>(outline->itemAtRow(row)));
        controller->setSelectedNodes_byExtendingSelection(TRENodeVector{selected}, false);
    }
    bool Idle() const {
        return !host->dataSource()->isBusy() && host->dataSource()->containerNodeIsPopulated(host->folder());
    }
    // The rows show the data source's order (looked at the ends and the middle).
    bool Shown() const {
        RV_TListView* outline = host->controller()->listView();
        RV_TBrowserViewDataSource* source = host->dataSource();
        StQOReadLock lock(source);
        const auto& sorted = source->sortedChildrenForContainerNode(host->folder());
        if (outline->numberOfRows() != QOInteger(sorted.size()) + 1) return false;
        for (size_t i : {size_t(0), sorted.size() / 2, sorted.size() - 1})
            if (TRENode(qo_cast<RVNode>(outline->itemAtRow(QOInteger(i) + 1))) != sorted[i]) return false;
        return true;
    }
    void Wait() {
        rovantest::SpinMainRunLoopUntil([&] { return Idle() && Shown(); }, 600);
    }
    void Click() {
        Gesture(header, TitleOf(header, sizeIndex), {});
        Wait();
    }
};

void BM_ListHeaderClickResort(benchmark::State& state) {
    QOAutoreleasePool pool;
    static std::map<long, std::unique_ptr<ResortRig>> rigs;
    auto& rig = rigs[state.range(0)];
    if (!rig) rig = std::make_unique<ResortRig>(state.range(0));
    rovantest::RVTestListViewController* controller = rig->host->controller();
    double apply = 0, worker = 0;
    bool kept = true;
    for (auto _ : state) {
        const double applied = controller->applySeconds;
        const auto start = std::chrono::steady_clock::now();
        rig->Click();
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        apply += controller->applySeconds - applied;
        worker += total - (controller->applySeconds - applied);
        kept = kept && controller->nodeIsSelected(rig->selected);
        pool.drain();
    }
    state.counters["apply ms"] = benchmark::Counter(apply * 1000, benchmark::Counter::kAvgIterations);
    state.counters["worker ms"] = benchmark::Counter(worker * 1000, benchmark::Counter::kAvgIterations);
    state.counters["selection kept"] = kept ? 1 : 0;
    state.counters["rows"] = static_cast<double>(controller->listView()->numberOfRows());
}

void BM_ViewSettingsResort(benchmark::State& state) {
    QOAutoreleasePool pool;
    static std::map<long, std::unique_ptr<ResortRig>> rigs;
    auto& rig = rigs[state.range(0)];
    if (!rig) rig = std::make_unique<ResortRig>(state.range(0));
    rovantest::RVTestListViewController* controller = rig->host->controller();
    RV_TNodeViewSettings* settings = rig->host->viewSettings();
    for (auto _ : state) {
        settings->setColumnSortOrderAscending_ascending('logs', !settings->listViewSortOrderAscending());
        controller->resortDataSource(true);
        rig->Wait();
        pool.drain();
    }
}

// Drags the size column's title past its neighbour and back: two steps.
void DragAndBack(QOView* view, QOPoint start, double distance) {
    const double step = distance > 0 ? 4 : -4;
    Gesture(view, start,
            {{start.x + step, start.y}, {start.x + distance, start.y}, {start.x + step, start.y}, start});
}

double PastNeighbour(QOTableView* table, QOInteger column) {
    const QOInteger neighbour = column + 1 < table->numberOfColumns() ? column + 1 : column - 1;
    double distance = QORectGetMidX(table->rectOfColumn(neighbour)) - QORectGetMidX(table->rectOfColumn(column));
    return distance + (distance > 0 ? 1 : -1);
}

void BM_ListHeaderDragStep(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListView* outline = host.controller()->listView();
    host.window()->layoutIfNeeded();
    RV_TListHeaderRowView* header = host.controller()->headerRowView();
    header->layout();
    for (auto _ : state) {
        const QOInteger size = outline->columnIndexWithColumnProperty('logs');
        DragAndBack(header, TitleOf(header, size), PastNeighbour(outline, size));
        header->layout();
        pool.drain();
    }
    state.counters["steps"] = 2;
}

void BM_PlainHeaderDragStep(benchmark::State& state) {
    QOAutoreleasePool pool;
    PlainRig& rig = Plain(state.range(0));
    QOTableView* table = rig.table.get();
    QOTableHeaderView* headerView = table->headerView();
    rig.window->orderFront(nullptr);
    rig.window->layoutIfNeeded();
    QOInteger size = -1;
    for (QOInteger i = 0; i < table->numberOfColumns(); ++i)
        if (IdentifierToSortBy(table->_columnAtIndex(i)->identifier(), 'dnam') == 'logs') size = i;
    for (auto _ : state) {
        for (QOInteger i = 0; i < table->numberOfColumns(); ++i)
            if (IdentifierToSortBy(table->_columnAtIndex(i)->identifier(), 'dnam') == 'logs') size = i;
        const QORect rect = headerView->headerRectOfColumn(size);
        DragAndBack(headerView, {QORectGetMidX(rect), QORectGetMidY(rect)}, PastNeighbour(table, size));
        headerView->layoutSubtreeIfNeeded();
        pool.drain();
    }
    state.counters["steps"] = 2;
}

BENCHMARK(BM_ListHeaderClickResort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewSettingsResort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListHeaderDragStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainHeaderDragStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace headerbench
// -- end: header benchmarks

// -- begin: selection benchmarks
// Type-select, select-all and expansion at 1,000, 10,000 and 100,000 rows. A type-select
// keystroke (a fresh search for "Document 5") searches the keys the list keeps of its candidates;
// the first keystroke of a listing also gathers the candidates and makes their keys, unless the
// keys were made ahead on a work queue once the listing settled (then the main thread gathers the
// candidates and takes the made keys in). Their peer
// is the bare search over the same names made once (copied, sorted with the type-select collator
// and searched). Select-all goes through the list's selection filter, which asks the
// container about every row: its peer is the plain table's select-all, which has no filter.
// Expanding a folder of 10,000 children, from the user's click until its rows are shown (the
// CPU figure is the main thread's: the data source lists the folder on its worker): its peer is
// a plain outline showing an item's 10,000 children. Goals: each within a 16 ms frame on the
// main thread at 100,000 rows; type-select and select-all linear in the rows, the expansion
// within 2x of 1,000 at 100,000.
namespace {

// The names of the list's rows, made once per size, for the bare search.
const std::vector<TString>& RowNames(long count) {
    static auto* names = new std::map<long, std::vector<TString>>;
    auto& list = (*names)[count];
    if (list.empty()) {
        RV_TListView* outline = Host(count).controller()->listView();
        for (QOInteger row = 1; row < outline->numberOfRows(); ++row)
            list.push_back(TRENode(qo_cast<RVNode>(outline->itemAtRow(row))).Name());
    }
    return list;
}

void BM_ListTypeSelectKey(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListViewController* controller = host.controller();
    QOString* typed = QOSTR("Document 5");
    double time = 1000;
    for (auto _ : state) {
        time += 100; // each keystroke starts a new search
        controller->handleUnicodeTextInput_atTime(typed, time);
        pool.drain();
    }
    state.counters["candidates"] = static_cast<double>(controller->typeSelectCandidateNodes().size());
}

// The first keystroke of a listing (or the first after a change made the kept keys stale): the
// candidates gathered, their names read and their keys made and sorted, then the search.
void BM_ListTypeSelectFirstKey(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListViewController* controller = host.controller();
    QOString* typed = QOSTR("Document 5");
    double time = 1000;
    for (auto _ : state) {
        time += 100;
        controller->typeSelectKeyCache()->Invalidate();
        controller->handleUnicodeTextInput_atTime(typed, time);
        pool.drain();
    }
}

// The keys and names as a settled listing has them, made again if need be (not timed).
void SettleTypeSelectKeys(RV_TListViewController* controller, TTypeSelectKeyCache* keys, QOString* typed,
                          double time) {
    if (!keys->IsValid()) controller->handleUnicodeTextInput_atTime(typed, time);
    if (!keys->IsValid()) controller->buildTypeSelectKeysAhead();
    rovantest::ListViewHost::SpinUntil([&] { return keys->IsValid() && !keys->IsBuildingAhead(); }, 600);
}

// A keystroke after `rename` said display names changed, the keys settled again before each
// (not timed).
void TypeSelectKeyAfterRenames(benchmark::State& state,
                               const std::function<void(TTypeSelectKeyCache*, const TRENodeVector&, size_t&)>& rename) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListViewController* controller = host.controller();
    TTypeSelectKeyCache* keys = controller->typeSelectKeyCache();
    QOString* typed = QOSTR("Document 5");
    const TRENodeVector rows = controller->typeSelectCandidateNodes();
    double time = 1000;
    size_t renamed = 0;
    for (auto _ : state) {
        time += 100;
        state.PauseTiming();
        SettleTypeSelectKeys(controller, keys, typed, time);
        state.ResumeTiming();
        rename(keys, rows, renamed);
        controller->handleUnicodeTextInput_atTime(typed, time);
        pool.drain();
    }
    state.counters["names kept"] = keys->HoldsNames() ? 1 : 0;
}

// The first keystroke after a display name's change (within the settle, before the keys are
// made again): the kept keys answer for the other candidates, the renamed one's string is read
// and compared with the typed text.
void BM_ListTypeSelectKeyAfterRename(benchmark::State& state) {
    TypeSelectKeyAfterRenames(state, [](TTypeSelectKeyCache* keys, const TRENodeVector& rows, size_t& renamed) {
        keys->NameChanged(rows[(renamed++ * 7919) % rows.size()]);
    });
}

// The first keystroke after more display names changed than the kept keys answer around (or
// after rows changed other than at the end): the candidates gathered, their names taken from the
// names kept per node (the renamed nodes' read again), then the pass over them.
void BM_ListTypeSelectKeyAfterManyRenames(benchmark::State& state) {
    TypeSelectKeyAfterRenames(state, [](TTypeSelectKeyCache* keys, const TRENodeVector& rows, size_t& renamed) {
        while (keys->HoldsKeys())
            keys->NameChanged(rows[(renamed++ * 7919) % rows.size()]);
    });
}

// The first keystroke of a listing whose keys were made ahead once it settled: the main
// thread's part is gathering the candidates, taking the made keys in and the search (the making
// itself, on a work queue, is not timed).
void BM_ListTypeSelectFirstKeyAhead(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListViewController* controller = host.controller();
    TTypeSelectKeyCache* keys = controller->typeSelectKeyCache();
    QOString* typed = QOSTR("Document 5");
    double time = 1000;
    for (auto _ : state) {
        time += 100;
        state.PauseTiming();
        keys->Invalidate();
        state.ResumeTiming();
        controller->buildTypeSelectKeysAhead();
        state.PauseTiming();
        // Up to the point the result has come back to the main thread, which takes it in.
        rovantest::ListViewHost::SpinUntil([&] { return !keys->IsBuildingAhead(); }, 600);
        state.ResumeTiming();
        controller->handleUnicodeTextInput_atTime(typed, time);
        pool.drain();
    }
}

// The first keystroke after the rows changed, the kept keys made ahead for them (the keys a
// population's build made, at its last slice or in the settle after it): the main thread's part
// is gathering the candidates, comparing them with the keys' own, and the search.
void BM_ListTypeSelectKeyRowsChanged(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListViewController* controller = host.controller();
    TTypeSelectKeyCache* keys = controller->typeSelectKeyCache();
    QOString* typed = QOSTR("Document 5");
    double time = 1000;
    controller->handleUnicodeTextInput_atTime(typed, time);
    for (auto _ : state) {
        time += 100;
        keys->RowsMayHaveChanged();
        controller->handleUnicodeTextInput_atTime(typed, time);
        pool.drain();
    }
    state.counters["answering"] = static_cast<double>(keys->AnsweringCount());
}

// A keystroke while a sliced first population is going in, half its rows in, once the keys the
// population had made for all its rows have come back: the main thread's part. Each iteration
// opens the folder afresh (not timed), with the slices held back.
void BM_ListTypeSelectKeyDuringSlices(benchmark::State& state) {
    QOAutoreleasePool pool;
    const fs::path folder = Folder(state.range(0));
    QOString* typed = QOSTR("Document 5");
    double time = 1000;
    size_t in = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = [&] {
            TRENode node(QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str())));
            rovantest::ListViewHost::Options options;
            options.content = kContent;
            return std::make_unique<rovantest::ListViewHost>(node, options);
        }();
        rovantest::RVTestListViewController* controller = host->controller();
        controller->holdSlices = true;
        host->OpenAndWait(600);
        RV_TListView* outline = controller->listView();
        while (controller->populationSlicesPending() && outline->numberOfRows() < state.range(0) / 2)
            controller->applyNextPopulationSlice();
        TTypeSelectKeyCache* keys = controller->typeSelectKeyCache();
        rovantest::ListViewHost::SpinUntil([&] { return keys->HoldsKeys() && !keys->IsBuildingAhead(); }, 600);
        in = static_cast<size_t>(outline->numberOfRows() - 1);
        time += 100;
        state.ResumeTiming();
        controller->handleUnicodeTextInput_atTime(typed, time);
        state.PauseTiming();
        if (!keys->IsValid() || keys->AnsweringCount() != in) state.SkipWithError("the made keys did not answer");
        host.reset();
        pool.drain();
        state.ResumeTiming();
    }
    state.counters["rows in"] = static_cast<double>(in);
}

void BM_BareTypeSelectSearch(benchmark::State& state) {
    QOAutoreleasePool pool;
    const std::vector<TString>& names = RowNames(state.range(0));
    const TTypeSelectCollator& collator = GTypeSelectCompare();
    const TString typed("Document 5");
    size_t found = 0;
    for (auto _ : state) {
        std::vector<TString> strings(names);
        std::vector<size_t> order(strings.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return collator(strings[a], strings[b]) < 0; });
        auto at = std::partition_point(order.begin(), order.end(),
                                       [&](size_t i) { return collator(strings[i], typed) < 0; });
        found += at != order.end();
        benchmark::DoNotOptimize(found);
    }
}

void BM_ListSelectAll(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListViewController* controller = host.controller();
    uint64_t selected = 0;
    for (auto _ : state) {
        controller->selectAllNodes();
        selected = controller->selectedNodesCount();
        state.PauseTiming();
        controller->deselectAllNodes();
        pool.drain();
        state.ResumeTiming();
    }
    state.counters["selected"] = static_cast<double>(selected);
}

// The selection filter alone over every row (what select-all asks of the list).
void BM_ListSelectionFilter(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListViewController* controller = host.controller();
    RV_TListView* outline = controller->listView();
    TQORef<QOIndexSet> all(
        QOIndexSet::indexSetWithIndexesInRange({0, static_cast<QOUInteger>(outline->numberOfRows())}));
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller->outlineView_selectionIndexesForProposedSelection(outline, all.get()));
        pool.drain();
    }
}

void BM_PlainSelectAll(benchmark::State& state) {
    QOAutoreleasePool pool;
    PlainRig& rig = Plain(state.range(0));
    rig.table->setAllowsMultipleSelection(true);
    for (auto _ : state) {
        rig.table->selectAll(nullptr);
        state.PauseTiming();
        rig.table->deselectAll(nullptr);
        pool.drain();
        state.ResumeTiming();
    }
    state.counters["selected"] = static_cast<double>(rig.table->numberOfRows());
}

constexpr long kExpandedChildren = 10000;

// A list of `count` rows, one of them the folder "big" of 10,000 files; made once per size.
rovantest::ListViewHost& ExpansionHost(long count) {
    static auto* hosts = new std::map<long, std::unique_ptr<rovantest::ListViewHost>>;
    auto& host = (*hosts)[count];
    if (!host) {
        QOAutoreleasePool pool;
        const fs::path folder = fs::path(gFolders.root()) / ("expand-" + std::to_string(count));
        fs::create_directories(folder / "big");
        for (long i = 0; i + 1 < count; ++i)
            std::ofstream(folder / ("Document " + std::to_string(i) + ".txt")) << i;
        for (long i = 0; i < kExpandedChildren; ++i)
            std::ofstream(folder / "big" / ("Inside " + std::to_string(i) + ".txt")) << i;
        TRENode node(QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str())));
        rovantest::ListViewHost::Options options;
        options.content = kContent;
        host = std::make_unique<rovantest::ListViewHost>(node, options);
        host->OpenAndWait(600);
        host->window()->layoutIfNeeded();
    }
    return *host;
}

void BM_ListExpandFolder(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = ExpansionHost(state.range(0));
    RV_TListView* outline = host.controller()->listView();
    const fs::path big = fs::path(host.folder().GetPOSIXPath(false).c_str()) / "big";
    const TRENode bigNode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(big.c_str())));
    TQORef<QOObject> held(ListViewItemForNode(bigNode));
    QOObject* item = held.get();
    const QOInteger collapsedRows = outline->numberOfRows();
    for (auto _ : state) {
        outline->expandItem(item);
        rovantest::ListViewHost::SpinUntil(
            [&] { return outline->numberOfRows() >= collapsedRows + kExpandedChildren; }, 600);
        state.PauseTiming();
        outline->collapseItem(item);
        host.WaitIdle(600);
        pool.drain();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(collapsedRows + kExpandedChildren);
}

// The peer: a plain outline of the same rows whose folder item shows its 10,000 children.
class PlainOutlineSource : public QOObject, public QOOutlineViewDataSource, public QOOutlineViewDelegate {
    QO_CLASS(PlainOutlineSource, QOObject)
public:
    std::vector<TQORef<QOString>> top, inside;
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        if (!item) return static_cast<QOInteger>(top.size());
        return item == top.front().get() ? static_cast<QOInteger>(inside.size()) : 0;
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject* item) override {
        return (item ? inside : top)[static_cast<size_t>(index)].get();
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject* item) override { return item == top.front().get(); }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView* outline, QOTableColumn* column, QOObject* item) override {
        auto* cell = static_cast<QOTableCellView*>(outline->makeViewWithIdentifier_owner(column->identifier(), this));
        if (!cell) cell = PlainSource::MakeCell(column->identifier(), QORect{{0, 0}, {column->width(), outline->rowHeight()}});
        cell->textField()->setStringValue(static_cast<QOString*>(item));
        return cell;
    }
};

} // namespace

QO_DEFINE_CLASS(PlainOutlineSource, QOObject)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_END_CLASS

namespace {

struct PlainOutlineRig {
    TQORef<QOWindow> window;
    TQORef<QOScrollView> scroll;
    TQORef<QOOutlineView> outline;
    TQORef<PlainOutlineSource> source;

    explicit PlainOutlineRig(long count) {
        QOAutoreleasePool pool;
        window = AdoptQORef((new QOWindow)
                                ->initWithContentRect_styleMask_backing_defer(
                                    kContent, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        scroll = AdoptQORef((new QOScrollView)->initWithFrame(QORect{{0, 0}, kContent.size}));
        outline = AdoptQORef((new QOOutlineView)->initWithFrame(QORect{{0, 0}, {kContent.size.width, 100}}));
        TQORef<QOTableColumn> column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        column->setWidth(400);
        outline->addTableColumn(column.get());
        outline->setOutlineTableColumn(column.get());
        source = AdoptQORef(static_cast<PlainOutlineSource*>((new PlainOutlineSource)->init()));
        source->top.push_back(TQORef<QOString>(QOSTR("big")));
        for (long i = 0; i + 1 < count; ++i)
            source->top.push_back(
                TQORef<QOString>(QOString::stringWithUTF8String(("Document " + std::to_string(i)).c_str())));
        for (long i = 0; i < kExpandedChildren; ++i)
            source->inside.push_back(TQORef<QOString>(
                QOString::stringWithUTF8String(("Inside " + std::to_string(i)).c_str())));
        scroll->setDocumentView(outline.get());
        window->setContentView(scroll.get());
        outline->setDataSource(source.get());
        outline->setDelegate(source.get());
        window->layoutIfNeeded();
        outline->_tileIfNeeded();
    }
};

void BM_PlainExpandFolder(benchmark::State& state) {
    QOAutoreleasePool pool;
    static auto* rigs = new std::map<long, std::unique_ptr<PlainOutlineRig>>;
    auto& rig = (*rigs)[state.range(0)];
    if (!rig) rig = std::make_unique<PlainOutlineRig>(state.range(0));
    QOOutlineView* outline = rig->outline.get();
    QOObject* item = rig->source->top.front().get();
    for (auto _ : state) {
        outline->expandItem(item);
        outline->_tileIfNeeded();
        state.PauseTiming();
        outline->collapseItem(item);
        pool.drain();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(outline->numberOfRows() + kExpandedChildren);
}

BENCHMARK(BM_ListTypeSelectKey)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListTypeSelectFirstKey)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
// A fixed number of iterations: each one makes the keys again first (not timed), which takes far
// longer than the keystroke.
BENCHMARK(BM_ListTypeSelectKeyAfterRename)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListTypeSelectKeyAfterManyRenames)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListTypeSelectFirstKeyAhead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListTypeSelectKeyRowsChanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListTypeSelectKeyDuringSlices)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTypeSelectSearch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListSelectAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListSelectionFilter)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSelectAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListExpandFolder)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainExpandFolder)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
// -- end: selection benchmarks

// -- begin: sizing benchmarks
// -- A column-resize drag step: one drag event of the size column's edge through the list's own
// tracking loop (clamp, width, cursor, header row, write-back at the release), then the layout
// and tiling of the frame it causes. The width alternates so every step changes it. The peer
// resizes the same column of the plain table by the same amount and lays out alike.

void ResizeStepLayout(QOTableView* table, QOWindow* window) {
    window->layoutIfNeeded();
    table->_tileIfNeeded();
}

void BM_ListColumnResizeStep(benchmark::State& state) {
    QOAutoreleasePool pool;
    rovantest::ListViewHost& host = Host(state.range(0));
    RV_TListViewController* controller = host.controller();
    RV_TListView* outline = controller->listView();
    QOWindow* window = host.window();
    QOTableColumn* column = outline->listTableColumnWithColumnProperty('logs');
    const double start = 300;
    bool wider = true;
    for (auto _ : state) {
        const double x = start + (wider ? 8 : -8);
        wider = !wider;
        QOApp->postEvent_atStart(
            QOEvent::
                mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                    QOEventTypeLeftMouseDragged, QOPoint{x, 300}, 0, 0, window->windowNumber(), nullptr, 0, 1, 1),
            false);
        QOApp->postEvent_atStart(
            QOEvent::
                mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                    QOEventTypeLeftMouseUp, QOPoint{x, 300}, 0, 0, window->windowNumber(), nullptr, 0, 1, 1),
            false);
        controller->resizeColumnFromRight_withEvent(
            column,
            QOEvent::
                mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                    QOEventTypeLeftMouseDown, QOPoint{start, 300}, 0, 0, window->windowNumber(), nullptr, 0, 1, 1));
        ResizeStepLayout(outline, window);
        pool.drain();
    }
    Counters(state, 0, RealisedRows(outline));
    host.outline()->ops.clear();
}

void BM_PlainColumnResizeStep(benchmark::State& state) {
    QOAutoreleasePool pool;
    PlainRig& rig = Plain(state.range(0));
    QOTableView* table = rig.table.get();
    QOTableColumn* column = table->tableColumnWithIdentifier(QOSTR("size"));
    const double width = column ? column->width() : 0;
    bool wider = true;
    for (auto _ : state) {
        if (column) column->setWidth(width + (wider ? 8 : 0));
        wider = !wider;
        ResizeStepLayout(table, rig.window.get());
        pool.drain();
    }
    Counters(state, 0, RealisedRows(table));
}

BENCHMARK(BM_ListColumnResizeStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainColumnResizeStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
// -- end: sizing benchmarks

// -- begin: rename benchmarks
// -- end: rename benchmarks

// -- begin: toolkit benchmarks
// The date field's widest-texts cache, rebuilt for a new attribute set: 2 x 5 levels x 84 days
// (twelve months, seven weekdays) formatted and measured, under the cache's mutex. The peer formats
// and measures the same 840 texts with no cache bookkeeping; the hit is a table filled from the
// cache for the same attributes.
#include "ItemInfo/RV_TDateTextField.h"
#include "ItemInfo/RV_TSizeToFitFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Text/QOCalendar.h"

namespace {

QODictionary* DateFieldAttributes() {
    static TQORef<RV_TDateTextField>* sField = [] {
        InitializeFormatter();
        auto* field =
            static_cast<RV_TDateTextField*>((new RV_TDateTextField)->initWithFrame({{0, 0}, {200, 17}}));
        field->setFont(QOFont::systemFontOfSize(13));
        return new TQORef<RV_TDateTextField>(AdoptQORef(field));
    }();
    return (*sField)->textAttributes();
}

void BM_DateFieldCacheRebuild(benchmark::State& state) {
    QODictionary* attributes = DateFieldAttributes();
    std::vector<TFormattedDateEntry> table;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        TDateFormatMaxWidthsCache::_ResetForTesting();
        table.clear();
        TDateFormatMaxWidthsCache::BuildFormattedDateTable(table, attributes, false);
        benchmark::DoNotOptimize(table.data());
    }
    state.counters["texts"] = 840;
}

void BM_DateTextsMeasuredPlain(benchmark::State& state) {
    QODictionary* attributes = DateFieldAttributes();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        double widest[2][5] = {};
        QOGregorianDate day = QOAbsoluteTimeGetGregorianDate(QOCalendarNow());
        day.hour = day.minute = 10;
        day.second = 10;
        for (int relative = 0; relative < 2; ++relative)
            for (int level = 0; level < 5; ++level)
                for (int month = 1; month <= 12; ++month)
                    for (int d = 11; d <= 17; ++d) {
                        QOAutoreleasePool inner;
                        day.month = static_cast<int8_t>(month);
                        day.day = static_cast<int8_t>(d);
                        QODate* date = QODate::dateWithTimeIntervalSinceReferenceDate(
                            QOGregorianDateGetAbsoluteTime(day));
                        const TString text = TFormattedDateEntry::TextForLevel(
                            date, static_cast<TDateFormatDetailLevel>(level), relative != 0);
                        widest[relative][level] = std::max(
                            widest[relative][level], TextSizeWithAttributes(text, attributes).width + 4);
                    }
        benchmark::DoNotOptimize(widest);
    }
    state.counters["texts"] = 840;
}

void BM_DateFieldCacheHit(benchmark::State& state) {
    QODictionary* attributes = DateFieldAttributes();
    std::vector<TFormattedDateEntry> table;
    TDateFormatMaxWidthsCache::BuildFormattedDateTable(table, attributes, false);
    for (auto _ : state) {
        table.clear();
        TDateFormatMaxWidthsCache::BuildFormattedDateTable(table, attributes, false);
        benchmark::DoNotOptimize(table.data());
    }
}

} // namespace

BENCHMARK(BM_DateFieldCacheRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DateTextsMeasuredPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DateFieldCacheHit)->Unit(benchmark::kMicrosecond);
// -- end: toolkit benchmarks

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs;
    pairs.push_back({"BM_ListRefreshThousand/10000", "BM_ListRefreshThousand/1000"});
    pairs.push_back({"BM_ListRefreshThousand/100000", "BM_ListRefreshThousand/1000"});
    pairs.push_back({"BM_ListReloadSizeColumn/10000", "BM_ListReloadSizeColumn/1000"});
    pairs.push_back({"BM_ListReloadSizeColumn/100000", "BM_ListReloadSizeColumn/1000"});
    for (const char* what :
         {"CellsPageFromNothing", "CellsPageFromReuse", "ReloadData", "PageScroll", "GuideWalk"}) {
        const std::string ours = std::string("BM_List") + what;
        const std::string peer = std::string("BM_Plain") + what;
        for (const char* size : {"/1000", "/10000", "/100000"})
            pairs.push_back({ours + size, peer + size});
        pairs.push_back({ours + "/10000", ours + "/1000"});
        pairs.push_back({ours + "/100000", ours + "/1000"});
    }
    // -- begin: header ratios
    for (const char* size : {"/1000", "/10000", "/100000"}) {
        pairs.push_back({std::string("BM_ListHeaderClickResort") + size, std::string("BM_ViewSettingsResort") + size});
        pairs.push_back({std::string("BM_ListHeaderDragStep") + size, std::string("BM_PlainHeaderDragStep") + size});
    }
    pairs.push_back({"BM_ListHeaderClickResort/100000", "BM_ListHeaderClickResort/1000"});
    pairs.push_back({"BM_ListHeaderDragStep/100000", "BM_ListHeaderDragStep/1000"});
    // -- end: header ratios

    // -- begin: selection ratios
    for (const char* size : {"/1000", "/10000", "/100000"}) {
        pairs.push_back({std::string("BM_ListTypeSelectKey") + size, std::string("BM_BareTypeSelectSearch") + size});
        pairs.push_back(
            {std::string("BM_ListTypeSelectFirstKey") + size, std::string("BM_BareTypeSelectSearch") + size});
        pairs.push_back({std::string("BM_ListTypeSelectKeyAfterRename") + size + "/iterations:20",
                         std::string("BM_ListTypeSelectFirstKey") + size});
        pairs.push_back({std::string("BM_ListTypeSelectKeyAfterManyRenames") + size + "/iterations:20",
                         std::string("BM_ListTypeSelectFirstKey") + size});
        pairs.push_back({std::string("BM_ListTypeSelectFirstKeyAhead") + size,
                         std::string("BM_BareTypeSelectSearch") + size});
        pairs.push_back({std::string("BM_ListTypeSelectKeyRowsChanged") + size,
                         std::string("BM_BareTypeSelectSearch") + size});
        if (std::string(size) != "/1000")
            pairs.push_back({std::string("BM_ListTypeSelectKeyDuringSlices") + size,
                             std::string("BM_BareTypeSelectSearch") + size});
        pairs.push_back({std::string("BM_ListSelectAll") + size, std::string("BM_PlainSelectAll") + size});
        pairs.push_back({std::string("BM_ListExpandFolder") + size, std::string("BM_PlainExpandFolder") + size});
    }
    for (const char* what : {"BM_ListTypeSelectKey", "BM_ListTypeSelectFirstKey", "BM_ListTypeSelectFirstKeyAhead",
                             "BM_ListTypeSelectKeyRowsChanged", "BM_ListSelectAll", "BM_ListExpandFolder"})
        pairs.push_back({std::string(what) + "/100000", std::string(what) + "/1000"});
    // -- end: selection ratios

    // -- begin: sizing ratios
    for (const char* size : {"/1000", "/10000", "/100000"})
        pairs.push_back({std::string("BM_ListColumnResizeStep") + size, std::string("BM_PlainColumnResizeStep") + size});
    pairs.push_back({"BM_ListColumnResizeStep/100000", "BM_ListColumnResizeStep/1000"});
    // -- end: sizing ratios

    // -- begin: rename ratios
    // -- end: rename ratios

    // -- begin: toolkit ratios
    pairs.push_back({"BM_DateFieldCacheRebuild", "BM_DateTextsMeasuredPlain"});
    // -- end: toolkit ratios

    return rovanbench::RunWithRatios(argc, argv, pairs);
}
