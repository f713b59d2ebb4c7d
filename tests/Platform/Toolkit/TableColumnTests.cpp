// Table columns: limits, copying, the header in the scroll view, resizing and moving columns by
// scripted drags on the header, sorting by header clicks (re-sorting a bound array controller),
// and each autoresizing style as the visible width changes.

#include "tests/Platform/Toolkit/TableTestSupport.h"

#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Toolkit/QOArrayController.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace tabletest;
using toolkittest::Adopt;
using toolkittest::MakeObject;

// Builds a fresh table scene on request and drives its header with scripted mouse events. The pool
// is declared before the scene and the source, so it is destroyed after them.
class TableColumnTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    // The layout direction belongs to the application, so a test that ends right to left would
    // otherwise pass it on to the next one.
    void TearDown() override {
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        ToolkitFakeClockFixture::TearDown();
    }
    // The direction is set before the table is created, so the views are built under it. Tests may
    // call this repeatedly to start again with three columns 100 wide. The log is cleared last, so
    // that it holds only what the test itself causes.
    void make(bool rtl = false) {
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        source = MakeObject<TTblSource>();
        source->setRows({"a", "b", "c"});
        scene.make(NewTable(), source, 3);
        source->clearLog();
    }
    QOTableHeaderView* header() { return scene.table->headerView(); }
    // Drags on the header from one x to another (header coordinates, at mid height).
    void dragHeader(double fromX, double toX, int steps = 4) {
        // Mouse events carry window coordinates, hence the conversion from the header to a null
        // view.
        auto at = [&](QOEventType type, double x) {
            QOPoint p = header()->convertPoint_toView({x, 12}, nullptr);
            return toolkittest::Mouse(type, p, scene.window);
        };
        // The drags and the mouse-up are queued before mouseDown() is entered, so tracking inside
        // that call finds the whole gesture waiting, in order. Four steps from 0 to 80 land on 20,
        // 40, 60 and 80.
        for (int i = 1; i <= steps; i++)
            QOApp->postEvent_atStart(at(QOEventTypeLeftMouseDragged, fromX + (toX - fromX) * i / steps),
                                     false);
        QOApp->postEvent_atStart(at(QOEventTypeLeftMouseUp, toX), false);
        header()->mouseDown(at(QOEventTypeLeftMouseDown, fromX));
    }
    std::vector<double> widths() {
        std::vector<double> out;
        for (const QOStrong<QOTableColumn>& c : scene.table->_tableColumns())
            out.push_back(c->width());
        return out;
    }
    QOAutoreleasePool pool;
    TableScene scene;
    QOStrong<TTblSource> source;
};

TEST_F(TableColumnTest, LimitsClampTheWidthAndCopiesHaveCellsOfTheirOwn) {
    auto column = Adopt((new QOTableColumn)->initWithIdentifier(Str("name")));
    column->setWidth(120);
    // Changing a limit clamps the current width at once: 120 drops to 90 here, and the minimum of
    // 95 then lifts it above the maximum.
    column->setMaxWidth(90);
    EXPECT_EQ(column->width(), 90);
    column->setMinWidth(95);
    EXPECT_EQ(column->width(), 95) << "the minimum wins when the limits cross";
    column->setWidth(5);
    EXPECT_EQ(column->width(), 95);
    column->setTitle(Str("Name"));
    column->setEditable(false);
    column->setHidden(true);
    column->setResizingMask(QOTableColumnUserResizingMask);
    column->setHeaderToolTip(Str("tip"));
    column->setSortDescriptorPrototype(
        QOSortDescriptor::sortDescriptorWithKey_ascending(QOSTR("name"), true));
    auto copy = Adopt(static_cast<QOTableColumn*>(column->copy()));
    EXPECT_EQ(copy->identifier()->utf8(), "name");
    EXPECT_EQ(copy->width(), 95);
    // The crossed limits are copied as they stand, minimum 95 and maximum 90, and are not put in
    // order.
    EXPECT_EQ(copy->minWidth(), 95);
    EXPECT_EQ(copy->maxWidth(), 90);
    EXPECT_FALSE(copy->isEditable());
    EXPECT_TRUE(copy->isHidden());
    EXPECT_EQ(copy->resizingMask(), QOTableColumnUserResizingMask);
    EXPECT_EQ(copy->headerToolTip()->utf8(), "tip");
    // The sort prototype is the same object in both columns, while the header and data cells below
    // are separate, so changing one column's cell leaves the other's alone.
    EXPECT_EQ(copy->sortDescriptorPrototype(), column->sortDescriptorPrototype());
    EXPECT_EQ(copy->title()->utf8(), "Name");
    EXPECT_NE(copy->headerCell(), column->headerCell());
    EXPECT_NE(copy->dataCell(), column->dataCell());
    EXPECT_EQ(copy->tableView(), nullptr);
}

TEST_F(TableColumnTest, TheHeaderStandsAboveTheClipViewAndScrollsSideways) {
    make();
    QOView* headerClip = header()->superview();
    ASSERT_TRUE(headerClip);
    EXPECT_EQ(headerClip->superview(), scene.scroll.get());
    // The scroll view is 624 high: the 24 points of header sit on top of the 600 left for the
    // table's clip view.
    EXPECT_EQ(headerClip->frame(), QOMakeRect(0, 600, 400, 24));
    EXPECT_EQ(scene.clip()->frame(), QOMakeRect(0, 0, 400, 600));
    // A header rectangle spans the column's width of 100 plus 3 of spacing, so column 1 starts at
    // 103.
    EXPECT_EQ(header()->headerRectOfColumn(1), QOMakeRect(103, 0, 103, 24));
    // Wide columns scroll; the header follows.
    scene.table->_columnAtIndex(2)->setWidth(600);
    scene.settle();
    scene.clip()->scrollToPoint({150, 0});
    EXPECT_EQ(headerClip->bounds().origin.x, 150);
}

TEST_F(TableColumnTest, ADividerDragResizesWithinTheLimitsAndPostsOneResize) {
    for (bool rtl : {false, true}) {
        make(rtl);
        QOTableColumn* first = scene.table->_columnAtIndex(0);
        first->setMaxWidth(160);
        source->clearLog();
        QORect r = header()->headerRectOfColumn(0);
        // The divider is at the column's trailing edge: its right side left to right, its left
        // side right to left. Widening therefore means dragging left in the second case.
        const double divider = rtl ? r.origin.x : QORectGetMaxX(r);
        // The divider can be hit a little off its line. Two points to the right is past column 0
        // left to right, but inside it right to left; both must answer 0.
        EXPECT_EQ(header()->_columnForDividerAtPoint({divider + 2, 5}), 0);
        // 40 points wider, then on past the maximum.
        dragHeader(divider, divider + (rtl ? -80 : 80));
        EXPECT_EQ(first->width(), 160) << rtl;
        // The four drag events ask for 120, 140, 160 and 180, yet there is one notification, and
        // it carries the width from before the drag.
        EXPECT_EQ(source->entries("resized"), (std::vector<std::string>{"resized c0 from 100"})) << rtl;
        // The cells follow the new width.
        QOView* cell = scene.table->viewAtColumn_row_makeIfNecessary(1, 0, false);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->superview()->convertRect_toView(cell->frame(), scene.table).origin.x,
                  scene.table->frameOfCellAtColumn_row(1, 0).origin.x);
        // A column the user may not resize keeps its width.
        source->clearLog();
        first->setResizingMask(QOTableColumnAutoresizingMask);
        // The first drag moved the divider, so its position has to be read again before the second
        // one.
        r = header()->headerRectOfColumn(0);
        dragHeader(rtl ? r.origin.x : QORectGetMaxX(r), (rtl ? r.origin.x : QORectGetMaxX(r)) + 30);
        EXPECT_EQ(first->width(), 160);
        EXPECT_TRUE(source->entries("resized").empty());
    }
}

TEST_F(TableColumnTest, AHeaderDragMovesTheColumnWithTheOldAndNewIndex) {
    for (bool rtl : {false, true}) {
        make(rtl);
        QORect r = header()->headerRectOfColumn(0);
        // The drag starts in the middle of the column, away from the dividers, so it moves the
        // column instead of resizing it. From 51.5 a distance of 110 reaches 161.5, past the
        // middle of column 1 at 154.5; right to left mirrors this.
        const double x = QORectGetMidX(r);
        dragHeader(x, x + (rtl ? -110 : 110), 5);
        EXPECT_EQ(source->entries("moved"), (std::vector<std::string>{"moved 0->1"})) << rtl;
        EXPECT_EQ(scene.table->_columnAtIndex(1)->identifier()->utf8(), "c0");
        EXPECT_EQ(scene.table->_columnAtIndex(0)->identifier()->utf8(), "c1");
        // The realised cells moved with their column.
        EXPECT_EQ(scene.table->viewAtColumn_row_makeIfNecessary(1, 0, false)->identifier()->utf8(), "c0");
        // Reordering not allowed: a drag does nothing.
        source->clearLog();
        scene.table->setAllowsColumnReordering(false);
        dragHeader(x, x + (rtl ? -110 : 110), 5);
        EXPECT_TRUE(source->entries("moved").empty());
    }
}

// Returns an autoreleased row for the array controller. Its keys are the ones the sort descriptors
// and the cells look up.
QODictionary* Item(const char* name, long size) {
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    d->setObject_forKey(Str(name), QOSTR("name"));
    d->setObject_forKey(QONumber::numberWithInteger(size), QOSTR("size"));
    return d;
}

TEST_F(TableColumnTest, HeaderClicksToggleTheSortAndReSortABoundArrayController) {
    make();
    auto controller = Adopt((new QOArrayController)->initWithContent(nullptr));
    QOMutableArray* content = QOMutableArray::mutableArray();
    content->addObject(Item("pear", 3));
    content->addObject(Item("apricot", 9));
    content->addObject(Item("fig", 1));
    controller->setContent(content);
    QOTableView* t = scene.table;
    // Without a data source the rows can come only from the content binding below.
    t->setDataSource(nullptr);
    t->_columnAtIndex(0)->setSortDescriptorPrototype(
        QOSortDescriptor::sortDescriptorWithKey_ascending(QOSTR("name"), true));
    t->_columnAtIndex(1)->setSortDescriptorPrototype(
        QOSortDescriptor::sortDescriptorWithKey_ascending(QOSTR("size"), true));
    // The two bindings form a loop: a header click changes the table's sort descriptors, the
    // second binding carries them to the controller, and its rearranged objects come back through
    // the first.
    t->bind_toObject_withKeyPath_options(QOSTR("content"), controller, QOSTR("arrangedObjects"), nullptr);
    t->bind_toObject_withKeyPath_options(QOSTR("sortDescriptors"), controller, QOSTR("sortDescriptors"),
                                         nullptr);
    auto names = [&] {
        std::vector<std::string> out;
        for (QOInteger r = 0; r < t->numberOfRows(); r++) {
            // Passing true creates the cell if the row has none yet, so every row can be read.
            auto* cell = static_cast<QOTableCellView*>(t->viewAtColumn_row_makeIfNecessary(0, r, true));
            auto* item = static_cast<QODictionary*>(cell->objectValue());
            out.push_back(Name(item->objectForKey(QOSTR("name"))));
        }
        return out;
    };
    auto click = [&](QOInteger column) {
        double x = QORectGetMidX(header()->headerRectOfColumn(column));
        // Start and end are the same point, so the single drag event has no distance and the
        // gesture counts as a click. settle() runs before anything is read, so the new order has
        // reached the rows.
        dragHeader(x, x, 1);
        scene.settle();
    };
    auto keys = [&] {
        std::vector<std::string> out;
        QOArray* d = controller->sortDescriptors();
        for (QOUInteger i = 0; i < d->count(); i++) {
            auto* sd = static_cast<QOSortDescriptor*>(d->objectAtIndex(i));
            out.push_back(sd->key()->utf8() + (sd->ascending() ? "+" : "-"));
        }
        return out;
    };
    click(0);
    EXPECT_EQ(keys(), (std::vector<std::string>{"name+"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"apricot", "fig", "pear"}));
    // A second click on the column that already leads the sort reverses its direction.
    click(0);
    EXPECT_EQ(keys(), (std::vector<std::string>{"name-"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"pear", "fig", "apricot"}));
    click(1);
    // A click on another column puts its key first and keeps the earlier one behind it to break
    // ties.
    EXPECT_EQ(keys(), (std::vector<std::string>{"size+", "name-"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"fig", "pear", "apricot"}));
    // A column without a prototype does not sort.
    click(2);
    EXPECT_EQ(keys(), (std::vector<std::string>{"size+", "name-"}));
}

TEST_F(TableColumnTest, EachAutoresizingStyleSharesAWidthChange) {
    // `grown` holds the widths after the view goes from 400 to 500, `shrunk` those after it
    // returns to 400. The two steps need not cancel out. In the sequential style column 2 grows by
    // 50 to its limit and column 1 takes the other 50; shrinking then takes all 100 from column 2,
    // leaving 50.
    struct Case {
        QOTableViewColumnAutoresizingStyle style;
        std::vector<double> grown, shrunk;
    };
    // The styles share out the change in width, 100 points, and not the free space: the columns
    // fill only 309 of the first 400.
    const double third = 100 + 100.0 / 3;
    // Column 2 may grow to 150 at most.
    const Case cases[] = {
        {QOTableViewNoColumnAutoresizing, {100, 100, 100}, {100, 100, 100}},
        {QOTableViewUniformColumnAutoresizingStyle, {third, third, third}, {100, 100, 100}},
        // From the last column on: it takes what it can, the one before it the rest; shrinking
        // starts with the last one again.
        {QOTableViewSequentialColumnAutoresizingStyle, {100, 150, 150}, {100, 150, 50}},
        {QOTableViewReverseSequentialColumnAutoresizingStyle, {200, 100, 100}, {100, 100, 100}},
        {QOTableViewLastColumnOnlyAutoresizingStyle, {100, 100, 150}, {100, 100, 50}},
        {QOTableViewFirstColumnOnlyAutoresizingStyle, {200, 100, 100}, {100, 100, 100}},
    };
    for (bool rtl : {false, true})
        for (const Case& c : cases) {
            // Each case needs new columns, because the one before may leave widths other than 100.
            make(rtl);
            scene.table->_columnAtIndex(2)->setMaxWidth(150);
            scene.table->setColumnAutoresizingStyle(c.style);
            scene.scroll->setFrameSize({500, 624});
            scene.settle();
            std::vector<double> got = widths();
            for (size_t i = 0; i < 3; i++)
                EXPECT_NEAR(got[i], c.grown[i], 1e-6)
                    << "style " << c.style << " column " << i << (rtl ? " rtl" : "");
            scene.scroll->setFrameSize({400, 624});
            scene.settle();
            got = widths();
            for (size_t i = 0; i < 3; i++)
                EXPECT_NEAR(got[i], c.shrunk[i], 1e-6)
                    << "style " << c.style << " column " << i << (rtl ? " rtl" : "");
        }
}

// A table tiled first in a scroll view narrower than its columns (their minimums hold them
// there), then widened: the first column takes only what the new width leaves beyond the
// columns, so they end exactly as wide as the view instead of running past it.
TEST_F(TableColumnTest, ColumnsRunningPastANarrowViewGrowOnlyBeyondTheirWidth) {
    for (bool rtl : {false, true}) {
        make(rtl);
        QOTableView* t = scene.table;
        for (const QOStrong<QOTableColumn>& c : t->_tableColumns())
            c->setMinWidth(100);
        t->setColumnAutoresizingStyle(QOTableViewFirstColumnOnlyAutoresizingStyle);
        scene.scroll->setFrameSize({150, 624});
        scene.settle();
        EXPECT_EQ(widths(), (std::vector<double>{100, 100, 100})) << (rtl ? "rtl" : "ltr");
        // Confirms the starting point of the test: the columns need 309 points and the view shows
        // 150.
        ASSERT_GT(t->_columnsWidth(), t->_visibleWidth());
        scene.scroll->setFrameSize({600, 624});
        scene.settle();
        // The view grew by 450, but only 600 - 309 = 291 lies beyond the columns, so the first one
        // ends at 391. Handing it the whole 450 would make the columns 759 wide.
        EXPECT_NEAR(t->_columnsWidth(), t->_visibleWidth(), 1e-6) << (rtl ? "rtl" : "ltr");
        EXPECT_EQ(widths()[1], 100);
        EXPECT_EQ(widths()[2], 100);
    }
}

// Answers a fitting width for column 1 only.
class TTblFitSource : public TTblSource {
    QO_CLASS(TTblFitSource, TTblSource)
public:
    double tableView_sizeToFitWidthOfColumn(QOTableView*, QOInteger column) override {
        return column == 1 ? 222 : 0;
    }
};

QO_DEFINE_CLASS(TTblFitSource, TTblSource)
QO_METHOD(tableView_sizeToFitWidthOfColumn, "tableView:sizeToFitWidthOfColumn:")
QO_END_CLASS

TEST_F(TableColumnTest, ADoubleClickOnADividerFitsTheColumn) {
    auto fit = MakeObject<TTblFitSource>();
    fit->setRows({"a"});
    scene.make(NewTable(), fit, 3);
    QORect r = header()->headerRectOfColumn(1);
    QOPoint p = header()->convertPoint_toView({QORectGetMaxX(r), 12}, nullptr);
    // The last argument makes this a double click. Nothing is queued behind it, so the fitting has
    // to happen within this call, without waiting for a mouse-up.
    header()->mouseDown(toolkittest::Mouse(QOEventTypeLeftMouseDown, p, scene.window, 0, 2));
    EXPECT_EQ(scene.table->_columnAtIndex(1)->width(), 222);
}

TEST_F(TableColumnTest, SizeLastColumnToFitAndSizeToFitFillTheVisibleWidth) {
    make();
    QOTableView* t = scene.table;
    t->sizeLastColumnToFit();
    // Two columns with spacing take 206 and the last needs 3 for its own, so 191 remains for its
    // width.
    EXPECT_EQ(widths(), (std::vector<double>{100, 100, 400 - 2 * 103 - 3}));
    // Puts the last column back to 100 so that sizeToFit() has free space to hand out.
    t->_columnAtIndex(2)->setWidth(100);
    t->sizeToFit();
    EXPECT_NEAR(t->_columnsWidth(), 400, 1e-6);
}

} // namespace
