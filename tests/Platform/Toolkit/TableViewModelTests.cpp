// Table views, the model: row and column geometry, realising only the visible rows and reusing
// their views, row changes against a reference list, and bad input.

#include "tests/Platform/Toolkit/TableTestSupport.h"

#include "Platform/Object/QOLog.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>

namespace {

using namespace tabletest;
using toolkittest::Adopt;
using toolkittest::MakeObject;

class TableModelTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    void TearDown() override {
        // The layout direction belongs to the whole application, so a test that turned it to right
        // to left would mirror the tests after it in the same process.
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        ToolkitFakeClockFixture::TearDown();
    }
    // As a member the pool outlives the scene and the other locals of a test body, and goes before
    // the base fixture's own members.
    QOAutoreleasePool pool;
};

// -- Geometry

TEST_F(TableModelTest, UniformRowsAndColumnsMapPointsBothWays) {
    TableScene s;
    auto source = MakeObject<TTblSource>();
    source->setRows(Names(50));
    s.make(NewTable(), source, 3);
    QOTableView* t = s.table;
    // These spacings make the distances used below: 100 + 4 = 104 from column to column, and 20 +
    // 2 = 22 from row to row.
    t->setIntercellSpacing({4, 2});
    t->setRowHeight(20);
    // Each row is the row height plus the vertical spacing; columns add the horizontal spacing.
    EXPECT_EQ(t->rectOfRow(0), QOMakeRect(0, 0, t->bounds().size.width, 22));
    EXPECT_EQ(t->rectOfRow(10).origin.y, 220);
    // With 50 rows the last index is 49, so 50 is the first one past the end; it and -1 both give
    // the zero rectangle.
    EXPECT_EQ(t->rectOfRow(50), QOZeroRect);
    EXPECT_EQ(t->rectOfRow(-1), QOZeroRect);
    struct Case {
        QOPoint point;
        QOInteger row, column;
    };
    // A shared edge belongs to the row or column that starts there: x 103.9 is still column 0 and
    // x 104 is column 1. The 50 rows end at y 1100, so the last two points miss them, and then the
    // column is -1 too although x 10 lies within column 0.
    const Case cases[] = {
        {{0, 0}, 0, 0},       {{103.9, 21.9}, 0, 0}, {{104, 22}, 1, 1},
        {{311, 1099}, 49, 2}, {{10, 1100}, -1, -1},  {{10, -1}, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t->rowAtPoint(c.point), c.row) << c.point.x << "," << c.point.y;
        EXPECT_EQ(t->columnAtPoint(c.point), c.column) << c.point.x << "," << c.point.y;
    }
    // Half the spacing lies on each side of a cell: x is 104 + 2 = 106 and y is 2 * 22 + 1 = 45,
    // which leaves the bare 100 by 20.
    EXPECT_EQ(t->frameOfCellAtColumn_row(1, 2), QOMakeRect(106, 45, 100, 20));
    // The rectangle spans y 30 to 80. Row 1 covers 22 to 44 and row 3 covers 66 to 88, so rows
    // partly inside count, and the range starts at 1 with length 3.
    EXPECT_EQ(t->rowsInRect(QOMakeRect(0, 30, 10, 50)), (QORange{1, 3}));
    // From x 150 to 270 the rectangle cuts column 1 (104 to 208) and column 2 (208 to 312).
    EXPECT_EQ(Rows(t->columnIndexesInRect(QOMakeRect(150, 0, 120, 10))), (std::vector<QOUInteger>{1, 2}));
    // A hidden column takes no width; the columns after it move over.
    t->_columnAtIndex(1)->setHidden(true);
    EXPECT_EQ(t->rectOfColumn(1), QOZeroRect);
    // Column 2 moves from 208 to 104, the place column 1 had; its index stays 2.
    EXPECT_EQ(t->rectOfColumn(2).origin.x, 104);
}

TEST_F(TableModelTest, RightToLeftPutsColumnZeroAtTheRightEdge) {
    // Set before the scene is made, so the table is laid out from right to left from its first
    // tiling.
    QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
    TableScene s;
    auto source = MakeObject<TTblSource>();
    source->setRows(Names(5));
    s.make(NewTable(), source, 3);
    QOTableView* t = s.table;
    const double w = t->bounds().size.width;
    EXPECT_EQ(QORectGetMaxX(t->rectOfColumn(0)), w);
    // Here the spacing is the table's own 3 points, so column 0 takes 100 + 3 = 103 from the right
    // edge.
    EXPECT_EQ(QORectGetMaxX(t->rectOfColumn(1)), w - 103);
    EXPECT_EQ(t->columnAtPoint({w - 1, 5}), 0);
    // The cell views follow: column 0's view stands at the right of its row view.
    QOView* cell = t->viewAtColumn_row_makeIfNecessary(0, 0, false);
    ASSERT_TRUE(cell);
    // Half of the 3 points of spacing lies between the cell view and the edge of its row view.
    EXPECT_EQ(QORectGetMaxX(cell->frame()), w - 1.5);
}

TEST_F(TableModelTest, DelegateHeightsAreAskedOncePerRowAndKeptAsRunningSums) {
    TableScene s;
    auto source = MakeObject<TTblGroupSource>();
    source->setRows(Names(1000));
    // Rows 0, 100 and so on to 900 become group rows. This comes before make, which already asks
    // for the heights.
    for (QOInteger g = 0; g < 1000; g += 100)
        source->groups.insert(g);
    s.make(NewTable(), source, 2);
    QOTableView* t = s.table;
    // The scene reloads once when the data source is set and once for the delegate.
    const long afterReload = source->heightsAsked;
    // Two loads of 1000 rows, with each row asked at most once in a load.
    EXPECT_LE(afterReload, 2000);
    source->heightsAsked = 0;
    // Rows 0, 100, … are 28 high, the others 17 (plus 2 of spacing each).
    EXPECT_EQ(t->rectOfRow(1).origin.y, 30);
    // Row 0 takes 28 + 2 = 30 and rows 1 to 99 take 19 each, so row 100 starts at 30 + 1881 =
    // 1911.
    EXPECT_EQ(t->rectOfRow(100).origin.y, 30 + 99 * 19);
    EXPECT_EQ(t->rectOfRow(101).origin.y, 30 + 99 * 19 + 30);
    // The point is 29 below the top of row 100, within its 30 points; with an ordinary height of
    // 19 it would fall in row 101.
    EXPECT_EQ(t->rowAtPoint({5, 30 + 99 * 19 + 29}), 100);
    // The geometry questions above were answered from the sums the table keeps, without asking the
    // delegate again.
    EXPECT_EQ(source->heightsAsked, 0);
    // Changing the heights of two rows asks for those rows only.
    source->groupHeight = 40;
    t->noteHeightOfRowsWithIndexesChanged(QOIndexSet::indexSetWithIndexesInRange({100, 2}));
    EXPECT_EQ(source->heightsAsked, 2);
    // The set held rows 100 and 101, and only row 100 is a group row, now 40 + 2 = 42 high. Row 0
    // was not in the set and keeps its old 30, although the delegate would answer 40 for it by
    // now.
    EXPECT_EQ(t->rectOfRow(101).origin.y, 30 + 99 * 19 + 42);
    // Hidden rows take no height.
    t->hideRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndexesInRange({1, 2}), 0);
    EXPECT_EQ(t->rectOfRow(3).origin.y, 30);
    // Rows 1 and 2 have no height but start at y 30 as well; the point must go to the visible row
    // 3.
    EXPECT_EQ(t->rowAtPoint({5, 30}), 3);
}

// Delegate heights that are all the row height, then one taller row, then all of one height
// again, through insertions and removals near the top and a change of the row height: every
// row's rectangle and the row at each of its points follow the running sums of the heights.
TEST_F(TableModelTest, DelegateHeightsOfOneHeightAndAnOddOneKeepEveryRowInPlace) {
    TableScene s;
    auto source = MakeObject<TTblGroupSource>();
    std::vector<std::string> names = Names(300);
    source->setRows(names);
    s.make(NewTable(), source, 2);
    QOTableView* t = s.table;
    // The reference: the heights as the delegate answered them (17, a group row 28), plus 2 of
    // spacing each.
    std::vector<double> heights(300, 19);
    // Walks the reference and adds up the heights as it goes. An ASSERT in here leaves only the
    // lambda, so the test goes on to its next step after a failure.
    auto agrees = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(t->numberOfRows(), static_cast<QOInteger>(heights.size()));
        double y = 0;
        for (size_t r = 0; r < heights.size(); r++) {
            const QORect rect = t->rectOfRow(static_cast<QOInteger>(r));
            ASSERT_EQ(rect.origin.y, y) << "row " << r;
            ASSERT_EQ(rect.size.height, heights[r]) << "row " << r;
            ASSERT_EQ(t->rowAtPoint({5, y}), static_cast<QOInteger>(r)) << "the top of row " << r;
            // Half a point above the row's lower edge: a row of 19 starting at y 0 is tried at 0
            // and at 18.5, so a sum that is off by one row shows at one of the two ends.
            ASSERT_EQ(t->rowAtPoint({5, y + heights[r] - 0.5}), static_cast<QOInteger>(r)) << "the bottom of row " << r;
            y += heights[r];
        }
        EXPECT_EQ(t->rowAtPoint({5, y + 1}), -1);
    };
    // The groups passed in are indexes as they stand after the insertion. Source and reference are
    // brought up to date before the table is told, because the table asks for the new rows'
    // heights during the call.
    auto insert = [&](size_t at, size_t count, std::set<QOInteger> groups) {
        names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), count, "new");
        source->setRows(names);
        std::set<QOInteger> shifted;
        // A group row at or below the place of insertion moves down by the count: with 3 rows put
        // in at 2, group row 5 becomes 8.
        for (QOInteger g : source->groups) shifted.insert(g >= static_cast<QOInteger>(at) ? g + static_cast<QOInteger>(count) : g);
        shifted.insert(groups.begin(), groups.end());
        source->groups = shifted;
        heights.insert(heights.begin() + static_cast<std::ptrdiff_t>(at), count, 19);
        // A group row of 28 plus 2 of spacing.
        for (QOInteger g : groups) heights[static_cast<size_t>(g)] = 30;
        t->insertRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndexesInRange({at, count}), 0);
    };
    auto remove = [&](size_t at) {
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
        source->setRows(names);
        std::set<QOInteger> shifted;
        // The removed row drops out of the groups and those below it move up by one, so the
        // delegate's answers stay with their rows.
        for (QOInteger g : source->groups)
            if (g != static_cast<QOInteger>(at)) shifted.insert(g > static_cast<QOInteger>(at) ? g - 1 : g);
        source->groups = shifted;
        heights.erase(heights.begin() + static_cast<std::ptrdiff_t>(at));
        t->removeRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(at), 0);
    };
    agrees("all of one height");
    insert(0, 40, {});
    agrees("rows of the same height inserted at the top");
    // No row moves in this step; only the delegate's answer changes, so the table has to be told
    // to ask again for row 5.
    source->groups.insert(5);
    heights[5] = 30;
    t->noteHeightOfRowsWithIndexesChanged(QOIndexSet::indexSetWithIndex(5));
    agrees("one row taller");
    insert(2, 3, {});
    agrees("rows inserted above the taller one");
    // The taller row stood at 5 and was pushed to 8 by the three rows inserted at 2.
    remove(8);
    agrees("the taller row removed");
    // Rows 1 to 4 are new and row 2 among them is the taller one.
    insert(1, 4, {2});
    agrees("a taller row inserted among others");
    source->groups.clear();
    heights[2] = 19;
    t->noteHeightOfRowsWithIndexesChanged(QOIndexSet::indexSetWithIndex(2));
    agrees("its height back to the others'");
    remove(0);
    agrees("a row removed at the top");
    // The row height changes; the heights the delegate answered stay until it is asked again.
    t->setRowHeight(25);
    agrees("another row height");
    t->noteHeightOfRowsWithIndexesChanged(QOIndexSet::indexSetWithIndexesInRange({0, heights.size()}));
    // The new row height of 25 plus 2 of spacing, for every row now that all of them have been
    // asked again.
    std::fill(heights.begin(), heights.end(), 27);
    agrees("every height asked again");
    insert(0, 10, {});
    // The insert helper enters 19 for new rows, but the delegate now answers 25 for them, so the
    // reference is set to 27 by hand.
    for (size_t r = 0; r < 10; r++) heights[r] = 27;
    agrees("rows of the new height inserted at the top");
}

// -- Realising and reusing

TEST_F(TableModelTest, OnlyVisibleRowsAreRealisedAndPageScrollsReuseEveryView) {
    TableScene s;
    auto source = MakeObject<TTblSource>();
    source->setRows(Names(100000));
    s.make(NewTable(), source, 4);
    QOTableView* t = s.table;
    // A clip 600 high holds 600 / 19 = 31.6 rows, rounded up to 32, and one more can show when the
    // top row is cut: 33.
    const QOInteger visibleRows = static_cast<QOInteger>(std::ceil(600.0 / 19)) + 1;
    // Four rows of leeway over the 33 give 37 rows, or 148 cell views in 4 columns; a table that
    // realised all its rows would have 400000.
    const size_t bound = static_cast<size_t>(visibleRows + 4) * 4;
    auto check = [&](const char* step) {
        EXPECT_LE(s.liveCellViews(), bound) << step;
        EXPECT_LE(t->_realisedRows().size(), static_cast<size_t>(visibleRows + 4)) << step;
    };
    check("after the first tiling");
    t->reloadData();
    s.settle();
    check("after reloadData");
    s.scrollTo(600);
    check("after a page scroll");
    // One point below the top of the clip at y 600 is row 31, as 31 * 19 = 589; its view must show
    // r31 and not the text it had before reuse.
    EXPECT_EQ(s.realisedName(t->rowAtPoint({5, 601})), "r" + std::to_string(t->rowAtPoint({5, 601})));
    s.scrollTo(t->bounds().size.height);
    check("after a scroll to the end");
    EXPECT_EQ(s.realisedName(99999), "r99999");
    // The table is scrolled to its end here, so the 1000 rows taken away include all those in
    // view.
    source->rows.resize(99000);
    t->noteNumberOfRowsChanged();
    s.settle();
    check("after noteNumberOfRowsChanged");
    EXPECT_EQ(t->numberOfRows(), 99000);
    // A walk over every row makes each row's views, yet only a few rows stay out at once.
    size_t most = 0;
    for (QOInteger r = 0; r < t->numberOfRows(); r++) {
        // Asking for one cell with true realises its row; the column changes with the row, so each
        // of the four columns is asked in turn.
        QOView* v = t->viewAtColumn_row_makeIfNecessary(r % 4, r, true);
        ASSERT_TRUE(v) << r;
        most = std::max(most, s.liveCellViews());
    }
    // During the walk four more rows of four views are allowed on top of the tiled bound: 148 + 16
    // = 164.
    EXPECT_LE(most, bound + 4 * 4);
    s.settle();
    check("after the walk");

    // After warm-up a page scroll makes no view: each comes from its queue, prepared once.
    s.scrollTo(6000);
    s.scrollTo(6600);
    const long made = source->viewsMade;
    const size_t rowViewsMade = t->_viewsMade();
    // The count is shared by every cell view of the process, so only its growth over the next
    // scroll is used.
    const long preparedBefore = TTblCellView::sPrepared;
    std::vector<QOInteger> before = t->_realisedRows();
    s.scrollTo(7200);
    EXPECT_EQ(source->viewsMade, made);
    EXPECT_EQ(t->_viewsMade(), rowViewsMade);
    std::vector<QOInteger> after = t->_realisedRows();
    std::vector<QOInteger> arrived;
    // Gives the rows realised now but not before the scroll. std::set_difference needs both lists
    // in ascending order.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(arrived));
    // Every view of the rows that arrived came from a queue and was prepared exactly once.
    EXPECT_EQ(TTblCellView::sPrepared - preparedBefore, static_cast<long>(arrived.size()) * 4);
    std::set<std::string> identifiers;
    t->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rv, QOInteger row) {
        for (QOInteger c = 0; c < rv->numberOfColumns(); c++)
            if (auto* cell = rv->viewAtColumn(c)) {
                identifiers.insert(cell->identifier()->utf8());
                // Each view sits in the column its identifier names: one queue per identifier.
                EXPECT_EQ(cell->identifier()->utf8(), "c" + std::to_string(c)) << row;
            }
    });
    // Together with the check in the loop this shows that all four columns were present and that
    // no view crossed into another column.
    EXPECT_EQ(identifiers.size(), 4u);
}

TEST_F(TableModelTest, ViewsAskedForOutsideTheVisibleRowsGoBackAtTheNextTiling) {
    TableScene s;
    auto source = MakeObject<TTblSource>();
    source->setRows(Names(1000));
    s.make(NewTable(), source, 2);
    QOTableView* t = s.table;
    const size_t before = t->_realisedRows().size();
    // Row 700 is far below the clip, so only the request itself can bring its view into being.
    QOView* far = t->viewAtColumn_row_makeIfNecessary(1, 700, true);
    ASSERT_TRUE(far);
    EXPECT_EQ(Name(static_cast<QOTableCellView*>(far)->objectValue()), "r700");
    EXPECT_EQ(t->rowForView(far), 700);
    EXPECT_EQ(t->columnForView(far), 1);
    // Asking for one cell realises one whole row, hence one more and not one for each column.
    EXPECT_EQ(t->_realisedRows().size(), before + 1);
    s.settle();
    EXPECT_EQ(t->_realisedRows().size(), before);
    // After the tiling the view belongs to no row, although the pointer to it is still at hand.
    EXPECT_EQ(t->rowForView(far), -1);
    // Asked with false, the table makes nothing, so null shows that the row really was let go.
    EXPECT_EQ(t->viewAtColumn_row_makeIfNecessary(1, 700, false), nullptr);
}

// A reload of rows touches only the realised ones, whatever the set spans (every row of a long
// table, rows out of sight, indexes past the end): each realised row of the set is asked for its
// cells in the columns named, from the queues, in row order; no row is realised or let go.
TEST_F(TableModelTest, AReloadOfRowsAsksOnlyTheRealisedRowsOfTheSet) {
    TableScene s;
    auto source = MakeObject<TTblSource>();
    source->setRows(Names(100000));
    s.make(NewTable(), source, 3);
    QOTableView* t = s.table;
    // Starts in the middle of the table, so that there are rows out of sight both above and below
    // the realised ones.
    s.scrollTo(t->rectOfRow(50000).origin.y);
    const std::vector<QOInteger> realised = t->_realisedRows();
    ASSERT_FALSE(realised.empty());
    const QOUInteger first = static_cast<QOUInteger>(realised.front());
    const QOUInteger last = static_cast<QOUInteger>(realised.back());

    const std::vector<QOInteger> fromFourth(realised.begin() + 3, realised.end());
    struct Case {
        const char* what;
        std::vector<QORange> ranges;
        std::vector<QOInteger> asked;
    };
    // Each case names the ranges reloaded and the realised rows that should be asked. The first
    // runs 50 indexes past the end; the last starts three rows into the realised ones and ends
    // exactly at row 99999.
    const Case cases[] = {
        {"every row and past the end", {{0, 100050}}, realised},
        {"rows out of sight only", {{0, 1000}, {99000, 1000}}, {}},
        {"the first and the last realised, and rows out of sight",
         {{10, 2}, {first, 1}, {last, 1}, {70000, 3}},
         {realised.front(), realised.back()}},
        {"from the fourth realised row to the end", {{first + 3, 100000 - (first + 3)}}, fromFourth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
        for (QORange range : c.ranges)
            rows->addIndexesInRange(range);
        // Renamed rows show their new names in the column reloaded only.
        for (QOInteger r : realised)
            source->rows[static_cast<size_t>(r)] = Str(std::string("new ") + c.what + std::to_string(r));
        std::vector<QOInteger> asked;
        // Only column 1 is reloaded, so each row should appear once in the list, and the order of
        // the list is the order of asking.
        source->onView = [&](QOTableView*, QOInteger row) { asked.push_back(row); };
        const long made = source->viewsMade;
        t->reloadDataForRowIndexes_columnIndexes(rows, QOIndexSet::indexSetWithIndex(1));
        // The hook refers to the local list, which ends with this pass of the loop, so it is taken
        // off first.
        source->onView = nullptr;
        EXPECT_EQ(asked, c.asked);
        // The views asked for again came from the queues: the source made none.
        EXPECT_EQ(source->viewsMade, made);
        EXPECT_EQ(t->_realisedRows(), realised);
        for (QOInteger r : c.asked) {
            auto* cell = static_cast<QOTableCellView*>(t->viewAtColumn_row_makeIfNecessary(1, r, false));
            ASSERT_TRUE(cell) << r;
            EXPECT_EQ(Name(cell->objectValue()), std::string("new ") + c.what + std::to_string(r));
            EXPECT_EQ(s.realisedName(r), "r" + std::to_string(r)) << "column 0 is not reloaded";
        }
        // Restore the names for the next case.
        for (QOInteger r : realised)
            source->rows[static_cast<size_t>(r)] = Str("r" + std::to_string(r));
        // Brings column 1 back to the plain names for the rows of this set. Realised rows outside
        // the set were not reloaded and still show them.
        t->reloadDataForRowIndexes_columnIndexes(rows, QOIndexSet::indexSetWithIndex(1));
    }
}

// -- Row changes against a reference list

// The reference: the rows' objects (names), the hidden and selected objects, the clicked and the
// drop object. The table must agree with it after every step.
struct Reference {
    // Rows are known by name, so hidden, selected, clicked and drop rows need no renumbering when
    // others move. This holds only while the names are unique.
    std::vector<std::string> rows;
    std::set<std::string> hidden, selected;
    std::string clicked, drop;
    int serial = 0;

    // The prefix n keeps new names apart from the r names of the first 40 rows, and the counter
    // never gives a name twice.
    std::string fresh() { return "n" + std::to_string(serial++); }
    QOInteger indexOf(const std::string& name) const {
        auto it = std::find(rows.begin(), rows.end(), name);
        // A name that is gone, or was cleared by remove, gives -1, the same answer the table gives
        // for no clicked row and no drop row.
        return it == rows.end() ? -1 : static_cast<QOInteger>(it - rows.begin());
    }
    void insert(QOInteger at, const std::string& name) { rows.insert(rows.begin() + at, name); }
    void remove(QOInteger at) {
        // Copied before the erase, after which the same index holds the next row.
        std::string name = rows[static_cast<size_t>(at)];
        rows.erase(rows.begin() + at);
        hidden.erase(name);
        selected.erase(name);
        if (clicked == name) clicked.clear();
        if (drop == name) drop.clear();
    }
    // The target is an index in the list after the row has been taken out: moving 1 to 3 in a, b,
    // c, d leaves a, c, d and then puts b at the end.
    void move(QOInteger from, QOInteger to) {
        std::string name = rows[static_cast<size_t>(from)];
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + to, name);
    }
};

// Applies a step to both the data source and the table.
struct Step {
    enum Kind { kInsert, kRemove, kMove, kHide, kUnhide, kReload, kBegin, kEnd } kind;
    // b is read by a move only; the batch and reload steps use neither number.
    QOInteger a = 0, b = 0;
};

// The order is the same for each row change: the reference first, then the source from it, then
// the table, which may ask the source during the call.
void Apply(const Step& step, TableScene& s, Reference& ref) {
    QOTableView* t = s.table;
    auto syncSource = [&] { s.source->setRows(ref.rows); };
    switch (step.kind) {
    case Step::kInsert: {
        // An insertion is clamped to the end, since an index equal to the number of rows is valid
        // for it. The other steps wrap instead: 50 on 40 rows means row 10.
        QOInteger at = std::min<QOInteger>(step.a, static_cast<QOInteger>(ref.rows.size()));
        ref.insert(at, ref.fresh());
        syncSource();
        t->insertRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(at)),
                                             QOTableViewAnimationSlideDown);
        break;
    }
    case Step::kRemove: {
        // Without rows the modulo below would divide by zero, so the step does nothing.
        if (ref.rows.empty()) return;
        QOInteger at = step.a % static_cast<QOInteger>(ref.rows.size());
        ref.remove(at);
        syncSource();
        t->removeRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(at)),
                                             QOTableViewAnimationSlideUp);
        break;
    }
    case Step::kMove: {
        if (ref.rows.size() < 2) return;
        QOInteger from = step.a % static_cast<QOInteger>(ref.rows.size());
        QOInteger to = step.b % static_cast<QOInteger>(ref.rows.size());
        ref.move(from, to);
        syncSource();
        t->moveRowAtIndex_toIndex(from, to);
        break;
    }
    case Step::kHide:
    case Step::kUnhide: {
        if (ref.rows.empty()) return;
        QOInteger at = step.a % static_cast<QOInteger>(ref.rows.size());
        auto* set = QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(at));
        if (step.kind == Step::kHide) {
            // Hiding changes neither the source nor the indexes, so only the reference's set and
            // the table are touched.
            ref.hidden.insert(ref.rows[static_cast<size_t>(at)]);
            t->hideRowsAtIndexes_withAnimation(set, 0);
        } else {
            ref.hidden.erase(ref.rows[static_cast<size_t>(at)]);
            t->unhideRowsAtIndexes_withAnimation(set, 0);
        }
        break;
    }
    case Step::kReload:
        t->reloadData();
        break;
    case Step::kBegin:
        t->beginUpdates();
        break;
    case Step::kEnd:
        t->endUpdates();
        break;
    }
}

::testing::AssertionResult Agrees(TableScene& s, const Reference& ref) {
    QOTableView* t = s.table;
    // The count is compared even inside an open batch: the table's number of rows must follow each
    // change at once.
    if (t->numberOfRows() != static_cast<QOInteger>(ref.rows.size()))
        return ::testing::AssertionFailure() << "rows " << t->numberOfRows() << " vs " << ref.rows.size();
    if (t->_inUpdateBatch()) return ::testing::AssertionSuccess(); // views wait for the batch's end
    // Each selected row must be selected in the reference, and the counts must match. The two
    // together mean equal sets, as the names are unique; the hidden rows are checked the same way.
    for (QOUInteger r : *t->selectedRowIndexes())
        if (!ref.selected.count(ref.rows[r]))
            return ::testing::AssertionFailure() << "row " << r << " is selected";
    if (t->selectedRowIndexes()->count() != ref.selected.size())
        return ::testing::AssertionFailure()
               << "selected " << t->selectedRowIndexes()->count() << " vs " << ref.selected.size();
    for (QOUInteger r : *t->hiddenRowIndexes())
        if (!ref.hidden.count(ref.rows[r]))
            return ::testing::AssertionFailure() << "row " << r << " is hidden";
    if (t->hiddenRowIndexes()->count() != ref.hidden.size())
        return ::testing::AssertionFailure() << "hidden count";
    if (t->clickedRow() != ref.indexOf(ref.clicked))
        return ::testing::AssertionFailure()
               << "clicked " << t->clickedRow() << " vs " << ref.indexOf(ref.clicked);
    if (t->_dropRow() != ref.indexOf(ref.drop))
        return ::testing::AssertionFailure() << "drop " << t->_dropRow() << " vs " << ref.indexOf(ref.drop);
    // Row views are brought up to date by tiling, so it has to run before they are examined.
    s.settle();
    for (QOInteger r : t->_realisedRows()) {
        if (ref.hidden.count(ref.rows[static_cast<size_t>(r)]))
            return ::testing::AssertionFailure() << "hidden row " << r << " is realised";
        if (s.realisedName(r) != ref.rows[static_cast<size_t>(r)])
            return ::testing::AssertionFailure() << "row " << r << " shows " << s.realisedName(r) << " for "
                                                 << ref.rows[static_cast<size_t>(r)];
        QOTableRowView* rv = t->rowViewAtRow_makeIfNecessary(r, false);
        // The frames can be compared directly because the steps run outside an animation group,
        // where a change puts row views in place at once.
        if (rv->frame() != t->rectOfRow(r))
            return ::testing::AssertionFailure() << "row " << r << " is misplaced";
        if (rv->isSelected() != (ref.selected.count(ref.rows[static_cast<size_t>(r)]) > 0))
            return ::testing::AssertionFailure() << "row " << r << " shows the wrong selection";
    }
    return ::testing::AssertionSuccess();
}

// Sets up a table of 40 rows with rows 3, 4 and 20 selected, row 5 clicked and row 7 the drop row.
void Prepare(TableScene& s, Reference& ref, bool rtl, TTblSource* given = nullptr) {
    // Comes before make, so that the scene is mirrored from its first layout.
    QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                     : QOUserInterfaceLayoutDirectionLeftToRight);
    // A source passed in is used as it is, apart from its rows, which are replaced; without one a
    // plain source is made.
    QOStrong<TTblSource> source(given);
    if (!source) source = MakeObject<TTblSource>();
    ref.rows = Names(40);
    source->setRows(ref.rows);
    s.make(NewTable(), source, 2, 300);
    // Needed for the three programmatic rows and the Command click to stand together as one
    // selection.
    s.table->setAllowsMultipleSelection(true);
    auto* selection = QOMutableIndexSet::indexSet();
    selection->addIndexesInRange({3, 2});
    selection->addIndex(20);
    s.table->selectRowIndexes_byExtendingSelection(selection, false);
    ref.selected = {"r3", "r4", "r20"};
    // Row 5 is within the 300 points of the clip and needs no scroll. The click comes after the
    // programmatic selection, which would otherwise replace what the click added.
    Click(s, s.centreOfRow(5), 0x100000 /* Command: toggles row 5 in */);
    ref.selected.insert("r5");

    ref.clicked = "r5";
    s.table->setDropRow_dropOperation(7, QOTableViewDropOn);
    ref.drop = "r7";
}

TEST_F(TableModelTest, RowChangesFollowAReferenceInBothDirections) {
    using K = Step::Kind;
    // Indexes refer to the rows as the earlier steps left them. In the second sequence, once r4 is
    // gone, index 5 is r6 and the clicked r5 stands at 4. In the fifth, the insertion pushes the
    // hidden r4 to 5, where it is unhidden, and the hidden r10 to 11, where it is removed. The
    // fourth nests one batch in another, so its inner end must leave the outer batch open.
    const std::vector<std::vector<Step>> sequences = {
        {{K::kInsert, 0}, {K::kInsert, 4}, {K::kInsert, 40}},
        {{K::kRemove, 4}, {K::kRemove, 5}, {K::kRemove, 0}, {K::kRemove, 7}},
        {{K::kMove, 3, 30}, {K::kMove, 29, 0}, {K::kMove, 5, 6}},
        {{K::kBegin},
         {K::kInsert, 2},
         {K::kBegin},
         {K::kRemove, 8},
         {K::kMove, 1, 12},
         {K::kEnd},
         {K::kInsert, 0},
         {K::kEnd}},
        {{K::kHide, 4}, {K::kHide, 10}, {K::kInsert, 4}, {K::kUnhide, 5}, {K::kRemove, 11}},
        {{K::kBegin}, {K::kRemove, 3}, {K::kRemove, 3}, {K::kReload}, {K::kInsert, 3}, {K::kEnd}},
    };
    for (bool rtl : {false, true})
        for (size_t i = 0; i < sequences.size(); i++) {
            TableScene s;
            Reference ref;
            Prepare(s, ref, rtl);
            ASSERT_TRUE(Agrees(s, ref)) << "before sequence " << i;
            for (size_t k = 0; k < sequences[i].size(); k++) {
                Apply(sequences[i][k], s, ref);
                // Checked after each step, so a failure names the first step that went wrong.
                ASSERT_TRUE(Agrees(s, ref))
                    << "sequence " << i << " step " << k << (rtl ? " right to left" : "");
            }
        }
}

// Heights by the row's object (so that they follow the rows through changes), counted.
class TTblNamedHeightSource : public TTblSource {
    QO_CLASS(TTblNamedHeightSource, TTblSource)
public:
    long heightsAsked = 0;
    static double HeightOf(const std::string& name) {
        // Gives 12, 17, 22 or 27. The hash of a name stays the same within a run, so the delegate
        // and the reference work out equal heights.
        return 12 + double(std::hash<std::string>{}(name) % 4) * 5;
    }
    double tableView_heightOfRow(QOTableView*, QOInteger row) override {
        heightsAsked++;
        // Looks the row up in the source's present list, so the rows must be set before the table
        // is told of a change.
        return HeightOf(Name(rows[static_cast<size_t>(row)]));
    }
};

QO_DEFINE_CLASS(TTblNamedHeightSource, TTblSource)
QO_METHOD(tableView_heightOfRow, "tableView:heightOfRow:")
QO_END_CLASS

// Batches of many ranges at once (at the top, scattered, every other row, at the end), with
// delegate heights and hidden rows: the rows, heights, selection, hidden, clicked and drop rows and
// the realised views agree with the reference; only the inserted rows' heights are asked; a
// removal taking selected rows says so once.
TEST_F(TableModelTest, BatchesOfManyRangesFollowAReference) {
    struct Case {
        const char* name;
        bool insert;
        std::vector<QORange> ranges; // after the insertion / before the removal
        bool takesSelection;
    };
    std::vector<QORange> everyOther;
    // Rows 1, 3 and so on to 39: twenty ranges of one row each.
    for (QOUInteger r = 1; r < 40; r += 2)
        everyOther.push_back({r, 1});
    // Prepare selects rows 3, 4, 5 and 20. Of the removals, the scattered one takes 0, 8, 9, 11
    // and 30 to 34 and misses them all; the other two take some of them, which the last field
    // records.
    const std::vector<Case> cases = {
        {"insert at the top", true, {{0, 6}}, false},
        {"insert scattered", true, {{0, 2}, {5, 1}, {9, 3}, {21, 1}, {45, 2}}, false},
        {"insert every other", true, everyOther, false},
        {"insert at the end", true, {{40, 5}}, false},
        {"remove scattered", false, {{0, 1}, {8, 2}, {11, 1}, {30, 5}}, false},
        {"remove selected and drop rows", false, {{2, 3}, {7, 1}, {20, 1}, {39, 1}}, true},
        {"remove every other", false, everyOther, true},
    };
    for (bool rtl : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rtl ? " right to left" : ""));
            TableScene s;
            Reference ref;
            auto source = MakeObject<TTblNamedHeightSource>();
            Prepare(s, ref, rtl, source.get());
            QOTableView* t = s.table;
            // Hiding does not renumber rows, so index 25 still means r25 after row 10 is hidden.
            t->hideRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(10), 0);
            t->hideRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(25), 0);
            ref.hidden = {"r10", "r25"};
            ASSERT_TRUE(Agrees(s, ref));
            auto set = Adopt(new QOMutableIndexSet);
            for (const QORange& r : c.ranges)
                set->addIndexesInRange(r);
            if (c.insert) {
                // Goes upwards, as each index is a final one: by the time a row is inserted, all
                // new rows above it are already in place.
                for (QOUInteger i : *set)
                    ref.insert(static_cast<QOInteger>(i), ref.fresh());
            } else {
                // Goes from the last range to the first and downwards within each, so that the
                // indexes still to come stay valid. For the range of 2 rows at 8 the inner loop
                // starts from 10 and removes 9 and then 8.
                for (auto it = set->ranges().rbegin(); it != set->ranges().rend(); ++it)
                    for (QOUInteger i = QOMaxRange(*it); i-- > it->location;)
                        ref.remove(static_cast<QOInteger>(i));
            }
            source->setRows(ref.rows);
            // Setting up and hiding have already asked for heights and logged a selection change,
            // so the count and the log start afresh just before the change under test.
            source->heightsAsked = 0;
            source->clearLog();
            if (c.insert)
                t->insertRowsAtIndexes_withAnimation(set, QOTableViewAnimationSlideDown);
            else
                t->removeRowsAtIndexes_withAnimation(set, QOTableViewAnimationSlideUp);
            ASSERT_TRUE(Agrees(s, ref));
            // Rows that merely move keep the heights they had, and a removal asks for none.
            EXPECT_EQ(source->heightsAsked, c.insert ? static_cast<long>(set->count()) : 0);
            double y = 0;
            for (size_t r = 0; r < ref.rows.size(); r++) {
                const QORect rect = t->rectOfRow(static_cast<QOInteger>(r));
                // A hidden row loses its 2 points of spacing along with its height.
                const double h =
                    ref.hidden.count(ref.rows[r]) ? 0 : TTblNamedHeightSource::HeightOf(ref.rows[r]) + 2;
                ASSERT_EQ(rect.origin.y, y) << "row " << r;
                ASSERT_EQ(rect.size.height, h) << "row " << r;
                y += h;
            }
            // One entry, however many selected rows were removed. Where selected rows only moved
            // to other indexes there is none.
            EXPECT_EQ(source->entries("didChange").size(), c.takesSelection ? 1u : 0u);
        }
}

TEST_F(TableModelTest, RandomRowChangesFollowAReference) {
    unsigned seed = std::random_device{}();
    // A fixed seed replaces the random one, so a failing run can be repeated from the printed
    // number.
    if (const char* fixed = std::getenv("ROVAN_TABLE_SEED"))
        seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    std::cout << "table model seed " << seed << " (set ROVAN_TABLE_SEED to repeat)\n";
    RecordProperty("seed", std::to_string(seed));
    // One generator serves both directions, so the right to left run continues the sequence and
    // meets other steps than the first.
    std::mt19937 random(seed);
    for (bool rtl : {false, true}) {
        TableScene s;
        Reference ref;
        Prepare(s, ref, rtl);
        // Counts the open batches. It is kept at 3 or fewer and never below zero, so that no end
        // comes without its begin.
        int depth = 0;
        for (int i = 0; i < 300; i++) {
            Step step{};
            int pick = static_cast<int>(random() % 100);
            QOInteger a = static_cast<QOInteger>(random() % 64), b = static_cast<QOInteger>(random() % 64);
            // Out of 100 picks 30 insert, 25 remove, 15 move, 8 hide, 8 unhide and 3 reload. The
            // next 6 begin a batch unless three are open; whatever is left ends one, or inserts
            // when none is open.
            if (pick < 30)
                step = {Step::kInsert, a};
            else if (pick < 55)
                step = {Step::kRemove, a};
            else if (pick < 70)
                step = {Step::kMove, a, b};
            else if (pick < 78)
                step = {Step::kHide, a};
            else if (pick < 86)
                step = {Step::kUnhide, a};
            else if (pick < 89)
                step = {Step::kReload};
            else if (pick < 95 && depth < 3)
                step = {Step::kBegin}, depth++;
            else if (depth > 0)
                step = {Step::kEnd}, depth--;
            else
                step = {Step::kInsert, a};
            // Finds the row by the same modulo as Apply, and passes over an unhide of a row that
            // is not hidden. The next test does the same for a hide of a hidden row.
            if (step.kind == Step::kUnhide && !ref.rows.empty() &&
                !ref.hidden.count(ref.rows[static_cast<size_t>(a % static_cast<QOInteger>(ref.rows.size()))]))
                continue;
            if (step.kind == Step::kHide && !ref.rows.empty() &&
                ref.hidden.count(ref.rows[static_cast<size_t>(a % static_cast<QOInteger>(ref.rows.size()))]))
                continue;
            Apply(step, s, ref);
            ASSERT_TRUE(Agrees(s, ref)) << "step " << i << " seed " << seed << (rtl ? " right to left" : "");
        }
        // Closes the batches still open. Agrees looks only at the row count while a batch is open,
        // so the full comparison after the loop needs them all ended.
        while (depth-- > 0)
            s.table->endUpdates();
        ASSERT_TRUE(Agrees(s, ref)) << "seed " << seed;
    }
}

// -- Animation of row changes

TEST_F(TableModelTest, SlideDownInsertMovesRowViewsOnTheClockAndCompletesOnce) {
    TableScene s;
    auto source = MakeObject<TTblSource>();
    source->setRows(Names(10));
    s.make(NewTable(), source, 1, 300);
    QOTableView* t = s.table;
    // Holds the view itself, so that it can be followed by identity while its row number changes
    // from 1 to 2.
    QOStrong<QOTableRowView> second(t->rowViewAtRow_makeIfNecessary(1, false));
    const QORect from = second->frame();
    int completions = 0;
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* context) {
            // The two spins below are measured against this: 0.125 is half way, and 0.125 + 0.2 is
            // past the end.
            context->setDuration(0.25);
            source->rows.insert(source->rows.begin(), QOStrong<QOObject>(Str("new")));
            t->insertRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(0),
                                                 QOTableViewAnimationSlideDown);
        },
        [&] { completions++; });
    // The table's geometry has its final values as soon as the row is inserted; only the frames of
    // the row views lag behind.
    const QORect to = t->rectOfRow(2);
    // The row view was carried over to its new index and not made anew.
    EXPECT_EQ(t->rowViewAtRow_makeIfNecessary(2, false), second.get());
    // The clock has not moved yet, so the view still stands where it was.
    EXPECT_EQ(second->frame(), from);
    // The inserted row slides in from above its place.
    QOTableRowView* inserted = t->rowViewAtRow_makeIfNecessary(0, false);
    ASSERT_TRUE(inserted);
    EXPECT_LT(inserted->frame().origin.y, t->rectOfRow(0).origin.y);
    rovantest::SpinMainRunLoopFor(0.125);
    // Only asks for a place strictly between start and end, so the test does not depend on the
    // timing curve.
    EXPECT_GT(second->frame().origin.y, from.origin.y);
    EXPECT_LT(second->frame().origin.y, to.origin.y);
    EXPECT_EQ(completions, 0);
    rovantest::SpinMainRunLoopFor(0.2);
    EXPECT_EQ(second->frame(), to);
    EXPECT_EQ(inserted->frame(), t->rectOfRow(0));
    EXPECT_EQ(completions, 1);
    // Goes well past the end of the animation to show that the completion does not run a second
    // time.
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_EQ(completions, 1);
}

TEST_F(TableModelTest, OptionZeroOrNoGroupChangesFramesAtOnce) {
    // Each pass lacks one of the two things an animation needs: in the group the option is 0, and
    // with the slide option there is no group.
    for (bool inGroup : {false, true}) {
        TableScene s;
        auto source = MakeObject<TTblSource>();
        source->setRows(Names(10));
        s.make(NewTable(), source, 1, 300);
        QOTableView* t = s.table;
        QOStrong<QOTableRowView> second(t->rowViewAtRow_makeIfNecessary(1, false));
        auto insert = [&](QOTableViewAnimationOptions options) {
            source->rows.insert(source->rows.begin(), QOStrong<QOObject>(Str("new")));
            t->insertRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(0), options);
        };
        if (inGroup)
            QOAnimationContext::runAnimationGroup(
                [&](QOAnimationContext* c) {
                    c->setDuration(0.25);
                    insert(0);
                },
                nullptr);
        else
            insert(QOTableViewAnimationSlideDown);
        // Checked without letting the run loop turn, so a frame that was still on its way would
        // differ.
        EXPECT_EQ(second->frame(), t->rectOfRow(2)) << inGroup;
    }
}

// -- Bad input

TEST_F(TableModelTest, BadIndexesAreLoggedAndChangeNothing) {
    TableScene s;
    auto source = MakeObject<TTblSource>();
    source->setRows(Names(5));
    s.make(NewTable(), source, 2);
    QOTableView* t = s.table;
    // Starts after the scene is built, so that only the calls below add to the count.
    ErrorCapture errors;
    t->removeRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(5), 0);
    // Index 5 would still be valid for an insertion into 5 rows, as it appends; 7 would leave a
    // gap.
    t->insertRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(7), 0);
    t->moveRowAtIndex_toIndex(1, 9);
    t->hideRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(6), 0);
    t->moveColumn_toColumn(0, 4);
    auto stranger = Adopt((new QOTableColumn)->initWithIdentifier(Str("stranger")));
    t->removeTableColumn(stranger);
    // Asks for rows 3 to 6, of which 5 and 6 do not exist. This logs one error, and row 3 alone
    // ends up selected.
    t->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndexesInRange({3, 4}), false);
    // No batch is open, so this end has no begin to match.
    t->endUpdates();
    // One error for each of the eight calls above, whatever the number of bad indexes in a call.
    EXPECT_EQ(errors.errors.size(), 8u);
    EXPECT_EQ(t->numberOfRows(), 5);
    EXPECT_EQ(t->numberOfColumns(), 2);
    EXPECT_EQ(Rows(t->selectedRowIndexes()), (std::vector<QOUInteger>{3}));
    EXPECT_EQ(s.realisedName(4), "r4");
}

TEST_F(TableModelTest, ABatchTheDataSourceDisagreesWithIsLoggedAndReloaded) {
    TableScene s;
    auto source = MakeObject<TTblSource>();
    source->setRows(Names(5));
    s.make(NewTable(), source, 1);
    QOTableView* t = s.table;
    ErrorCapture errors;
    // The table is told of one insertion; the data source gained two rows.
    source->setRows({"a", "b", "r0", "r1", "r2", "r3", "r4"});
    t->beginUpdates();
    t->insertRowsAtIndexes_withAnimation(QOIndexSet::indexSetWithIndex(0), 0);
    // The table has been told of 5 + 1 = 6 rows while the source answers 7.
    t->endUpdates();
    EXPECT_EQ(errors.errors.size(), 1u);
    // The source's count wins over the one reckoned from the insertion.
    EXPECT_EQ(t->numberOfRows(), 7);
    s.settle();
    for (QOInteger r = 0; r < 7; r++)
        EXPECT_EQ(s.realisedName(r), Name(source->rows[static_cast<size_t>(r)]));
}

TEST_F(TableModelTest, ANegativeCountShowsNoRows) {
    TableScene s;
    auto source = MakeObject<TTblSource>();
    // Set before make, so the table meets the negative count the first time it asks.
    source->countOverride = -3;
    ErrorCapture errors;
    s.make(NewTable(), source, 1);
    EXPECT_EQ(s.table->numberOfRows(), 0);
    // Only a lower limit, as the scene gives the table its data source and then its delegate and
    // the count may be asked for more than once.
    EXPECT_GE(errors.errors.size(), 1u);
    EXPECT_TRUE(s.table->_realisedRows().empty());
}

TEST_F(TableModelTest, AReloadAskedForWhileRowsAreMadeWaitsForTheEndOfThePass) {
    TableScene s;
    auto source = MakeObject<TTblSource>();
    source->setRows(Names(20));
    s.make(NewTable(), source, 1, 300);
    QOTableView* t = s.table;
    int asksForRow3 = 0;
    bool inside = false, nested = false;
    // Set after make, so the requests of the first layout are not counted.
    source->onView = [&](QOTableView* table, QOInteger row) {
        if (row != 3) return;
        // Row 3 asked for while the inner reloadData is still running would mean that the reload
        // ran inside the pass.
        if (inside) nested = true;
        // Only the first request starts a reload; without this each pass would ask for another
        // one.
        if (asksForRow3++ > 0) return;
        inside = true;
        table->reloadData();
        inside = false;
    };
    source->rows.insert(source->rows.begin(), QOStrong<QOObject>(Str("first")));
    t->reloadData();
    // The inner reload ran after the pass that asked for it, not inside it.
    EXPECT_FALSE(nested);
    // Once in the pass that asked for the reload and once in the reload that waited for its end.
    EXPECT_EQ(asksForRow3, 2);
    EXPECT_EQ(t->numberOfRows(), 21);
    EXPECT_EQ(s.realisedName(0), "first");
    // The new first row pushes r3 from row 3 to row 4.
    EXPECT_EQ(s.realisedName(4), "r3");
}

} // namespace
