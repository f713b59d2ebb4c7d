// The desktop grid layout: dimensions from the frame, margins and cell size, cell frames and
// anchors in both directions and justified, indexes, the nearest location and its neighbours,
// reserving free cells with and without growth, and marking the cells a rectangle covers.
#include "Browser/IconView/RV_TDesktopGridLayout.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The largest unsigned value stands for "no such index": nextMajorIndexFromIndex gives it where no
// further row or column begins inside the grid.
constexpr QOUInteger kGridTestsAllBits = std::numeric_limits<QOUInteger>::max();

TQORef<RV_TDesktopGridLayout> GridTestsDefaultGrid() {
    return AdoptQORef((new RV_TDesktopGridLayout)->init());
}

TQORef<RV_TDesktopGridLayout> GridTestsGrid(QORect frame, QORect cell, int32_t style, bool justified) {
    return AdoptQORef(
        (new RV_TDesktopGridLayout)
            ->initWithFrame_anchoredCellFrame_layoutStyle_justifiedLayout(frame, cell, style, justified));
}

std::string GridTestsText(QOPoint p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

using GridTestsCells = std::set<std::pair<int64_t, int64_t>>;

// Walks the layout's bitmap over its own width and height, so cells gained by growth are found as
// well. The pairs are (column, row), and a set lets a test name the marked cells in whatever order
// it likes.
GridTestsCells GridTestsMarkedCells(const RV_TDesktopGridLayout* grid) {
    GridTestsCells cells;
    const TIconLayoutBitmap& bitmap = grid->layoutBitmap();
    for (int64_t x = 0; x < bitmap.Width(); ++x)
        for (int64_t y = 0; y < bitmap.Height(); ++y)
            if (bitmap.ItemAtLocation(x, y)) cells.insert({x, y});
    return cells;
}

// The frame of 500 points less a margin of 4 on either side leaves 492, and 492 ÷ 32 = 15.375 is
// cut to 15 whole cells. The other tests that start from GridTestsDefaultGrid rely on these
// numbers.
TEST(DesktopGridLayout, DefaultsGiveFifteenByFifteenCells) {
    auto grid = GridTestsDefaultGrid();
    EXPECT_EQ(grid->layoutStyle(), 0);
    EXPECT_FALSE(grid->justifiedLayout());
    EXPECT_FALSE(grid->expandsIfNeeded());
    EXPECT_EQ(grid->frame(), QOMakeRect(0, 0, 500, 500));
    EXPECT_EQ(grid->anchoredCellFrame(), QOMakeRect(0, 0, 32, 32));
    EXPECT_EQ(grid->cellSize(), QOMakeSize(32, 32));
    EXPECT_EQ(grid->layoutFrame(), QOMakeRect(4, 4, 492, 492));
    EXPECT_EQ(grid->calculateGridDimensions(), QOMakeSize(15, 15));
    EXPECT_EQ(grid->gridDimensions(), QOMakeSize(15, 15));
    EXPECT_EQ(grid->numberOfGridSpots(), 225u);
    EXPECT_FALSE(grid->isVerticalLayout());
    EXPECT_TRUE(grid->isLTRLayout());
    // Three rows of 32 are 96 points, and the top and bottom margins of 4 bring the height to 104.
    EXPECT_DOUBLE_EQ(grid->heightForRows(3), 104);
    EXPECT_EQ(grid->layoutBitmap().Style(), TIconLayoutBitmap::kRowsLeftToRight);
}

TEST(DesktopGridLayout, DimensionsFromTheFrameLessItsMargins) {
    struct Case {
        const char* name;
        QORect frame;
        QORect cell;
        int32_t style;
        QOSize want;
    };
    // Margins go first, then the rest is divided and cut: (108 − 8) ÷ 30 = 3.33 gives 3. The frame
    // 20 by 300 leaves 12 points of width, less than one cell, and the grid becomes 1 by 1
    // although 9 rows would fit its height. Cells of width 0 must not lead to a division by zero;
    // 2000 columns are expected there, while the rows still follow 92 ÷ 10.
    const Case cases[] = {
        {"a third of a column left over", QOMakeRect(0, 0, 108, 38), QOMakeRect(0, 0, 30, 30), 0, {3, 1}},
        {"exactly four by three", QOMakeRect(10, 20, 136, 104), QOMakeRect(-5, -5, 32, 32), 2, {4, 3}},
        {"smaller than one cell", QOMakeRect(0, 0, 20, 300), QOMakeRect(0, 0, 32, 32), 0, {1, 1}},
        {"margins wider than the frame", QOMakeRect(0, 0, 6, 6), QOMakeRect(0, 0, 32, 32), 3, {1, 1}},
        {"cells without width", QOMakeRect(0, 0, 100, 100), QOMakeRect(0, 0, 0, 10), 0, {2000, 9}},
        {"any other style lays out in rows", QOMakeRect(0, 0, 108, 38), QOMakeRect(0, 0, 30, 30), 7, {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = GridTestsGrid(c.frame, c.cell, c.style, false);
        EXPECT_EQ(grid->gridDimensions(), c.want);
        // The size comes from the cell frame alone; its origin, such as (−5, −5) in the second
        // case, moves anchors but leaves the dimensions as they are.
        EXPECT_EQ(grid->cellSize(), c.cell.size);
    }
    auto other = GridTestsGrid(QOMakeRect(0, 0, 108, 38), QOMakeRect(0, 0, 30, 30), 7, false);
    EXPECT_EQ(other->layoutBitmap().Style(), TIconLayoutBitmap::kRowsLeftToRight);
    EXPECT_TRUE(other->isLTRLayout());
    EXPECT_FALSE(other->isVerticalLayout());
}

TEST(DesktopGridLayout, CellFramesAndAnchorsInBothDirectionsAndJustified) {
    // Layout frame (4, 4, 100, 30) with cells of 30: three columns, one row; justified, the
    // spare 10 points make four gaps of 2.5.
    struct Case {
        const char* name;
        int32_t style;
        bool justified;
        QOPoint location;
        bool inside;
        double x; // the cell frame's x; its y is 4 inside the grid
    };
    // Justified, column 0 starts at 4 + 2.5 = 6.5 and the next columns follow 30 + 2.5 further on:
    // 39, then 71.5. Right to left, column 0 ends at the right edge 104, so it starts at 74 and
    // column 1 at 44; justified, a gap comes first and it starts at 71.5.
    const Case cases[] = {
        {"left to right, column 0", 0, false, {0, 0}, true, 4},
        {"left to right, column 2", 0, false, {2, 0}, true, 64},
        {"justified, column 0", 0, true, {0, 0}, true, 6.5},
        {"justified, column 1", 0, true, {1, 0}, true, 39},
        {"justified, column 2", 0, true, {2, 0}, true, 71.5},
        {"right to left, column 0", 1, false, {0, 0}, true, 74},
        {"right to left, column 2", 1, false, {2, 0}, true, 14},
        {"right to left justified, column 0", 1, true, {0, 0}, true, 71.5},
        {"right to left justified, column 2", 1, true, {2, 0}, true, 6.5},
        {"columns, right to left, column 1", 3, false, {1, 0}, true, 44},
        {"past the last column", 0, false, {3, 0}, false, 0},
        {"past the last row", 0, false, {0, 1}, false, 0},
        {"a negative column", 0, false, {-1, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = GridTestsGrid(QOMakeRect(0, 0, 108, 38), QOMakeRect(0, 0, 30, 30), c.style, c.justified);
        // Filled with nines beforehand, so that the checks below prove the method writes the
        // rectangle even when it answers false: origin (0, 0), but still the size of a cell.
        QORect cell = QOMakeRect(9, 9, 9, 9);
        EXPECT_EQ(grid->getCellFrame_atGridLocation(&cell, c.location), c.inside);
        EXPECT_DOUBLE_EQ(cell.origin.x, c.x);
        EXPECT_DOUBLE_EQ(cell.origin.y, c.inside ? 4 : 0);
        EXPECT_EQ(cell.size, QOMakeSize(30, 30));
    }

    // An anchor is the cell's origin less the cell frame's origin, rounded half away from zero.
    auto offsetCells = GridTestsGrid(QOMakeRect(0, 0, 108, 38), QOMakeRect(-10, -5, 30, 30), 0, true);
    // x is 6.5 + 10 = 16.5, which rounds to 17; y is 4 + 5 = 9 and needs no rounding.
    EXPECT_EQ(offsetCells->anchorAtGridLocation(QOMakePoint(0, 0)), QOMakePoint(17, 9)); // 16.5
    EXPECT_EQ(offsetCells->anchorAtGridLocation(QOMakePoint(2, 0)), QOMakePoint(82, 9)); // 81.5
    // A location outside has the cell origin (0, 0), and taking away the cell frame's origin (−10,
    // −5) leaves (10, 5).
    EXPECT_EQ(offsetCells->anchorAtGridLocation(QOMakePoint(5, 5)), QOMakePoint(10, 5))
        << "outside: the origin";
    // A negative half tells the two usual roundings apart: −120 + 4 + 2.5 = −113.5 goes to −114
    // away from zero, while adding a half and rounding down would give −113.
    auto negative = GridTestsGrid(QOMakeRect(-120, 0, 108, 38), QOMakeRect(0, 0, 30, 30), 0, true);
    EXPECT_EQ(negative->anchorAtGridLocation(QOMakePoint(0, 0)), QOMakePoint(-114, 4)); // -113.5
}

TEST(DesktopGridLayout, IndexesCountAlongRowsOrColumns) {
    // Four columns and three rows of 32 from (4, 4).
    auto rows = GridTestsGrid(QOMakeRect(0, 0, 136, 104), QOMakeRect(0, 0, 32, 32), 0, false);
    auto columns = GridTestsGrid(QOMakeRect(0, 0, 136, 104), QOMakeRect(0, 0, 32, 32), 2, false);
    // In rows, 5 = 1 × 4 + 1 is column 1 of row 1, at (4 + 32, 4 + 32). In columns the same index
    // is 1 × 3 + 2, column 1 and row 2, at (36, 4 + 64).
    EXPECT_EQ(rows->anchorForIndex(5), QOMakePoint(36, 36));
    EXPECT_EQ(columns->anchorForIndex(5), QOMakePoint(36, 68));
    EXPECT_EQ(rows->anchorForIndex(0), QOMakePoint(4, 4));

    struct Case {
        bool columnOrder;
        QOUInteger index, want;
    };
    // An index that already begins a row (a multiple of 4) or a column (a multiple of 3) comes
    // back unchanged, even 12, which lies past the last cell 11. Others go up to the next
    // multiple, 5 to 8 or 4 to 6, unless that is 12 and so outside the grid.
    const Case cases[] = {
        {false, 0, 0},
        {false, 4, 4},
        {false, 5, 8},
        {false, 9, kGridTestsAllBits},
        {false, 11, kGridTestsAllBits},
        {false, 12, 12},
        {true, 3, 3},
        {true, 4, 6},
        {true, 9, 9},
        {true, 10, kGridTestsAllBits},
        {true, 11, kGridTestsAllBits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.columnOrder ? "columns, " : "rows, ") + std::to_string(c.index));
        EXPECT_EQ((c.columnOrder ? columns : rows)->nextMajorIndexFromIndex(c.index), c.want);
    }
}

// Columns and rows run from 0 to 14, but a point beyond the far edge of the frame gets 15, one
// past the last cell, so a caller must not take the result for an existing cell. Inside the frame
// the answer stops at 14.
TEST(DesktopGridLayout, TheNearestLocationOverTheWholeFrame) {
    // Anchors at 4 + 32 k; right to left, column k at 464 − 32 k.
    struct Case {
        const char* name;
        int32_t style;
        QOPoint point;
        QOPoint want;
    };
    // NaN compares false with everything, so it would slip through plain range checks; the
    // expected answer is (−1, −1).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With x = 20, halfway between the anchors 4 and 36, the lower column wins. x = 499 is still
    // within the frame and gives column 14, while y = 600 is beyond it and gives row 15. Right to
    // left, 440 is 24 points left of column 0 at 464, and 24 ÷ 32 = 0.75 rounds to column 1.
    const Case cases[] = {
        {"on an anchor", 0, {4, 4}, {0, 0}},
        {"half way: the first", 0, {20, 4}, {0, 0}},
        {"nearer the next", 0, {21, 100}, {1, 3}},
        {"left of the frame", 0, {-10, 250}, {0, 8}},
        {"right of and below the frame", 0, {600, -1}, {15, 0}},
        {"above the frame", 0, {499, 600}, {14, 15}},
        {"right to left, left of the frame", 1, {-10, 4}, {15, 0}},
        {"right to left, right of the frame", 1, {600, 4}, {0, 0}},
        {"right to left, near the right edge", 1, {480, 4}, {0, 0}},
        {"right to left, inside", 1, {440, 40}, {1, 1}},
        {"NaN", 0, {nan, 4}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = GridTestsDefaultGrid();
        grid->setLayoutStyle(c.style);
        const QOPoint got = grid->nearestGridLocation(c.point);
        EXPECT_EQ(got, c.want) << GridTestsText(got);
    }
}

// The codes speak of positions, not of column numbers: 0 and 2 take the cell with the smaller x, 1
// and 3 the one with the larger; 0 and 1 take the smaller y, 2 and 3 the larger. Right to left,
// the larger x is therefore the lower column.
TEST(DesktopGridLayout, TheFourDirectionsGiveTheCellsAroundThePoint) {
    struct Case {
        const char* name;
        int32_t style;
        QOPoint point;
        QOPoint want[4]; // codes 0, 1, 2, 3
    };
    const QOPoint none = QOMakePoint(-1, -1);
    // A point exactly on an anchor counts that anchor as the larger side: at (4, 4) code 3 gives
    // (0, 0) and the other three would need column or row −1. Right to left, x = 450 lies between
    // column 1 at 432 and column 0 at 464, so code 0 gives column 1.
    const Case cases[] = {
        {"between anchors", 0, {20, 20}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"left of and above the nearest anchor", 0, {30, 40}, {{0, 1}, {1, 1}, {0, 2}, {1, 2}}},
        {"on the first anchor", 0, {4, 4}, {none, none, none, {0, 0}}},
        {"beyond the frame", 0, {600, 20}, {none, none, none, none}},
        {"right to left, right of column 0", 1, {480, 20}, {{0, 0}, none, {0, 1}, none}},
        {"right to left, between columns 0 and 1", 1, {450, 20}, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
        {"columns, between anchors", 2, {20, 20}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = GridTestsDefaultGrid();
        grid->setLayoutStyle(c.style);
        for (int32_t code = 0; code < 4; ++code) {
            const QOPoint got = grid->gridLocationInDirection_fromAnchor(code, c.point);
            EXPECT_EQ(got, c.want[code]) << "code " << code << " gave " << GridTestsText(got);
        }
    }
}

TEST(DesktopGridLayout, ReservesFreeCellsAndGrowsAheadInOneStep) {
    struct Case {
        const char* name;
        int32_t style;
        bool expands;
        QOUInteger count;
        size_t wantAnchors;
        QOSize wantDimensions;
    };
    // Without growth a request for 300 gets the 225 cells there are, so the caller has to look at
    // the number of anchors returned. With growth 21 rows of 15 make 315 cells, enough for all 300
    // without growing a second time; in column style the columns grow instead.
    const Case cases[] = {
        {"none", 0, true, 0, 0, {15, 15}},
        {"a few", 0, false, 3, 3, {15, 15}},
        {"more than fit", 0, false, 300, 225, {15, 15}},
        // At the 225th cell 76 remain: ⌊76 ÷ 15⌋ + 15 + 1 = 21 rows at once.
        {"rows, expanding", 0, true, 300, 300, {15, 21}},
        {"columns, expanding", 2, true, 300, 300, {21, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = GridTestsDefaultGrid();
        grid->setLayoutStyle(c.style);
        grid->setExpandsIfNeeded(c.expands);
        const std::vector<QOPoint> anchors = grid->occupyGridSpots(c.count);
        ASSERT_EQ(anchors.size(), c.wantAnchors);
        EXPECT_EQ(grid->gridDimensions(), c.wantDimensions);
        // Had a cell been handed out twice, the set would be smaller than the list. The marked
        // cells are counted too, as a cell returned without its mark would be given again by the
        // next call.
        std::set<std::pair<double, double>> distinct;
        for (const QOPoint& a : anchors)
            distinct.insert({a.x, a.y});
        EXPECT_EQ(distinct.size(), anchors.size());
        EXPECT_EQ(GridTestsMarkedCells(grid).size(), anchors.size());
    }
    auto grid = GridTestsDefaultGrid();
    const std::vector<QOPoint> firstThree = grid->occupyGridSpots(3);
    EXPECT_EQ(firstThree, (std::vector<QOPoint>{{4, 4}, {36, 4}, {68, 4}}));
    // The marks of the first call persist, so the next free cell is the fourth of the row, at 4 +
    // 3 × 32 = 100.
    const std::vector<QOPoint> next = grid->occupyGridSpots(1);
    EXPECT_EQ(next, (std::vector<QOPoint>{{100, 4}}));
}

TEST(DesktopGridLayout, ARectangleMarksTheCellsItOverlaps) {
    struct Case {
        const char* name;
        int32_t style;
        bool expands;
        QORect rect;
        GridTestsCells want;
        QOSize wantDimensions;
    };
    // Shared edges are no overlap: (36, 36, 32, 32) ends at 68, where column 2 begins, and marks
    // one cell. Growing, y = 516 is row (516 − 4) ÷ 32 = 16, so 18 rows are made and row 16 can be
    // marked. A grid in rows gains no columns, so the last rectangle marks nothing.
    const Case cases[] = {
        {"exactly one cell", 0, false, QOMakeRect(36, 36, 32, 32), {{1, 1}}, {15, 15}},
        {"across four cells",
         0,
         false,
         QOMakeRect(50, 50, 32, 32),
         {{1, 1}, {2, 1}, {1, 2}, {2, 2}},
         {15, 15}},
        {"touching a corner only", 0, false, QOMakeRect(0, 0, 4, 4), {}, {15, 15}},
        {"from far left into column 0", 0, false, QOMakeRect(-100, 36, 110, 10), {{0, 1}}, {15, 15}},
        {"empty", 0, false, QOMakeRect(40, 40, 0, 20), {}, {15, 15}},
        {"right to left, one cell", 1, false, QOMakeRect(432, 4, 32, 32), {{1, 0}}, {15, 15}},
        {"right to left, two and a half cells",
         1,
         false,
         QOMakeRect(416, 4, 80, 32),
         {{0, 0}, {1, 0}, {2, 0}},
         {15, 15}},
        // Grown to ⌊16 + 1⌋ + 1 rows (or columns) first, then capped.
        {"below the rows, expanding", 0, true, QOMakeRect(4, 516, 32, 32), {{0, 16}}, {15, 18}},
        {"beyond the columns, expanding in columns",
         2,
         true,
         QOMakeRect(516, 4, 32, 32),
         {{16, 0}},
         {18, 15}},
        {"beyond the columns of rows", 0, true, QOMakeRect(516, 4, 32, 32), {}, {15, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = GridTestsDefaultGrid();
        grid->setLayoutStyle(c.style);
        grid->setExpandsIfNeeded(c.expands);
        grid->occupyGridSpotsForRect(&c.rect);
        EXPECT_EQ(GridTestsMarkedCells(grid), c.want);
        EXPECT_EQ(grid->gridDimensions(), c.wantDimensions);
    }
}

TEST(DesktopGridLayout, MarginsAloneWaitForTheNextChangeOfGrid) {
    // None of these changes would alter the 15 columns by itself: a height of 501 still gives 15
    // rows, and the new cell frame keeps its size. The 12 columns seen afterwards thus come from
    // the margin that was waiting.
    const std::pair<const char*, std::function<void(RV_TDesktopGridLayout*)>> changes[] = {
        {"frame", [](RV_TDesktopGridLayout* g) { g->setFrame(QOMakeRect(0, 0, 500, 501)); }},
        {"cell frame", [](RV_TDesktopGridLayout* g) { g->setAnchoredCellFrame(QOMakeRect(1, 1, 32, 32)); }},
        {"style", [](RV_TDesktopGridLayout* g) { g->setLayoutStyle(2); }},
        {"expansion", [](RV_TDesktopGridLayout* g) { g->setExpandsIfNeeded(true); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        auto grid = GridTestsDefaultGrid();
        const QOPoint cell = QOMakePoint(3, 3);
        grid->setItemLocation(&cell);
        grid->setLeftMargin(100);
        // Neither setter rebuilds the grid; the old dimensions and the mark at (3, 3) are still
        // there until one of the listed changes arrives.
        grid->setJustifiedLayout(true);
        EXPECT_EQ(grid->gridDimensions(), QOMakeSize(15, 15));
        EXPECT_TRUE(grid->itemAtLocation(&cell));
        grid->setFrame(grid->frame());
        EXPECT_TRUE(grid->itemAtLocation(&cell)) << "the same frame changes nothing";
        change(grid);
        // 500 − 100 − 4 = 396 points: 12 columns.
        EXPECT_EQ(grid->gridDimensions().width, 12);
        EXPECT_FALSE(grid->itemAtLocation(&cell)) << "a new size clears the cells";
    }
}

// setItemLocation answers true when it marks a free cell and false when the cell is taken or the
// location is unusable, so (2, 1) fails after (2.9, 1.2) has marked the same cell.
TEST(DesktopGridLayout, LocationsAreTruncatedToWholeCells) {
    auto grid = GridTestsDefaultGrid();
    const QOPoint inCell = QOMakePoint(2.9, 1.2);
    EXPECT_TRUE(grid->setItemLocation(&inCell));
    EXPECT_TRUE(grid->itemAtLocation(&inCell));
    const QOPoint same = QOMakePoint(2, 1);
    EXPECT_TRUE(grid->itemAtLocation(&same));
    EXPECT_FALSE(grid->setItemLocation(&same));
    // A double like 1e300 or NaN has no whole-number equivalent, and converting it is undefined in
    // C++; such locations have to be refused before they are truncated.
    const QOPoint huge = QOMakePoint(1e300, -1e300);
    const QOPoint nan = QOMakePoint(std::nan(""), 0);
    EXPECT_FALSE(grid->setItemLocation(&huge));
    EXPECT_FALSE(grid->setItemLocation(&nan));
    EXPECT_FALSE(grid->setItemLocation(nullptr));
    QOPoint next;
    EXPECT_FALSE(grid->nextOpenLocation(&next));
    EXPECT_EQ(next, QOMakePoint(0, 0));
    grid->clearAllItemLocations();
    EXPECT_TRUE(GridTestsMarkedCells(grid).empty());
}

} // namespace
