// Table views: floating group rows, the drop model with a stand-in dragging info, drags from rows,
// clicks on controls inside cells, cell-based rows with column bindings and pop-up data cells,
// the window list of the backend and scroll views that forward the wheel.

#include "tests/Platform/Toolkit/TableTestSupport.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOArrayController.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Platform/Toolkit/QOTextField.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace tabletest;
using toolkittest::Adopt;
using toolkittest::MakeObject;

// Holds just the pool; each test makes its own scene and source as locals, which are released
// before the fixture and its pool go.
class TableFeatureTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    QOAutoreleasePool pool;
};

// -- Floating group rows

TEST_F(TableFeatureTest, AGroupRowFloatsAtTheTopAndIsPushedUpByTheNext) {
    TableScene s;
    auto source = MakeObject<TTblGroupSource>();
    source->setRows(Names(60));
    // Group rows 20 apart leave room to watch one float alone and then meet the next.
    source->groups = {0, 20, 40};
    s.make(NewTable(), source, 2, 200);
    QOTableView* t = s.table;
    ASSERT_TRUE(t->floatsGroupRows());
    const double row20 = t->rectOfRow(20).origin.y; // 30 + 19 × 19
    // A group row takes 30 points and an ordinary one 19, so row 20 starts at 30 + 19 × 19 = 391.
    // The positions below are derived from this number.
    ASSERT_EQ(row20, 391);
    // A strong reference keeps this view alive after the table drops it, so its record of floating
    // calls can still be read.
    QOStrong<TTblRowView> first(static_cast<TTblRowView*>(t->rowViewAtRow_makeIfNecessary(0, false)));
    ASSERT_TRUE(first);
    // At the top, row 0 is in its own place. It has the group style but has not been told that it
    // floats.
    EXPECT_TRUE(first->floatingCalls.empty());
    EXPECT_EQ(first->groupRowStyle(), 1);

    s.scrollTo(100);
    EXPECT_EQ(t->rowViewAtRow_makeIfNecessary(0, false), first.get()) << "the floating row stays realised";
    EXPECT_EQ(first->frame().origin.y, 100);
    // The view is told of the change once, not on each layout pass.
    EXPECT_EQ(first->floatingCalls, (std::vector<bool>{true}));
    EXPECT_EQ(t->_subviews().back().get(), first.get()) << "above the other rows";

    // Row 20 comes up under it and pushes it.
    s.scrollTo(376);
    // Left alone the row would sit at 376 and end at 406, over the start of row 20 at 391. It is
    // pushed up to 391 − 30 = 361, with its upper 15 points out of view, and still counts as
    // floating.
    EXPECT_EQ(first->frame().origin.y, row20 - 30);
    EXPECT_TRUE(first->isFloating());

    s.scrollTo(400);
    QOStrong<TTblRowView> second(static_cast<TTblRowView*>(t->rowViewAtRow_makeIfNecessary(20, false)));
    ASSERT_TRUE(second);
    // At 400 the list has gone past row 20's own place at 391, so that row now floats at the top
    // edge and row 0 is told that it no longer does.
    EXPECT_EQ(second->frame().origin.y, 400);
    EXPECT_EQ(second->floatingCalls, (std::vector<bool>{true}));
    EXPECT_EQ(first->floatingCalls, (std::vector<bool>{true, false}));

    s.scrollTo(0);
    // Back at the top, row 20 has stopped floating, and row 0 is again at its natural place rather
    // than held there.
    EXPECT_EQ(second->floatingCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(t->rowViewAtRow_makeIfNecessary(0, false)->frame().origin.y, 0);

    // Without floating, the group rows stay in place.
    t->setFloatsGroupRows(false);
    s.scrollTo(100);
    // Row 0 ends at 30, so at a scroll position of 100 it is out of view. Just floating kept it
    // realised before.
    EXPECT_EQ(t->rowViewAtRow_makeIfNecessary(0, false), nullptr);
}

// Under bars that lie over the clip view's edges (its content insets), the list starts below the
// top bar, the group row floats below it, and the arrow keys (through the window) bring the
// selected row into the part between the bars, clear of the floating row.
TEST_F(TableFeatureTest, UnderBarsTheGroupRowFloatsBelowTheTopOneAndTheKeysScrollBetweenThem) {
    TableScene s;
    auto source = MakeObject<TTblGroupSource>();
    source->setRows(Names(60));
    source->groups = {0};
    s.make(NewTable(), source, 2, 200);
    QOTableView* t = s.table;
    constexpr double kTopBar = 40, kBottomBar = 30;
    // The insets run top, left, bottom, right: 40 points covered above and 30 below.
    s.scroll->setContentInsets({kTopBar, 0, kBottomBar, 0});
    s.settle();
    EXPECT_EQ(s.clip()->bounds().origin.y, -kTopBar) << "the first rows are under the top bar";
    const double groupHeight = t->rectOfRow(0).size.height;
    // Tests that a row lies wholly in the free part: below the top bar and the group row, above
    // the bottom bar, with half a point of tolerance. It counts the group row's height in every
    // case, so it fits just positions where that row floats.
    auto between = [&](QOInteger row) -> ::testing::AssertionResult {
        const QORect clip = s.clip()->bounds();
        const QORect r = t->rectOfRow(row);
        const double top = clip.origin.y + kTopBar + groupHeight, bottom = QORectGetMaxY(clip) - kBottomBar;
        if (r.origin.y >= top - 0.5 && QORectGetMaxY(r) <= bottom + 0.5) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "row " << row << " at " << r.origin.y << " to " << QORectGetMaxY(r)
               << ", the part between the bars " << top << " to " << bottom;
    };

    s.scrollTo(100);
    QOTableRowView* floating = t->rowViewAtRow_makeIfNecessary(0, false);
    ASSERT_TRUE(floating);
    EXPECT_TRUE(floating->isFloating());
    // The floating position is the clip view's top plus the inset, 140 here. Without the inset the
    // row would be hidden under the bar.
    EXPECT_EQ(floating->frame().origin.y, 100 + kTopBar) << "the floating row is under the top bar";

    // The keys below are sent to the window, so the table must hold the keyboard to receive them.
    s.window->makeFirstResponder(t);
    // Starts well below the group row, so the twelve Downs pass over ordinary rows and end at 10 +
    // 12 = 22.
    t->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(10), false);
    // Down past the bottom bar, then Up past the floating row.
    for (int i = 0; i < 12; ++i) {
        QOApp->sendEvent(toolkittest::Key(QODownArrowFunctionKey, 0, s.window));
        s.settle();
    }
    ASSERT_EQ(t->selectedRow(), 22);
    EXPECT_TRUE(between(22));
    // Row 21 starts at 30 + 20 × 19 = 410, above the new top of 600. The Up key therefore has to
    // scroll back and still leave room for the bar and the floating row.
    s.scrollTo(600);
    QOApp->sendEvent(toolkittest::Key(QOUpArrowFunctionKey, 0, s.window));
    s.settle();
    ASSERT_EQ(t->selectedRow(), 21);
    EXPECT_TRUE(between(21));
}

// The group row floating at each scroll position (-1: none).
std::vector<QOInteger> FloatingRowsAt(TableScene& s, const std::vector<double>& tops) {
    std::vector<QOInteger> floating;
    // Scrolls for real at each position and leaves the scene at the last one. If several views
    // called themselves floating, the last one visited would be recorded.
    for (double y : tops) {
        s.scrollTo(y);
        QOInteger found = -1;
        s.table->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* view, QOInteger row) {
            if (view->isFloating()) found = row;
        });
        floating.push_back(found);
    }
    return floating;
}

// Row insertions and removals keep the group rows the table knows, renumbered, and ask only the
// inserted rows: at every scroll position the same row floats as after a reload that asks every
// row again.
TEST_F(TableFeatureTest, GroupRowsFollowInsertionsAndRemovalsAsAReloadWould) {
    TableScene s;
    auto source = MakeObject<TTblGroupSource>();
    source->setRows(Names(60));
    source->groups = {0, 20, 40};
    s.make(NewTable(), source, 2, 200);
    QOTableView* t = s.table;
    // The positions lie before, near and beyond the group rows, so a group row remembered under a
    // wrong number would make a different row float at some of them.
    const std::vector<double> tops{0, 100, 300, 390, 420, 700, 800, 1000};
    FloatingRowsAt(s, tops); // the group rows are known

    // One change and the group rows expected after it. The steps build on each other: each starts
    // from the rows the step before left.
    struct Step {
        const char* what;
        bool insert;
        QORange rows;
        std::set<QOInteger> groupsAfter;
    };
    // Starting from groups 0, 20 and 40, inserting 5 rows at 10 moves 20 to 25 and 40 to 45, and
    // the new row 12 is a group itself. Ten more rows at the end bring group 70. Removing rows 0
    // to 2 drops group 0 and lowers the rest by 3. Removing 30 to 33 lowers just those beyond: 42
    // to 38 and 67 to 63. A row inserted at 0 raises all by one.
    const Step steps[] = {
        {"rows inserted above a group, one of them a group", true, {10, 5}, {0, 12, 25, 45}},
        {"rows inserted at the end", true, {65, 10}, {0, 12, 25, 45, 70}},
        {"the first group removed with rows around it", false, {0, 3}, {9, 22, 42, 67}},
        {"rows removed between groups", false, {30, 4}, {9, 22, 38, 63}},
        {"a group inserted at the top", true, {0, 1}, {0, 10, 23, 39, 64}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The change is made on a copy of the rows and then assigned as a whole, before the table
        // is told, so the source already answers for the new numbering.
        std::vector<QOStrong<QOObject>> rows = source->rows;
        const auto at = rows.begin() + static_cast<std::ptrdiff_t>(step.rows.location);
        if (step.insert)
            rows.insert(at, step.rows.length, QOStrong<QOObject>(Str("new")));
        else
            rows.erase(at, at + static_cast<std::ptrdiff_t>(step.rows.length));
        source->rows = rows;
        source->groups = step.groupsAfter;
        // Counts from here to the check below, so the questions asked while scrolling are included
        // as well as those of the update itself.
        source->groupsAsked = 0;
        QOIndexSet* set = QOIndexSet::indexSetWithIndexesInRange(step.rows);
        if (step.insert)
            t->insertRowsAtIndexes_withAnimation(set, 0);
        else
            t->removeRowsAtIndexes_withAnimation(set, 0);
        // Taken before the reload, so it shows what the table worked out from its kept and
        // renumbered groups.
        const std::vector<QOInteger> kept = FloatingRowsAt(s, tops);
        // An insertion may ask about as many rows as it brings, 5 in the first step. A removal may
        // ask about none.
        EXPECT_LE(source->groupsAsked, step.insert ? long(step.rows.length) : 0)
            << "only the inserted rows are asked";
        t->reloadData();
        // The reload makes the table ask every row anew, which gives the answer that the kept
        // groups have to match.
        EXPECT_EQ(kept, FloatingRowsAt(s, tops));
    }
}

// -- Drops

class TableDropTest : public TableFeatureTest {
protected:
    // The source can validate, retarget and refuse drops. The log is cleared last, so the entries
    // belong to the drags the test makes.
    void SetUp() override {
        TableFeatureTest::SetUp();
        source = MakeObject<TTblDropSource>();
        source->setRows(Names(10));
        scene.make(NewTable(), source, 2, 400);
        info = MakeObject<TTestDraggingInfo>();
        source->clearLog();
    }
    // Drags to a point of a row: `within` is the fraction of the row's height from its top.
    QODragOperation over(QOInteger row, double within) {
        QORect r = scene.table->rectOfRow(row);
        QOPoint p{50, r.origin.y + r.size.height * within};
        // A row number past the end has no place of its own. The point is put 40 below the top of
        // the last row, which is more than its height and so in the empty space under it.
        if (row >= scene.table->numberOfRows()) p = {50, scene.table->rectOfRow(row - 1).origin.y + 40};
        // A dragging info gives its location in window coordinates, so the point in the table has
        // to be converted first.
        info->location = scene.windowPoint(p);
        return scene.table->draggingUpdated(info);
    }
    // A row with no realised view counts as not marked.
    bool target(QOInteger row) {
        QOTableRowView* v = scene.table->rowViewAtRow_makeIfNecessary(row, false);
        return v && v->isTargetForDropOperation();
    }
    TableScene scene;
    QOStrong<TTblDropSource> source;
    QOStrong<TTestDraggingInfo> info;
};

TEST_F(TableDropTest, LocationsProposeOnAndAboveAndTheTargetIsMarked) {
    QOTableView* t = scene.table;
    EXPECT_EQ(t->draggingEntered(info), QODragOperationCopy);
    EXPECT_EQ(over(3, 0.5), QODragOperationCopy);
    // The middle of a row proposes a drop on it.
    EXPECT_EQ(source->log.back(), "validate 3 on");
    EXPECT_TRUE(target(3));
    // Near the top edge the drop falls between rows 2 and 3, so the row itself loses its mark.
    over(3, 0.1);
    EXPECT_EQ(source->log.back(), "validate 3 above");
    EXPECT_FALSE(target(3));
    // The regular feedback for a drop between rows: a line at the top of the row.
    ASSERT_TRUE(t->_draggingDestinationView());
    // The line is placed one point above the row's top, at the boundary between the two rows.
    EXPECT_EQ(t->_draggingDestinationView()->frame().origin.y, t->rectOfRow(3).origin.y - 1);
    over(3, 0.9);
    // The lower edge of row 3 and the upper edge of row 4 name the same gap, and it is expressed
    // as above the later row.
    EXPECT_EQ(source->log.back(), "validate 4 above");
    over(10, 0);
    // Below the last of 10 rows the proposal is above row 10, one past the last index, which means
    // adding at the end.
    EXPECT_EQ(source->log.back(), "validate 10 above");
    EXPECT_EQ(t->_dropRow(), 10);
}

TEST_F(TableDropTest, ValidationMayRetargetAndAcceptIsAskedOnce) {
    QOTableView* t = scene.table;
    // The source answers each validation by moving the drop to row 5, on the row, wherever the
    // pointer is.
    source->retargetRow = 5;
    source->retargetOperation = QOTableViewDropOn;
    t->draggingEntered(info);
    over(2, 0.5);
    EXPECT_EQ(t->_dropRow(), 5);
    // The mark follows the row the source chose, not the one under the pointer.
    EXPECT_TRUE(target(5));
    EXPECT_FALSE(target(2));
    EXPECT_TRUE(t->performDragOperation(info));
    // The drop is accepted with the retargeted row and operation, and just once.
    EXPECT_EQ(source->entries("accept"), (std::vector<std::string>{"accept 5 on"}));
    EXPECT_FALSE(target(5));
    // Performing the drop also ends its feedback: no mark, and -1 as the drop row.
    EXPECT_EQ(t->_dropRow(), -1);
    // A drop the data source refuses shows nothing.
    source->retargetRow = -2;
    source->answer = QODragOperationNone;
    t->draggingEntered(info);
    // The source's answer is passed on to the drag, and a refused place gets neither a mark nor a
    // drop row.
    EXPECT_EQ(over(2, 0.5), QODragOperationNone);
    EXPECT_FALSE(target(2));
    EXPECT_EQ(t->_dropRow(), -1);
    // A retarget past the end is refused and logged; the proposal stands.
    source->answer = QODragOperationCopy;
    // The table has 10 rows, so 40 lies outside the places a drop can have.
    source->retargetRow = 40;
    ErrorCapture errors;
    over(2, 0.5);
    // The row under the pointer stays the target when the retarget is rejected, and the rejection
    // is reported once.
    EXPECT_EQ(t->_dropRow(), 2);
    EXPECT_EQ(errors.errors.size(), 1u);
}

TEST_F(TableDropTest, TheGapStyleOpensAGapBeforeTheDropRow) {
    QOTableView* t = scene.table;
    t->setDraggingDestinationFeedbackStyle(QOTableViewDraggingDestinationFeedbackStyleGap);
    t->draggingEntered(info);
    over(3, 0.1);
    EXPECT_EQ(t->_dropGapRow(), 3);
    // The gap is as high as one row with its spacing.
    const double stride = t->rowHeight() + t->intercellSpacing().height;
    // The row views from the drop row on are moved down, but rectOfRow still gives the layout
    // without the gap. The difference between the two is the gap itself.
    EXPECT_EQ(t->rowViewAtRow_makeIfNecessary(3, false)->frame().origin.y, t->rectOfRow(3).origin.y + stride);
    EXPECT_EQ(t->rowViewAtRow_makeIfNecessary(2, false)->frame().origin.y, t->rectOfRow(2).origin.y);
    // This style shows the place by the gap, so there is no line view beside it.
    EXPECT_EQ(t->_draggingDestinationView(), nullptr);
    // Leaving the table must close the gap, or the views would stay displaced from their rows.
    t->draggingExited(info);
    EXPECT_EQ(t->_dropGapRow(), -1);
    EXPECT_EQ(t->rowViewAtRow_makeIfNecessary(3, false)->frame().origin.y, t->rectOfRow(3).origin.y);
}

// -- Drags from rows

// A data source that writes rows (so that drags on rows start drags).
class TTblWriterSource : public TTblSource {
    QO_CLASS(TTblWriterSource, TTblSource)
public:
    // This is no override of a C++ method, so the selector registered below is what lets the table
    // find it. The row's own object serves as the writer; `row` must be a valid index.
    QOObject* tableView_pasteboardWriterForRow(QOTableView*, QOInteger row) {
        return rows[static_cast<size_t>(row)].get();
    }
};

QO_DEFINE_CLASS(TTblWriterSource, TTblSource)
QO_METHOD(tableView_pasteboardWriterForRow, "tableView:pasteboardWriterForRow:")
QO_END_CLASS

TEST_F(TableFeatureTest, ADragOnRowsRecordsTheDragInsteadOfSelecting) {
    TableScene s;
    auto source = MakeObject<TTblWriterSource>();
    source->setRows(Names(20));
    s.make(NewTable(), source, 2);
    QOTableView* t = s.table;
    t->setAllowsMultipleSelection(true);
    // From row 2 to row 6 is far enough to start a drag. Selecting instead would have given rows 2
    // to 6; as it is, just the pressed row is selected and dragged.
    ClickDrag(s, s.centreOfRow(2), s.centreOfRow(6));
    ASSERT_TRUE(t->_lastDragRecord());
    EXPECT_EQ(Rows(t->_lastDragRecord()->rows), (std::vector<QOUInteger>{2}));
    EXPECT_EQ(Rows(t->selectedRowIndexes()), (std::vector<QOUInteger>{2}));
    // Vertical motion may not begin a drag: the same gesture selects.
    t->setVerticalMotionCanBeginDrag(false);
    ClickDrag(s, s.centreOfRow(8), s.centreOfRow(11));
    // With vertical drags turned off, the gesture from 8 to 11 extends the selection over all four
    // rows.
    EXPECT_EQ(Rows(t->selectedRowIndexes()), (std::vector<QOUInteger>{8, 9, 10, 11}));
    // The record still holds the first drag, so the second gesture did not start one.
    EXPECT_EQ(Rows(t->_lastDragRecord()->rows), (std::vector<QOUInteger>{2}));
    // A movement under the threshold is a click.
    QOPoint c = s.centreOfRow(15);
    // Moves sideways by 2 points. Sideways motion could still begin a drag here, so it is the
    // small distance that makes this a click.
    ClickDrag(s, c, {c.x + 2, c.y});
    EXPECT_EQ(Rows(t->selectedRowIndexes()), (std::vector<QOUInteger>{15}));
    // The picture of the dragged rows.
    QOPoint offset{};
    // The range {2, 2} is rows 2 and 3. At 19 points each the picture is 38 high, and it is as
    // wide as the table.
    QOImage* image = t->dragImageForRowsWithIndexes_tableColumns_event_offset(
        QOIndexSet::indexSetWithIndexesInRange({2, 2}), nullptr, nullptr, &offset);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (QOSize{t->bounds().size.width, 38}));
}

// -- Controls in cells

// Cells holding a label and a button.
class TTblControlSource : public TTblSource {
    QO_CLASS(TTblControlSource, TTblSource)
public:
    long pressed = 0;
    void press(QOObject*) { pressed++; }
    QOView* tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                             QOInteger row) override {
        QOView* view = table->makeViewWithIdentifier_owner(column->identifier(), this);
        // A reused view is returned as it is, since neither the label nor the button shows
        // anything that depends on the row.
        if (view) return view;
        auto* cell = static_cast<QOTableCellView*>(
            (new QOTableCellView)->initWithFrame({{0, 0}, {100, 17}})->autorelease());
        cell->setIdentifier(column->identifier());
        // The first column gets the label and the other one the button, so the two kinds of click
        // can be compared within one table.
        if (column->identifier()->isEqualToString(QOSTR("c0"))) {
            QOTextField* label = QOTextField::labelWithString(Str("label"));
            label->setFrame({{0, 0}, {100, 17}});
            cell->addSubview(label);
            // The label is made the cell's text field; the button's cell has none.
            cell->setTextField(label);
        } else {
            auto* button =
                static_cast<QOButton*>((new QOButton)->initWithFrame({{0, 0}, {100, 17}})->autorelease());
            button->setTarget(this);
            // The selector has to match the name registered for `press` after the class, or the
            // button's action would not arrive.
            button->setAction(QOSel("press:"));
            cell->addSubview(button);
        }
        (void)row;
        return cell;
    }
};

// Registers the button's action; the source is its target.
QO_DEFINE_CLASS(TTblControlSource, TTblSource)
QO_METHOD(press, "press:")
QO_END_CLASS

TEST_F(TableFeatureTest, ButtonsInCellsTakeTheirClicksAndLabelsLeaveThemToTheTable) {
    TableScene s;
    auto source = MakeObject<TTblControlSource>();
    source->setRows(Names(10));
    s.make(NewTable(), source, 2);
    // Sends a click through the application, the release queued ahead of the press, so that it
    // goes to whichever view takes the mouse rather than straight to the table. Draining the run
    // loop lets any delayed work finish before the checks.
    auto send = [&](QOPoint tablePoint) {
        QOApp->postEvent_atStart(MouseAt(s, QOEventTypeLeftMouseUp, tablePoint), false);
        QOApp->sendEvent(MouseAt(s, QOEventTypeLeftMouseDown, tablePoint));
        rovantest::DrainMainRunLoop();
    };
    send(s.centreOfRow(3, 0));
    // The label does not use the click, so the table gets it and selects the row.
    EXPECT_EQ(Rows(s.table->selectedRowIndexes()), (std::vector<QOUInteger>{3}));
    EXPECT_EQ(source->pressed, 0);
    send(s.centreOfRow(5, 1));
    EXPECT_EQ(source->pressed, 1);
    // The button in row 5 acted, and the selection stayed on row 3: the table did not treat this
    // press as a click on its row.
    EXPECT_EQ(Rows(s.table->selectedRowIndexes()), (std::vector<QOUInteger>{3}));
    // What the cell's hit test says of each.
    QOEvent* onLabel = MouseAt(s, QOEventTypeLeftMouseDown, s.centreOfRow(3, 0));
    QOEvent* onButton = MouseAt(s, QOEventTypeLeftMouseDown, s.centreOfRow(3, 1));
    // Just the trackable bit is compared, so the hit test may report other areas as well.
    EXPECT_EQ(s.table->_hitTestForEvent_atColumn_row(onLabel, 0, 3) & QOCellHitTrackableArea, 0u);
    EXPECT_NE(s.table->_hitTestForEvent_atColumn_row(onButton, 1, 3) & QOCellHitTrackableArea, 0u);
    // The text field is the cell view's.
    auto* cellView = static_cast<QOTableCellView*>(s.table->viewAtColumn_row_makeIfNecessary(0, 3, false));
    ASSERT_TRUE(cellView->textField());
    EXPECT_EQ(cellView->textField()->stringValue()->utf8(), "label");
}

// -- Cell-based rows with column bindings

class TTblCellSource : public QOObject, public QOTableViewDelegate {
    QO_CLASS(TTblCellSource, QOObject)
public:
    // One entry per displayed cell in the form column:row=value, for example "name:1=second".
    std::vector<std::string> shown;
    // Runs after the bound value has been put into the cell, which is why the value can be read
    // here.
    void tableView_willDisplayCell_forTableColumn_row(QOTableView*, QOCell* cell, QOTableColumn* column,
                                                      QOInteger row) override {
        shown.push_back(column->identifier()->utf8() + ":" + std::to_string(row) + "=" +
                        Name(cell->objectValue()));
    }
};

QO_DEFINE_CLASS(TTblCellSource, QOObject)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(tableView_willDisplayCell_forTableColumn_row, "tableView:willDisplayCell:forTableColumn:row:")
QO_END_CLASS

QODictionary* Item(const char* name, long choice) {
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    d->setObject_forKey(Str(name), QOSTR("name"));
    // The choice is stored as a number object; the pop-up column binds its selected index to this
    // key.
    d->setObject_forKey(QONumber::numberWithInteger(choice), QOSTR("choice"));
    return d;
}

TEST_F(TableFeatureTest, CellBasedColumnsShowTheirBoundValuesAndPopUpChoices) {
    auto table = NewTable();
    auto names = Adopt((new QOTableColumn)->initWithIdentifier(Str("name")));
    auto choices = Adopt((new QOTableColumn)->initWithIdentifier(Str("choice")));
    // The titles have the indexes 0, 1 and 2, which are the values that `choice` takes in the
    // items below.
    auto popUp = Adopt(static_cast<QOPopUpButtonCell*>((new QOPopUpButtonCell)->init()));
    popUp->addItemsWithTitles(QOArray::arrayWithObjects({Str("low"), Str("mid"), Str("high")}));
    choices->setDataCell(popUp);
    table->addTableColumn(names);
    table->addTableColumn(choices);
    auto delegate = MakeObject<TTblCellSource>();
    table->setDelegate(delegate);
    // The delegate supplies no views for cells, so the table works with cells. Setting a delegate
    // that does supply them switches it over at the end of the test.
    EXPECT_FALSE(table->isViewBased());
    auto controller = Adopt((new QOArrayController)->initWithContent(nullptr));
    QOMutableArray* content = QOMutableArray::mutableArray();
    content->addObject(Item("first", 2));
    content->addObject(Item("second", 0));
    controller->setContent(content);
    // The key path goes through the arranged objects to one key of each, so a row's cell gets the
    // value at its own index. The second column does the same with `choice`, but binds the
    // selected index rather than the value.
    names->bind_toObject_withKeyPath_options(QOValueBinding, controller, QOSTR("arrangedObjects.name"),
                                             nullptr);
    choices->bind_toObject_withKeyPath_options(QOSelectedIndexBinding, controller,
                                               QOSTR("arrangedObjects.choice"), nullptr);
    // The rows come from the bound arranged objects.
    EXPECT_EQ(table->numberOfRows(), 2);
    EXPECT_EQ(Name(table->preparedCellAtColumn_row(0, 1)->objectValue()), "second");
    auto* chosen = static_cast<QOPopUpButtonCell*>(table->preparedCellAtColumn_row(1, 0));
    // Row 0 is the item with choice 2, so the third title is selected.
    EXPECT_EQ(chosen->indexOfSelectedItem(), 2);
    EXPECT_EQ(chosen->titleOfSelectedItem()->utf8(), "high");
    EXPECT_NE(chosen, popUp.get()) << "a prepared copy, not the data cell";
    // Preparing a cell is what tells the delegate. The entries follow the two calls above, row 1
    // of the names and then row 0 of the choices.
    EXPECT_EQ(delegate->shown, (std::vector<std::string>{"name:1=second", "choice:0=2"}));
    // The binding's information names the controller; a change of the arranged objects reloads.
    QODictionary* info = names->infoForBinding(QOValueBinding);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->objectForKey(QOObservedObjectKey), controller.get());
    controller->addObject(Item("third", 1));
    // The table has no data source; the new count comes from the controller's third object.
    EXPECT_EQ(table->numberOfRows(), 3);
    names->unbind(QOValueBinding);
    // After unbinding there is no information left, so null is how to tell that a binding is gone.
    EXPECT_EQ(names->infoForBinding(QOValueBinding), nullptr);
    // A view-based table answers no prepared cell.
    auto source = MakeObject<TTblSource>();
    table->setDelegate(source);
    EXPECT_TRUE(table->isViewBased());
    // In a view-based table the cells are views, so callers must expect null here.
    EXPECT_EQ(table->preparedCellAtColumn_row(0, 0), nullptr);
}

TEST_F(TableFeatureTest, APopUpButtonsSelectedIndexIsBindableAndFollowsTheMenu) {
    auto button = Adopt(static_cast<QOPopUpButton*>((new QOPopUpButton)->initWithFrame({{0, 0}, {120, 22}})));
    button->addItemsWithTitles(QOArray::arrayWithObjects({Str("one"), Str("two"), Str("three")}));
    EXPECT_EQ(button->selectedIndex(), 0);
    QOMutableDictionary* model = QOMutableDictionary::dictionary();
    model->setObject_forKey(QONumber::numberWithInteger(2), QOSTR("index"));
    // Binding takes the model's value over at once: the button goes from 0 to 2.
    button->bind_toObject_withKeyPath_options(QOSTR("selectedIndex"), model, QOSTR("index"), nullptr);
    EXPECT_EQ(button->selectedIndex(), 2);
    EXPECT_EQ(button->titleOfSelectedItem()->utf8(), "three");
    // Choosing in the menu writes back.
    button->menu()->_setItemToChooseOnNextPopUp(button->itemAtIndex(1));
    // The item set beforehand stands for the user's choice, so the press returns with item 1
    // chosen and no one has to pick it.
    button->mouseDown(toolkittest::Mouse(QOEventTypeLeftMouseDown, {5, 5}, nullptr));
    EXPECT_EQ(button->selectedIndex(), 1);
    // The choice reached the model as well, so the binding works in both directions.
    EXPECT_EQ(static_cast<QONumber*>(model->objectForKey(QOSTR("index")))->integerValue(), 1);
    button->setSelectedIndex(7);
    // Index 7 is beyond the three items, so the button ends with no selection, shown as -1, and
    // does not keep item 1.
    EXPECT_EQ(button->selectedIndex(), -1);
}

// -- Interface files and builders

// Only a data source: the table's views come from the builders registered under the columns.
class TTblRowsOnly : public QOObject, public QOTableViewDataSource {
    QO_CLASS(TTblRowsOnly, QOObject)
public:
    // Many more rows than fit in the view, so the test can scroll several pages away and watch
    // views being reused.
    QOInteger numberOfRowsInTableView(QOTableView*) override { return 200; }
    QOObject* tableView_objectValueForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger row) override {
        return Str("row " + std::to_string(row));
    }
};

QO_DEFINE_CLASS(TTblRowsOnly, QOObject)
QO_ADOPTS(QOTableViewDataSource)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_objectValueForTableColumn_row, "tableView:objectValueForTableColumn:row:")
QO_END_CLASS

TEST_F(TableFeatureTest, ATableFromAnInterfaceFileTakesItsCellViewsFromRegisteredBuilders) {
    // The column is decoded from plain values under the keys an interface file would use. Each is
    // checked on its own before the column goes into the table.
    QOMutableDictionary* columnValues = QOMutableDictionary::dictionary();
    columnValues->setObject_forKey(Str("tblName"), QOSTR("identifier"));
    columnValues->setObject_forKey(Str("Name"), QOSTR("title"));
    columnValues->setObject_forKey(QONumber::numberWithDouble(150), QOSTR("width"));
    columnValues->setObject_forKey(QONumber::numberWithDouble(40), QOSTR("minWidth"));
    auto column = Adopt((new QOTableColumn)->initWithCoder(QOCoder::coderWithDictionary(columnValues)));
    EXPECT_EQ(column->identifier()->utf8(), "tblName");
    EXPECT_EQ(column->width(), 150);
    EXPECT_EQ(column->minWidth(), 40);
    EXPECT_EQ(column->title()->utf8(), "Name");
    // Here the table's settings are encoded by hand and read back through initWithCoder, with the
    // decoded column nested inside.
    auto coder = Adopt((new QOCoder)->init());
    coder->encodeRect_forKey({{0, 0}, {300, 100}}, QOSTR("frame"));
    coder->encodeBool_forKey(true, QOSTR("viewBased"));
    coder->encodeDouble_forKey(22, QOSTR("rowHeight"));
    coder->encodeBool_forKey(true, QOSTR("allowsMultipleSelection"));
    coder->encodeObject_forKey(QOArray::arrayWithObject(column), QOSTR("columns"));
    auto table = Adopt(static_cast<QOTableView*>((new QOTableView)->initWithCoder(coder)));
    EXPECT_TRUE(table->isViewBased());
    EXPECT_EQ(table->rowHeight(), 22);
    EXPECT_TRUE(table->allowsMultipleSelection());
    ASSERT_EQ(table->numberOfColumns(), 1);
    ASSERT_TRUE(table->headerView());
    long made = 0;
    // Registered under the column's identifier, which is how the table finds it. Each call makes
    // one fresh cell and counts it, so `made` tells how many views were built and not reused.
    QONibBuilderRegistry::Register("tblName", [&](QOObject*, QOBundle*) -> QOArray* {
        made++;
        auto* cell =
            static_cast<QOTableCellView*>((new QOTableCellView)->initWithFrame(QOZeroRect)->autorelease());
        return QOArray::arrayWithObject(cell);
    });
    auto scroll = Adopt((new QOScrollView)->initWithFrame({{0, 0}, {300, 224}}));
    scroll->setDocumentView(table);
    auto source = MakeObject<TTblRowsOnly>();
    table->setDataSource(source);
    // Lays out the rows now, so that the cells exist without waiting for a display pass.
    table->_tileIfNeeded();
    auto* cell = QOAsKind<QOTableCellView>(table->viewAtColumn_row_makeIfNecessary(0, 2, false));
    ASSERT_TRUE(cell);
    // The builder gives its cell no identifier, so the table has set the column's on it. It is
    // needed for the cell to be reused later.
    EXPECT_EQ(cell->identifier()->utf8(), "tblName");
    // With no delegate to fill the cell, the table hands it the data source's value for the row.
    EXPECT_EQ(Name(cell->objectValue()), "row 2");
    const long afterFirstPage = made;
    // One column means one cell per realised row, so nothing was built for rows out of view.
    EXPECT_EQ(afterFirstPage, static_cast<long>(table->_realisedRows().size()));
    scroll->contentView()->scrollToPoint({0, 1200});
    // Tiled after each jump, so the rows that leave can give their views to the arriving ones
    // before the next jump. Each jump of 1200 is longer than the 224-point view, so all rows
    // change.
    table->_tileIfNeeded();
    scroll->contentView()->scrollToPoint({0, 2400});
    table->_tileIfNeeded();
    // Without reuse each jump would build about another page of cells; a small surplus of 5 is
    // allowed.
    EXPECT_LE(made, afterFirstPage + 5) << "the rows that arrived took the views of the rows that left";
    // The registry outlasts this test, and the builder holds a reference to the local `made`, so
    // it must be removed before the test returns.
    QONibBuilderRegistry::Unregister("tblName");
}

TEST(TablePanels, OpenPanelsAreSavePanelsArePanels) {
    EXPECT_TRUE(QOOpenPanel::Class()->isSubclassOfClass(QOSavePanel::Class()));
    EXPECT_TRUE(QOSavePanel::Class()->isSubclassOfClass(QOPanel::Class()));
    // The classes can also be found by name at run time, and the lookup gives the same class
    // object.
    EXPECT_EQ(QOClass::Lookup("QOSavePanel"), QOSavePanel::Class());
    EXPECT_EQ(QOClass::Lookup("QOOpenPanel"), QOOpenPanel::Class());
}

// -- The backend's window list and wheel forwarding

TEST_F(TableFeatureTest, TheWindowListNamesThisApplicationsVisibleWindowsWithItsProcess) {
    auto window = toolkittest::MakeWindow({{10, 10}, {100, 100}});
    // Never ordered front, so it shows that a window merely existing does not put it in the list.
    auto hidden = toolkittest::MakeWindow({{10, 10}, {100, 100}});
    window->orderFront(nullptr);
    auto list = QOBackend::Current()->onScreenWindowList();
    // Gives the process that owns the window, or -1 when the list lacks it. The lambda refers to
    // `list` itself, so it sees the new contents after the list is fetched again below.
    auto find = [&](long number) {
        for (const QOBackendWindowInfo& w : list)
            if (w.windowNumber == number) return w.ownerProcessID;
        return -1;
    };
    EXPECT_EQ(find(window->windowNumber()), static_cast<int32_t>(getpid()));
    EXPECT_EQ(find(hidden->windowNumber()), -1);
    // The list fetched earlier is a snapshot; it is fetched again after ordering out to see the
    // change.
    window->orderOut(nullptr);
    list = QOBackend::Current()->onScreenWindowList();
    EXPECT_EQ(find(window->windowNumber()), -1);
}

TEST_F(TableFeatureTest, AScrollViewAtItsEdgeForwardsTheWheelWhenAsked) {
    // Both settings run with the same views built anew, so the setting alone accounts for the
    // different result.
    for (bool forwards : {false, true}) {
        auto outer = Adopt((new QOScrollView)->initWithFrame({{0, 0}, {200, 200}}));
        // The outer document is 800 high in a view of 200, so the outer view has 600 points to
        // scroll.
        auto outerDocument = toolkittest::MakeView<QOView>({{0, 0}, {200, 800}});
        outer->setDocumentView(outerDocument);
        auto inner = Adopt((new QOScrollView)->initWithFrame({{0, 300}, {200, 100}}));
        // As high as its clip view: the inner view cannot scroll at all.
        auto innerDocument = toolkittest::MakeView<QOView>({{0, 0}, {200, 100}});
        inner->setDocumentView(innerDocument);
        outerDocument->addSubview(inner);
        inner->setAutoforwardsScrollWheelEvents(forwards);
        outer->contentView()->scrollToPoint({0, 0});
        const QOPoint outerBefore = outer->contentView()->bounds().origin;
        // A wheel the inner view cannot follow goes on to the enclosing one only when forwarding.
        QOPoint innerBefore = inner->contentView()->bounds().origin;
        QOEvent* wheel =
            QOEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
                {10, 10}, 0, QOClockNow(), 0, 0, 5);
        // The event is handed straight to the inner view, so the way it reaches the outer one is
        // by being forwarded.
        inner->scrollWheel(wheel);
        EXPECT_EQ(inner->contentView()->bounds().origin, innerBefore) << forwards;
        // Compares whether the outer view moved with whether it should have: it must stay put in
        // the first pass and move in the second.
        EXPECT_EQ(outer->contentView()->bounds().origin != outerBefore, forwards) << forwards;
    }
}

} // namespace
