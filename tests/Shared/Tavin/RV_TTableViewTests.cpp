/*
 * Checks the table view, its controller, its data source and the items they show. Content goes
 * from the data source through bindings to the table and its columns; TableScene builds that chain
 * in a window, with the table in a scroll view and the controller run on the table. Tests push
 * rows with setNames, which also settles run loop and layout, then read rows, cells or widths.
 * Refits come with a delay, so their tests move the fixture's clock. Small subclasses count calls,
 * record state or supply answers of their own.
 */
#include "Shared/Tavin/RV_TTableView.h"
#include "Shared/Tavin/RV_TTableViewController.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using rvtabletest::MakeWindow;
using rvtabletest::MouseDownIn;
using rvtabletest::Str;
using rvtabletest::TextWidth;

// Stores the text under "name", the key that the scene's column is bound to through its
// identifier.
TQORef<RV_TTableViewItem> Item(const std::string& name) {
    auto item = AdoptQORef((new RV_TTableViewItem)->init());
    item->setObject_forKey(Str(name), QOSTR("name"));
    return item;
}

// The array is autoreleased, so a caller needs a pool in place, and it keeps the items alive once
// the temporary references from Item are gone.
QOArray* Items(const std::vector<std::string>& names) {
    QOMutableArray* array = QOMutableArray::mutableArray();
    for (const std::string& name : names)
        array->addObject(Item(name).get());
    return array;
}

// A table controller that counts the refits and the content notices it hears.
class RVTestTableController : public RV_TTableViewController {
    QO_CLASS(RVTestTableController, RV_TTableViewController)
public:
    int refits = 0;
    int contentChanges = 0;
    // Counts first and then runs the library's version, so widths still change and the count
    // covers immediate and delayed refits alike.
    void updateColumnWidthsToFitContents() override {
        ++refits;
        RV_TTableViewController::updateColumnWidthsToFitContents();
    }
    // Forwards as well; without that, a content change would not lead to the delayed refit the
    // timing tests wait for.
    void arrangedObjectsChanged() override {
        ++contentChanges;
        RV_TTableViewController::arrangedObjectsChanged();
    }
};
QO_DEFINE_CLASS(RVTestTableController, RV_TTableViewController)
QO_END_CLASS

// Answers a button per cell (making the table view-based); the rows listed are disabled.
class RVTestButtonTableController : public RV_TTableViewController {
    QO_CLASS(RVTestButtonTableController, RV_TTableViewController)
public:
    std::vector<QOInteger> disabledRows;
    QOView* tableView_viewForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger row) override {
        auto* button = static_cast<QOButton*>((new QOButton)->initWithFrame({{0, 0}, {80, 17}}));
        // The enabled state is fixed when the button is made, so disabledRows must be filled
        // before the table asks for its views.
        button->setEnabled(std::find(disabledRows.begin(), disabledRows.end(), row) == disabledRows.end());
        return static_cast<QOView*>(button->autorelease());
    }
};
// Registers the method under its selector. The selection test relies on this controller giving a
// view-based table and asserts it before going on.
QO_DEFINE_CLASS(RVTestButtonTableController, RV_TTableViewController)
QO_METHOD(tableView_viewForTableColumn_row, "tableView:viewForTableColumn:row:")
QO_END_CLASS

// A window with a scroll view holding the library's table, run by a controller.
template <class Controller> struct TableScene {
    // Members are released in reverse order: the scene lets go of column and controller first,
    // while it still holds the table, the scroll view and the window.
    TQORef<QOWindow> window;
    TQORef<QOScrollView> scroll;
    TQORef<RV_TTableView> table;
    TQORef<Controller> controller;
    TQORef<QOTableColumn> column;

    // Pass false to leave the window out of key state, for tests where a first click matters.
    explicit TableScene(bool key = true) {
        window = MakeWindow({{100, 100}, {400, 300}});
        scroll = AdoptQORef((new QOScrollView)->initWithFrame({{0, 0}, {400, 300}}));
        window->contentView()->addSubview(scroll);
        table =
            AdoptQORef(static_cast<RV_TTableView*>((new RV_TTableView)->initWithFrame({{0, 0}, {400, 300}})));
        scroll->setDocumentView(table);
        controller = AdoptQORef(static_cast<Controller*>((new Controller)->initWithNibName(nullptr)));
        // The controller needs its table before it is given a column, since the column is added to
        // that table and bound to the data source.
        controller->setView(table);
        column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        controller->addColumn(column);
        if (key) window->makeKeyAndOrderFront(nullptr);
    }
    // Replaces the whole content and then settles, so rows can be read straight after the call.
    void setNames(const std::vector<std::string>& names) {
        controller->dataSource()->setContent(Items(names));
        settle();
    }
    // Runs what is already due and lays the table out. A refit waiting for its tenth of a second
    // stays pending, which the tests on refits and on the controller's end count on.
    void settle() {
        rovantest::DrainMainRunLoop();
        table->_tileIfNeeded();
    }
    // The value the row's cell shows.
    QOObject* shown(QOInteger row) {
        // Null can mean two things to the caller: no cell for that row, or a cell without a value.
        QOCell* cell = table->preparedCellAtColumn_row(0, row);
        return cell ? cell->objectValue() : nullptr;
    }
};

// Time comes from a fake clock that the Spin helpers move forward, so delays can be checked to the
// millisecond.
class RVTableTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    // Holds the autoreleased arrays, index sets and views of a test until the fixture goes.
    QOAutoreleasePool pool;
};

// -- The controller and its data source

TEST_F(RVTableTest, TheControllerSetsTheTableUpAndItsDataSourceBindsIt) {
    TableScene<RV_TTableViewController> scene;
    EXPECT_EQ(scene.table->delegate(), scene.controller.get());
    EXPECT_EQ(scene.table->intercellSpacing().width, 0);
    EXPECT_EQ(scene.table->intercellSpacing().height, 2);
    EXPECT_TRUE(scene.table->headerView()->_alignTitleWithDataCell());
    RV_TTableViewDataSource* source = scene.controller->dataSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(scene.table->dataSource(), source);
    EXPECT_EQ(source->tableView(), scene.table.get());
    EXPECT_TRUE(source->automaticallyRearrangesObjects());
    // The data source, not the controller, must be the observed object of each of the three table
    // bindings.
    for (const char* binding : {"content", "selectionIndexes", "sortDescriptors"}) {
        QODictionary* info = scene.table->infoForBinding(Str(binding));
        ASSERT_TRUE(info) << binding;
        EXPECT_EQ(info->objectForKey(QOObservedObjectKey), source) << binding;
    }
    // The last part of the key path is the column's identifier, "name"; "data" leads to the item's
    // dictionary.
    QODictionary* columnInfo = scene.column->infoForBinding(QOValueBinding);
    ASSERT_TRUE(columnInfo);
    EXPECT_TRUE(static_cast<QOString*>(columnInfo->objectForKey(QOObservedKeyPathKey))
                    ->isEqualToString(QOSTR("arrangedObjects.data.name")));

    // Sorted by the bound descriptors whenever the content changes.
    source->setSortDescriptors(QOArray::arrayWithObject(
        QOSortDescriptor::sortDescriptorWithKey_ascending(QOSTR("data.name"), true)));
    // The descriptor was set before this content, so the rows come out as cherry, fig, pear with
    // no further call. Its key starts at the item, hence "data.name" without "arrangedObjects".
    scene.setNames({"pear", "cherry", "fig"});
    ASSERT_EQ(scene.table->numberOfRows(), 3);
    EXPECT_TRUE(static_cast<QOString*>(scene.shown(0))->isEqualToString(QOSTR("cherry")));

    // Setting the same view again changes nothing.
    scene.table->setIntercellSpacing({5, 2});
    // The first setView made the width 0. If the set-up ran again, the 5 set just before would be
    // lost.
    scene.controller->setView(scene.table);
    EXPECT_EQ(scene.table->intercellSpacing().width, 5);
}

// A table and a column that count the bindings made on them.
class RVTestCountingTable : public RV_TTableView {
    QO_CLASS(RVTestCountingTable, RV_TTableView)
public:
    int binds = 0;
    void bind_toObject_withKeyPath_options(const QOString* binding, QOObject* observable,
                                           const QOString* keyPath, QODictionary* options) override {
        // Counts the request and passes it on, so the binding really exists and the row count can
        // be checked too.
        ++binds;
        RV_TTableView::bind_toObject_withKeyPath_options(binding, observable, keyPath, options);
    }
};
QO_DEFINE_CLASS(RVTestCountingTable, RV_TTableView)
QO_END_CLASS

class RVTestCountingColumn : public QOTableColumn {
    QO_CLASS(RVTestCountingColumn, QOTableColumn)
public:
    int binds = 0;
    void bind_toObject_withKeyPath_options(const QOString* binding, QOObject* observable,
                                           const QOString* keyPath, QODictionary* options) override {
        ++binds;
        QOTableColumn::bind_toObject_withKeyPath_options(binding, observable, keyPath, options);
    }
};
QO_DEFINE_CLASS(RVTestCountingColumn, QOTableColumn)
QO_END_CLASS

TEST_F(RVTableTest, HandingTheDataSourceItsOwnTableBindsNothingTwice) {
    auto source = AdoptQORef(static_cast<RV_TTableViewDataSource*>(
        (new RV_TTableViewDataSource)->initWithContent(Items({"a", "b"}))));
    auto table = AdoptQORef(
        static_cast<RVTestCountingTable*>((new RVTestCountingTable)->initWithFrame({{0, 0}, {200, 100}})));
    auto column = AdoptQORef(
        static_cast<RVTestCountingColumn*>((new RVTestCountingColumn)->initWithIdentifier(QOSTR("name"))));
    // The column is in the table before the data source takes it, so one setTableView call binds
    // both: three bindings on the table and one on the column.
    table->addTableColumn(column);

    source->setTableView(table);
    EXPECT_EQ(table->binds, 3);
    EXPECT_EQ(column->binds, 1);
    EXPECT_EQ(table->numberOfRows(), 2);
    // Neither taking the same table again nor naming the bound column by itself may bind anew, so
    // the counts stay at 3 and 1.
    source->setTableView(table);
    source->bindToTableColumn(column);
    EXPECT_EQ(table->binds, 3);
    EXPECT_EQ(column->binds, 1);

    // Letting the table go removes every binding the data source made.
    source->setTableView(nullptr);
    EXPECT_EQ(table->dataSource(), nullptr);
    for (const char* binding : {"content", "selectionIndexes", "sortDescriptors"})
        EXPECT_EQ(table->infoForBinding(Str(binding)), nullptr) << binding;
    EXPECT_EQ(column->infoForBinding(QOValueBinding), nullptr);

    // A binding to this data source that someone else made is neither made again nor removed.
    table->bind_toObject_withKeyPath_options(QOSTR("content"), source, QOSTR("arrangedObjects"), nullptr);
    // Taken after the binding made by hand. Content is then already bound, so setTableView adds
    // two, for selectionIndexes and sortDescriptors, instead of three.
    const int before = table->binds;
    source->setTableView(table);
    EXPECT_EQ(table->binds, before + 2);
    source->setTableView(nullptr);
    EXPECT_NE(table->infoForBinding(QOSTR("content")), nullptr);
    // The data source leaves this binding alone, so whoever made it has to end it; the test does
    // so while both ends are alive.
    table->unbind(QOSTR("content"));
}

TEST_F(RVTableTest, ADataSourceOutlivingItsTableSendsItNothing) {
    auto source = AdoptQORef(
        static_cast<RV_TTableViewDataSource*>((new RV_TTableViewDataSource)->initWithContent(nullptr)));
    {
        // Declared before the table, so it drains after the local references are dropped.
        // Autoreleased references to the table would otherwise keep it alive until the fixture's
        // pool went, and the check for null after the block would fail.
        QOAutoreleasePool inner;
        auto table =
            AdoptQORef(static_cast<RV_TTableView*>((new RV_TTableView)->initWithFrame({{0, 0}, {200, 100}})));
        auto column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        table->addTableColumn(column);
        source->setTableView(table);
        EXPECT_EQ(source->tableView(), table.get());
    }
    // The table and its column are gone with their bindings: ending the binders touches neither.
    EXPECT_EQ(source->tableView(), nullptr);
    // Changes the content and then lets go of a table that no longer exists; both must work with
    // nothing at the other end.
    source->setContent(Items({"still", "fine"}));
    source->setTableView(nullptr);
    auto next =
        AdoptQORef(static_cast<RV_TTableView*>((new RV_TTableView)->initWithFrame({{0, 0}, {200, 100}})));
    // The data source stays usable: a new table shows the two items set while there was none.
    source->setTableView(next);
    EXPECT_EQ(next->numberOfRows(), 2);
    source->setTableView(nullptr);
}

TEST_F(RVTableTest, SettingANilValueEmptiesTheBoundCell) {
    TableScene<RV_TTableViewController> scene;
    scene.setNames({"one", "two"});
    auto* item =
        static_cast<RV_TTableViewItem*>(scene.controller->dataSource()->arrangedObjects()->objectAtIndex(1));
    EXPECT_TRUE(static_cast<QOString*>(scene.shown(1))->isEqualToString(QOSTR("two")));
    // Setting null takes the entry out, so the lookup gives null afterwards and the bound cell has
    // no value to show.
    item->setObject_forKey(nullptr, QOSTR("name"));
    EXPECT_EQ(item->objectForKey(QOSTR("name")), nullptr);
    // Makes the table fetch its values again before the cells are compared. Row 0 is checked as
    // well, to show that the change stays in its row.
    scene.table->reloadData();
    EXPECT_EQ(scene.shown(1), nullptr);
    EXPECT_TRUE(static_cast<QOString*>(scene.shown(0))->isEqualToString(QOSTR("one")));
}

TEST_F(RVTableTest, ItemsCopyTheirDataAndNameTheirKeyPaths) {
    auto item = Item("x");
    // The copy comes with a reference the caller owns, which TAutoRef releases.
    TAutoRef<RV_TTableViewItem*> copy(static_cast<RV_TTableViewItem*>(item->copy()));
    EXPECT_EQ(copy->qoClass(), item->qoClass());
    // The copy has its own dictionary but the same value objects. Replacing or removing an entry
    // in it therefore leaves the original's "x" in place.
    EXPECT_NE(copy->data(), item->data());
    EXPECT_EQ(copy->objectForKey(QOSTR("name")), item->objectForKey(QOSTR("name"))); // values shared
    copy->setObject_forKey(Str("y"), QOSTR("name"));
    EXPECT_TRUE(static_cast<QOString*>(item->objectForKey(QOSTR("name")))->isEqualToString(QOSTR("x")));
    copy->removeObjectForKey(QOSTR("name"));
    EXPECT_EQ(copy->objectForKey(QOSTR("name")), nullptr);
    EXPECT_TRUE(RV_TTableViewItem::keyPathForKey(QOSTR("size"))->isEqualToString(QOSTR("data.size")));
    EXPECT_EQ(TTableViewDataSourceConstants::kArrangedObjectsKeyPath, TString("arrangedObjects"));
}

TEST_F(RVTableTest, ClearAndReplaceKeepTheContentWhole) {
    TableScene<RV_TTableViewController> scene;
    RV_TTableViewDataSource* source = scene.controller->dataSource();
    QOArray* items = Items({"a", "b", "c"});
    source->setContent(items);
    auto replacement = Item("B");
    // The old object is found in the content and the new one takes its position, so "B" stands at
    // index 1.
    source->replaceObject_withObject(items->objectAtIndex(1), replacement);
    EXPECT_EQ(static_cast<QOArray*>(source->content())->objectAtIndex(1), replacement.get());
    // Positions found and new objects that differ in number leave the content as it was.
    source->replaceObjects_withObjects(QOArray::arrayWithObject(items->objectAtIndex(0)),
                                       QOArray::arrayWithObjects({Item("x").get(), Item("y").get()}));
    // One position was found for two new objects. The call then changes nothing at all, rather
    // than replacing the first and dropping the second.
    EXPECT_EQ(static_cast<QOArray*>(source->content())->count(), 3u);
    EXPECT_EQ(static_cast<QOArray*>(source->content())->objectAtIndex(0), items->objectAtIndex(0));
    source->clear();
    scene.settle();
    EXPECT_EQ(static_cast<QOArray*>(source->content())->count(), 0u);
    EXPECT_EQ(scene.table->numberOfRows(), 0);
}

TEST_F(RVTableTest, TheControllerGoingUnhooksTableAndDataSource) {
    TableScene<RV_TTableViewController> scene;
    // A reference of the test's own, so the data source can still be asked after the controller
    // has gone.
    TQORef<RV_TTableViewDataSource> source = scene.controller->dataSource();
    scene.controller->setColumnIndexesToResizeToFitContents(QOIndexSet::indexSetWithIndex(0));
    scene.setNames({"a"}); // a refit is pending
    // Drops the scene's reference, the step that has to end the controller while table and data
    // source live on. Both must then be free of it, or they would hold pointers to a dead object.
    scene.controller = nullptr;
    EXPECT_EQ(scene.table->delegate(), nullptr);
    EXPECT_EQ(scene.table->dataSource(), nullptr);
    EXPECT_EQ(source->tableView(), nullptr);
    // The cancelled refit never runs.
    rovantest::SpinMainRunLoopFor(0.3);
}

// -- Columns fitted to their content

TEST_F(RVTableTest, TheSameColumnSetTwiceKeepsObservingAndAnEmptySetStops) {
    TableScene<RVTestTableController> scene;
    scene.setNames({"a", "b"});
    auto* controller = scene.controller.get();
    controller->setColumnIndexesToResizeToFitContents(QOIndexSet::indexSetWithIndex(0));
    // One refit at once and the observation's first delivery.
    EXPECT_EQ(controller->refits, 1);
    // That first delivery also schedules a refit, which is why the count reaches 2 after the wait
    // below although no content has changed.
    EXPECT_EQ(controller->contentChanges, 1);
    EXPECT_EQ(scene.table->columnAutoresizingStyle(), QOTableViewNoColumnAutoresizing);
    // An equal set is no change: a fresh observation would deliver again and take both counts to
    // 2.
    controller->setColumnIndexesToResizeToFitContents(QOIndexSet::indexSetWithIndex(0));
    EXPECT_EQ(controller->refits, 1);
    EXPECT_EQ(controller->contentChanges, 1);
    rovantest::SpinMainRunLoopFor(0.2);
    EXPECT_EQ(controller->refits, 2);

    const double width = scene.column->width();
    // An empty set ends the observation. The long name set next would widen the column if a refit
    // still ran, so the unchanged width backs up the two counts.
    controller->setColumnIndexesToResizeToFitContents(QOIndexSet::indexSet());
    scene.setNames({"a much longer name than any before it"});
    rovantest::SpinMainRunLoopFor(0.2);
    EXPECT_EQ(controller->contentChanges, 1);
    EXPECT_EQ(controller->refits, 2);
    EXPECT_EQ(scene.column->width(), width);
}

TEST_F(RVTableTest, TenContentChangesWithinATenthOfASecondGiveOneRefit) {
    TableScene<RVTestTableController> scene;
    auto* controller = scene.controller.get();
    controller->setColumnIndexesToResizeToFitContents(QOIndexSet::indexSetWithIndex(0));
    // Lets the refit scheduled by the first delivery run, so it is not counted with those of the
    // loop.
    rovantest::SpinMainRunLoopFor(0.2);
    const int before = controller->refits;
    const QOTimeInterval start = clock().now();
    for (int i = 0; i < 10; ++i) {
        controller->dataSource()->setContent(Items({"row " + std::to_string(i)}));
        // Waits for a point measured from start, not for a further 0.009 s, so the time the
        // changes take does not add up.
        rovantest::SpinMainRunLoopUntilDate(start + 0.009 * (i + 1));
    }
    // The clock is at start + 0.090 here. Even the first change's delay would not be over yet, so
    // this check alone does not show that later changes restart it.
    EXPECT_EQ(controller->refits, before);
    // The last change came at start + 0.081: the one refit falls 0.1 s after it.
    const QOTimeInterval last = start + 0.009 * 9;
    rovantest::SpinMainRunLoopUntilDate(last + 0.099);
    // At start + 0.180 this does show it: a delay counted from the first change would have ended
    // at start + 0.100.
    EXPECT_EQ(controller->refits, before);
    rovantest::SpinMainRunLoopUntilDate(last + 0.101);
    EXPECT_EQ(controller->refits, before + 1);
    // A longer wait makes sure the other nine changes left no refit of their own behind.
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_EQ(controller->refits, before + 1);
}

TEST_F(RVTableTest, FittedWidthsStayWithinTheColumnsLimits) {
    struct Case {
        std::vector<std::string> names;
        const char* expect; // "min", "max" or "content"
    } cases[] = {
        {{"a", "b"}, "min"},
        {{"a", "a name long enough to pass any maximum width that this test sets at all"}, "max"},
        {{"a", "middling name"}, "content"},
        {{}, "min"},
    };
    for (const Case& c : cases) {
        TableScene<RV_TTableViewController> scene;
        // The limits are set before the fit, which has to keep between 40 and 150. The "content"
        // case therefore needs a text whose width lies between them, or it would test a limit
        // instead.
        scene.column->setMinWidth(40);
        scene.column->setMaxWidth(150);
        scene.setNames(c.names);
        // Setting the indexes fits the column at once, so the width can be read without moving the
        // clock.
        scene.controller->setColumnIndexesToResizeToFitContents(QOIndexSet::indexSetWithIndex(0));
        const std::string what = c.expect;
        const double expected = what == "min"   ? 40
                                : what == "max" ? 150
                                                : TextWidth(scene.column, "middling name");
        EXPECT_EQ(scene.column->width(), expected) << what;
    }
}

TEST_F(RVTableTest, ColumnIndexesPastTheLastColumnAreSkipped) {
    TableScene<RV_TTableViewController> scene;
    scene.column->setMinWidth(40);
    scene.setNames({"middling name"});
    QOMutableIndexSet* indexes = QOMutableIndexSet::indexSet();
    indexes->addIndex(0);
    indexes->addIndex(7);
    scene.controller->setColumnIndexesToResizeToFitContents(indexes);
    // Index 7 has no column in this table and must not stop column 0 from being fitted.
    EXPECT_EQ(scene.column->width(), TextWidth(scene.column, "middling name"));
    // The skipped index stays in the stored set, so the answer equals what was set, 7 included.
    EXPECT_TRUE(scene.controller->columnIndexesToResizeToFitContents()->isEqualToIndexSet(indexes));
    EXPECT_NE(scene.controller->columnIndexesToResizeToFitContents(), indexes); // a copy
}

// -- The selection filter

TEST_F(RVTableTest, SelectionProposalsDropDisabledRowsAndRowsPastTheEnd) {
    struct Case {
        std::vector<QOUInteger> proposed;
        std::vector<QOUInteger> expected;
    } cases[] = {
        {{0, 2}, {0, 2}}, {{0, 1, 2}, {0, 2}}, {{2, 9}, {2}}, // a row beyond the end is dropped
        {{1, 3}, {4}}, // every proposed row is disabled: the current selection stays
        {{}, {}},      // an empty proposal as it is
        {{7, 8}, {4}}, // nothing left: the current selection
    };
    TableScene<RVTestButtonTableController> scene;
    // Set before the names, because the row buttons take their enabled state when they are made.
    scene.controller->disabledRows = {1, 3};
    scene.setNames({"r0", "r1", "r2", "r3", "r4"});
    ASSERT_TRUE(scene.table->isViewBased());
    // Row 4 is enabled and in none of the proposals, so an answer of {4} can come from nowhere but
    // the current selection.
    scene.table->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(4), false);
    for (const Case& c : cases) {
        QOMutableIndexSet* proposed = QOMutableIndexSet::indexSet();
        for (QOUInteger row : c.proposed)
            proposed->addIndex(row);
        // Asking returns an answer and does not select anything. Row 4 stays selected throughout,
        // so the order of the cases does not matter.
        QOIndexSet* answer =
            scene.controller->tableView_selectionIndexesForProposedSelection(scene.table, proposed);
        std::vector<QOUInteger> got;
        for (QOUInteger row : *answer)
            got.push_back(row);
        EXPECT_EQ(got, c.expected) << "proposal of " << c.proposed.size() << " rows";
    }
}

TEST_F(RVTableTest, CellBasedRowsWithADisabledCellAreRefused) {
    TableScene<RV_TTableViewController> scene;
    auto check = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("check")));
    auto cell = AdoptQORef(static_cast<QOButtonCell*>((new QOButtonCell)->init()));
    // The data cell serves the whole column, so this disables the "check" cell in every row, while
    // the cells of the "name" column stay enabled.
    cell->setEnabled(false);
    check->setDataCell(cell);
    scene.controller->addColumn(check);
    scene.setNames({"a", "b"});
    // Gives the refusal something to fall back on: a proposal of row 0 is answered with row 1.
    scene.table->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(1), false);
    QOIndexSet* answer =
        scene.controller->selectionIndexesForProposedSelection(QOIndexSet::indexSetWithIndex(0));
    EXPECT_TRUE(answer->isEqualToIndexSet(QOIndexSet::indexSetWithIndex(1)));
    // A hidden column shows no cell and refuses nothing.
    check->setHidden(true);
    answer = scene.controller->selectionIndexesForProposedSelection(QOIndexSet::indexSetWithIndex(0));
    EXPECT_TRUE(answer->isEqualToIndexSet(QOIndexSet::indexSetWithIndex(0)));
}

// -- The table view

TEST_F(RVTableTest, ControlSizeLivesInTheColumnCells) {
    auto table =
        AdoptQORef(static_cast<RV_TTableView*>((new RV_TTableView)->initWithFrame({{0, 0}, {200, 100}})));
    // Without a column there is no cell to ask, and the answer is the regular size.
    EXPECT_EQ(table->controlSize(), kQOControlSizeRegular);
    auto scroll = AdoptQORef((new QOScrollView)->initWithFrame({{0, 0}, {200, 100}}));
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(table);
    auto first = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("a")));
    // The size is set on the cell before the table sees the column, so the table's answer below
    // can come only from the column's cell.
    first->dataCell()->setControlSize(kQOControlSizeSmall);
    table->addTableColumn(first);
    EXPECT_EQ(table->controlSize(), kQOControlSizeSmall);

    table->setControlSize(kQOControlSizeMini);
    auto second = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("b")));
    // This column comes after setControlSize and must still get the small cell and font, so the
    // table applies the size to later columns too.
    table->addTableColumn(second);
    const double size = QOFont::systemFontSizeForControlSize(kQOControlSizeMini);
    for (QOTableColumn* column : {first.get(), second.get()}) {
        EXPECT_EQ(column->dataCell()->controlSize(), kQOControlSizeMini);
        EXPECT_EQ(column->dataCell()->font()->pointSize(), size);
    }
    EXPECT_EQ(table->font()->pointSize(), size);
    // The size also goes on to the enclosing scroll view, which was given its vertical scroller
    // beforehand.
    EXPECT_EQ(scroll->verticalScroller()->controlSize(), kQOControlSizeMini);

    // The setting belongs to the scroll view: set through the table, it can be read from either.
    EXPECT_FALSE(table->autoforwardsScrollWheelEvents());
    table->setAutoforwardsScrollWheelEvents(true);
    EXPECT_TRUE(scroll->autoforwardsScrollWheelEvents());
    EXPECT_TRUE(table->autoforwardsScrollWheelEvents());
}

// Records whether the table was enabled while it drew each cell.
class RVTestDrawingDelegate : public QOObject, public QOTableViewDataSource, public QOTableViewDelegate {
    QO_CLASS(RVTestDrawingDelegate, QOObject)
public:
    std::vector<bool> enabledWhileDrawing;
    QOInteger numberOfRowsInTableView(QOTableView*) override { return 1; }
    QOObject* tableView_objectValueForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger) override {
        return QOSTR("value");
    }
    void tableView_willDisplayCell_forTableColumn_row(QOTableView* table, QOCell*, QOTableColumn*,
                                                      QOInteger) override {
        // Called just before a cell is drawn, so it catches a state that lasts only for the
        // drawing and is gone once display returns.
        enabledWhileDrawing.push_back(table->isEnabled());
    }
};
QO_DEFINE_CLASS(RVTestDrawingDelegate, QOObject)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_objectValueForTableColumn_row, "tableView:objectValueForTableColumn:row:")
QO_METHOD(tableView_willDisplayCell_forTableColumn_row, "tableView:willDisplayCell:forTableColumn:row:")
QO_END_CLASS

TEST_F(RVTableTest, ATableRefusingTheFirstClickDrawsDisabledWhileItsWindowIsNotKey) {
    auto window = MakeWindow({{100, 100}, {300, 200}});
    auto other = MakeWindow({{500, 100}, {300, 200}});
    auto table =
        AdoptQORef(static_cast<RV_TTableView*>((new RV_TTableView)->initWithFrame({{0, 0}, {300, 200}})));
    auto column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("a")));
    table->addTableColumn(column);
    auto delegate = rvtabletest::MakeObject<RVTestDrawingDelegate>();
    table->setDataSource(delegate);
    table->setDelegate(delegate);
    window->contentView()->addSubview(table);
    table->setAcceptsFirstMouse(false);
    // Takes the key state, so the table's window can be on screen without being key.
    other->makeKeyAndOrderFront(nullptr);
    window->orderFront(nullptr);
    ASSERT_FALSE(window->isKeyWindow());

    table->display();
    // Guards the calls to back() below, which need at least one recorded cell.
    ASSERT_FALSE(delegate->enabledWhileDrawing.empty());
    EXPECT_FALSE(delegate->enabledWhileDrawing.back());
    // Drawing must give the flag back, and switching it twice must not mark the table dirty again,
    // or each drawing would ask for the next.
    EXPECT_TRUE(table->isEnabled());
    EXPECT_FALSE(table->needsDisplay());

    window->makeKeyAndOrderFront(nullptr);
    // Becoming key changes how the rows look, so the table has to ask for a redraw by itself.
    EXPECT_TRUE(table->needsDisplay());
    table->display();
    EXPECT_TRUE(delegate->enabledWhileDrawing.back());

    // A table that takes the first click draws enabled whatever the key state.
    table->setAcceptsFirstMouse(true);
    other->makeKeyAndOrderFront(nullptr);
    table->display();
    EXPECT_TRUE(delegate->enabledWhileDrawing.back());
}

// A cell that answers the first-click question itself.
class RVTestFirstMouseCell : public QOCell, public RV_TFirstMouseCell {
    QO_CLASS(RVTestFirstMouseCell, QOCell)
public:
    bool answer = false;
    int asked = 0;
    bool acceptsFirstMouseRE_inRect_ofView(QOEvent*, QORect, QOView*) override {
        ++asked;
        return answer;
    }
    // Carries the answer over by hand, so that a copy used in place of the column's cell replies
    // as the original would.
    QOObject* copy() const override {
        auto* cell = static_cast<RVTestFirstMouseCell*>(QOCell::copy());
        cell->answer = answer;
        return cell;
    }
};
QO_DEFINE_CLASS(RVTestFirstMouseCell, QOCell)
QO_ADOPTS(RV_TFirstMouseCell)
QO_METHOD(acceptsFirstMouseRE_inRect_ofView, "acceptsFirstMouseRE:inRect:ofView:")
QO_END_CLASS

TEST_F(RVTableTest, TheFirstClickIsAskedOfTheCellUnderIt) {
    auto window = MakeWindow({{100, 100}, {300, 200}});
    auto table =
        AdoptQORef(static_cast<RV_TTableView*>((new RV_TTableView)->initWithFrame({{0, 0}, {300, 200}})));
    auto column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("a")));
    auto cell =
        AdoptQORef(static_cast<RVTestFirstMouseCell*>((new RVTestFirstMouseCell)->initTextCell(QOSTR(""))));
    column->setDataCell(cell);
    table->addTableColumn(column);
    auto delegate = rvtabletest::MakeObject<RVTestDrawingDelegate>();
    table->setDataSource(delegate);
    window->contentView()->addSubview(table);
    table->setAcceptsFirstMouse(false);
    // The delegate reports one row, so a click 20 points under this rectangle hits no cell.
    const QORect row = table->rectOfRow(0);
    // Outside the rows: the table's own answer.
    EXPECT_FALSE(table->acceptsFirstMouse(MouseDownIn(table, {10, QORectGetMaxY(row) + 20})));
    // On the cell: the cell's answer.
    cell->answer = true;
    // The table itself refuses the first click, so true can only have come from the cell.
    EXPECT_TRUE(table->acceptsFirstMouse(MouseDownIn(table, {10, QORectGetMidY(row)})));
    cell->answer = false;
    EXPECT_FALSE(table->acceptsFirstMouse(MouseDownIn(table, {10, QORectGetMidY(row)})));
    // A cell that does not answer accepts.
    EXPECT_TRUE(AcceptsFirstMouse(column->headerCell(), nullptr, QOZeroRect, table));
    // No cell at all counts the same as a cell without an answer of its own.
    EXPECT_TRUE(AcceptsFirstMouse(nullptr, nullptr, QOZeroRect, table));
}

TEST_F(RVTableTest, AViewBasedTableAsksTheViewHitUnderTheClick) {
    TableScene<RVTestButtonTableController> scene(false);
    scene.setNames({"a", "b"});
    scene.table->setAcceptsFirstMouse(false);
    const QORect row = scene.table->rectOfRow(0);
    QOEvent* onCell = MouseDownIn(scene.table, {10, QORectGetMidY(row)});
    // Passing false makes no new view: it returns the one the table built while settling, or null,
    // which the next line rules out.
    QOView* button = scene.table->viewAtColumn_row_makeIfNecessary(0, 0, false);
    ASSERT_TRUE(button);
    // Compared with the button's own reply instead of a fixed value, so the test holds whatever
    // buttons answer. The click under the last row hits no view and gets the table's refusal.
    EXPECT_EQ(scene.table->acceptsFirstMouse(onCell), button->acceptsFirstMouse(onCell));
    EXPECT_FALSE(scene.table->acceptsFirstMouse(
        MouseDownIn(scene.table, {10, QORectGetMaxY(scene.table->rectOfRow(1)) + 30})));
}

TEST_F(RVTableTest, TheControlDisablerGivesTheFlagBack) {
    auto button = AdoptQORef(static_cast<QOButton*>((new QOButton)->initWithFrame({{0, 0}, {50, 20}})));
    for (bool enabled : {true, false}) {
        button->setEnabled(enabled);
        {
            // Disables the control for the length of this block and then restores the earlier
            // state. The pass that starts disabled shows that it does not simply switch the
            // control on.
            StControlDisabler disabled(button);
            EXPECT_FALSE(button->isEnabled());
        }
        EXPECT_EQ(button->isEnabled(), enabled);
    }
    // A null control is allowed and leaves nothing to restore.
    StControlDisabler none(nullptr);
}

TEST_F(RVTableTest, TheTableAnnouncesItsMovesAsTheLibrarysViewsDo) {
    auto window = MakeWindow({{100, 100}, {300, 200}});
    auto table =
        AdoptQORef(static_cast<RV_TTableView*>((new RV_TTableView)->initWithFrame({{0, 0}, {300, 200}})));
    std::vector<std::string> heard;
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    // The tokens are the only handle for ending block observers, so each has to be kept.
    std::vector<QOObject*> tokens;
    for (QOString* name : {kViewWillMoveToSuperviewNotification, kViewWillMoveToWindowNotification,
                           kViewDidMoveToWindowNotification, kViewDidMoveToSuperviewNotification})
        tokens.push_back(center->addObserverForName_object_usingBlock(
            name, table, [&heard](QONotification* note) { heard.push_back(note->name()->utf8()); }));
    window->contentView()->addSubview(table);
    // The blocks hold the list by reference. They are removed before it goes out of scope, since
    // taking the window and table down could post further moves.
    for (QOObject* token : tokens)
        center->removeObserver(token);
    // The same order as for the scroll view: the superview pair encloses the window pair.
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "ViewWillMoveToSuperviewNotification", "ViewWillMoveToWindowNotification",
                         "ViewDidMoveToWindowNotification", "ViewDidMoveToSuperviewNotification"}));
}

} // namespace
