// The grid layout controllers: anchors by index and their wraps, keeping, snapping and placing
// icon positions (unique or shared spots, obstacles, invalid anchors), free anchors around given
// positions, the view controller's configuration, a delegate of another grid, and snaps from
// several threads while the grid is reconfigured.
#include "Browser/IconView/RV_TGridLayoutController.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The answer these tests expect for "no next major index": the largest value the unsigned index
// type holds, so it cannot be confused with index 0.
constexpr QOUInteger kControllerTestsAllBits = std::numeric_limits<QOUInteger>::max();
// Serves two ends: it marks an entry without a position in the input arrays, and it is the answer
// expected for an index without a spot.
const QOPoint kControllerTestsInvalid = QOMakePoint(-1, -1);

std::string ControllerTestsText(QOPoint p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// A view controller over bounds without insets.
TQORef<RV_TViewGridLayoutController> ControllerTestsGridController(QORect bounds,
                                                                   QORect cell = QOMakeRect(0, 0, 32, 32)) {
    // `AdoptQORef` takes over the reference that `new` created; `init` returns the object so that
    // the calls chain.
    auto controller = AdoptQORef((new RV_TViewGridLayoutController)->init());
    const QOEdgeInsets none{};
    // Zero insets let the grid start at (0, 0) and fill the bounds, so a 320 × 320 frame with
    // cells of 32 gives exactly ten by ten. The expected anchors below rest on this.
    controller->setLayoutInsets(&none);
    controller->setAnchoredCellFrame(cell);
    controller->setLayoutBounds(&bounds);
    return controller;
}

// Reaches the grid through the delegate, so a test can read the same grid that the controller's
// setters configure. The pointer is borrowed and is used only while the controller lives.
RV_TDesktopGridLayout* ControllerTestsGridOf(RV_TGridLayoutController* controller) {
    const QORect any{};
    return controller->delegate()->gridLayoutForRect(&any);
}

TQORef<QOIndexSet> ControllerTestsIndexes(std::initializer_list<QOUInteger> list) {
    auto set = AdoptQORef(QOMutableIndexSet::newMutableIndexSet());
    for (QOUInteger i : list)
        set->addIndex(i);
    // The mutable set is handed back under its immutable type. The returned reference has to hold
    // the set by itself, because the local one ends here.
    return TQORef<QOIndexSet>(set.get());
}

// A delegate over a grid of its own that never grows, answering the optional next-major index.
class GridTestsFixedDelegate : public QOObject, public TGridLayoutControllerDelegate {
    QO_CLASS(GridTestsFixedDelegate, QOObject)
public:
    // Must run before any other method, since they all go through `fGrid`. It returns `this` so
    // that the result of `new` can be adopted in one expression.
    GridTestsFixedDelegate* init(QORect frame) {
        fGrid = AdoptQORef((new RV_TDesktopGridLayout)->init());
        fGrid->setFrame(frame);
        return this;
    }
    // The same mark that the tests put into their arrays, so both sides agree on what "no
    // position" looks like.
    QOPoint invalidAnchorPoint() override { return kControllerTestsInvalid; }
    QOUInteger totalNumberOfGridSpots() override { return fGrid->numberOfGridSpots(); }
    // Shifts the grid's own anchor by the offset. The offset is read without a check, so callers
    // must pass a point.
    QOPoint anchorForIndex_offset(QOUInteger index, const QOPoint* offset) override {
        const QOPoint a = fGrid->anchorForIndex(index);
        return QOMakePoint(a.x + offset->x, a.y + offset->y);
    }
    // There is a single grid whatever rectangle is asked for.
    RV_TDesktopGridLayout* gridLayoutForRect(const QORect*) override { return fGrid.get(); }
    std::vector<QOPoint> occupyGridSpots(QOUInteger count) override { return fGrid->occupyGridSpots(count); }
    void clearAllItemLocations() override { fGrid->clearAllItemLocations(); }
    QOUInteger nextMajorIndexFromIndex(QOUInteger index) override {
        return fGrid->nextMajorIndexFromIndex(index);
    }

private:
    TQORef<RV_TDesktopGridLayout> fGrid;
};

class GridTestsFixedController : public RV_TGridLayoutController {
    QO_CLASS(GridTestsFixedController, RV_TGridLayoutController)
public:
    // The delegate is in place before the cell frame is set; until then `delegate()` returns null
    // and a setter could not reach a grid through it.
    GridTestsFixedController* init(QORect frame) {
        RV_TGridLayoutController::init();
        fDelegate = AdoptQORef((new GridTestsFixedDelegate)->init(frame));
        setAnchoredCellFrame(QOMakeRect(0, 0, 32, 32));
        return this;
    }
    // Lends the delegate out; `fDelegate` keeps it alive as long as the controller.
    TGridLayoutControllerDelegate* delegate() const override { return fDelegate.get(); }

private:
    TQORef<GridTestsFixedDelegate> fDelegate;
};

} // namespace

// The next-major method is registered here under its selector name, which is how an optional
// method can be asked for with `respondsToSelector`.
QO_DEFINE_CLASS(GridTestsFixedDelegate, QOObject)
QO_ADOPTS(TGridLayoutControllerDelegate)
QO_METHOD(nextMajorIndexFromIndex, "nextMajorIndexFromIndex:")
QO_END_CLASS

QO_DEFINE_CLASS(GridTestsFixedController, RV_TGridLayoutController)
QO_END_CLASS

namespace {

TEST(ViewGridLayoutController, StartsInRowsLeftToRightAndRecombinesOrderAndDirection) {
    auto controller = AdoptQORef((new RV_TViewGridLayoutController)->init());
    RV_TDesktopGridLayout* grid = ControllerTestsGridOf(controller);
    EXPECT_TRUE(controller->layoutInRows());
    EXPECT_TRUE(controller->isLTRLayout());
    // The style code combines two choices: 0 is rows left to right, 1 rows right to left, 2
    // columns left to right, 3 columns right to left.
    EXPECT_EQ(grid->layoutStyle(), 0);
    EXPECT_TRUE(grid->expandsIfNeeded());
    EXPECT_FALSE(grid->justifiedLayout());
    EXPECT_EQ(controller->anchoredCellFrame(), grid->anchoredCellFrame());
    EXPECT_EQ(controller->gridSize(), QOMakeSize(32, 32));

    struct Step {
        bool setRows;
        bool value;
        int32_t wantStyle;
    };
    // Each step changes one choice and must leave the other alone. From style 0, right to left
    // gives 1, columns then give 3, left to right gives 2, and rows lead back to 0, so all four
    // styles are passed.
    const Step steps[] = {{false, false, 1}, {true, false, 3}, {false, true, 2}, {true, true, 0}};
    for (const Step& s : steps) {
        if (s.setRows)
            controller->setLayoutInRows(s.value);
        else
            controller->setIsLTRLayout(s.value);
        EXPECT_EQ(grid->layoutStyle(), s.wantStyle);
        // Codes below 2 are the row layouts, and the even ones run left to right.
        EXPECT_EQ(controller->layoutInRows(), s.wantStyle < 2);
        EXPECT_EQ(controller->isLTRLayout(), s.wantStyle == 0 || s.wantStyle == 2);
    }

    // Four different values in the order top, left, bottom, right, so that a swapped margin would
    // show.
    const QOEdgeInsets insets{1, 2, 3, 4};
    controller->setLayoutInsets(&insets);
    EXPECT_EQ(grid->topMargin(), 1);
    EXPECT_EQ(grid->leftMargin(), 2);
    EXPECT_EQ(grid->bottomMargin(), 3);
    EXPECT_EQ(grid->rightMargin(), 4);
    // The insets come off the bounds first: 326 - 2 - 4 = 320 across and 324 - 1 - 3 = 320 down,
    // which is ten cells of 32 each way.
    const QORect bounds = QOMakeRect(0, 0, 326, 324);
    controller->setLayoutBounds(&bounds);
    EXPECT_EQ(grid->frame(), bounds);
    EXPECT_EQ(grid->gridDimensions(), QOMakeSize(10, 10));
    // A cell frame may start at a negative origin; the grid size is still its width and height.
    // The same 320 points now hold 320 / 40 = 8 cells each way.
    controller->setAnchoredCellFrame(QOMakeRect(-4, -4, 40, 40));
    EXPECT_EQ(grid->anchoredCellFrame(), QOMakeRect(-4, -4, 40, 40));
    EXPECT_EQ(controller->gridSize(), QOMakeSize(40, 40));
    EXPECT_EQ(grid->gridDimensions(), QOMakeSize(8, 8));

    // The view delegate does not answer the optional next-major index.
    EXPECT_FALSE(QOObjectOf(controller->delegate())->respondsToSelector(QOSel("nextMajorIndexFromIndex:")));
    EXPECT_TRUE(QOObjectOf(controller->delegate())->respondsToSelector(QOSel("occupyGridSpots:")));
    EXPECT_EQ(controller->nextMajorIndexFromIndex(3), kControllerTestsAllBits);
    EXPECT_EQ(controller->nextMajorIndexFromIndex(0), kControllerTestsAllBits);
}

TEST(GridLayoutController, AnchorsByIndexAndTheirWraps) {
    // Five columns and two rows of 80 × 90: ten spots, spot 3 at (240, 0).
    auto controller = ControllerTestsGridController(QOMakeRect(0, 0, 400, 180), QOMakeRect(0, 0, 80, 90));
    ASSERT_EQ(controller->delegate()->totalNumberOfGridSpots(), 10u);
    EXPECT_EQ(controller->anchorForIndex(3), QOMakePoint(240, 0));
    // Spot 7 is the third of the second row: 2 × 80 across and 1 × 90 down.
    EXPECT_EQ(controller->anchorForIndex(7), QOMakePoint(160, 90));
    // Index 10 is the first past the ten spots. The public method answers with the invalid point
    // there and does not wrap.
    EXPECT_EQ(controller->anchorForIndex(10), kControllerTestsInvalid);
    EXPECT_EQ(controller->anchorForIndex(23), kControllerTestsInvalid);
    // With the total given, the index wraps: 23 is two full rounds of ten plus spot 3. Each round
    // moves the anchor by (8, 9), a tenth of the cell here, so (240, 0) becomes (256, 18). Index
    // 13 is one round and gives (248, 9).
    EXPECT_EQ(controller->_anchorForIndex_totalNumGridSpots(23, 10), QOMakePoint(256, 18));
    EXPECT_EQ(controller->_anchorForIndex_totalNumGridSpots(13, 10), QOMakePoint(248, 9));
    // A total of zero leaves nothing to wrap around, so the answer is the invalid point.
    EXPECT_EQ(controller->_anchorForIndex_totalNumGridSpots(3, 0), kControllerTestsInvalid);
}

TEST(GridLayoutController, WithoutADelegateNothingIsPlaced) {
    auto controller = AdoptQORef((new RV_TGridLayoutController)->init());
    std::vector<QOPoint> points = {kControllerTestsInvalid, QOMakePoint(10, 10)};
    // Neither the unplaced entry nor the one off the grid may change, although both are in the
    // index set.
    EXPECT_FALSE(
        controller->snapIndexes_ofAnchorPointsToGrid_unique(ControllerTestsIndexes({0, 1}), &points, true));
    EXPECT_EQ(points, (std::vector<QOPoint>{kControllerTestsInvalid, QOMakePoint(10, 10)}));
    EXPECT_TRUE(controller->findAvailableAnchorPoints_occupiedAnchorPoints(3, &points).empty());
    EXPECT_TRUE(controller->occupyGridSpots(3).empty());
    // Without a delegate the anchor is the zero point, not the invalid point that an index past
    // the grid gives.
    EXPECT_EQ(controller->anchorForIndex(0), QOZeroPoint);
    EXPECT_EQ(controller->nextMajorIndexFromIndex(4), kControllerTestsAllBits);
}

// Ten by ten cells of 32 from (0, 0), in rows: the anchor of cell (c, r) is (32 c, 32 r).
TEST(GridLayoutController, SnapsKeepsOrSharesSpotsByDistance) {
    // `wantResult` is true when at least one point is expected to change. `unique` false lets a
    // point share a spot that an earlier one has taken.
    struct Case {
        const char* name;
        std::vector<QOPoint> points;
        bool unique;
        std::vector<QOPoint> want;
        bool wantResult;
    };
    // The 2-point tolerance holds per axis: (62.1, 33.9) is 1.9 off both ways and stays, though
    // about 2.7 away in a straight line. In the pairs the first point sits on its anchor and
    // claims the spot. For (70, 40) with unique spots, the cell below at (64, 64) is about 24.7
    // away and the right one at (96, 32) about 27.2, so below wins. Sharing has a reach: 14 points
    // off still shares, 15 does not, even though the free spot is 17 away.
    const Case cases[] = {
        {"within 2 points of a free anchor: kept", {{65.5, 31}}, true, {{65.5, 31}}, false},
        {"within 2 points on both sides", {{62.1, 33.9}}, true, {{62.1, 33.9}}, false},
        {"2 points off: snapped", {{66, 32}}, true, {{64, 32}}, true},
        {"the second near a taken spot, shared", {{64, 32}, {70, 40}}, false, {{64, 32}, {64, 32}}, true},
        {"the second near a taken spot, unique", {{64, 32}, {70, 40}}, true, {{64, 32}, {64, 64}}, true},
        {"14 points from a taken spot, shared", {{64, 32}, {78, 32}}, false, {{64, 32}, {64, 32}}, true},
        {"14 points from a taken spot, unique", {{64, 32}, {78, 32}}, true, {{64, 32}, {96, 32}}, true},
        {"15 points from a taken spot: the next free",
         {{64, 32}, {79, 32}},
         false,
         {{64, 32}, {96, 32}},
         true},
        {"16 points across: the nearest free on a tie",
         {{64, 32}, {80, 34}},
         false,
         {{64, 32}, {96, 32}},
         true},
        {"within 2 of a taken spot, shared", {{64, 32}, {65, 33}}, false, {{64, 32}, {64, 32}}, true},
        // Two candidates at the same distance: the lower direction code, the right neighbour.
        {"within 2 of a taken spot, unique", {{64, 32}, {65, 33}}, true, {{64, 32}, {96, 32}}, true},
        {"hanging over the frame's edge", {{300, 300}}, true, {{288, 288}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, so that spots occupied by one case cannot influence the
        // next.
        auto controller = ControllerTestsGridController(QOMakeRect(0, 0, 320, 320));
        // Snapping writes into the vector it is given, and the table is constant, so each case
        // works on a copy.
        std::vector<QOPoint> points = c.points;
        auto all = AdoptQORef(QOMutableIndexSet::newMutableIndexSet());
        all->addIndexesInRange(QOMakeRange(0, points.size()));
        EXPECT_EQ(controller->snapIndexes_ofAnchorPointsToGrid_unique(all, &points, c.unique), c.wantResult);
        // Stops here on a wrong size, since the loop below indexes both vectors.
        ASSERT_EQ(points.size(), c.want.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(points[i], c.want[i]) << i << ": " << ControllerTestsText(points[i]);
    }
}

TEST(GridLayoutController, ObstaclesStayAndInvalidAnchorsArePlacedLastInIndexOrder) {
    auto controller = ControllerTestsGridController(QOMakeRect(0, 0, 320, 320));
    // 0 and 3 have no position; 1 sits on the first anchor; 2 lies beyond the frame, where no
    // neighbour is in the grid; 4 is an obstacle over four cells that is not snapped.
    std::vector<QOPoint> points = {kControllerTestsInvalid, QOMakePoint(0, 0), QOMakePoint(400, 400),
                                   kControllerTestsInvalid, QOMakePoint(80, 16)};
    EXPECT_TRUE(
        controller->snapIndexes_ofAnchorPointsToGrid_unique(ControllerTestsIndexes({1, 2}), &points, true));
    // The obstacle takes (2, 0), (3, 0), (2, 1) and (3, 1): the free spots in row order are
    // (1, 0), (4, 0) and (5, 0), for 0, 2 and 3 in that order.
    EXPECT_EQ(points, (std::vector<QOPoint>{QOMakePoint(32, 0), QOMakePoint(0, 0), QOMakePoint(128, 0),
                                            QOMakePoint(160, 0), QOMakePoint(80, 16)}));

    // An empty set with nothing to place changes nothing and answers NO.
    std::vector<QOPoint> placed = {QOMakePoint(0, 0), QOMakePoint(5, 5)};
    // (5, 5) is off the grid and overlaps the first icon, yet stays: only listed indexes are
    // snapped, and only entries without a position are placed beyond those.
    EXPECT_FALSE(
        controller->snapIndexes_ofAnchorPointsToGrid_unique(ControllerTestsIndexes({}), &placed, true));
    EXPECT_EQ(placed, (std::vector<QOPoint>{QOMakePoint(0, 0), QOMakePoint(5, 5)}));
    // Indexes past the positions are left alone.
    EXPECT_FALSE(
        controller->snapIndexes_ofAnchorPointsToGrid_unique(ControllerTestsIndexes({7, 9}), &placed, true));
}

TEST(GridLayoutController, FreeAnchorsAroundGivenPositions) {
    auto controller = ControllerTestsGridController(QOMakeRect(0, 0, 320, 320));
    RV_TDesktopGridLayout* grid = ControllerTestsGridOf(controller);
    // The entry without a position must not block a cell. The first two take columns 0 and 1,
    // which leaves 2, 5 and 6 as the first free ones.
    const std::vector<QOPoint> occupied = {QOMakePoint(0, 0), QOMakePoint(32, 0), kControllerTestsInvalid,
                                           QOMakePoint(100, 0)};
    // (100, 0) overlaps (3, 0) and (4, 0).
    EXPECT_EQ(controller->findAvailableAnchorPoints_occupiedAnchorPoints(3, &occupied),
              (std::vector<QOPoint>{QOMakePoint(64, 0), QOMakePoint(160, 0), QOMakePoint(192, 0)}));
    // A copy of the occupancy taken after the first search, to show that asking for zero anchors
    // returns without rebuilding it.
    const std::vector<uint8_t> before = grid->layoutBitmap().Bytes();
    EXPECT_TRUE(controller->findAvailableAnchorPoints_occupiedAnchorPoints(0, &occupied).empty());
    EXPECT_EQ(grid->layoutBitmap().Bytes(), before) << "no count, no change to the grid";

    // The grid expands: more anchors than it has cells.
    const std::vector<QOPoint> many =
        controller->findAvailableAnchorPoints_occupiedAnchorPoints(150, &occupied);
    EXPECT_EQ(many.size(), 150u);
    // The pairs give the points an ordering for the set; 150 different entries mean that no anchor
    // was handed out twice.
    std::set<std::pair<double, double>> distinct;
    for (const QOPoint& p : many)
        distinct.insert({p.x, p.y});
    EXPECT_EQ(distinct.size(), 150u);
}

TEST(GridLayoutController, AGridOfTooFewSpotsLeavesTheRestAsTheyWere) {
    // Two cells of 32 that never grow: (4, 4) and (36, 4).
    auto controller = AdoptQORef((new GridTestsFixedController)->init(QOMakeRect(0, 0, 72, 40)));
    ASSERT_EQ(controller->delegate()->totalNumberOfGridSpots(), 2u);
    std::vector<QOPoint> points = {kControllerTestsInvalid, kControllerTestsInvalid, kControllerTestsInvalid};
    // True although the third entry found no spot: two of the three were placed. Entries without a
    // position are handled even with an empty index set.
    EXPECT_TRUE(
        controller->snapIndexes_ofAnchorPointsToGrid_unique(ControllerTestsIndexes({}), &points, true));
    EXPECT_EQ(points, (std::vector<QOPoint>{QOMakePoint(4, 4), QOMakePoint(36, 4), kControllerTestsInvalid}));
    // A full grid with nothing to give: NO.
    std::vector<QOPoint> more = {QOMakePoint(4, 4), QOMakePoint(36, 4), kControllerTestsInvalid};
    // Both spots are held by the first two icons, so nothing changes and the answer is false.
    EXPECT_FALSE(
        controller->snapIndexes_ofAnchorPointsToGrid_unique(ControllerTestsIndexes({}), &more, true));
    EXPECT_EQ(more[2], kControllerTestsInvalid);
    // This delegate answers the next-major index itself.
    EXPECT_EQ(controller->nextMajorIndexFromIndex(1), kControllerTestsAllBits);
    // A 0 can only come from the delegate's own method; a controller whose delegate lacks it
    // answers with all bits, for index 0 too.
    EXPECT_EQ(controller->nextMajorIndexFromIndex(0), 0u);
}

// The layout in force during a given snap is not known, so the test checks what must hold under
// every configuration: finite, placed and distinct points, and as many free anchors as were asked
// for.
TEST(GridLayoutControllerTsan, SnapsFromSeveralThreadsWhileTheGridIsReconfigured) {
    auto controller = ControllerTestsGridController(QOMakeRect(0, 0, 320, 320));
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::thread configurer([&] {
        for (int i = 0; !stop.load(); ++i) {
            // The width changes every round, the order every third and the direction every fifth,
            // so 30 rounds meet every combination of the three. The narrow frame holds 6 × 10
            // cells, still more than the 12 icons and 3 free anchors of a snapper.
            const QORect bounds = QOMakeRect(0, 0, i % 2 ? 320 : 200, 320);
            controller->setLayoutBounds(&bounds);
            controller->setLayoutInRows(i % 3 != 0);
            controller->setIsLTRLayout(i % 5 != 0);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> snappers;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it; the rest is shared by
        // reference and outlives the threads, which are joined below.
        snappers.emplace_back([&, t] {
            for (int round = 0; round < 150; ++round) {
                std::vector<QOPoint> points;
                for (int i = 0; i < 12; ++i) {
                    // A repeatable spread that differs by thread and round: k runs from 0 to 96,
                    // so x reaches 336, past the frame, and y stays below 300. Entries 0, 5 and 10
                    // have no position.
                    const int k = (t * 31 + round * 7 + i * 13) % 97;
                    points.push_back(i % 5 == 0 ? kControllerTestsInvalid
                                                : QOMakePoint(k * 3.5, (k * 11) % 300));
                }
                auto all = AdoptQORef(QOMutableIndexSet::newMutableIndexSet());
                all->addIndexesInRange(QOMakeRange(0, points.size()));
                // The points belong to this thread; the controller and its grid are what the
                // threads share.
                controller->snapIndexes_ofAnchorPointsToGrid_unique(all, &points, true);
                std::set<std::pair<double, double>> distinct;
                for (const QOPoint& p : points) {
                    if (!std::isfinite(p.x) || !std::isfinite(p.y) || p == kControllerTestsInvalid) faults++;
                    distinct.insert({p.x, p.y});
                }
                if (distinct.size() != points.size()) faults++;
                const std::vector<QOPoint> free =
                    controller->findAvailableAnchorPoints_occupiedAnchorPoints(3, &points);
                if (free.size() != 3) faults++;
            }
        });
    }
    // The snappers are joined while the configurer still runs, so that no snap is left with a grid
    // at rest. `stop` must be set before joining the configurer, whose loop has no other end.
    for (std::thread& s : snappers)
        s.join();
    stop = true;
    configurer.join();
    EXPECT_EQ(faults.load(), 0);
}

} // namespace
