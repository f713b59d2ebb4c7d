// The icon grid's occupancy bitmap: sizes and their limits, marking, the free-cell search in row
// and column order with and without growth, the search cursor across resizes, and a narrowing
// resize that keeps the bits.
#include "Browser/IconView/TIconLayoutBitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using BitmapLocation = TIconLayoutBitmap::Location;

// Failed checks print cells through this, so a mismatch reads as "(3, 0)".
std::string BitmapTestsText(const BitmapLocation& l) {
    return "(" + std::to_string(l.x) + ", " + std::to_string(l.y) + ")";
}

// Hands out cells, marking each one as a caller does, and records them with the full answers.
struct BitmapTestsHandOut {
    // Both vectors gain one entry per search, so cells[i] and full[i] come from the same call.
    std::vector<BitmapLocation> cells;
    std::vector<bool> full;
};

// The search does not reserve the cell it returns, so the marking inside the loop is what moves
// the next call on. The result of marking is ignored: asking for more cells than are free would
// just record (-1, -1) from a bitmap that does not expand.
BitmapTestsHandOut BitmapTestsHandOutCells(TIconLayoutBitmap& bitmap, int count) {
    BitmapTestsHandOut out;
    for (int i = 0; i < count; ++i) {
        BitmapLocation l;
        out.full.push_back(bitmap.NextOpenLocation(l));
        out.cells.push_back(l);
        bitmap.SetItemLocation(l.x, l.y);
    }
    return out;
}

TEST(IconLayoutBitmap, ANewBitmapHasNoCellsAndTakesOneOnlyWhenItExpands) {
    TIconLayoutBitmap bitmap;
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_EQ(bitmap.RowStride(), 0);
    EXPECT_TRUE(bitmap.Bytes().empty());
    // (-1, -1) is the cursor's "no position" value; a search that finds nothing answers with the
    // same pair.
    EXPECT_EQ(bitmap.LastOpenLocation(), (BitmapLocation{-1, -1}));
    EXPECT_EQ(bitmap.Style(), TIconLayoutBitmap::kColumnsRightToLeft);
    EXPECT_FALSE(bitmap.Expands());
    EXPECT_FALSE(bitmap.ItemAtLocation(0, 0));
    // A 0 by 0 bitmap has no cell (0, 0), so marking fails and must leave the size alone while
    // expanding is off.
    EXPECT_FALSE(bitmap.SetItemLocation(0, 0));
    EXPECT_EQ(bitmap.Width(), 0);

    bitmap.SetExpands(true);
    EXPECT_TRUE(bitmap.SetItemLocation(0, 0));
    EXPECT_EQ(bitmap.Width(), 1);
    EXPECT_EQ(bitmap.Height(), 1);
    EXPECT_TRUE(bitmap.ItemAtLocation(0, 0));
}

// Width is held to 1..2000 and height to 1..50000, each on its own: -3 by 7 becomes 1 by 7. The
// stride is the width in bits rounded up to whole bytes, so 16 columns take 2 bytes, 17 take 3 and
// 2000 take 250.
TEST(IconLayoutBitmap, ResizesAreHeldToTheLimits) {
    struct Case {
        int64_t width, height;
        int64_t wantWidth, wantHeight, wantStride;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 1},   {5000, 80000, 2000, 50000, 250},
        {-3, 7, 1, 7, 1},  {10, 3, 10, 3, 2},
        {16, 1, 16, 1, 2}, {17, 1, 17, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TIconLayoutBitmap bitmap;
        bitmap.ResizeTo(c.width, c.height, false);
        EXPECT_EQ(bitmap.Width(), c.wantWidth);
        EXPECT_EQ(bitmap.Height(), c.wantHeight);
        EXPECT_EQ(bitmap.RowStride(), c.wantStride);
        // Rows are stored whole, one stride each: 10 by 3 takes 3 * 2 = 6 bytes.
        EXPECT_EQ(static_cast<int64_t>(bitmap.Bytes().size()), c.wantHeight * c.wantStride);
    }
    TIconLayoutBitmap bitmap;
    bitmap.ResizeTo(4, 4, false);
    // The single-dimension setters apply the same lower limit of 1 as ResizeTo.
    bitmap.SetWidth(0, true);
    EXPECT_EQ(bitmap.Width(), 1);
    bitmap.SetHeight(-5, true);
    EXPECT_EQ(bitmap.Height(), 1);
}

// SetItemLocation returns true only when it turns a free cell into a marked one. False therefore
// covers negative, out of range and already marked cells alike.
TEST(IconLayoutBitmap, MarkingInsideOutsideAndBeyondTheLimits) {
    TIconLayoutBitmap bitmap;
    bitmap.ResizeTo(3, 2, false);
    EXPECT_FALSE(bitmap.SetItemLocation(-1, 0));
    EXPECT_FALSE(bitmap.SetItemLocation(0, -1));
    EXPECT_TRUE(bitmap.SetItemLocation(2, 1));
    EXPECT_FALSE(bitmap.SetItemLocation(2, 1)) << "a marked cell is not newly set";
    EXPECT_TRUE(bitmap.ItemAtLocation(2, 1));
    EXPECT_FALSE(bitmap.ItemAtLocation(3, 1));
    EXPECT_FALSE(bitmap.ItemAtLocation(-1, 1));
    EXPECT_FALSE(bitmap.SetItemLocation(5, 0)) << "outside a bitmap that does not expand";
    EXPECT_EQ(bitmap.Width(), 3);

    bitmap.SetExpands(true);
    // Growth goes just far enough to contain the cell: column 9 and row 4 need 10 columns and 5
    // rows.
    EXPECT_TRUE(bitmap.SetItemLocation(9, 4));
    EXPECT_EQ(bitmap.Width(), 10);
    EXPECT_EQ(bitmap.Height(), 5);
    EXPECT_TRUE(bitmap.ItemAtLocation(2, 1)) << "growing keeps the bits";
    EXPECT_TRUE(bitmap.ItemAtLocation(9, 4));
    EXPECT_FALSE(bitmap.ItemAtLocation(8, 4));

    // Kept to show that a refused mark leaves the bytes as they were, not just the size.
    const std::vector<uint8_t> before = bitmap.Bytes();
    // Cells count from 0, so 2000 and 50000 are the first column and row past the limits, and
    // (1999, 49999) below is the last cell that can exist.
    EXPECT_FALSE(bitmap.SetItemLocation(2000, 0));
    EXPECT_FALSE(bitmap.SetItemLocation(0, 50000));
    EXPECT_EQ(bitmap.Width(), 10);
    EXPECT_EQ(bitmap.Height(), 5);
    EXPECT_EQ(bitmap.Bytes(), before);
    EXPECT_TRUE(bitmap.SetItemLocation(1999, 49999));
    EXPECT_EQ(bitmap.Width(), 2000);
    EXPECT_EQ(bitmap.Height(), 50000);
}

// Ten cells fill byte 0 and the two low bits of byte 1, so a full row reads 0xFF, 0x03. The last
// byte has to be compared with a mask of the bits in use; compared with 0xFF, such a row would
// never count as full.
TEST(IconLayoutBitmap, AFullRowOfTenCellsIsSkippedByItsLastByte) {
    TIconLayoutBitmap bitmap;
    bitmap.SetStyle(TIconLayoutBitmap::kRowsLeftToRight);
    bitmap.ResizeTo(10, 3, false);
    for (int64_t x = 0; x < 10; ++x)
        bitmap.SetItemLocation(x, 0);
    ASSERT_EQ(bitmap.RowStride(), 2);
    EXPECT_EQ(bitmap.Bytes()[0], 0xFF);
    EXPECT_EQ(bitmap.Bytes()[1], 0x03);
    BitmapLocation l;
    // False means free cells remain after this one, not that the search failed.
    EXPECT_FALSE(bitmap.NextOpenLocation(l));
    EXPECT_EQ(l, (BitmapLocation{0, 1}));
    // A row with one free cell in its last byte is not skipped.
    for (int64_t x = 0; x < 10; ++x)
        if (x != 9) bitmap.SetItemLocation(x, 1);
    EXPECT_FALSE(bitmap.NextOpenLocation(l));
    EXPECT_EQ(l, (BitmapLocation{9, 1}));
}

// The full answer turns true on the call that hands out the last free cell, the sixth of 3 * 2,
// whether or not the bitmap expands. Row styles grow by a row and column styles by a column.
// Right-to-left styles hand out the same logical cells as left-to-right ones; x is not mirrored.
TEST(IconLayoutBitmap, ThreeByTwoHandsOutInReadingOrderThenStopsOrGrows) {
    struct Case {
        const char* name;
        TIconLayoutBitmap::LayoutStyle style;
        bool expands;
        std::vector<BitmapLocation> order;
        // The seventh search, made with all six cells marked. When the bitmap grows, the new row
        // or column has further free cells, so the full answer goes back to false.
        BitmapLocation after;
        bool afterFull;
        int64_t wantWidth, wantHeight;
    };
    const std::vector<BitmapLocation> rows = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    const std::vector<BitmapLocation> columns = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    const Case cases[] = {
        {"rows", TIconLayoutBitmap::kRowsLeftToRight, false, rows, {-1, -1}, true, 3, 2},
        {"rows, expanding", TIconLayoutBitmap::kRowsRightToLeft, true, rows, {0, 2}, false, 3, 3},
        {"columns", TIconLayoutBitmap::kColumnsLeftToRight, false, columns, {-1, -1}, true, 3, 2},
        {"columns, expanding", TIconLayoutBitmap::kColumnsRightToLeft, true, columns, {3, 0}, false, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIconLayoutBitmap bitmap;
        bitmap.SetStyle(c.style);
        bitmap.SetExpands(c.expands);
        bitmap.ResizeTo(3, 2, false);
        const BitmapTestsHandOut out = BitmapTestsHandOutCells(bitmap, 6);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(out.cells[i], c.order[i]) << "call " << i << " gave " << BitmapTestsText(out.cells[i]);
            EXPECT_EQ(out.full[i], i == 5) << "call " << i;
        }
        BitmapLocation l;
        EXPECT_EQ(bitmap.NextOpenLocation(l), c.afterFull);
        EXPECT_EQ(l, c.after) << BitmapTestsText(l);
        EXPECT_EQ(bitmap.LastOpenLocation(), c.after);
        EXPECT_EQ(bitmap.Width(), c.wantWidth);
        EXPECT_EQ(bitmap.Height(), c.wantHeight);
        for (const BitmapLocation& taken : c.order)
            EXPECT_TRUE(bitmap.ItemAtLocation(taken.x, taken.y));
    }
}

// The search looks at the cursor's own cell first, so an unmarked answer is found again. Here (0,
// 0) and (1, 0) are taken and both searches give (2, 0).
TEST(IconLayoutBitmap, ASearchNotFollowedByMarkingGivesTheSameCellAgain) {
    TIconLayoutBitmap bitmap;
    bitmap.SetStyle(TIconLayoutBitmap::kRowsLeftToRight);
    bitmap.ResizeTo(4, 4, false);
    BitmapTestsHandOutCells(bitmap, 2);
    BitmapLocation first, second;
    bitmap.NextOpenLocation(first);
    bitmap.NextOpenLocation(second);
    EXPECT_EQ(first, (BitmapLocation{2, 0}));
    EXPECT_EQ(second, first);
}

// Each style grows in one direction only. At 1 by 50000 a row style has no row left to add, and it
// does not widen instead, although the width is far below its limit.
TEST(IconLayoutBitmap, FullAtItsLimitsAnswersNoneAndFull) {
    struct Case {
        const char* name;
        TIconLayoutBitmap::LayoutStyle style;
        int64_t width, height;
    };
    const Case cases[] = {
        {"rows at 50000", TIconLayoutBitmap::kRowsLeftToRight, 1, 50000},
        {"columns at 2000", TIconLayoutBitmap::kColumnsLeftToRight, 2000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIconLayoutBitmap bitmap;
        bitmap.SetStyle(c.style);
        bitmap.SetExpands(true);
        bitmap.ResizeTo(c.width, c.height, false);
        for (int64_t x = 0; x < c.width; ++x)
            for (int64_t y = 0; y < c.height; ++y)
                bitmap.SetItemLocation(x, y);
        // Starts at a real cell, so the (-1, -1) checked below must have been written by the
        // search.
        BitmapLocation l{0, 0};
        EXPECT_TRUE(bitmap.NextOpenLocation(l));
        EXPECT_EQ(l, (BitmapLocation{-1, -1}));
        EXPECT_EQ(bitmap.LastOpenLocation(), (BitmapLocation{-1, -1}));
        EXPECT_EQ(bitmap.Width(), c.width);
        EXPECT_EQ(bitmap.Height(), c.height);
    }
}

// The cursor must never pass a free cell. Widening a row-order grid frees cells at the end of each
// earlier row, so a cursor at (1, 1) moves back to (3, 0), the first new cell. In row 0 the new
// cells lie ahead of it, and added rows come after it, so it stays. Column order mirrors this. A
// cursor cut off by shrinking resets to (-1, -1), and the next search skips the marks that were
// kept.
TEST(IconLayoutBitmap, TheCursorFollowsAResize) {
    struct Case {
        const char* name;
        TIconLayoutBitmap::LayoutStyle style;
        int64_t width, height; // the first size
        int handedOut;         // cells handed out and marked before the resize
        int64_t newWidth, newHeight;
        BitmapLocation wantCursor;
        BitmapLocation wantNext;
    };
    const Case cases[] = {
        // The cursor at (1, 1) of a 3 × 2 row-order grid grown to 5 columns.
        {"rows, wider", TIconLayoutBitmap::kRowsLeftToRight, 3, 2, 5, 5, 2, {3, 0}, {3, 0}},
        {"rows, in row 0, wider", TIconLayoutBitmap::kRowsLeftToRight, 3, 2, 2, 5, 2, {1, 0}, {2, 0}},
        {"rows, taller", TIconLayoutBitmap::kRowsLeftToRight, 3, 2, 5, 3, 4, {1, 1}, {2, 1}},
        {"columns, taller", TIconLayoutBitmap::kColumnsLeftToRight, 2, 3, 5, 2, 5, {0, 3}, {0, 3}},
        {"columns, in column 0, taller",
         TIconLayoutBitmap::kColumnsLeftToRight,
         2,
         3,
         2,
         2,
         5,
         {0, 1},
         {0, 2}},
        {"narrower than the cursor", TIconLayoutBitmap::kRowsLeftToRight, 4, 2, 4, 2, 2, {-1, -1}, {0, 1}},
        {"lower than the cursor", TIconLayoutBitmap::kColumnsLeftToRight, 2, 4, 4, 2, 2, {-1, -1}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIconLayoutBitmap bitmap;
        bitmap.SetStyle(c.style);
        bitmap.ResizeTo(c.width, c.height, false);
        BitmapTestsHandOutCells(bitmap, c.handedOut);
        bitmap.ResizeTo(c.newWidth, c.newHeight, true);
        // Read before the next search, because that search moves the cursor.
        EXPECT_EQ(bitmap.LastOpenLocation(), c.wantCursor) << BitmapTestsText(bitmap.LastOpenLocation());
        BitmapLocation l;
        bitmap.NextOpenLocation(l);
        EXPECT_EQ(l, c.wantNext) << BitmapTestsText(l);
    }
}

// Five cells in column order leave the cursor at (1, 1). Had the bits been kept, the next free
// cell would be (1, 2).
TEST(IconLayoutBitmap, AResizeWithoutKeepingTheBitsStartsTheSearchOver) {
    TIconLayoutBitmap bitmap;
    bitmap.SetStyle(TIconLayoutBitmap::kColumnsLeftToRight);
    bitmap.ResizeTo(3, 3, false);
    BitmapTestsHandOutCells(bitmap, 5);
    bitmap.ResizeTo(4, 3, false);
    EXPECT_EQ(bitmap.LastOpenLocation(), (BitmapLocation{-1, -1}));
    BitmapLocation l;
    bitmap.NextOpenLocation(l);
    EXPECT_EQ(l, (BitmapLocation{0, 0})) << "every cell is free again";
}

// Widths 16 and 10 both have a stride of 2, so the bytes keep their layout and the bits of columns
// 10 to 15 must be cleared explicitly. Left set, they would make row 0's last byte 0xFF instead of
// the mask 0x03, and the old marks would return on widening.
TEST(IconLayoutBitmap, ANarrowingResizeClearsTheColumnsBeyondTheNewWidth) {
    TIconLayoutBitmap bitmap;
    bitmap.SetStyle(TIconLayoutBitmap::kRowsLeftToRight);
    bitmap.ResizeTo(16, 3, false);
    for (int64_t x = 0; x < 16; ++x)
        bitmap.SetItemLocation(x, 0);
    bitmap.SetItemLocation(12, 1);

    bitmap.ResizeTo(10, 3, true);
    ASSERT_EQ(bitmap.RowStride(), 2);
    EXPECT_EQ(bitmap.Bytes()[0], 0xFF);
    EXPECT_EQ(bitmap.Bytes()[1], 0x03) << "the last byte of a full row equals its mask";
    // Row 1 starts at byte 2, and cell 12 lies in that row's second byte, hence index 3.
    EXPECT_EQ(bitmap.Bytes()[3], 0x00) << "row 1's cell 12 is gone with its column";
    BitmapLocation l;
    bitmap.NextOpenLocation(l);
    EXPECT_EQ(l, (BitmapLocation{0, 1})) << "the full row is skipped";

    // Widening again brings the same bits back into range, which would expose any mark left
    // behind.
    bitmap.ResizeTo(16, 3, true);
    for (int64_t x = 10; x < 16; ++x)
        EXPECT_FALSE(bitmap.ItemAtLocation(x, 0)) << "column " << x;
    EXPECT_FALSE(bitmap.ItemAtLocation(12, 1));
    for (int64_t x = 0; x < 10; ++x)
        EXPECT_TRUE(bitmap.ItemAtLocation(x, 0)) << "column " << x;
    // The previous search left the cursor at (0, 1), so this answer also needs the widening to
    // pull it back to row 0.
    bitmap.NextOpenLocation(l);
    EXPECT_EQ(l, (BitmapLocation{10, 0})) << "the grown columns of row 0 come first";
}

TEST(IconLayoutBitmap, AnotherStyleClearsTheBitsAndTheCursor) {
    TIconLayoutBitmap bitmap;
    bitmap.ResizeTo(3, 3, false);
    BitmapTestsHandOutCells(bitmap, 2);
    // This is the default style, so the call changes nothing; the two cells handed out above were
    // (0, 0) and (0, 1), in column order.
    bitmap.SetStyle(TIconLayoutBitmap::kColumnsRightToLeft);
    EXPECT_TRUE(bitmap.ItemAtLocation(0, 0)) << "the same style changes nothing";
    bitmap.SetStyle(TIconLayoutBitmap::kRowsLeftToRight);
    EXPECT_FALSE(bitmap.ItemAtLocation(0, 0));
    EXPECT_FALSE(bitmap.ItemAtLocation(0, 1));
    EXPECT_EQ(bitmap.LastOpenLocation(), (BitmapLocation{-1, -1}));
    bitmap.SetItemLocation(1, 1);
    bitmap.ClearAllItemLocations();
    EXPECT_FALSE(bitmap.ItemAtLocation(1, 1));
}

} // namespace
