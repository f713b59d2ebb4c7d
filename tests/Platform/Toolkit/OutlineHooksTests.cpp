// The outline's hooks for the views built on it: the tint its delegate answers per item, the
// source side of a drag of items in order (driven by a dragging session of the test's making),
// the Command-click's deselectRow step, acceptsFirstResponder seeing the click as the current
// event, the clearing of the selection area, and the selected-rows accessibility write.

#include "tests/Platform/Toolkit/TableTestSupport.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "support/RunLoopSupport.h"

#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace tabletest;
using toolkittest::Adopt;
using toolkittest::MakeObject;

// Passed as the modifiers of a click in the deselectRow test; the plain clicks in this file leave
// the modifiers out.
constexpr QOEventModifierFlags kCommandKey = 0x100000;

QOColor* Colour(double r, double g, double b) {
    return QOColor::colorWithSRGBRed_green_blue_alpha(r, g, b, 1);
}

// A flat outline of the source's rows (strings) at the root: cell views with an image view, a
// tint per row name, and a log of the drag-source calls.
class THkOutlineSource : public TTblSource, public QOOutlineViewDataSource, public QOOutlineViewDelegate {
    QO_CLASS(THkOutlineSource, TTblSource)
public:
    // Keyed by row name, such as "r0". A name with no entry makes the delegate answer null, which
    // is how a row without a tint is set up.
    std::map<std::string, QOStrong<QOTintConfiguration>> tints;
    // The answer to the write request. When false the pasteboard gets no string, but the call is
    // still logged and the pasteboard still recorded.
    bool writes = true;
    // The answer to the slide-back question. The tests leave it false and check just that the
    // question is asked, through the "slideBack" log entry.
    bool slidesBack = false;
    // A strong reference, so the pasteboard can still be examined after the drag that handed it
    // over has ended.
    QOStrong<QOPasteboard> writtenTo;

    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        // A null item stands for the root, which holds the rows; a row itself has no children, so
        // the outline stays flat.
        return item ? 0 : static_cast<QOInteger>(rows.size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject*) override {
        // The index must be below the count answered for the root, since it goes straight into the
        // rows.
        return rows[static_cast<size_t>(index)].get();
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject*) override { return false; }
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                           QOObject* item) override {
        // The rows are strings, so the item serves as its own value.
        return item;
    }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView* outline, QOTableColumn* column,
                                                QOObject*) override {
        // A view already made under the column's identifier is reused first; a new cell is built
        // just when that lookup gives nothing.
        if (QOView* v = outline->makeViewWithIdentifier_owner(column->identifier(), this)) return v;
        auto* cell =
            static_cast<TTblCellView*>((new TTblCellView)->initWithFrame({{0, 0}, {100, 17}})->autorelease());
        // Without this identifier the lookup above could not find the cell again under the
        // column's name.
        cell->setIdentifier(column->identifier());
        // Adopt takes over the reference that new created, so the local lets go at the end of the
        // method and the cell keeps the view as its subview. It is also set as the cell's
        // imageView, which is where the tint test reads contentTintColor.
        auto image = Adopt((new QOImageView)->initWithFrame({{0, 0}, {16, 16}}));
        cell->addSubview(image);
        cell->setImageView(image);
        return cell;
    }
    QOTintConfiguration* outlineView_tintConfigurationForItem(QOOutlineView*, QOObject* item) override {
        auto it = tints.find(Name(item));
        return it == tints.end() ? nullptr : it->second.get();
    }
    // Lets a test count selection notices; the drag test filters these entries out of its call
    // sequence.
    void outlineViewSelectionDidChange(QONotification*) override { log.push_back("didChange"); }

    // Joins the row names with commas, so items r2 and r3 give "r2,r3"; a null or empty array
    // gives an empty string. Inside this class the name hides the free Names(count) that the
    // fixture uses to make rows.
    static std::string Names(QOArray* items) {
        std::string names;
        for (QOUInteger i = 0; items && i < items->count(); i++)
            names += (names.empty() ? "" : ",") + Name(items->objectAtIndex(i));
        return names;
    }
    bool outlineView_writeItems_toPasteboard(QOOutlineView*, QOArray* items,
                                             QOPasteboard* pasteboard) override {
        // Logged before the answer is given, so a refused write shows up in the log as well.
        log.push_back("write " + Names(items));
        writtenTo = pasteboard;
        if (writes) pasteboard->setString_forType(QOSTR("dragged"), QOPasteboardTypeString);
        return writes;
    }
    void outlineView_draggingSession_willBeginAtPoint_forItems(QOOutlineView*, QOObject*, QOPoint,
                                                               QOArray* items) override {
        log.push_back("begin " + Names(items));
    }
    void outlineView_draggedImage_movedTo(QOOutlineView*, QOImage*, QOPoint p) override {
        // Logs x alone, cut to a whole number: a move to {150, 300} becomes "moved 150".
        log.push_back("moved " + std::to_string(static_cast<int>(p.x)));
    }
    void outlineView_draggingEndedAt_operation(QOOutlineView*, QOPoint, QODragOperation operation) override {
        // The operation is logged as its number, so a move reads "ended 16", a copy "ended 1" and
        // no operation "ended 0".
        log.push_back("ended " + std::to_string(operation));
    }
    bool outlineViewShouldSlideBackAfterDragFailed(QOOutlineView*) override {
        log.push_back("slideBack");
        return slidesBack;
    }
};

// Pairs each method overridden above with its selector name; a hook added to the class belongs in
// this list too.
QO_DEFINE_CLASS(THkOutlineSource, TTblSource)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_objectValueForTableColumn_byItem, "outlineView:objectValueForTableColumn:byItem:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_METHOD(outlineView_tintConfigurationForItem, "outlineView:tintConfigurationForItem:")
QO_METHOD(outlineViewSelectionDidChange, "outlineViewSelectionDidChange:")
QO_METHOD(outlineView_writeItems_toPasteboard, "outlineView:writeItems:toPasteboard:")
QO_METHOD(outlineView_draggingSession_willBeginAtPoint_forItems,
          "outlineView:draggingSession:willBeginAtPoint:forItems:")
QO_METHOD(outlineView_draggedImage_movedTo, "outlineView:draggedImage:movedTo:")
QO_METHOD(outlineView_draggingEndedAt_operation, "outlineView:draggingEndedAt:operation:")
QO_METHOD(outlineViewShouldSlideBackAfterDragFailed, "outlineViewShouldSlideBackAfterDragFailed:")
QO_END_CLASS

// An outline whose hooks a test sets: the cancelled-drag report, a refused deselectRow, no
// first responder for a mouse-down (read from the application's current event), and the
// selection area kept.
class THkOutline : public QOOutlineView {
    QO_CLASS(THkOutline, QOOutlineView)
public:
    // Handed back by the hook below. With it set, a cancelled drag reaches the source as "ended
    // 512" instead of "ended 0"; a drag that merely failed is not affected.
    bool wantsCancelReport = false;
    // Stops the call from reaching the base class, so the selection stays as it was; the row is
    // still added to deselected.
    bool refuseDeselect = false;
    bool refuseFirstResponderForClicks = false;
    bool keepSelectionArea = false;
    // Rows in the order deselectRow was called for them, including the refused calls.
    std::vector<QOInteger> deselected;
    // One entry per acceptsFirstResponder call: the type of the application's current event at
    // that moment, or 0 when there is none.
    std::vector<QOEventType> currentEventsAsked;

    bool _wantsUserCancelledOperationForDraggingSession(QODraggingSession*) const override {
        return wantsCancelReport;
    }
    void deselectRow(QOInteger row) override {
        // Recorded ahead of the refusal check, so a test can tell "asked and refused" from "never
        // asked".
        deselected.push_back(row);
        if (!refuseDeselect) QOOutlineView::deselectRow(row);
    }
    bool acceptsFirstResponder() override {
        QOEvent* current = QOApp->currentEvent();
        currentEventsAsked.push_back(current ? current->type() : QOEventType(0));
        // Refuses for a left mouse-down alone; with another current event, or none, the base class
        // decides.
        if (refuseFirstResponderForClicks && current && current->type() == QOEventTypeLeftMouseDown)
            return false;
        return QOOutlineView::acceptsFirstResponder();
    }
    void _drawClearForSelectionArea(QORect dirtyRect) override {
        // Leaving out the base call leaves the background painted under the selected row, which
        // the pixel test looks for.
        if (!keepSelectionArea) QOOutlineView::_drawClearForSelectionArea(dirtyRect);
    }
};

QO_DEFINE_CLASS(THkOutline, QOOutlineView)
QO_END_CLASS

class OutlineHooksTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    void TearDown() override {
        // The runner is static and the tests' lambdas capture locals by reference, so one left in
        // place would outlive what it points to and run in the next test.
        QOTableView::_setDraggingSessionRunner(nullptr);
        // The reports are kept outside the fixture, and the accessibility test counts them
        // exactly, so leftovers would upset it.
        QOAccessibilityClearBadArgumentReports();
        // Lets go of the scene while the base fixture is still set up, hence before its TearDown.
        scene = TableScene();
        ToolkitFakeClockFixture::TearDown();
    }
    // Replaces source, outline and scene with new ones, so a test that loops over cases calls it
    // per case and starts with an empty log and no selection carried over. With the default count
    // the rows are r0 to r7. Hooks such as writes or refuseDeselect go back to their defaults too,
    // so set them after this call.
    void make(size_t count = 8) {
        source = MakeObject<THkOutlineSource>();
        source->setRows(Names(count));
        outline = Adopt(static_cast<THkOutline*>((new THkOutline)->initWithFrame({{0, 0}, {300, 100}})));
        scene.make(outline, source, 1);
        // Building the scene may already call the source; clearing here keeps that out of what a
        // test compares.
        source->clearLog();
    }
    QOTableCellView* cellOf(QOInteger row) {
        // Asks for the view to be made if needed, so a row that has not been shown yet still gives
        // a cell. A view of another kind comes back as null.
        return QOAsKind<QOTableCellView>(outline->viewAtColumn_row_makeIfNecessary(0, row, true));
    }
    TableScene scene;
    QOStrong<THkOutlineSource> source;
    QOStrong<THkOutline> outline;
};

TEST_F(OutlineHooksTest, TheDelegatesTintReachesEachRowsTemplateImagesAndFollowsEmphasis) {
    QOColor* red = Colour(1, 0, 0);
    QOColor* blue = Colour(0, 0, 1);
    // Built by hand instead of with make(), so that the tints are in place before the outline
    // first asks its delegate for them.
    source = MakeObject<THkOutlineSource>();
    source->setRows(Names(5));
    source->tints["r0"] = QOTintConfiguration::tintConfigurationWithFixedColor(red);
    source->tints["r1"] = QOTintConfiguration::monochromeTintConfiguration();
    source->tints["r2"] = QOTintConfiguration::tintConfigurationWithPreferredColor(blue);
    source->tints["r3"] = QOTintConfiguration::defaultTintConfiguration();
    outline = Adopt(static_cast<THkOutline*>((new THkOutline)->initWithFrame({{0, 0}, {300, 100}})));
    scene.make(outline, source, 1);

    struct Case {
        QOInteger row;
        QOColor* normal;     // null: the label colour (no tint)
        QOColor* emphasized; // on the selected row of the key window
    };
    // The fixed colour holds in both states and the monochrome one never tints. The preferred and
    // default tints give way to the selected-text colour on an emphasised row: row 2 goes from
    // blue to alternateSelectedControlTextColor.
    const Case cases[] = {
        {0, red, red},
        {1, nullptr, nullptr},
        {2, blue, QOColor::alternateSelectedControlTextColor()},
        {3, QOColor::controlAccentColor(), QOColor::alternateSelectedControlTextColor()},
    };
    // Equal pointers cover the case of two nulls; one null against a colour is a mismatch, and two
    // colours are compared by value.
    auto same = [](QOColor* a, QOColor* b) { return a == b || (a && b && a->isEqual(b)); };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        QOTableCellView* cell = cellOf(c.row);
        ASSERT_TRUE(cell && cell->imageView());
        // Has to be read before the click, which selects the row and changes the tint that
        // applies.
        EXPECT_TRUE(same(cell->imageView()->contentTintColor(), c.normal));
        Click(scene, scene.centreOfRow(c.row));
        // The second colour is meaningful just on an emphasised cell, so the test stops here if
        // the click did not bring that about.
        ASSERT_EQ(cell->backgroundStyle(), QOBackgroundStyleEmphasized);
        EXPECT_TRUE(same(cell->imageView()->contentTintColor(), c.emphasized));
    }
    // A row the delegate answers no tint for keeps the image view's own.
    QOTableCellView* plain = cellOf(4);
    EXPECT_EQ(plain->tintConfiguration(), nullptr);
    EXPECT_EQ(plain->imageView()->contentTintColor(), nullptr);
}

// A drag of a row, its session driven inside the gesture by the test: a move, then the end.
struct DragCase {
    const char* name;
    bool wantsCancelReport;
    bool cancelled;
    // What the runner reports as the outcome of the drag, before the outline turns a cancelled one
    // into its own report.
    QODragOperation operation;
    // The source's log without the "didChange" entries, in exact order.
    std::vector<std::string> expected;
};

TEST_F(OutlineHooksTest, ADragOfItemsCallsTheSourceInOrderAndReportsACancelledDragAsAsked) {
    // The slide-back question comes between the last move and the end, and just where the
    // operation is none. The number 512 needs both a cancelled drag and an outline that asks for
    // the report; with either missing the source hears 0.
    const DragCase cases[] = {
        {"dropped", false, false, QODragOperationMove, {"write r2", "begin r2", "moved 150", "ended 16"}},
        {"failed",
         false,
         false,
         QODragOperationNone,
         {"write r2", "begin r2", "moved 150", "slideBack", "ended 0"}},
        {"cancelled, not asked for",
         false,
         true,
         QODragOperationNone,
         {"write r2", "begin r2", "moved 150", "slideBack", "ended 0"}},
        {"cancelled, asked for",
         true,
         true,
         QODragOperationNone,
         {"write r2", "begin r2", "moved 150", "slideBack", "ended 512"}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        outline->wantsCancelReport = c.wantsCancelReport;
        // Runs inside ClickDrag, in place of a real dragging session. It captures the current case
        // by reference, and each pass of the loop installs a new one.
        QOTableView::_setDraggingSessionRunner([&](QOTableView* table, QOTableViewDragRecord& record) {
            EXPECT_EQ(table, outline.get());
            // By the time the runner is called the source has written the items and been told of
            // the beginning, hence "write r2" and "begin r2" ahead of the first move.
            EXPECT_TRUE(record.began);
            table->_draggingSessionMovedTo({150, 300});
            table->_draggingSessionEndedAt_operation({150, 300}, c.operation, c.cancelled);
            // Reports after the end go nowhere.
            table->_draggingSessionMovedTo({160, 300});
        });
        QOPoint from = scene.centreOfRow(2);
        // The drag starts on row 2 and goes 40 points sideways; the position in the log comes from
        // the runner's 150, not from this gesture.
        ClickDrag(scene, from, {from.x + 40, from.y});
        // Pressing on a row can also change the selection; those notices are left out so that the
        // comparison covers the drag calls alone.
        std::vector<std::string> calls;
        for (const std::string& e : source->log)
            if (e != "didChange") calls.push_back(e);
        EXPECT_EQ(calls, c.expected);
        // The record stays available after the gesture, with its ended flag set.
        ASSERT_TRUE(outline->_lastDragRecord());
        EXPECT_TRUE(outline->_lastDragRecord()->ended);
    }
    // The items go on the drag pasteboard, taken by name; the general pasteboard is untouched.
    ASSERT_TRUE(source->writtenTo);
    EXPECT_TRUE(source->writtenTo->name()->isEqualToString(QOPasteboardNameDrag));
    EXPECT_EQ(source->writtenTo.get(), QOPasteboard::pasteboardWithName(QOPasteboardNameDrag));
    EXPECT_NE(source->writtenTo.get(), QOPasteboard::generalPasteboard());
    EXPECT_TRUE(source->writtenTo->stringForType(QOPasteboardTypeString)->isEqualToString(QOSTR("dragged")));
}

// A view beside the outline that takes text: what the drag it hears offers and who began it.
class THkDropView : public QOView {
    QO_CLASS(THkDropView, QOView)
public:
    std::vector<std::string> log;
    std::string text;
    // Not owned; it is just compared with the outline's address.
    QOObject* dragSource = nullptr;
    QODragOperation mask = QODragOperationNone;
    // Notes the source and its mask at entry, so they can be checked once the session is over. The
    // copy answered here and in draggingUpdated is what makes a completed drop end as "ended 1".
    QODragOperation draggingEntered(QODraggingInfo* info) override {
        log.push_back("entered");
        dragSource = info->draggingSource();
        mask = info->draggingSourceOperationMask();
        return QODragOperationCopy;
    }
    QODragOperation draggingUpdated(QODraggingInfo*) override { return QODragOperationCopy; }
    void draggingExited(QODraggingInfo*) override { log.push_back("exited"); }
    bool performDragOperation(QODraggingInfo* info) override {
        log.push_back("perform");
        // The text stays empty unless a drop is performed and the pasteboard has a string, so an
        // empty text shows that nothing was dropped.
        if (QOString* string = info->draggingPasteboard()->stringForType(QOPasteboardTypeString)) text = string->utf8();
        return true;
    }
};

QO_DEFINE_CLASS(THkDropView, QOView)
QO_END_CLASS

// With no runner set, a row drag the data source wrote runs as the table's own dragging session
// over the drag pasteboard: a view of the window takes it, and the data source hears the moves
// and the end with the operation done; Escape during the drag ends it as cancelled (512 where the
// outline asks for that report) with nothing dropped.
TEST_F(OutlineHooksTest, WithoutARunnerARowDragRunsAsTheTablesOwnSessionToAViewThatTakesIt) {
    // After Escape the view hears "exited" where a drop would give "perform", and its text stays
    // empty.
    const struct {
        const char* name;
        bool escape;
        bool wantsCancelReport;
        std::string ended;
        std::vector<std::string> dropLog;
        std::string dropped;
    } cases[] = {
        {"dropped", false, false, "ended 1", {"entered", "perform"}, "dragged"},
        {"Escape, not asked for", true, false, "ended 0", {"entered", "exited"}, ""},
        {"Escape, asked for", true, true, "ended 512", {"entered", "exited"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        outline->wantsCancelReport = c.wantsCancelReport;
        // Both operations are offered for drags within the application. The view picks copy out of
        // the two and later checks that it was shown the whole mask.
        outline->setDraggingSourceOperationMask_forLocal(QODragOperationCopy | QODragOperationMove, true);
        // Placed to the right of the 300-point-wide outline, so that the last drag position lies
        // over this view and not over a row.
        auto drop = Adopt(static_cast<THkDropView*>((new THkDropView)->initWithFrame({{410, 20}, {80, 80}})));
        drop->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeString));
        scene.window->contentView()->addSubview(drop);
        const QOPoint from = scene.windowPoint(scene.centreOfRow(2));
        // The centre of the 80 by 80 view, converted to window coordinates by passing a null view.
        const QOPoint over = drop->convertPoint_toView({40, 40}, nullptr);
        QOWindow* w = scene.window.get();
        // The rest of the gesture is queued before the mouse-down is sent, so the session finds it
        // waiting. Passing false appends, which keeps the order: two moves near the row to start
        // the drag, one over the view, then the release.
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {from.x + 10, from.y}, w), false);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {from.x + 30, from.y}, w), false);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, over, w), false);
        // Queued between the move over the view and the release, so the drag is cancelled while
        // the view is its current target.
        if (c.escape) QOApp->postEvent_atStart(toolkittest::Key(0x1B, 0, w), false);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, over, w), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, from, w));
        // Waiting for the end alone is not enough: an event still queued, such as the release
        // after Escape, would run into the next case.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return !source->entries("ended").empty() && QOApp->_queuedEventCount() == 0; }, 30));
        scene.settle();
        EXPECT_EQ(source->entries("write"), (std::vector<std::string>{"write r2"}));
        EXPECT_EQ(source->entries("begin"), (std::vector<std::string>{"begin r2"}));
        // A lower bound, because the number of move reports depends on how the session handles the
        // queued events.
        EXPECT_GE(source->entries("moved").size(), 2u);
        EXPECT_EQ(source->entries("ended"), (std::vector<std::string>{c.ended}));
        EXPECT_EQ(drop->log, c.dropLog);
        EXPECT_EQ(drop->text, c.dropped);
        // The view sees the outline as the dragging source, not the data source that wrote the
        // items.
        EXPECT_EQ(drop->dragSource, outline.get());
        EXPECT_EQ(drop->mask, QODragOperationCopy | QODragOperationMove);
        ASSERT_TRUE(outline->_lastDragRecord());
        EXPECT_TRUE(outline->_lastDragRecord()->ended);
        // The finished session must no longer be the current one, or the next pass would start
        // with a drag still under way.
        EXPECT_EQ(QODraggingSession::_current(), nullptr);
        drop->removeFromSuperview();
    }
}

TEST_F(OutlineHooksTest, APasteboardByNameIsKeptAndOnlyTheGeneralOneReachesTheClipboard) {
    QOPasteboard* drag = QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
    ASSERT_TRUE(drag);
    // Looked up with a separate string of the same text: the same name gives the same pasteboard
    // object, not a new one per call.
    EXPECT_EQ(QOPasteboard::pasteboardWithName(QOSTR("QODragPboard")), drag);
    EXPECT_EQ(QOPasteboard::pasteboardWithName(QOPasteboardNameGeneral), QOPasteboard::generalPasteboard());
    // Neither a null name nor an empty one creates a pasteboard; both give null.
    EXPECT_EQ(QOPasteboard::pasteboardWithName(nullptr), nullptr);
    EXPECT_EQ(QOPasteboard::pasteboardWithName(QOString::emptyString()), nullptr);
    std::vector<std::string> mirrored;
    // The observer writes to a local by reference, so it is taken off again below, before that
    // local goes out of scope.
    QOPasteboard::_setChangeObserver([&](QOPasteboard* p) { mirrored.push_back(p->name()->utf8()); });
    drag->clearContents();
    drag->setString_forType(QOSTR("dragged"), QOPasteboardTypeString);
    QOPasteboard::generalPasteboard()->setString_forType(QOSTR("copied"), QOPasteboardTypeString);
    QOPasteboard::_setChangeObserver(nullptr);
    // Clearing and writing the drag pasteboard adds nothing here; the one entry comes from the
    // string set on the general pasteboard.
    EXPECT_EQ(mirrored, (std::vector<std::string>{QOPasteboardNameGeneral->utf8()}));
    // Each pasteboard keeps its own string, although the general one was written last.
    EXPECT_TRUE(drag->stringForType(QOPasteboardTypeString)->isEqualToString(QOSTR("dragged")));
    EXPECT_TRUE(QOPasteboard::generalPasteboard()->stringForType(QOPasteboardTypeString)->isEqualToString(QOSTR("copied")));
}

TEST_F(OutlineHooksTest, ADragTheSourceRefusesNeverBegins) {
    make();
    source->writes = false;
    bool ran = false;
    QOTableView::_setDraggingSessionRunner([&](QOTableView*, QOTableViewDragRecord&) { ran = true; });
    QOPoint from = scene.centreOfRow(3);
    ClickDrag(scene, from, {from.x + 40, from.y});
    EXPECT_FALSE(ran);
    // A record is kept for a refused drag too, with began still false.
    ASSERT_TRUE(outline->_lastDragRecord());
    EXPECT_FALSE(outline->_lastDragRecord()->began);
    // An end reported for a drag that never began must not reach the source, which the empty
    // "ended" list below confirms.
    outline->_draggingSessionEndedAt_operation({0, 0}, QODragOperationNone, true);
    EXPECT_EQ(source->entries("write"), (std::vector<std::string>{"write r3"}));
    EXPECT_TRUE(source->entries("begin").empty());
    EXPECT_TRUE(source->entries("ended").empty());
}

TEST_F(OutlineHooksTest, ACommandClickOnTheSelectedRowGoesThroughDeselectRow) {
    make();
    // A plain click first, so that the Command-clicks that follow land on a row that is already
    // selected.
    Click(scene, scene.centreOfRow(2));
    ASSERT_EQ(outline->selectedRow(), 2);
    source->clearLog();
    // Refused by the subclass: the row stays selected and nothing is posted.
    outline->refuseDeselect = true;
    Click(scene, scene.centreOfRow(2), kCommandKey);
    EXPECT_EQ(outline->deselected, (std::vector<QOInteger>{2}));
    EXPECT_EQ(outline->selectedRow(), 2);
    EXPECT_TRUE(source->entries("didChange").empty());
    // Allowed: the row goes, with one notice.
    outline->refuseDeselect = false;
    Click(scene, scene.centreOfRow(2), kCommandKey);
    EXPECT_EQ(outline->selectedRow(), -1);
    EXPECT_EQ(source->entries("didChange").size(), 1u);
    // A Command-click on another row selects it, without deselectRow.
    Click(scene, scene.centreOfRow(2));
    // The list still holds row 2 from the two Command-clicks above; emptied, it shows whether the
    // next click adds anything.
    outline->deselected.clear();
    Click(scene, scene.centreOfRow(5), kCommandKey);
    EXPECT_EQ(outline->selectedRow(), 5);
    EXPECT_TRUE(outline->deselected.empty());
    // Without empty selection a single selected row stays and deselectRow is not asked.
    outline->setAllowsEmptySelection(false);
    Click(scene, scene.centreOfRow(5), kCommandKey);
    EXPECT_EQ(outline->selectedRow(), 5);
    EXPECT_TRUE(outline->deselected.empty());
    // With multiple selection each Command-click on a selected row is a deselectRow step.
    outline->setAllowsMultipleSelection(true);
    // Adds row 6 to the selected row 5. Empty selection is still not allowed, but with two rows
    // selected one can go: the next click passes 5 to deselectRow and leaves row 6.
    Click(scene, scene.centreOfRow(6), kCommandKey);
    ASSERT_EQ(outline->numberOfSelectedRows(), 2);
    Click(scene, scene.centreOfRow(5), kCommandKey);
    EXPECT_EQ(outline->deselected, (std::vector<QOInteger>{5}));
    EXPECT_EQ(outline->selectedRow(), 6);
}

TEST_F(OutlineHooksTest, AcceptsFirstResponderSeesTheClickAsTheApplicationsCurrentEvent) {
    make();
    outline->refuseFirstResponderForClicks = true;
    // Makes the window its own first responder, so that the outline does not already hold that
    // place when the click arrives.
    scene.window->makeFirstResponder(scene.window);
    // Drops the questions asked during setup and by the line above, so the first entry belongs to
    // the click.
    outline->currentEventsAsked.clear();
    Click(scene, scene.centreOfRow(1));
    ASSERT_FALSE(outline->currentEventsAsked.empty());
    EXPECT_EQ(outline->currentEventsAsked.front(), QOEventTypeLeftMouseDown);
    EXPECT_NE(scene.window->firstResponder(), outline.get());
    EXPECT_EQ(outline->selectedRow(), 1); // the click still selects
    // A programmatic request outside a click takes it.
    EXPECT_TRUE(scene.window->makeFirstResponder(outline));
    EXPECT_EQ(scene.window->firstResponder(), outline.get());
}

TEST_F(OutlineHooksTest, TheSelectionAreaIsClearedUnlessASubclassKeepsIt) {
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_TRUE(backend);
    const drawingtest::RGBA red{255, 0, 0, 255};
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "cleared");
        make();
        // Red shows through wherever the background is left alone, so a pixel that is not red in
        // the selected row means that its area was cleared.
        outline->setBackgroundColor(Colour(1, 0, 0));
        outline->setSelectionHighlightStyle(QOTableViewSelectionHighlightStyleSourceList);
        // Set before the window is displayed, since the hook is consulted while drawing.
        outline->keepSelectionArea = keep;
        outline->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(2), false);
        scene.settle();
        scene.window->display();
        QOBitmapImageRep* picture = backend->imageOfWindow(scene.window);
        ASSERT_TRUE(picture);
        auto at = [&](QOInteger row) {
            // Beside the source-list highlight, which is inset 4 points.
            QOPoint w = outline->convertPoint_toView({1, QORectGetMidY(outline->rectOfRow(row))}, nullptr);
            return drawingtest::PixelAt(picture, w.x, w.y);
        };
        // Row 1 is not selected and must be red in both passes, which shows that the sampling
        // point does hit the background. Row 2 is red just when the subclass keeps the area.
        EXPECT_TRUE(drawingtest::Near(at(1), red));
        EXPECT_EQ(drawingtest::Near(at(2), red), keep);
    }
}

TEST_F(OutlineHooksTest, TheSelectedRowsWriteSelectsRowsAndReportsANonListAsABadArgument) {
    make();
    // Lays out the rows first, because the next line asks for a row view without having one made
    // and would otherwise get null.
    outline->_tileIfNeeded();
    QOTableRowView* row3 = outline->rowViewAtRow_makeIfNecessary(3, false);
    ASSERT_TRUE(row3);
    outline->accessibilitySetValue_forAttribute(QOArray::arrayWithObject(row3),
                                                QOAccessibilitySelectedRowsAttribute);
    EXPECT_EQ(outline->selectedRow(), 3);
    EXPECT_TRUE(QOAccessibilityBadArgumentReports().empty());

    // Starts after the valid write, so that it collects the errors of the two bad ones alone.
    ErrorCapture errors;
    outline->accessibilitySetValue_forAttribute(QOSTR("row 5"), QOAccessibilitySelectedRowsAttribute);
    // Null counts as a bad argument like the string before it: it does not clear the selection,
    // and row 3 stays selected.
    outline->accessibilitySetValue_forAttribute(nullptr, QOAccessibilitySelectedRowsAttribute);
    EXPECT_EQ(outline->selectedRow(), 3);
    auto reports = QOAccessibilityBadArgumentReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].element, outline.get());
    EXPECT_EQ(reports[0].notification, QOAccessibilitySelectedRowsAttribute->utf8());
    // Each refused write leaves one report and also raises one error, so both counts are 2.
    EXPECT_EQ(errors.errors.size(), 2u);
    // Another attribute is ignored, whatever its value.
    outline->accessibilitySetValue_forAttribute(QOSTR("x"), QOAccessibilityFocusedAttribute);
    EXPECT_EQ(QOAccessibilityBadArgumentReports().size(), 2u);
}

} // namespace
