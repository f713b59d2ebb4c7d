// The list's header row on a real folder, left to right and right to left: one cell per column
// over its column, the titles and margins, the last separator near the row's edge, presses on and
// beside the dividers, clicks that sort and drags that move columns (the name column never
// moves), a tracking loop that ends without a mouse-up, the hand-over of the sort indicator to a
// new header row, and cells following the outline's columns.
#include "Browser/DataSource/TSortBy.h"
#include "Browser/ListView/RV_TListHeaderCellView.h"
#include "Browser/ListView/RV_TListHeaderMetrics.h"
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Tags/TagImages.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using rovantest::ListViewHost;

namespace {

// Settles the list before a test looks at it. Layout runs again after the tiling, because tiling
// can change the row views that the first layout had placed; display comes after both, and
// draining the run loop last lets work queued by these steps finish.
void Realise(ListViewHost& host) {
    host.window()->layoutIfNeeded();
    host.outline()->_tileIfNeeded();
    host.window()->layoutIfNeeded();
    host.window()->displayIfNeeded();
    rovantest::DrainMainRunLoop();
}

// The point is given in the view's own coordinates and converted to window coordinates, which is
// what an event's location holds. The view must already be in a window, since its window number is
// read here. Pressure is 0 for a release and 1 for the other types.
QOEvent* MouseEvent(QOEventType type, QOView* view, QOPoint point, long clickCount = 1) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, view->convertPoint_toView(point, nullptr), 0, 0, view->window()->windowNumber(), nullptr, 0,
            clickCount, type == QOEventTypeLeftMouseUp ? 0 : 1);
}

// Null becomes an empty string, so a missing title and an empty one compare as equal in the
// expectations.
std::string Utf8(const QOString* string) {
    return string ? string->UTF8String() : std::string();
}

// The identifiers come in the outline's current column order, hidden columns included, so
// comparing two of these lists shows whether a drag moved anything.
std::vector<std::string> ColumnIdentifiers(RV_TListView* outline) {
    std::vector<std::string> ids;
    for (const auto& column : outline->_tableColumns())
        ids.push_back(Utf8(column->identifier()));
    return ids;
}

// A folder of a few files of different sizes and kinds and a subfolder.
class ListHeaderRow : public ::testing::TestWithParam<bool> {
protected:
    // The direction is set before the host is made, so the window and its views are built under
    // it. If the list fails to open, the fatal assertion here keeps the test's body from running,
    // while TearDown still does.
    void SetUp() override {
        toolkittest::ResetApplication();
        QOSetApplicationUserInterfaceLayoutDirection(RightToLeft()
                                                         ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        fFolder = fs::canonical(fDir.path()) / "shown";
        fs::create_directory(fFolder);
        // The sizes are 10, 5 and 3000 bytes, so an order by size differs from the order by name.
        std::ofstream(fFolder / "alpha.txt") << "1234567890";
        std::ofstream(fFolder / "beta.png") << "12345";
        std::ofstream(fFolder / "gamma.txt") << std::string(3000, 'x');
        fs::create_directory(fFolder / "Delta");
        ListViewHost::Options options;
        options.content = QORect{{100, 100}, {1200, 400}};
        fHost = std::make_unique<ListViewHost>(nodetest::NodeAt(fFolder), options);
        ASSERT_TRUE(fHost->OpenAndWait());
        Realise(*fHost);
    }
    // The host is closed and released before the run loop is drained, so work left over from the
    // list runs here and not in the next test. The layout direction belongs to the whole
    // application and must go back to left to right for the tests that follow.
    void TearDown() override {
        if (fHost) fHost->Close();
        fHost.reset();
        rovantest::DrainMainRunLoop();
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        toolkittest::ResetApplication();
    }
    bool RightToLeft() const { return GetParam(); }
    RV_TListView* Outline() const { return fHost->outline(); }
    RV_TListViewController* Controller() const { return fHost->controller(); }
    // Asked of the controller at every call and not kept, because the controller's header row can
    // be replaced during a test.
    RV_TListHeaderRowView* Header() const { return Controller()->headerRowView(); }
    // An index holds only until the next column move or removal, so tests ask again after a drag
    // instead of reusing an old value.
    QOInteger IndexOf(TSortBy key) const { return Outline()->columnIndexWithColumnProperty(key); }
    // Header cells stand in the same order as the table columns, hidden ones included, so a
    // column's index is also its cell's index. A negative index gives null; the header row itself
    // must exist.
    RV_TListHeaderCellView* CellOf(TSortBy key) const {
        const QOInteger index = IndexOf(key);
        return index >= 0 ? Header()->cellViews()[size_t(index)].get() : nullptr;
    }
    // The middle of a column's title, in the header row's coordinates.
    QOPoint TitlePoint(TSortBy key) const {
        const QORect frame = CellOf(key)->frame();
        // The x is the middle of the whole cell: a cell starting at 200 and 100 wide gives 250.
        // The y of 14 is half of the row's 28 points. The key must belong to a column that exists,
        // as the cell is used without a check.
        return {QORectGetMidX(frame), 14};
    }
    // The header row's layout and drawing decisions, now.
    void LayOut() const {
        // Both steps are called directly, so that the cells' frames and what is hidden or shown
        // can be checked without waiting for a display pass. Layout goes first because the
        // separator at the row's edge depends on where the cells end.
        Header()->layout();
        Header()->performUpdateLayer();
    }
    // A press on the header row with the rest of the gesture queued first (header row
    // coordinates).
    void Press(QOPoint at, const std::vector<QOPoint>& drags, bool release = true, long clickCount = 1) {
        // The drags and the release go to the end of the event queue in the order given, and the
        // mouse-down is sent last. Its tracking loop then finds the rest of the gesture waiting;
        // sent first, it would wait for events that nobody had posted yet.
        RV_TListHeaderRowView* header = Header();
        for (const QOPoint& p : drags)
            QOApp->postEvent_atStart(MouseEvent(QOEventTypeLeftMouseDragged, header, p), false);
        if (release) {
            // The release lands where the last drag ended, or on the press point when there are no
            // drags, which makes a plain click.
            const QOPoint end = drags.empty() ? at : drags.back();
            QOApp->postEvent_atStart(MouseEvent(QOEventTypeLeftMouseUp, header, end, clickCount), false);
        }
        // Through the window, as a user's press arrives.
        QOApp->sendEvent(MouseEvent(QOEventTypeLeftMouseDown, header, at, clickCount));
        // Sorting may go on after the tracking loop returns, so the list is left to become idle
        // and is laid out again before the caller checks it.
        fHost->WaitIdle();
        Realise(*fHost);
    }
    // Tests that press or drag the kind, size or date columns call this first, so that those
    // columns have shown cells to aim at. The run loop is drained before the layout to let the
    // changed settings reach the outline.
    void ShowColumns() {
        RV_TNodeViewSettings* settings = fHost->viewSettings();
        settings->setListViewShowKind(true);
        settings->setListViewShowSize(true);
        settings->setListViewShowDateModified(true);
        rovantest::DrainMainRunLoop();
        Realise(*fHost);
    }

    rovantest::TempDir fDir;
    fs::path fFolder;
    std::unique_ptr<ListViewHost> fHost;
};

} // namespace

TEST_P(ListHeaderRow, OneCellPerColumnCoversItsColumnFromTheLeadingEdge) {
    RV_TListHeaderRowView* header = Header();
    ASSERT_NE(header, nullptr);
    RV_TListView* outline = Outline();
    // The header is itself the view of the outline's row 0. Passing false asks for the view that
    // is already there, so this also proves that the row was tiled.
    EXPECT_EQ(outline->rowViewAtRow_makeIfNecessary(0, false), header);
    EXPECT_EQ(header->frame().size.height, ListHeaderRowHeight());
    EXPECT_FALSE(header->isGroupHeader());
    LayOut();
    const auto& cells = header->cellViews();
    ASSERT_EQ(cells.size(), outline->_tableColumns().size());
    const double inset = header->tableInset();
    const double rowWidth = header->bounds().size.width;
    // Visible cells follow one another from the leading edge, each as wide as its column (the
    // first and the last with the row inset); hidden ones are hidden.
    double edge = RightToLeft() ? rowWidth : 0;
    QOInteger first = -1, last = -1;
    // Finds the first and last shown columns, which carry the extra inset. Hidden columns at
    // either end are passed over, as the inset belongs to the cells that reach the row's edges.
    for (size_t i = 0; i < cells.size(); ++i)
        if (!outline->_tableColumns()[i]->isHidden()) {
            if (first < 0) first = QOInteger(i);
            last = QOInteger(i);
        }
    ASSERT_GE(first, 0);
    for (size_t i = 0; i < cells.size(); ++i) {
        QOTableColumn* column = outline->_tableColumns()[i].get();
        SCOPED_TRACE(Utf8(column->identifier()));
        RV_TListHeaderCellView* cell = cells[i].get();
        EXPECT_EQ(cell->isHidden(), column->isHidden());
        if (column->isHidden()) continue;
        // With an inset of 10 and shown columns 300, 100 and 80 wide, the cells are 310, 100 and
        // 90 wide. Left to right they start at 0, 310 and 410. If a single column were shown, it
        // would be first and last at once and gain the inset one time.
        double width = outline->rectOfColumn(QOInteger(i)).size.width;
        if (QOInteger(i) == first || QOInteger(i) == last) width += inset;
        const QORect frame = cell->frame();
        EXPECT_EQ(frame.size.width, width);
        EXPECT_EQ(frame.size.height, ListHeaderRowHeight());
        // Right to left the edge walks down from the row's width: in a row 600 wide, cells of 310,
        // 100 and 90 have their right edges at 600, 290 and 190. The comparison is exact, so a gap
        // or an overlap of any size fails.
        if (RightToLeft()) {
            EXPECT_EQ(QORectGetMaxX(frame), edge);
            edge = frame.origin.x;
        } else {
            EXPECT_EQ(frame.origin.x, edge);
            edge = QORectGetMaxX(frame);
        }
        EXPECT_EQ(Utf8(cell->titleTextField()->stringValue()), Utf8(column->title()));
        // Natural alignment follows the writing direction, which is why the same value is expected
        // in both runs.
        EXPECT_EQ(cell->titleTextField()->alignment(), kQOTextAlignmentNatural);
        const TSortBy key = IdentifierToSortBy(column->identifier(), 'dnam');
        // The margins are named left and right, yet the expected numbers are the same in both
        // directions: 45 on the left for the name column, 7 on both sides for 'ubqt', and 5
        // everywhere else.
        EXPECT_EQ(cell->leftTextMargin(), key == 'dnam' ? 45 : key == 'ubqt' ? 7 : 5);
        EXPECT_EQ(cell->rightTextMargin(), key == 'ubqt' ? 7 : 5);
    }
    // The name column is the sort column: its cell shows the triangle, ascending, in bold.
    RV_TListHeaderCellView* name = CellOf('dnam');
    EXPECT_EQ(header->sortColumnIndex(), IndexOf('dnam'));
    EXPECT_TRUE(header->isSortAscending());
    EXPECT_FALSE(name->isSortTriangleHidden());
    EXPECT_TRUE(name->isSortAscending());
    // The cell is laid out on its own before its font is read. The fonts are compared with
    // isEqual, so an equal font is enough and it need not be the same object.
    name->layout();
    EXPECT_TRUE(name->titleTextField()->font()->isEqual(ListHeaderSortedTextFont()));
}

TEST_P(ListHeaderRow, TheLastSeparatorHidesWithinEightPointsOfTheRowsEdge) {
    RV_TListHeaderRowView* header = Header();
    ASSERT_NE(header, nullptr);
    LayOut();
    const auto& cells = header->cellViews();
    QOInteger last = -1;
    double total = 0;
    // Adds up the shown cells' widths to learn where the last one ends; the hidden ones take no
    // room in the row. That sum is the row width at which the gap is exactly 0.
    for (size_t i = 0; i < cells.size(); ++i)
        if (!cells[i]->isHidden()) {
            last = QOInteger(i);
            total += cells[i]->frame().size.width;
        }
    ASSERT_GE(last, 0);
    struct Case {
        double gap;
        bool hidden;
    };
    // The limit itself counts as far enough: a gap of 7.5 hides the separator and a gap of 8 shows
    // it.
    for (const Case& c : {Case{0, true}, Case{7.5, true}, Case{8, false}, Case{40, false}}) {
        SCOPED_TRACE(c.gap);
        // The cells take their widths from the columns and not from the row, so a wider row moves
        // only its own edge. With cells that add up to 900, the case of 7.5 makes the row 907.5
        // wide.
        header->setFrameSize({total + c.gap, ListHeaderRowHeight()});
        LayOut();
        EXPECT_EQ(cells[size_t(last)]->isSeparatorHidden(), c.hidden);
        // Every other shown cell keeps its separator.
        for (QOInteger i = 0; i < last; ++i)
            if (!cells[size_t(i)]->isHidden()) { EXPECT_FALSE(cells[size_t(i)]->isSeparatorHidden()) << i; }
    }
}

TEST_P(ListHeaderRow, APressUpToTwoPointsBesideASeparatorHitsTheDivider) {
    ShowColumns();
    RV_TListHeaderRowView* header = Header();
    LayOut();
    const QOInteger sizeIndex = IndexOf('logs');
    RV_TListHeaderCellView* cell = CellOf('logs');
    ASSERT_NE(cell, nullptr);
    // The divider's count index: the shown cells before it.
    QOInteger counted = 0;
    for (QOInteger i = 0; i < sizeIndex; ++i)
        if (!header->cellViews()[size_t(i)]->isHidden()) ++counted;
    // The separator's bounds are in its own coordinates and are converted to the header row's, in
    // which the test's presses are given.
    const QORect line = header->convertRect_fromView(cell->separatorView()->bounds(), cell->separatorView());
    const double lineX = line.origin.x;
    struct Case {
        double dx;
        bool hit;
    };
    // The line is one point wide; the area runs 2 points beyond it on each side.
    for (const Case& c :
         {Case{-2.5, false}, Case{-2, true}, Case{0.5, true}, Case{2.5, true}, Case{3.5, false}}) {
        SCOPED_TRACE(c.dx);
        QOEvent* event = MouseEvent(QOEventTypeLeftMouseDown, header, {lineX + c.dx, 14});
        // The header is asked directly and no press is sent, so no tracking loop starts and the
        // columns keep their widths from case to case.
        const QOInteger divider = header->mouseInDivider(event);
        if (c.hit) {
            EXPECT_EQ(divider, counted);
            EXPECT_EQ(header->columnForDivider(divider), Outline()->_tableColumns()[size_t(sizeIndex)].get());
        } else {
            // A miss is checked only as not being this divider; the value that stands for a miss
            // is left open here.
            EXPECT_NE(divider, counted);
        }
    }
}

TEST_P(ListHeaderRow, ADoubleClickOnADividerFitsTheColumnRoundedDown) {
    ShowColumns();
    RV_TListHeaderRowView* header = Header();
    LayOut();
    RV_TListHeaderCellView* cell = CellOf('kipl');
    QOTableColumn* column = Outline()->listTableColumnWithColumnProperty('kipl');
    ASSERT_TRUE(cell && column);
    // The fitting width is taken from the controller before the double click, so the expectation
    // does not depend on the width that the click sets.
    const double fitting = Controller()->outlineView_sizeToFitWidthOfColumn(
        Outline(), Outline()->columnWithIdentifier(column->identifier()));
    const QORect line = header->convertRect_fromView(cell->separatorView()->bounds(), cell->separatorView());
    const TSortBy sortedBefore = Controller()->sortColumn();
    Press({line.origin.x, 14}, {}, true, 2);
    // The fitting width is rounded down first and then held within the column's limits. With
    // limits of 50 and 300, a fitting width of 123.7 gives 123, and one of 40.2 gives 50.
    EXPECT_EQ(column->width(),
              std::max(column->minWidth(), std::min(column->maxWidth(), std::floor(fitting))));
    // A press on a divider must not count as a click on the title beside it, so the sort column
    // stays as it was.
    EXPECT_EQ(Controller()->sortColumn(), sortedBefore);
}

TEST_P(ListHeaderRow, AReleaseWithinThreePointsSortsAndTheNameColumnsDragDoesNothing) {
    ShowColumns();
    RV_TListView* outline = Outline();
    const std::vector<std::string> order = ColumnIdentifiers(outline);
    // A release after a movement of (2, 2) is a click: the size column becomes the sort column.
    const QOPoint size = TitlePoint('logs');
    // The movement is about 2.8 points long, just under the 3 that would make it a drag, and the
    // release follows at that same point.
    Press(size, {{size.x + 2, size.y + 2}});
    // The sort column is held in three places that must agree after a click: the controller, the
    // stored view settings and the header row's own index.
    EXPECT_EQ(Controller()->sortColumn(), TSortBy('logs'));
    EXPECT_EQ(fHost->viewSettings()->listViewSortColumn(), TSortBy('logs'));
    EXPECT_EQ(Header()->sortColumnIndex(), IndexOf('logs'));
    // A press marks its cell and can mark the neighbour too. Both marks must be gone once the
    // gesture ends, or the header would go on looking pressed.
    for (const auto& cell : Header()->cellViews()) {
        EXPECT_FALSE(cell->isPressed());
        EXPECT_FALSE(cell->isNextCellViewPressed());
    }
    // A drag of the name column's title beyond 3 points neither sorts nor moves anything.
    const QOPoint name = TitlePoint('dnam');
    // The other columns lie to the right of the name column, or to its left in a right-to-left
    // list, so the sign turns the drag towards them in both runs.
    const double away = RightToLeft() ? -60 : 60;
    Press(name, {{name.x + 1, name.y + 3}, {name.x + away, name.y}});
    // The size column is still the sort column from the press above, so a drag wrongly taken for a
    // click would show up here as the name column.
    EXPECT_EQ(Controller()->sortColumn(), TSortBy('logs'));
    EXPECT_EQ(ColumnIdentifiers(outline), order);
    for (const auto& cell : Header()->cellViews())
        EXPECT_FALSE(cell->isPressed());
}

TEST_P(ListHeaderRow, DraggingATitleMovesTheColumnAndTheTriangleStaysWithTheSortColumn) {
    ShowColumns();
    RV_TListView* outline = Outline();
    // Drags a column's title until its middle passes the middle of the column at `target`.
    auto dragOnto = [&](TSortBy key, QOInteger target) {
        const QOInteger from = IndexOf(key);
        double distance =
            QORectGetMidX(outline->rectOfColumn(target)) - QORectGetMidX(outline->rectOfColumn(from));
        distance += distance > 0 ? 1 : -1;
        const QOPoint start = TitlePoint(key);
        // The first move of 4 points is past the 3-point limit, so it turns the press into a drag
        // before the long move arrives.
        const double step = distance > 0 ? 4 : -4;
        Press(start, {{start.x + step, start.y}, {start.x + distance, start.y}});
    };
    // Sort by size, then drag the size column past its neighbour.
    Press(TitlePoint('logs'), {});
    ASSERT_EQ(Controller()->sortColumn(), TSortBy('logs'));
    const QOInteger from = IndexOf('logs');
    const QOInteger kindFrom = IndexOf('kipl');
    ASSERT_NE(from, kindFrom);
    dragOnto('logs', kindFrom);
    const QOInteger moved = IndexOf('logs');
    // The dragged column takes the target's index, and the target shifts by one towards the place
    // left free. From 4 onto 6, size ends at 6 and kind at 5; from 6 onto 4, size ends at 4 and
    // kind at 5.
    EXPECT_EQ(moved, kindFrom);
    EXPECT_EQ(IndexOf('kipl'), from < kindFrom ? kindFrom - 1 : kindFrom + 1);
    EXPECT_EQ(Header()->sortColumnIndex(), moved);
    // The drag's own state has to be cleared as well: no column is marked as dragged, and the copy
    // that followed the pointer is hidden.
    EXPECT_EQ(Header()->columnBeingDragged(), -1);
    EXPECT_TRUE(Header()->cellViewForDrag()->isHidden());
    LayOut();
    // Goes through the cells by index to prove that they were reordered along with the columns:
    // the triangle is on the moved cell alone, and each shown title matches the column now at that
    // index.
    for (size_t i = 0; i < Header()->cellViews().size(); ++i) {
        RV_TListHeaderCellView* cell = Header()->cellViews()[i].get();
        EXPECT_EQ(cell->isSortTriangleHidden(), QOInteger(i) != moved) << i;
        QOTableColumn* column = outline->_tableColumns()[i].get();
        if (!column->isHidden()) {
            EXPECT_EQ(Utf8(cell->titleTextField()->stringValue()), Utf8(column->title())) << i;
        }
    }
    EXPECT_EQ(Controller()->sortColumn(), TSortBy('logs'));

    // Another column's drag leaves the triangle on the size column, wherever that ends.
    dragOnto('kipl', IndexOf('logs'));
    // Size stood at kindFrom after the first drag, so kind returns to that index and size shifts
    // by one. The size column's index is therefore looked up again in the next lines.
    EXPECT_EQ(IndexOf('kipl'), kindFrom);
    EXPECT_EQ(Header()->sortColumnIndex(), IndexOf('logs'));
    EXPECT_FALSE(CellOf('logs')->isSortTriangleHidden());
    EXPECT_TRUE(CellOf('kipl')->isSortTriangleHidden());
    // A drag that passes hidden columns keeps the triangle with the size column too.
    dragOnto('modd', IndexOf('logs'));
    EXPECT_EQ(Header()->sortColumnIndex(), IndexOf('logs'));
    EXPECT_FALSE(CellOf('logs')->isSortTriangleHidden());
    // Column 0 refuses: a column dragged onto the name column stays after it.
    dragOnto('kipl', 0);
    // The name column must keep index 0, so the closest that another column can get is index 1.
    EXPECT_EQ(IndexOf('dnam'), 0);
    EXPECT_GE(IndexOf('kipl'), 1);
    EXPECT_EQ(Header()->sortColumnIndex(), IndexOf('logs'));
}

TEST_P(ListHeaderRow, APressEndsWithoutAClickWhenTheWindowLeavesTheScreen) {
    RV_TListHeaderRowView* header = Header();
    const TSortBy before = Controller()->sortColumn();
    const QOPoint at = TitlePoint('dnam');
    // The event is made while the window is still on screen, because it takes its location and
    // window number from there.
    QOEvent* down = MouseEvent(QOEventTypeLeftMouseDown, header, at);
    fHost->window()->orderOut(nullptr);
    // The header is called directly and neither a drag nor a release is queued. The tracking loop
    // has to notice by itself that the window is gone; if it did not, this call would not return.
    header->mouseDown(down);
    for (const auto& cell : header->cellViews()) {
        EXPECT_FALSE(cell->isPressed());
        EXPECT_FALSE(cell->isNextCellViewPressed());
    }
    EXPECT_EQ(Controller()->sortColumn(), before);
    // The name column is already the sort column, so the unchanged key alone would not reveal a
    // click on it. That is why the direction is checked too.
    EXPECT_TRUE(fHost->viewSettings()->listViewSortOrderAscending());
}

TEST_P(ListHeaderRow, ANewHeaderRowTakesTheSortColumnAndDirection) {
    ShowColumns();
    // The first click makes size the sort column and the second lands on the same title. The
    // resulting direction is read from the header and compared with the stored one, not written
    // into the test.
    Press(TitlePoint('logs'), {});
    Press(TitlePoint('logs'), {});
    ASSERT_EQ(Controller()->sortColumn(), TSortBy('logs'));
    const bool ascending = Header()->isSortAscending();
    ASSERT_EQ(ascending, fHost->viewSettings()->listViewSortOrderAscending());
    // This reference keeps the first header row alive while others take its place, both for the
    // comparisons below and so that it can be put back at the end.
    TQORef<RV_TListHeaderRowView> old(Header());
    auto made = [&] {
        return TQORef<RV_TListHeaderRowView>(static_cast<RV_TListHeaderRowView*>(
            (new RV_TListHeaderRowView)
                ->initWithFrame_delegate({{0, 0}, {400, 28}}, Controller())
                ->autorelease()));
    };
    // Replacing the current view: the old view's column and direction.
    TQORef<RV_TListHeaderRowView> replacement = made();
    // The old view is still set at this point, so the new one has something to take its column and
    // direction from. Below, null is set first to remove that source.
    Controller()->setHeaderRowView(replacement.get());
    EXPECT_EQ(replacement->sortColumnIndex(), old->sortColumnIndex());
    EXPECT_EQ(replacement->isSortAscending(), ascending);
    // After none: the sort key's column and its stored direction.
    Controller()->setHeaderRowView(nullptr);
    TQORef<RV_TListHeaderRowView> fresh = made();
    Controller()->setHeaderRowView(fresh.get());
    EXPECT_EQ(fresh->sortColumnIndex(), IndexOf('logs'));
    EXPECT_EQ(fresh->isSortAscending(), fHost->viewSettings()->columnSortOrderAscending('logs'));
    // The row that really lies in the outline becomes the controller's header again before the
    // list is closed.
    Controller()->setHeaderRowView(old.get());
}

TEST_P(ListHeaderRow, CellsFollowTheOutlinesColumnsHiddenOnesIncluded) {
    RV_TListView* outline = Outline();
    RV_TListHeaderRowView* header = Header();
    LayOut();
    const size_t count = outline->_tableColumns().size();
    ASSERT_EQ(header->cellViews().size(), count);
    // The outline and the header let go of the column and its cell below. These references keep
    // both alive, so that the cell's superview can be checked and the column added again.
    TQORef<QOTableColumn> lastColumn(outline->_tableColumns().back().get());
    TQORef<RV_TListHeaderCellView> lastCell(header->cellViews().back().get());
    outline->removeTableColumn(lastColumn.get());
    // The cells are matched to the columns during layout, so both the removal and the addition
    // need a layout before the count is checked.
    header->layout();
    EXPECT_EQ(header->cellViews().size(), count - 1);
    EXPECT_EQ(lastCell->superview(), nullptr);
    outline->addTableColumn(lastColumn.get());
    header->layout();
    EXPECT_EQ(header->cellViews().size(), count);
    // The drag copy stays above every cell.
    EXPECT_EQ(header->subviews()->lastObject(), header->cellViewForDrag());
}

TEST_P(ListHeaderRow, TheResizeCursorIsAskedOnlyWhileTheWindowIsKey) {
    ShowColumns();
    RV_TListHeaderRowView* header = Header();
    LayOut();
    RV_TListHeaderCellView* cell = CellOf('logs');
    const QORect line = header->convertRect_fromView(cell->separatorView()->bounds(), cell->separatorView());
    QOEvent* over = MouseEvent(QOEventTypeMouseMoved, header, {line.origin.x, 14});
    QOEvent* away = MouseEvent(QOEventTypeMouseMoved, header, TitlePoint('logs'));
    ASSERT_TRUE(fHost->window()->isKeyWindow());
    header->mouseMoved(over);
    EXPECT_TRUE(header->isCursorOverDivider());
    // Moving away also clears the state, so that after the window resigns key a false result means
    // that the move over the divider was ignored.
    header->mouseMoved(away);
    EXPECT_FALSE(header->isCursorOverDivider());
    fHost->window()->resignKeyWindow();
    // The last check runs only if the window really gave up being key; otherwise it would test the
    // wrong state.
    if (!fHost->window()->isKeyWindow()) {
        header->mouseMoved(over);
        EXPECT_FALSE(header->isCursorOverDivider());
    }
}

// Bool() runs every test of the fixture with false and with true, and the function gives each run
// a readable ending in place of a number.
INSTANTIATE_TEST_SUITE_P(Directions, ListHeaderRow, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RightToLeft" : "LeftToRight";
                         });

// -- Group headers

namespace {

// A group node of a tag: its name and its label number.
class RVLabelledGroupNode : public TEmptyCustomNode {
public:
    // Only the label is answered here, with the number 2 and a status of 0 for success; every
    // other property goes to the base class. A plain TEmptyCustomNode thus serves as the
    // counterpart without a label.
    OSStatus GetPropertyAsInt16(OSType code, int16_t& out) const override {
        if (code != 'labl') return TEmptyCustomNode::GetPropertyAsInt16(code, out);
        out = 2;
        return 0;
    }

protected:
    // The constructor is protected and TCustomNode is a friend, so instances come from its
    // MakeInstance, as in the tag test below.
    RVLabelledGroupNode() = default;
    friend class TCustomNode;
};

// Two kinds of files, enough of each for the list to scroll, grouped by kind.
class ListGroupHeaders : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        QOSetApplicationUserInterfaceLayoutDirection(GetParam() ? QOUserInterfaceLayoutDirectionRightToLeft
                                                                : QOUserInterfaceLayoutDirectionLeftToRight);
        fFolder = fs::canonical(fDir.path()) / "grouped";
        fs::create_directory(fFolder);
        // Thirty files of each kind make 60 rows besides the two group headers, far more than a
        // window 300 points high can show. The second header can therefore be scrolled to the top
        // and beyond.
        for (int i = 0; i < 30; ++i) {
            std::ofstream(fFolder / ("note" + std::to_string(100 + i) + ".txt")) << "n";
            std::ofstream(fFolder / ("picture" + std::to_string(100 + i) + ".png")) << "p";
        }
        ListViewHost::Options options;
        options.groupBy = 'kind';
        options.content = QORect{{100, 100}, {900, 300}};
        fHost = std::make_unique<ListViewHost>(nodetest::NodeAt(fFolder), options);
        ASSERT_TRUE(fHost->OpenAndWait());
        Realise(*fHost);
        RV_TNodeViewSettings* settings = fHost->viewSettings();
        settings->setListViewShowKind(true);
        settings->setListViewShowSize(true);
        rovantest::DrainMainRunLoop();
        Realise(*fHost);
    }
    void TearDown() override {
        if (fHost) fHost->Close();
        fHost.reset();
        rovantest::DrainMainRunLoop();
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        toolkittest::ResetApplication();
    }
    RV_TListView* Outline() const { return fHost->outline(); }
    // In a grouped list the group headers are the rows at level 0 and the files lie deeper, so the
    // level alone tells them apart.
    std::vector<QOInteger> GroupRows() const {
        std::vector<QOInteger> rows;
        for (QOInteger row = 0; row < Outline()->numberOfRows(); ++row)
            if (Outline()->levelForRow(row) == 0) rows.push_back(row);
        return rows;
    }
    // Returns only a view that exists already, so the row must have been scrolled into sight
    // first. The views are asked for again after a scroll, as a row may have another one by then.
    RV_TListHeaderRowView* HeaderAt(QOInteger row) const {
        return qo_cast<RV_TListHeaderRowView>(Outline()->rowViewAtRow_makeIfNecessary(row, false));
    }
    // The y is where the top of the visible part goes, in the outline's coordinates. Moving the
    // clip view does not tell the scroll view, so that is done separately before the layout is
    // settled.
    void ScrollTo(double y) {
        QOClipView* clip = Outline()->enclosingScrollView()->contentView();
        clip->scrollToPoint({clip->bounds().origin.x, y});
        Outline()->enclosingScrollView()->reflectScrolledClipView(clip);
        Realise(*fHost);
    }

    rovantest::TempDir fDir;
    fs::path fFolder;
    std::unique_ptr<ListViewHost> fHost;
};

} // namespace

TEST_P(ListGroupHeaders, AHeaderAwayFromTheTopShowsOnlyItsNameAndTheTopOneFadesInAsTheOtherLeaves) {
    const std::vector<QOInteger> groups = GroupRows();
    ASSERT_EQ(groups.size(), 2u);
    const QORect secondRect = Outline()->rectOfRow(groups[1]);
    // Leaves the second header 120 points below the top: in sight, so that it has a view, but well
    // away from the floating one.
    ScrollTo(secondRect.origin.y - 120);
    RV_TListHeaderRowView* second = HeaderAt(groups[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isGroupHeader());
    const TRENode groupNode = ListViewItemNode(Outline()->itemAtRow(groups[1]));
    EXPECT_EQ(second->node(), groupNode);

    // Below the top: only the name column's cell, with the group's name, no separators or triangle.
    second->layout();
    second->performUpdateLayer();
    for (size_t i = 0; i < second->cellViews().size(); ++i) {
        RV_TListHeaderCellView* cell = second->cellViews()[i].get();
        const bool isName = IdentifierToSortBy(Outline()->_tableColumns()[i]->identifier(), 'dnam') == 'dnam';
        EXPECT_EQ(cell->isHidden(), !isName) << i;
        EXPECT_TRUE(cell->isSeparatorHidden()) << i;
        EXPECT_TRUE(cell->isSortTriangleHidden()) << i;
        if (isName) {
            EXPECT_EQ(Utf8(cell->titleTextField()->stringValue()), Utf8(groupNode.Name().StringRef()));
            EXPECT_TRUE(cell->tagImageView()->isHidden());
        }
    }

    // Scrolled so that the second group header is 10 points below the visible top: it pushes
    // the first one, which floats, up by 18 points, and its titles show at the hidden fraction.
    ScrollTo(secondRect.origin.y - 10);
    RV_TListViewController* controller = fHost->controller();
    RV_TListHeaderRowView* floating = controller->headerRowView();
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->isFloating());
    EXPECT_NE(floating, second);
    EXPECT_NE(floating->headerTrackingArea(), nullptr);
    const double full = floating->bounds().size.height;
    // The fraction of the floating header that is pushed out of sight. With 10 of its 28 points
    // still visible, this is (28 - 10) / 28, about 0.64, which the second header's titles must
    // take as their alpha.
    const double fade = (full - floating->visibleRect().size.height) / full;
    EXPECT_GT(fade, 0);
    EXPECT_LT(fade, 1);
    second = HeaderAt(groups[1]);
    ASSERT_NE(second, nullptr);
    second->performUpdateLayer();
    for (size_t i = 0; i < second->cellViews().size(); ++i) {
        RV_TListHeaderCellView* cell = second->cellViews()[i].get();
        QOTableColumn* column = Outline()->_tableColumns()[i].get();
        const bool isName = IdentifierToSortBy(column->identifier(), 'dnam') == 'dnam';
        // All the columns' cells are shown now, unlike at 120 points from the top. The name cell
        // is left out of the alpha check, because its title was visible before the fade began.
        EXPECT_EQ(cell->isHidden(), column->isHidden()) << i;
        if (!column->isHidden() && !isName) { EXPECT_DOUBLE_EQ(cell->alphaValue(), fade) << i; }
    }
    // The floating header itself shows every title fully, in the floating look.
    floating->performUpdateLayer();
    for (size_t i = 0; i < floating->cellViews().size(); ++i) {
        RV_TListHeaderCellView* cell = floating->cellViews()[i].get();
        EXPECT_TRUE(cell->isInFloatingHeader()) << i;
        if (!Outline()->_tableColumns()[i]->isHidden()) { EXPECT_DOUBLE_EQ(cell->alphaValue(), 1) << i; }
    }

    // Scrolled past it, the second header floats, the first stops floating and takes clicks no
    // more.
    ScrollTo(secondRect.origin.y + 40);
    RV_TListHeaderRowView* now = controller->headerRowView();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->isFloating());
    // The group is recognised by its node and not by its view, since the floating header need not
    // be the same view as the one fetched above.
    EXPECT_EQ(now->node(), groupNode);
    // This pointer still refers to the first group's header, which must have lost both its
    // floating state and its tracking area.
    EXPECT_FALSE(floating->isFloating());
    EXPECT_EQ(floating->headerTrackingArea(), nullptr);
}

TEST_P(ListGroupHeaders, ATagGroupsHeaderShowsTheTagsCircleBeforeItsName) {
    RV_TListViewController* controller = fHost->controller();
    // Makes a group header that belongs to the controller but lies in no row, so any node can be
    // tried without a list grouped by tags. The autorelease balances the new, and the returned
    // reference keeps the view alive.
    auto header = [&](const TRENode& node) {
        return TQORef<RV_TListHeaderRowView>(static_cast<RV_TListHeaderRowView*>(
            (new RV_TListHeaderRowView)
                ->initAsGroupHeader_node_delegate({{0, 0}, {900, 28}}, node, controller)
                ->autorelease()));
    };
    const TRENode tagged = TCustomNode::MakeInstance<RVLabelledGroupNode>().first;
    const TRENode plain = TCustomNode::MakeInstance<TEmptyCustomNode>().first;
    TQORef<RV_TListHeaderRowView> red = header(tagged);
    TQORef<RV_TListHeaderRowView> none = header(plain);
    red->layout();
    none->layout();
    const QOInteger name = Outline()->columnIndexWithColumnProperty('dnam');
    RV_TListHeaderCellView* redName = red->cellViews()[size_t(name)].get();
    EXPECT_FALSE(redName->tagImageView()->isHidden());
    // The 2 in the list is the label number that RVLabelledGroupNode answers, so the number has to
    // travel from the node to the picture.
    EXPECT_EQ(redName->tagImageView()->image(),
              TagItemCompositeImage({10, 10}, {2}, kTagImageVariantOutlined, false, false));
    EXPECT_EQ(redName->tagImageView()->frame().size, (QOSize{10, 10}));
    EXPECT_TRUE(none->cellViews()[size_t(name)]->tagImageView()->isHidden());
    // The other cells of a group header show their columns' titles and no tag.
    for (size_t i = 0; i < red->cellViews().size(); ++i) {
        if (QOInteger(i) == name) continue;
        EXPECT_TRUE(red->cellViews()[i]->tagImageView()->isHidden()) << i;
        EXPECT_EQ(Utf8(red->cellViews()[i]->titleTextField()->stringValue()),
                  Utf8(Outline()->_tableColumns()[i]->title()))
            << i;
    }
}

// The grouped fixture is separate from ListHeaderRow and needs its own instantiation, or its tests
// would not run in either direction.
INSTANTIATE_TEST_SUITE_P(Directions, ListGroupHeaders, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RightToLeft" : "LeftToRight";
                         });
