// The list's columns under the user's hands, over a folder's real view settings in a real pane:
// edge resizing by scripted events (live, within the limits, in both directions, haptics where a
// date column's format changes, the loop that ends without a mouse-up), fitting widths, the
// header row's delegate and row views, the column menu, the drag source and column moves. What a
// gesture writes is read back by a new controller on the same folder.
#include "Browser/ListView/RV_TListHeaderCellView.h"
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListRowView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Shared/Tavin/RV_TWhereFromTextField.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Commands/RV_TContextMenu.h"
#include "ItemInfo/TBaseFormatter.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOInertDevices.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "tests/Browser/StoredRecordsTest.h"
#include "tests/Browser/WindowContainerSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A null string reads as empty here, so menu items without a represented string can be compared
// like the others.
std::string Text(const QOString* string) {
    return string ? string->UTF8String() : std::string();
}

// Tells the test of every column resize the outline announces.
class TLCSResizeWatcher : public QOObject {
    QO_CLASS(TLCSResizeWatcher, QOObject)
public:
    // Runs inside the notification, so the test sees the state in the middle of a drag. An empty
    // function is skipped, since calling one would throw.
    std::function<void()> onResize;
    void note(QONotification*) {
        if (onResize) onResize();
    }
};

// The name registered here must match the selector the test hands to the notification centre,
// "note:".
QO_DEFINE_CLASS(TLCSResizeWatcher, QOObject)
QO_METHOD(note, "note:")
QO_END_CLASS

class ListColumnSizing : public browsertest::StoredRecordsTest {
protected:
    ListColumnSizing()
        : StoredRecordsTest(
              {181, 246, 293, 294, 295, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326},
              "list-column-sizing") {}
    // The default performer is shared by the whole process. Clearing its calls lets each test
    // count haptics from zero.
    void SetUp() override {
        StoredRecordsTest::SetUp();
        QOHapticFeedbackManager::defaultPerformer()->_clearCalls();
    }
    // The lists are closed first, while the hooks, direction and stored records they were opened
    // with still stand. Doing this here and not at the end of a test also covers one that an
    // ASSERT has cut short.
    void TearDown() override {
        for (auto& host : fHosts)
            host->Close();
        fHosts.clear();
        RVStandardViewSettingsSeams::SetNimbraTestHooks({});
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        StoredRecordsTest::TearDown();
    }

    // A list on the folder in an offscreen window, configured as the window container does.
    RV_TListViewController* Host(const TRENode& folder, bool open = false,
                                 const rovantest::ListViewHost::Options& options = {}) {
        // The fixture owns each list until Reset or TearDown, so the returned controller stays
        // valid that long and several lists can be open on one folder. Holding them by pointer
        // keeps the hosts in place when the vector grows.
        fHosts.push_back(std::make_unique<rovantest::ListViewHost>(folder, options));
        // An ASSERT cannot be used in a function that returns a value, so a failed opening is
        // recorded here and the test goes on.
        if (open) { EXPECT_TRUE(fHosts.back()->OpenAndWait()); }
        // Work queued on the main run loop by the opening is finished before a test looks at the
        // columns.
        rovantest::DrainMainRunLoop();
        return fHosts.back()->controller();
    }
    RV_TListViewController* Host() {
        // The folder is remembered so that a test can open a second list on it and read back what
        // the first one wrote.
        fFolder = Folder();
        return Host(fFolder);
    }
    // Between the cases of a table: the lists closed, nothing stored.
    void Reset() {
        // Closed before the stored settings are dropped, so no list from the last case is still
        // open when the next one starts from the defaults.
        for (auto& host : fHosts)
            host->Close();
        fHosts.clear();
        Forget();
    }
    // A folder holding these items ("name/" a folder).
    TRENode FolderWith(const char* name, const std::vector<std::string>& items) {
        // With {"a.txt", "sub/"} this makes a file holding "x" and an empty directory. A directory
        // is created by its full path, while a file's path is given relative to the temporary
        // directory.
        TRENode folder = Folder(name);
        for (const std::string& item : items) {
            const std::filesystem::path path = fDir.path() / name / item;
            if (!item.empty() && item.back() == '/')
                std::filesystem::create_directories(path);
            else
                fDir.file((std::filesystem::path(name) / item).string(), "x");
        }
        return folder;
    }

    static RV_TListView* Outline(RV_TListViewController* c) { return c->listView(); }
    // Looks the column up by its property, so it still works after columns have moved. The result
    // is null when the list has no such column, which the metadata tests use.
    static QOTableColumn* Column(RV_TListViewController* c, TSortBy key) {
        return Outline(c)->listTableColumnWithColumnProperty(key);
    }
    static QOInteger IndexOf(RV_TListViewController* c, TSortBy key) {
        return Outline(c)->columnIndexWithColumnProperty(key);
    }
    static QOWindow* Window(RV_TListViewController* c) { return Outline(c)->window(); }
    static size_t HapticCalls() { return QOHapticFeedbackManager::defaultPerformer()->_calls().size(); }

    // Posts drags to each window x, then a release unless `release` is false, and runs the
    // controller's resize loop from a press at `startX`.
    static void Resize(RV_TListViewController* c, QOTableColumn* column, double startX,
                       const std::vector<double>& xs, bool release = true) {
        QOWindow* window = Window(c);
        // The queue is filled before the call because the resize loop runs until the gesture ends
        // and leaves no chance to post in between. Passing false appends each event, so the drags
        // are read in the order of xs.
        for (double x : xs)
            QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {x, 300}, window),
                                     false);
        // The release falls where the last drag was, or on the press when there was none, so it
        // adds no movement of its own.
        if (release)
            QOApp->postEvent_atStart(
                toolkittest::Mouse(QOEventTypeLeftMouseUp, {xs.empty() ? startX : xs.back(), 300}, window),
                false);
        c->resizeColumnFromRight_withEvent(
            column, toolkittest::Mouse(QOEventTypeLeftMouseDown, {startX, 300}, window));
    }
    // Turns only this outline round. Tests that need the header laid out in the direction too set
    // it for the whole application before they open the list.
    static void SetDirection(RV_TListViewController* c, bool leftToRight) {
        Outline(c)->setUserInterfaceLayoutDirection(leftToRight ? QOUserInterfaceLayoutDirectionLeftToRight
                                                                : QOUserInterfaceLayoutDirectionRightToLeft);
    }

    TRENode fFolder;
    std::vector<std::unique_ptr<rovantest::ListViewHost>> fHosts;
};

// ---------------------------------------------------------------------------------------------
// Edge resizing

TEST_F(ListColumnSizing, ADividerDragResizesLiveAndWritesOneWidthAtTheEndInBothDirections) {
    for (const bool leftToRight : {true, false}) {
        SCOPED_TRACE(leftToRight ? "LTR" : "RTL");
        Reset();
        fFolder = Folder(leftToRight ? "ltr" : "rtl");
        RV_TListViewController* c = Host(fFolder);
        SetDirection(c, leftToRight);
        QOTableColumn* size = Column(c, 'logs');
        // The widths below are all counted from this 97.
        ASSERT_EQ(size->width(), 97);
        const double stored = c->viewSettings()->widthForColumnByProperty('logs');

        // Every live step, as the outline announces it: the width moves, the settings stay.
        std::vector<double> live;
        std::vector<double> storedDuringDrag;
        // The callback holds references to the vectors of this pass, which is why the observer is
        // removed right after the gesture, before they go out of scope.
        TQORef<TLCSResizeWatcher> watcher =
            AdoptQORef(static_cast<TLCSResizeWatcher*>((new TLCSResizeWatcher)->init()));
        watcher->onResize = [&] {
            live.push_back(size->width());
            storedDuringDrag.push_back(c->viewSettings()->widthForColumnByProperty('logs'));
            EXPECT_EQ(Outline(c)->columnAutoresizingStyle(), QOTableViewNoColumnAutoresizing);
        };
        QONotificationCenter::defaultCenter()->addObserver_selector_name_object(
            watcher.get(), QOSel("note:"), QOOutlineViewColumnDidResizeNotification, Outline(c));
        // Wider by 3 then 8 points (the pointer moves right in LTR, left in RTL), 8.6 rounds down.
        const double sign = leftToRight ? 1 : -1;
        // Both drags are measured from the press at 300 and not from each other: 97 + 3 = 100,
        // then 97 + 8.6 = 105.6, kept as 105. Right to left the pointer goes to 297 and 291.4 for
        // the same widths.
        Resize(c, size, 300, {300 + sign * 3, 300 + sign * 8.6});
        QONotificationCenter::defaultCenter()->removeObserver(watcher.get());

        // Two drags, two steps: the release at the last drag's position announces no third.
        EXPECT_EQ(live, (std::vector<double>{100, 105}));
        // The settings held the old width at both steps. The 105 is written only when the loop
        // ends.
        EXPECT_EQ(storedDuringDrag, (std::vector<double>{stored, stored}));
        EXPECT_EQ(size->width(), 105);
        EXPECT_EQ(Outline(c)->columnAutoresizingStyle(), QOTableViewFirstColumnOnlyAutoresizingStyle);
        EXPECT_EQ(c->viewSettings()->widthForColumnByProperty('logs'), 105u);
        // The pointer is back over the edge: the two-way cursor.
        EXPECT_EQ(Text(QOCursor::currentCursor()->_name()), Text(QOCursor::resizeLeftRightCursor()->_name()));

        // Opened while the first list still stands, so the width has to come from what is stored
        // for the folder.
        RV_TListViewController* second = Host(fFolder);
        EXPECT_EQ(Column(second, 'logs')->width(), 105);
    }
}

TEST_F(ListColumnSizing, APressOnAHeaderDividerDragsTheColumnWiderAndANewListReadsIt) {
    for (const bool leftToRight : {true, false}) {
        SCOPED_TRACE(leftToRight ? "LTR" : "RTL");
        Reset();
        // Set before the list is made, so header, cells and dividers are built in this direction
        // from the start.
        QOSetApplicationUserInterfaceLayoutDirection(leftToRight ? QOUserInterfaceLayoutDirectionLeftToRight
                                                                 : QOUserInterfaceLayoutDirectionRightToLeft);
        fFolder = FolderWith(leftToRight ? "ltr" : "rtl", {"a.txt", "b.txt"});
        RV_TListViewController* c = Host(fFolder, true);
        QOWindow* window = Window(c);
        window->layoutIfNeeded();
        Outline(c)->_tileIfNeeded();
        window->layoutIfNeeded();
        RV_TListHeaderRowView* header = c->headerRowView();
        ASSERT_NE(header, nullptr);
        // The press point is read from the divider's frame, so the outline must be tiled and the
        // header laid out first. Before that the separator has no dependable position.
        header->layout();
        header->performUpdateLayer();
        const QOInteger index = IndexOf(c, 'logs');
        RV_TListHeaderCellView* cell = header->cellViews()[size_t(index)].get();
        const QORect line =
            header->convertRect_fromView(cell->separatorView()->bounds(), cell->separatorView());
        // Converting to a null view gives window coordinates, as mouse events carry them. The
        // header row is 28 high, so 14 is its middle.
        const QOPoint press = header->convertPoint_toView(QOPoint{line.origin.x, 14}, nullptr);
        // Makes sure the point really falls on the size column's divider; otherwise the press
        // below would not begin a resize.
        ASSERT_EQ(header->columnForDivider(
                      header->mouseInDivider(toolkittest::Mouse(QOEventTypeLeftMouseDown, press, window))),
                  Column(c, 'logs'));
        // Wider by 6 points: the pointer goes right in LTR, left in RTL.
        const double x = press.x + (leftToRight ? 6 : -6);
        // The drag and release are queued before the press is sent, because sending it enters the
        // resize loop, which then reads them from the queue.
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {x, press.y}, window),
                                 false);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, {x, press.y}, window), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, press, window));
        // 97 + 6 = 103, in both directions, since the pointer's x is mirrored above.
        EXPECT_EQ(Column(c, 'logs')->width(), 103);
        EXPECT_EQ(c->viewSettings()->widthForColumnByProperty('logs'), 103u);
        RV_TListViewController* second = Host(fFolder);
        EXPECT_EQ(Column(second, 'logs')->width(), 103);
    }
    QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
}

TEST_F(ListColumnSizing, AnEdgeResizeStopsExactlyAtTheLimitsWithTheOneWayCursor) {
    struct Case {
        bool leftToRight;
        double dx; // pointer movement, window points
        double width;
        bool atMaximum;
    };
    // The size column: 75 to 110 points, 97 at first.
    const Case cases[] = {
        {true, 40, 110, true},  {true, -40, 75, false}, {false, -40, 110, true},
        {false, 40, 75, false}, {true, 13, 110, true},  {false, 22, 75, false},
    };
    int n = 0;
    // Every case starts from 97 on a folder of its own. A movement of 40 would give 137 or 57 and
    // is held at 110 or 75; the last two, 13 and 22, land exactly on the limits.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.leftToRight ? "LTR" : "RTL") + " dx " + std::to_string(k.dx));
        Reset();
        fFolder = Folder(("f" + std::to_string(n++)).c_str());
        RV_TListViewController* c = Host(fFolder);
        SetDirection(c, k.leftToRight);
        QOTableColumn* size = Column(c, 'logs');
        ASSERT_EQ(size->width(), 97);
        // Past the limit, then further the same way: the width stays at the limit.
        Resize(c, size, 300, {300 + k.dx, 300 + 2 * k.dx, 300 + 3 * k.dx});
        // The second and third drags go two and three times as far. The width must not pass the
        // limit or swing back from it.
        EXPECT_EQ(size->width(), k.width);
        EXPECT_EQ(c->viewSettings()->widthForColumnByProperty('logs'), uint64_t(k.width));
        // At the maximum the edge can only go back (left in LTR), at the minimum only forward.
        const bool pointsLeft = k.atMaximum == k.leftToRight;
        // The edge can still move left at the maximum in left to right and at the minimum in right
        // to left. These are the two cases where both flags agree; in the other two it can only
        // move right.
        QOCursor* expected = pointsLeft ? QOCursor::resizeLeftCursor() : QOCursor::resizeRightCursor();
        EXPECT_EQ(Text(QOCursor::currentCursor()->_name()), Text(expected->_name()));
        EXPECT_EQ(HapticCalls(), 0u) << "no feedback outside date columns";
        RV_TListViewController* second = Host(fFolder);
        EXPECT_EQ(Column(second, 'logs')->width(), k.width);
    }
}

TEST_F(ListColumnSizing, APressAndReleaseWithoutMovementKeepsTheWidthAndRestoresTheStyle) {
    RV_TListViewController* c = Host();
    QOTableColumn* kind = Column(c, 'kipl');
    // No drags at all: the release comes at 250, on the press itself.
    Resize(c, kind, 250, {});
    EXPECT_EQ(kind->width(), 115);
    EXPECT_EQ(Outline(c)->columnAutoresizingStyle(), QOTableViewFirstColumnOnlyAutoresizingStyle);
    EXPECT_EQ(c->viewSettings()->widthForColumnByProperty('kipl'), 115u);
    // A drag that ends where it began changes nothing either, but the style was off meanwhile.
    Resize(c, kind, 250, {250.4, 250});
    // The 0.4 point drag rounds down to no change, and the second drag is back on the press.
    EXPECT_EQ(kind->width(), 115);
    EXPECT_EQ(Outline(c)->columnAutoresizingStyle(), QOTableViewFirstColumnOnlyAutoresizingStyle);
}

TEST_F(ListColumnSizing, ALoopThatEndsWithoutAMouseUpRestoresTheStyleAndKeepsTheWidthShown) {
    RV_TListViewController* c = Host();
    QOTableColumn* kind = Column(c, 'kipl');
    // The window leaves the screen while the button is still down.
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {270, 300}, Window(c)), false);
    // Taken off the screen before the loop starts, with a drag in the queue but no release. The
    // loop has to end by itself, or this test would never return.
    Window(c)->orderOut(nullptr);
    c->resizeColumnFromRight_withEvent(kind,
                                       toolkittest::Mouse(QOEventTypeLeftMouseDown, {250, 300}, Window(c)));
    // The queued drag still counts: 115 + 20 = 135, and that width is written although no release
    // came.
    EXPECT_EQ(kind->width(), 135);
    EXPECT_EQ(Outline(c)->columnAutoresizingStyle(), QOTableViewFirstColumnOnlyAutoresizingStyle);
    EXPECT_EQ(c->viewSettings()->widthForColumnByProperty('kipl'), 135u);
    // Events that are neither a release nor a drag are left in the queue.
    Window(c)->makeKeyAndOrderFront(nullptr);
    // The key event is queued ahead of the mouse events, so the loop must pass over it to reach
    // them.
    QOEvent* key = toolkittest::Key(u'x', 0, Window(c));
    QOApp->postEvent_atStart(key, false);
    Resize(c, kind, 250, {255});
    // Counted from the 135 that the interrupted drag left: 135 + 5 = 140.
    EXPECT_EQ(kind->width(), 140);
    // The very event posted above must come back, neither consumed nor replaced by the resize
    // loop. With no date to wait for, the call answers at once.
    EXPECT_EQ(QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskKeyDown, 0, nullptr, true),
              key);
}

TEST_F(ListColumnSizing, ADateColumnGivesOneHapticWhereItsFormatChanges) {
    RV_TListViewController* c = Host();
    QOTableColumn* date = Column(c, 'modd');
    const std::shared_ptr<TBestFitFormatterSelector>& selector = c->dateFormatterSelector();
    const double minWidth = date->minWidth();
    const double maxWidth = date->maxWidth();
    ASSERT_LT(minWidth + 20, maxWidth);
    // The column's width less 14, the 7 point inset on each side of a cell, is what the text has
    // to fit into.
    auto format = [&](double width) { return selector->BestFitFormatterSizeInWidth(width - 14); };

    // From the minimum (the shortest format) straight to the maximum (the longest): one call.
    date->setWidth(minWidth);
    // One drag covers the whole range. However many formats lie between the two ends, only the one
    // before the step and the one after are compared, so there is one haptic.
    double x = 300;
    Resize(c, date, x, {x + (maxWidth - minWidth)});
    EXPECT_EQ(date->width(), maxWidth);
    EXPECT_EQ(HapticCalls(), 1u);
    EXPECT_EQ(QOHapticFeedbackManager::defaultPerformer()->_calls().front().pattern,
              QOHapticFeedbackPatternGeneric);
    // Further out: nothing changes, no feedback.
    Resize(c, date, x, {x + 30, x + 60});
    // The column already stands at its maximum, so the width and with it the format stay as they
    // are.
    EXPECT_EQ(HapticCalls(), 1u);

    // Point by point back down to the minimum: one call at each width where the format changes.
    QOHapticFeedbackManager::defaultPerformer()->_clearCalls();
    std::vector<double> xs;
    size_t changes = 0;
    // Builds one drag for each point of width, from one below the maximum down to the minimum, and
    // counts the expected haptics on the way. The first drag is at 299, for the maximum less 1.
    for (double width = maxWidth - 1; width >= minWidth; width--) {
        xs.push_back(x - (maxWidth - width));
        const QOSize before = format(width + 1);
        const QOSize after = format(width);
        // Formats are told apart by their sizes, so a step counts as a change when either
        // dimension differs.
        if (before.width != after.width || before.height != after.height) changes++;
    }
    // With no change in the range the last comparison would be 0 against 0 and prove nothing.
    ASSERT_GE(changes, 1u);
    Resize(c, date, x, xs);
    EXPECT_EQ(date->width(), minWidth);
    EXPECT_EQ(HapticCalls(), changes);
}

// ---------------------------------------------------------------------------------------------
// Fitting widths

TEST_F(ListColumnSizing, FittingADateColumnTakesTheWidestFormatWithinTheLimits) {
    RV_TListViewController* c = Host();
    // One selector serves all four date columns, so the widest format is the same for each and
    // only the column's own limits can change the answer.
    for (TSortBy key : {'modd', 'ascd', 'pAdd', 'ludt'}) {
        SCOPED_TRACE(Text(SortByToIdentifier(key, 'dnam')));
        QOTableColumn* column = Column(c, key);
        const double widest = c->dateFormatterSelector()->MaxFormatterSize().width + 14;
        // Raised to the minimum first, then held at the maximum, as the controller is expected to
        // do.
        const double expected = std::min(std::max(widest, column->minWidth()), column->maxWidth());
        EXPECT_EQ(c->outlineView_sizeToFitWidthOfColumn(Outline(c), IndexOf(c, key)), expected);
    }
    // An index before the first column or past the last gives 0, not a width taken from some other
    // column.
    EXPECT_EQ(c->outlineView_sizeToFitWidthOfColumn(Outline(c), -1), 0);
    EXPECT_EQ(c->outlineView_sizeToFitWidthOfColumn(Outline(c), 99), 0);
}

TEST_F(ListColumnSizing, FittingTheStatusColumnAlternatesBetweenItsMinimumAndItsTexts) {
    RV_TListViewController* c = Host();
    QOTableColumn* status = Column(c, 'ubqt');
    status->setHidden(false);
    // The text's preferred width plus 38 points in all, capped at the column's maximum.
    const double texts = std::min(ShortNimbraStatusTextPreferredSize(c->cellViewFont()).width + 1 + 16 + 21,
                                  status->maxWidth());
    // Were the two widths equal, the alternation below could not be seen.
    ASSERT_GT(texts, status->minWidth());
    // Starts at neither of the two answers; from such a width the first fit goes to the minimum.
    status->setWidth(status->minWidth() + 5);
    std::vector<double> fitted;
    for (int i = 0; i < 4; i++) {
        // The answer depends on the column's current width, so each one is applied before asking
        // again: minimum + 5 gives the minimum, the minimum gives the texts' width, and that gives
        // the minimum.
        const double width = c->outlineView_sizeToFitWidthOfColumn(Outline(c), IndexOf(c, 'ubqt'));
        fitted.push_back(width);
        status->setWidth(width);
    }
    EXPECT_EQ(fitted, (std::vector<double>{status->minWidth(), texts, status->minWidth(), texts}));
}

TEST_F(ListColumnSizing, FittingATextColumnTakesItsWidestCellAndTheNameColumnItsOffsetInBothDirections) {
    for (const bool leftToRight : {true, false}) {
        SCOPED_TRACE(leftToRight ? "LTR" : "RTL");
        Reset();
        fFolder = FolderWith(leftToRight ? "ltr" : "rtl",
                             {"a", "a file with a rather long name to fit the column to.txt", "sub/"});
        RV_TListViewController* c = Host(fFolder, true);
        SetDirection(c, leftToRight);
        // Row views are made and placed only by layout and tiling. Without these calls the walk
        // below could miss rows or read frames that are not yet set.
        Outline(c)->layoutSubtreeIfNeeded();
        Outline(c)->_tileIfNeeded();
        double widestName = 0;
        double widestKind = 0;
        int rows = 0;
        // Works out the expected widths from the cells themselves. The header row is a view of
        // another class and is passed over. A failed ASSERT inside the block leaves only the
        // block, so the test goes on to the row count.
        Outline(c)->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rowView, QOInteger) {
            if (!qo_cast<RV_TListRowView>(rowView)) return;
            rows++;
            auto* name = qo_cast<RV_TListBaseCellView>(rowView->viewAtColumn(0));
            auto* kind = qo_cast<RV_TListBaseCellView>(rowView->viewAtColumn(IndexOf(c, 'kipl')));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(kind, nullptr);
            // The distance from the row's leading edge to the cell, which the name column must
            // hold besides the text. It is measured from the left in left to right and from the
            // right in right to left.
            const double offset = leftToRight ? name->frame().origin.x
                                              : rowView->frame().size.width - QORectGetMaxX(name->frame());
            widestName = std::max(widestName, name->idealSize().width + offset);
            widestKind = std::max(widestKind, kind->idealSize().width);
        });
        // Two files and a folder. Fewer rows would mean that the widest text was perhaps never
        // measured.
        ASSERT_EQ(rows, 3);
        QOTableColumn* nameColumn = Column(c, 'dnam');
        QOTableColumn* kindColumn = Column(c, 'kipl');
        // The long name must need more than the minimum; otherwise the fit would only show the
        // column's limit.
        ASSERT_GT(widestName, nameColumn->minWidth());
        EXPECT_EQ(c->outlineView_sizeToFitWidthOfColumn(Outline(c), 0), widestName);
        EXPECT_EQ(c->outlineView_sizeToFitWidthOfColumn(Outline(c), IndexOf(c, 'kipl')),
                  std::min(std::max(widestKind, kindColumn->minWidth()), kindColumn->maxWidth()));

        // The header row's double click applies the answer: written, and read back.
        const double fitted = c->outlineView_sizeToFitWidthOfColumn(Outline(c), IndexOf(c, 'kipl'));
        kindColumn->setWidth(fitted);
        // The settings keep whole points, so the fraction of a fitted width is dropped: 130.6
        // would be stored as 130, and a new list opens with that.
        EXPECT_EQ(double(c->viewSettings()->widthForColumnByProperty('kipl')), std::trunc(fitted));
        RV_TListViewController* second = Host(fFolder);
        EXPECT_EQ(Column(second, 'kipl')->width(), std::trunc(fitted));
    }
}

TEST_F(ListColumnSizing, TheNameColumnIsWidenedToItsMinimumExceptWhenGrouped) {
    RV_TListViewController* c = Host();
    QOTableColumn* name = Column(c, 'dnam');
    name->setMinWidth(10);
    // The minimum is lowered first, since a column does not go below it: 40 could not be set while
    // the old minimum stood.
    name->setWidth(40);
    c->adjustNameColumnWidth();
    EXPECT_EQ(name->width(), c->minNameColumnWidth());
    EXPECT_EQ(name->minWidth(), c->minNameColumnWidth());
    // A wider one keeps its width and takes the minimum.
    name->setMinWidth(10);
    name->setWidth(c->minNameColumnWidth() + 50);
    c->adjustNameColumnWidth();
    // Only a column below the minimum is widened. This one has 50 points to spare and must not be
    // pulled back to it.
    EXPECT_EQ(name->width(), c->minNameColumnWidth() + 50);
    EXPECT_EQ(name->minWidth(), c->minNameColumnWidth());
    // Grouped, disclosure changes nothing.
    c->setGrouping(true);
    name->setMinWidth(10);
    name->setWidth(40);
    c->adjustNameColumnWidth();
    // Both values stay where the test put them, although 40 is below the list's minimum for the
    // name column.
    EXPECT_EQ(name->width(), 40);
    EXPECT_EQ(name->minWidth(), 10);
}

// In a real pane, whose container opens the folders the user discloses.
TEST(ListNameColumnDepth, DisclosingALevelDeeperGrowsTheNameColumnsMinimumByOneIndentation) {
    // Holds the view classes' counted setup and the default that the pane reads, and undoes both
    // in reverse order when the test ends, also after a failed ASSERT. It is declared before the
    // pane, so it outlives it.
    struct Listing {
        Listing() {
            RVRovanViewGutsController::initializeCounted();
            RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        }
        ~Listing() {
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
            RVRovanViewGutsController::finalizeCounted();
        }
    } listing;
    rovantest::TempDir dir("rovan-list-name-depth");
    // The temporary directory may be reached through a symbolic link. Resolving it first keeps
    // these nodes' paths equal to those the pane finds.
    const std::filesystem::path root = std::filesystem::canonical(dir.path());
    dir.file("A/B/C/c.txt", "c");
    dir.file("z.txt", "z");
    const TRENode a = nodetest::NodeAt(root / "A");
    const TRENode b = nodetest::NodeAt(root / "A/B");
    const TRENode cFolder = nodetest::NodeAt(root / "A/B/C");
    containertest::Pane pane(TRENodeVector(nodetest::NodeAt(root).GetTargetPath()));
    ASSERT_TRUE(pane.WaitPopulated());
    RV_TListViewController* c = pane.list();
    ASSERT_NE(c, nullptr);
    RV_TListView* outline = c->listView();
    QOTableColumn* name = outline->listTableColumnWithColumnProperty('dnam');
    const double indentation = outline->indentationPerLevel();
    ASSERT_GT(indentation, 1);
    // Taken before anything is disclosed; the later minimums are this value plus whole steps of
    // indentation.
    const double flat = c->minNameColumnWidth();
    // Disclosing a folder only starts its opening. The children arrive while the run loop spins,
    // so each step waits for a row of the new level before it reads a width.
    auto shown = [&](const TRENode& node) { return c->indexForNode(node) != kBrowserViewNodeNotFound; };

    // A narrow name column: the first disclosure widens it to the new minimum.
    name->setMinWidth(10);
    name->setWidth(40);
    outline->expandItem_expandChildren(ListViewItemForNode(a), false);
    ASSERT_TRUE(pane.SpinUntil([&] { return shown(b); }));
    // A's children sit one level deeper, which adds one indentation. The 40 point column was below
    // the new minimum, so width and minimum end up equal.
    EXPECT_EQ(c->minNameColumnWidth(), flat + indentation);
    EXPECT_EQ(name->minWidth(), flat + indentation);
    EXPECT_EQ(name->width(), flat + indentation);
    outline->expandItem_expandChildren(ListViewItemForNode(b), false);
    ASSERT_TRUE(pane.SpinUntil([&] { return shown(cFolder); }));
    // C is two levels below the rows of the root, so the minimum holds two steps.
    EXPECT_EQ(name->minWidth(), flat + 2 * indentation);
    // Collapsing gives the steps back; the column keeps its width.
    const double wide = name->width();
    // Collapsing A hides B and C together, so the minimum falls by both steps at once, straight
    // back to the flat value.
    outline->collapseItem_collapseChildren(ListViewItemForNode(a), false);
    ASSERT_TRUE(pane.SpinUntil([&] { return !shown(b); }));
    EXPECT_EQ(name->minWidth(), flat);
    // A falling minimum does not narrow the column.
    EXPECT_EQ(name->width(), wide);
}

// ---------------------------------------------------------------------------------------------
// The header row's delegate and the row views

TEST_F(ListColumnSizing, TheHeaderRowGetsNewCellsTheStatusTitleWidthAndTheOutlinesColumns) {
    RV_TListViewController* c = Host();
    RV_TListHeaderCellView* status = c->headerRowView_viewForTableColumn(nullptr, Column(c, 'ubqt'));
    RV_TListHeaderCellView* kind = c->headerRowView_viewForTableColumn(nullptr, Column(c, 'kipl'));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(kind, nullptr);
    // A header cell is made anew for each column and not shared between them.
    EXPECT_NE(status, kind);
    EXPECT_NE(status->titleImage(), nullptr);
    EXPECT_EQ(kind->titleImage(), nullptr);

    c->headerRowView_updateCellView_forTableColumn(nullptr, status, Column(c, 'ubqt'));
    c->headerRowView_updateCellView_forTableColumn(nullptr, kind, Column(c, 'kipl'));
    QOSize expected = ShortNimbraStatusTextPreferredSize(c->cellViewFont());
    // The status title asks for its short text's size plus 23 points of width. The kind column,
    // checked below, has no preferred width and reports 0.
    expected.width += 23;
    EXPECT_EQ(status->titlePreferredSize().width, expected.width);
    EXPECT_EQ(status->titlePreferredSize().height, expected.height);
    EXPECT_EQ(kind->titlePreferredSize().width, 0);

    const std::vector<TQORef<QOTableColumn>> columns = c->headerRowViewColumns();
    ASSERT_EQ(columns.size(), Outline(c)->_tableColumns().size());
    // Compared by address: the header row must work on the outline's own column objects, in the
    // same order, so that a width set through either is one and the same.
    for (size_t i = 0; i < columns.size(); i++)
        EXPECT_EQ(columns[i].get(), Outline(c)->_tableColumns()[i].get());
}

TEST_F(ListColumnSizing, TheHeaderRowAndGroupRowsHaveHeaderRowViews) {
    fFolder = FolderWith("rows", {"a.txt", "b.png", "sub/"});
    RV_TListViewController* flat = Host(fFolder, true);
    // Row 0 of an ungrouped list is the header; the folder's items begin at row 1.
    QOTableRowView* row0 = Outline(flat)->rowViewAtRow_makeIfNecessary(0, true);
    auto* header = qo_cast<RV_TListHeaderRowView>(row0);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->isGroupHeader());
    EXPECT_EQ(flat->headerRowView(), header);
    EXPECT_EQ(Text(header->identifier()), "listHeaderRowView");
    EXPECT_EQ(Outline(flat)->rectOfRow(0).size.height, 28);
    // Asked again, the same view.
    EXPECT_EQ(flat->outlineView_rowViewForItem(Outline(flat), Outline(flat)->itemAtRow(0)), header);
    EXPECT_NE(qo_cast<RV_TListRowView>(Outline(flat)->rowViewAtRow_makeIfNecessary(1, true)), nullptr);

    rovantest::ListViewHost::Options options;
    // Grouped by kind, the list has a header row for each group in place of the single one at the
    // top.
    options.groupBy = 'kipl';
    RV_TListViewController* grouped = Host(FolderWith("grouped", {"a.txt", "b.png", "sub/"}), true, options);
    RV_TListView* outline = Outline(grouped);
    int groups = 0;
    for (QOInteger row = 0; row < outline->numberOfRows(); row++) {
        // Level 0 holds the groups; the items below them are deeper and are skipped.
        if (outline->levelForRow(row) != 0) continue;
        groups++;
        auto* group = qo_cast<RV_TListHeaderRowView>(outline->rowViewAtRow_makeIfNecessary(row, true));
        ASSERT_NE(group, nullptr) << row;
        EXPECT_TRUE(group->isGroupHeader());
        EXPECT_EQ(group->node(), ListViewItemNode(outline->itemAtRow(row)));
        EXPECT_EQ(Text(group->identifier()), "listGroupHeaderRowView");
        EXPECT_EQ(outline->rectOfRow(row).size.height, 28);
    }
    // Keeps the loop above from passing without having met a group.
    EXPECT_GE(groups, 2);
}

// ---------------------------------------------------------------------------------------------
// The column menu

struct MenuItemSeen {
    std::string title;
    // The identifier the item carries, by which the tests recognise it whatever its title says. It
    // is empty when the item has no string.
    std::string represented;
    bool checked;
};

// Splits the menu at its separators. It starts with one section and opens another at each
// separator, so two separators give three sections even when nothing stands between them: item,
// separator, separator becomes {item}, {}, {}.
std::vector<std::vector<MenuItemSeen>> Sections(QOMenu* menu) {
    std::vector<std::vector<MenuItemSeen>> sections(1);
    for (long i = 0; i < menu->numberOfItems(); i++) {
        QOMenuItem* item = menu->itemAtIndex(i);
        if (item->isSeparatorItem()) {
            sections.emplace_back();
            continue;
        }
        // A state of 1 is the check mark; any other state counts as unchecked.
        sections.back().push_back(
            {Text(item->title()), Text(qo_cast<QOString>(item->representedObject())), item->state() == 1});
    }
    return sections;
}

std::vector<std::string> Represented(const std::vector<MenuItemSeen>& items) {
    std::vector<std::string> names;
    for (const MenuItemSeen& item : items)
        names.push_back(item.represented);
    return names;
}

// A plain folder, with no cloud hooks set. The menu's first section lists the fixed columns, the
// second the metadata columns the folder's settings know, the third the suggestions. The two empty
// ones must still be there.
TEST_F(ListColumnSizing, TheColumnMenuOffersTheListsColumnsCheckedWhenShownWithoutCloudOrSharingItems) {
    RV_TListViewController* c = Host();
    QOMenu* menu = c->menuForColumnHeaders();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Text(menu->title()), "contextMenu");
    EXPECT_EQ(menu->_delegateObject(), c);
    EXPECT_TRUE(menu->_condensesSeparators());
    EXPECT_EQ(menu->_menuPluginInsertionMode(), 1);
    EXPECT_EQ(menu->font(), Column(c, 'dnam')->headerCell()->font());
    const auto sections = Sections(menu);
    ASSERT_EQ(sections.size(), 3u);
    // No name column, no cloud status, no sharing items; the order of the table.
    EXPECT_EQ(Represented(sections[0]),
              (std::vector<std::string>{"dateModified", "dateCreated", "dateLastOpened", "dateAdded", "size",
                                        "kind", "version", "comments", "label"}));
    for (const MenuItemSeen& item : sections[0]) {
        SCOPED_TRACE(item.represented);
        const bool shown =
            item.represented == "dateModified" || item.represented == "size" || item.represented == "kind";
        EXPECT_EQ(item.checked, shown);
    }
    EXPECT_EQ(sections[0][0].title, Text(LocalizedStringOrKey(KFSTR("N169.30")).StringRef()));
    EXPECT_TRUE(sections[1].empty());
    EXPECT_TRUE(sections[2].empty()) << "a plain folder has no suggestions";
    // Separators have no target and are left out. The other items act on the controller itself and
    // not on whatever has the focus.
    for (long i = 0; i < menu->numberOfItems(); i++)
        if (!menu->itemAtIndex(i)->isSeparatorItem()) { EXPECT_EQ(menu->itemAtIndex(i)->target(), c); }

    // Choosing an item flips its column through the view settings.
    QOMenuItem* kind = menu->itemAtIndex(5);
    ASSERT_EQ(Text(qo_cast<QOString>(kind->representedObject())), "kind");
    // Sent through the application with the item's own action and target, as a click would do, so
    // the wiring is tested along with the method.
    QOApp->sendAction_to_from(kind->action(), kind->target(), kind);
    EXPECT_TRUE(Column(c, 'kipl')->isHidden());
    // The menu is built again on each call, so its check mark follows the column's new state.
    EXPECT_FALSE(Sections(c->menuForColumnHeaders())[0][5].checked);
    RV_TListViewController* second = Host(fFolder);
    EXPECT_TRUE(Column(second, 'kipl')->isHidden());
}

TEST_F(ListColumnSizing, InTheCloudDriveTheStatusItemShowsButTheSharingItemsStayAway) {
    // The second hook answers true for any folder, which makes this ordinary one count as part of
    // the cloud drive. TearDown clears the hooks again.
    RVStandardViewSettingsSeams::SetNimbraTestHooks({nullptr, [](const TRENode&) { return true; }, nullptr});
    RV_TListViewController* c = Host();
    const std::vector<std::string> fixed = Represented(Sections(c->menuForColumnHeaders())[0]);
    EXPECT_EQ(std::count(fixed.begin(), fixed.end(), "ubiquity"), 1);
    for (const char* sharing : {"shareOwner", "shareLastEditor", "invitationStatus"})
        EXPECT_EQ(std::count(fixed.begin(), fixed.end(), sharing), 0) << sharing;
    // The status item comes between the kind, at 5, and the version, which moves from 6 to 7.
    EXPECT_EQ(fixed[6], "ubiquity");
}

TEST_F(ListColumnSizing, SuggestionsFollowThePathAndAKnownColumnIsOfferedOnceInTheMiddle) {
    struct Case {
        const char* folder;
        std::vector<std::string> suggested;
    };
    const std::vector<std::string> music = {
        "kMDItemAlbum",        "kMDItemAuthors",    "kMDItemDurationSeconds", "kMDItemRecordingYear",
        "kMDItemMusicalGenre", "kMDItemStarRating", "kMDItemTitle",           "kMDItemAudioTrackNumber"};
    const std::vector<std::string> pictures = {"kMDItemPixelDimensions", "kMDItemResolutionDimensions"};
    const Case cases[] = {
        {"Music", music},
        {"Music/Live", music},
        {"Movies", {"kMDItemPixelDimensions", "kMDItemDurationSeconds", "kMDItemTitle", "kMDItemCodecs"}},
        {"Images", pictures},
        {"Pictures", pictures},
        // Plain substring tests: no rule for a videos folder, and "/Music" inside a name counts.
        {"Videos", {}},
        {"My Music", {}},
        {"Musical", music},
    };
    // The folders have different names, so the cases need no Reset between them: no case reads
    // settings that another has stored.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.folder);
        RV_TListViewController* c = Host(Folder(k.folder));
        std::vector<std::string> suggested;
        for (const TString& name : c->suggestedAttributes())
            suggested.push_back(Text(name.StringRef()));
        EXPECT_EQ(suggested, k.suggested);
        const auto sections = Sections(c->menuForColumnHeaders());
        ASSERT_EQ(sections.size(), 3u);
        // The menu must take the controller's suggestions over in the same order, with nothing
        // added or left out.
        EXPECT_EQ(Represented(sections[2]), k.suggested);
        for (const MenuItemSeen& item : sections[2])
            EXPECT_EQ(item.title,
                      Text(UGlimraAttribute::DisplayName(TString(item.represented.c_str())).StringRef()));
    }

    // A metadata column the folder's settings know goes in the middle, checked while shown, and is
    // not suggested again.
    RV_TListViewController* c = Host(Folder("Music"));
    const TSortBy album = IdentifierToSortBy(KFSTR("kMDItemAlbum"), 'dnam');
    // Adding the column to the folder's settings is enough for the open list to gain it, as the
    // next line requires.
    c->viewSettings()->addGlimraListViewColumn(album);
    ASSERT_NE(Column(c, album), nullptr);
    auto sections = Sections(c->menuForColumnHeaders());
    ASSERT_EQ(sections[1].size(), 1u);
    EXPECT_EQ(sections[1][0].represented, "kMDItemAlbum");
    EXPECT_EQ(sections[1][0].checked, !Column(c, album)->isHidden());
    // Album is the first suggestion for music. Once it stands in the middle section the other
    // seven keep their order.
    std::vector<std::string> rest(music.begin() + 1, music.end());
    EXPECT_EQ(Represented(sections[2]), rest);
}

TEST_F(ListColumnSizing, ChoosingAMetadataItemAddsOrTogglesItsColumn) {
    RV_TListViewController* c = Host(Folder("Music"));
    const TSortBy genre = IdentifierToSortBy(KFSTR("kMDItemMusicalGenre"), 'dnam');
    ASSERT_EQ(Column(c, genre), nullptr);
    // Picks an item by its identifier from a freshly built menu. That is needed because a chosen
    // column moves from the suggestions to the middle section. When no item matches the result is
    // false, and the ASSERT around the call stops the test.
    auto choose = [&](const char* represented) {
        QOMenu* menu = c->menuForColumnHeaders();
        for (long i = 0; i < menu->numberOfItems(); i++) {
            QOMenuItem* item = menu->itemAtIndex(i);
            if (Text(qo_cast<QOString>(item->representedObject())) == represented) {
                QOApp->sendAction_to_from(item->action(), item->target(), item);
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(choose("kMDItemMusicalGenre"));
    ASSERT_NE(Column(c, genre), nullptr);
    // Whether a new column starts out shown is read and not assumed; the second choice must then
    // turn it into the opposite.
    const bool shown = !Column(c, genre)->isHidden();
    // The column exists by now, so the same item flips its visibility and does not add it a second
    // time.
    ASSERT_TRUE(choose("kMDItemMusicalGenre"));
    EXPECT_EQ(!Column(c, genre)->isHidden(), !shown);
    // This list was opened on a folder that fFolder does not hold, so the folder is asked from the
    // controller.
    RV_TListViewController* second = Host(c->target());
    ASSERT_NE(Column(second, genre), nullptr);
    EXPECT_EQ(!Column(second, genre)->isHidden(), !shown);

    // The last-used date of a search's suggestions is the list's own date-last-opened column.
    const bool lastOpened = !Column(c, 'ludt')->isHidden();
    // The Music suggestions hold no such item, so one is built by hand and given straight to the
    // action.
    TQORef<QOMenuItem> item = AdoptQORef(
        (new QOMenuItem)
            ->initWithTitle_action_keyEquivalent(QOSTR("x"), QOSel("cmdGlimraAttribute:"), QOSTR("")));
    item->setRepresentedObject(QOSTR("kMDItemLastUsedDate"));
    c->cmdGlimraAttribute(item.get());
    // The identifier leads to the column the list already has, so that one is flipped.
    EXPECT_EQ(!Column(c, 'ludt')->isHidden(), !lastOpened);
}

TEST_F(ListColumnSizing, TheContextMenuIsAboutTheTargetTheClickedRowOrTheSelection) {
    fFolder = FolderWith("context", {"a.txt", "b.txt", "c.txt"});
    RV_TListViewController* c = Host(fFolder, true);
    RV_TListView* outline = Outline(c);
    // The header row and three files: the files are rows 1 to 3.
    ASSERT_EQ(outline->numberOfRows(), 4);
    auto node = [&](QOInteger row) { return ListViewItemNode(outline->itemAtRow(row)); };
    bool container = false;
    // A click outside the rows, given as -1, is about the folder itself, and the flag tells the
    // caller so.
    EXPECT_EQ(c->contextMenuNodesForClickedRow(-1, &container), TRENodeVector{fFolder});
    EXPECT_TRUE(container);
    c->setSelectedNodes_byExtendingSelection({node(1), node(2)}, false);
    // Row 3 is not among the selected rows 1 and 2, so the menu is about it alone and the
    // selection is left aside.
    EXPECT_EQ(c->contextMenuNodesForClickedRow(3, &container), TRENodeVector{node(3)});
    EXPECT_FALSE(container);
    // Row 2 belongs to the selection, so the menu covers all of it, in row order.
    EXPECT_EQ(c->contextMenuNodesForClickedRow(2, &container), (TRENodeVector{node(1), node(2)}));
    EXPECT_FALSE(container);
}

// ---------------------------------------------------------------------------------------------
// Drag source and column moves

TEST_F(ListColumnSizing, ADragRecordsItsNodesTheRootLevelFlagAndThePlaceholder) {
    fFolder = FolderWith("drag", {"a.txt", "b.txt", "sub/", "sub/inner.txt"});
    RV_TListViewController* c = Host(fFolder, true);
    RV_TListView* outline = Outline(c);
    const TRENode a = nodetest::NodeAt(fDir.path() / "drag/a.txt");
    const TRENode b = nodetest::NodeAt(fDir.path() / "drag/b.txt");
    // The subfolder is never disclosed here; an item made for a node inside it is enough for the
    // drag.
    const TRENode inner = nodetest::NodeAt(fDir.path() / "drag/sub/inner.txt");
    QOPasteboard* pasteboard = QOPasteboard::generalPasteboard();

    struct Case {
        const char* what;
        std::vector<QOObject*> items;
        TRENodeVector nodes;
        bool atRoot;
    };
    const Case cases[] = {
        {"two rows of the folder", {ListViewItemForNode(a), ListViewItemForNode(b)}, {a, b}, true},
        {"an item without a node is skipped", {QOSTR("x"), ListViewItemForNode(b)}, {b}, true},
        {"a row inside a subfolder", {ListViewItemForNode(a), ListViewItemForNode(inner)}, {a, inner}, false},
        {"the header row", {ListViewItemForNode(c->fakeHeaderRowNode())}, {c->fakeHeaderRowNode()}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        pasteboard->clearContents();
        // The flag starts at the opposite of the expected value, so a drag that failed to set it
        // would be noticed.
        c->setNodesBeingDraggedAreAllAtTheRootLevel(!k.atRoot);
        QOArray* items = QOArray::array();
        // The array does not change in place: adding returns a new one, which must be assigned
        // back.
        for (QOObject* item : k.items)
            items = items->arrayByAddingObject(item);
        // A drag of the nodes begins from the browser view.
        EXPECT_TRUE(c->outlineView_writeItems_toPasteboard(outline, items, pasteboard));
        EXPECT_EQ(c->nodesBeingDragged(), k.nodes);
        // One node from a subfolder is enough to clear the flag, and the header row does not count
        // as an item of the root level.
        EXPECT_EQ(c->nodesBeingDraggedAreAllAtTheRootLevel(), k.atRoot);
        QOArray* types = pasteboard->types();
        ASSERT_EQ(types->count(), 1u);
        EXPECT_EQ(Text(qo_cast<QOString>(types->objectAtIndex(0))), Text(QOPasteboardTypeFileURL));
        // The pasteboard holds only an empty array under the file URL type, with the controller as
        // owner. The nodes themselves are kept by the controller.
        EXPECT_EQ(pasteboard->_owner(), c);
        auto* placeholder = qo_cast<QOArray>(pasteboard->propertyListForType(QOPasteboardTypeFileURL));
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->count(), 0u);
        // Let go: the drag ends and the controller keeps no dragged nodes.
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseUp, QOZeroPoint, nullptr));
        EXPECT_TRUE(c->nodesBeingDragged().empty());
    }

    // Nothing to drag: refused, the flag down, the pasteboard untouched.
    pasteboard->clearContents();
    // Raised beforehand, so that a refused drag is seen to lower it.
    c->setNodesBeingDraggedAreAllAtTheRootLevel(true);
    EXPECT_FALSE(
        c->outlineView_writeItems_toPasteboard(outline, QOArray::arrayWithObject(QOSTR("x")), pasteboard));
    // The only item has no node. Skipping it leaves nothing to drag, and the refusal must not keep
    // nodes from an earlier case.
    EXPECT_TRUE(c->nodesBeingDragged().empty());
    EXPECT_FALSE(c->nodesBeingDraggedAreAllAtTheRootLevel());
    EXPECT_EQ(pasteboard->types()->count(), 0u);
    // No drop is in progress.
    EXPECT_EQ(c->outlineView_validateDrop_proposedItem_proposedChildIndex(outline, nullptr, nullptr, -1),
              QODragOperationNone);
    EXPECT_FALSE(c->outlineView_acceptDrop_item_childIndex(outline, nullptr, nullptr, -1));
}

TEST_F(ListColumnSizing, ColumnMovesKeepTheNameColumnFirstAndAreWrittenInTheirNewOrder) {
    RV_TListViewController* c = Host();
    RV_TListView* outline = Outline(c);
    struct Move {
        QOInteger from, to;
        bool allowed;
    };
    // A move is refused when either end is column 0, even from 0 to 0, which keeps the name column
    // in place. Moves among the other columns are allowed both ways.
    for (const Move& m :
         {Move{0, 2, false}, Move{2, 0, false}, Move{0, 0, false}, Move{1, 3, true}, Move{3, 1, true}})
        EXPECT_EQ(c->outlineView_shouldReorderColumn_toColumn(outline, m.from, m.to), m.allowed)
            << m.from << " to " << m.to;

    // The user drops the kind column next to the name column.
    const QOInteger kind = IndexOf(c, 'kipl');
    // The kind column must start further out than 1, or the move below would change nothing.
    ASSERT_GT(kind, 1);
    outline->moveColumn_toColumn(kind, 1);
    EXPECT_EQ(IndexOf(c, 'kipl'), 1);
    // The flag that marks the list's own moves is down, so this one counts as the user's and is
    // written.
    EXPECT_FALSE(c->updatingColumns());
    const std::vector<TSortBy> order = c->viewSettings()->columnPropertiesInOrder();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], TSortBy('dnam'));
    EXPECT_EQ(order[1], TSortBy('kipl'));
    RV_TListViewController* second = Host(fFolder);
    EXPECT_EQ(IndexOf(second, 'kipl'), 1);
    EXPECT_EQ(IndexOf(second, 'dnam'), 0);

    // Moves the list makes itself are not written.
    c->setUpdatingColumns(true);
    outline->moveColumn_toColumn(IndexOf(c, 'logs'), 1);
    c->setUpdatingColumns(false);
    // The table now has the size column at 1, while the settings still name the kind column there:
    // the move made under the flag was not stored.
    EXPECT_EQ(c->viewSettings()->columnPropertiesInOrder()[1], TSortBy('kipl'));
}

// ---------------------------------------------------------------------------------------------
// The where-from field

TEST(ListWhereFromField, TheRemoveItemGoesSecondWithTheCountsPluralTitle) {
    struct Case {
        uint64_t urls;
        bool handler;
        const char* title; // null: the menu is left alone
    };
    const Case cases[] = {
        {0, true, nullptr},
        {3, false, nullptr},
        {1, true, "Remove Download Address"},
        {2, true, "Remove 2 Download Addresses"},
        {1234, true, "Remove 1,234 Download Addresses"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.urls) + (k.handler ? " with handler" : ""));
        // Each case drains its own temporary objects, and the captured counters live just as long
        // as the field that refers to them.
        QOAutoreleasePool pool;
        TQORef<RV_TWhereFromTextField> field = AdoptQORef(static_cast<RV_TWhereFromTextField*>(
            (new RV_TWhereFromTextField)->initWithFrame(QOMakeRect(0, 0, 200, 20))));
        int removed = 0;
        RV_TMenuItem* validated = nullptr;
        // An item is added only when there is at least one address and a handler to remove it. The
        // first two cases each lack one of these.
        field->setNumURLs(k.urls);
        if (k.handler) field->setRemoveURLHandler([&] { removed++; });
        field->setRemoveURLValidator([&](RV_TMenuItem* item) {
            validated = item;
            return true;
        });
        TQORef<QOMenu> menu = AdoptQORef((new QOMenu)->initWithTitle(QOSTR("")));
        menu->addItemWithTitle_action_keyEquivalent(QOSTR("Copy"), QOSel("copy:"), QOSTR(""));
        menu->addItemWithTitle_action_keyEquivalent(QOSTR("Paste"), QOSel("paste:"), QOSTR(""));
        // The menu passed in is changed in place and returned, not copied.
        EXPECT_EQ(field->textView_menu_forEvent_atIndex(nullptr, menu.get(), nullptr, 0), menu.get());
        if (!k.title) {
            EXPECT_EQ(menu->numberOfItems(), 2);
            continue;
        }
        ASSERT_EQ(menu->numberOfItems(), 3);
        // Index 1 puts the new item between Copy and Paste.
        auto* item = qo_cast<RV_TMenuItem>(menu->itemAtIndex(1));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Text(item->title()), k.title);
        EXPECT_EQ(Text(item->keyEquivalent()), "");
        EXPECT_TRUE(item->validateUserInterfaceItem(item));
        // The validator receives the very item that is being validated, so it can adjust it.
        EXPECT_EQ(validated, item);
        // Invoking the item runs the field's handler, and exactly once.
        item->invokeGlue(nullptr);
        EXPECT_EQ(removed, 1);
    }
}

// The same item, reached this time through the context menu of the text view that edits the field,
// and not by calling the delegate method directly.
TEST(ListWhereFromField, TheFieldEditorsContextMenuGetsTheRemoveItemWhileTheFieldIsEdited) {
    QOAutoreleasePool pool;
    TQORef<QOWindow> window = AdoptQORef(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(
                QOMakeRect(100, 100, 300, 100), QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
    TQORef<RV_TWhereFromTextField> field = AdoptQORef(static_cast<RV_TWhereFromTextField*>(
        (new RV_TWhereFromTextField)->initWithFrame(QOMakeRect(10, 10, 200, 22))));
    field->setEditable(true);
    field->setStringValue(QOSTR("https://example.org/a"));
    window->contentView()->addSubview(field.get());
    window->makeKeyAndOrderFront(nullptr);
    field->setNumURLs(1);
    int removed = 0;
    field->setRemoveURLHandler([&] { removed++; });
    // Only a field that is first responder has an editor; before this call currentEditor would
    // give nothing to ask for a menu.
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    QOTextView* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    QOMenu* menu =
        editor->menuForEvent(toolkittest::Mouse(QOEventTypeRightMouseDown, {20, 20}, window.get()));
    ASSERT_NE(menu, nullptr);
    bool found = false;
    for (long i = 0; i < menu->numberOfItems(); i++)
        if (Text(menu->itemAtIndex(i)->title()) == "Remove Download Address") {
            found = true;
            // The item stands second, or first when the menu holds nothing else: with one item the
            // smaller of 1 and 0 is 0.
            EXPECT_EQ(i, std::min<long>(1, menu->numberOfItems() - 1));
            qo_cast<RV_TMenuItem>(menu->itemAtIndex(i))->invokeGlue(nullptr);
        }
    EXPECT_TRUE(found);
    // A count of one also shows that the item was not offered twice, since the loop invokes each
    // match.
    EXPECT_EQ(removed, 1);
    window->orderOut(nullptr);
}

} // namespace
