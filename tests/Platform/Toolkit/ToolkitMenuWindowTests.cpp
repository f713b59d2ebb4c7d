// Menus on screen, run on the offscreen backend: the menu window's rows and where it opens, the
// tracking loop's mouse and key handling (choosing by press-drag-release, by two clicks, by the
// arrows and Return, by typing; Escape and a press outside close without an action; submenus),
// and key equivalents as menus show them.

#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOMenuWindow.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Platform/Toolkit/QOToolTipWindow.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using toolkittest::Adopt;
using toolkittest::Key;
using toolkittest::MakeObject;
using toolkittest::Mouse;

namespace {

// Scripted input drives real menu windows and tool tips here, and the tests check what was chosen,
// where the windows stood and that nothing stayed open. Opening a menu runs a nested tracking loop
// that returns once the menu has closed, so a test queues its events first, or schedules a block
// in the event tracking mode to act while the menu is up. Menu items report to a shared target
// that records tags and counts openings and closings. Click points come from a separate menu view
// laid out like the menu on screen. The tool tip tests send moves directly and advance a fake
// clock instead.
class TMwTarget : public QOObject, public QOMenuDelegate {
    QO_CLASS(TMwTarget, QOObject)
public:
    // The cast is unchecked, so this action may be given to menu items only. It records the tag,
    // not the index: Beta stands at index 1 but is recorded as 2.
    void pick(QOObject* sender) { picked.push_back(static_cast<QOMenuItem*>(sender)->tag()); }
    void menuWillOpen(QOMenu*) override { opened++; }
    void menuDidClose(QOMenu*) override { closed++; }
    std::vector<long> picked;
    int opened = 0, closed = 0;
};
// The name registered for pick has to match the selector that add() gives the items; otherwise the
// target would not answer it and validation would disable them.
QO_DEFINE_CLASS(TMwTarget, QOObject)
QO_METHOD(pick, "pick:")
QO_METHOD(menuWillOpen, "menuWillOpen:")
QO_METHOD(menuDidClose, "menuDidClose:")
QO_END_CLASS

// A view that opens its context menu from a mouse-down, as views do.
class TMwMenuView : public QOView {
    QO_CLASS(TMwMenuView, QOView)
public:
    // Not owned: the fixture's strong reference keeps the menu alive. It has to be set before a
    // mouse-down reaches the view.
    QOMenu* contextMenu = nullptr;
    // The pop-up call tracks the menu until it closes, so sending a mouse-down to this view does
    // not return before then. The drags and releases that follow must already be in the queue.
    void mouseDown(QOEvent* event) override {
        QOMenu::popUpContextMenu_withEvent_forView(contextMenu, event, this);
    }
};
QO_DEFINE_CLASS(TMwMenuView, QOView)
QO_END_CLASS

class ToolkitMenuWindowTest : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // The switch is static and outlives the fixture object, so TearDown turns it off again.
        // The tests below need real menu windows to measure and click.
        QOMenuTracking::_SetOpensOnScreen(true);
        window = toolkittest::MakeWindow({{100, 100}, {400, 300}});
        window->makeKeyAndOrderFront(nullptr);
        target = MakeObject<TMwTarget>();
        menu = Adopt((new QOMenu)->initWithTitle(QOSTR("Menu")));
        menu->setDelegate(target);
        add(menu, "Alpha", 1);
        add(menu, "Beta", 2);
        // The item keeps its explicit target, which does not answer this selector, so validation
        // disables it. That gives the tables a row which clicks and arrows must pass over.
        add(menu, "Disabled", 3)->setAction(QOSel("nobodyAnswers:"));
        menu->addItem(QOMenuItem::separatorItem());
        add(menu, "Gamma", 4);
        QOMenuItem* more = add(menu, "More", 5);
        // With its action cleared, the item is there just to open its submenu, and validation
        // keeps it enabled because of that submenu.
        more->setAction(QOSel());
        submenu = Adopt((new QOMenu)->initWithTitle(QOSTR("More")));
        // Tags 51 and 52 cannot be mistaken for those of the top level, so a recorded pick also
        // tells which menu it came from.
        add(submenu, "Inner one", 51);
        add(submenu, "Inner two", 52);
        menu->setSubmenu_forItem(submenu, more);
        // The rows as the menu window lays them out.
        layout = Adopt((new QOMenuView)->initWithMenu(menu));
    }
    void TearDown() override {
        QOMenuTracking::_SetOpensOnScreen(false);
        window->orderOut(nullptr);
        ToolkitFixture::TearDown();
    }
    // Gives the item an explicit target, so validation does not depend on the responder chain, and
    // no key equivalent. The returned item belongs to the menu, and callers use it to override the
    // action.
    QOMenuItem* add(QOMenu* m, const char* title, long tag) {
        QOMenuItem* item = m->addItemWithTitle_action_keyEquivalent(QOString::stringWithUTF8String(title),
                                                                    QOSel("pick:"), QOSTR(""));
        item->setTarget(target);
        item->setTag(tag);
        return item;
    }
    // The middle of an item's row when the menu opens with its top-left at `origin` (window
    // coordinates of the test window).
    QOPoint rowPoint(QOPoint origin, long index) const {
        // Row rectangles count y downwards from the menu's top, while window coordinates count
        // upwards, hence the subtraction. With an origin y of 250 and a row from 5 to 25, the
        // middle is 250 - 15 = 235. The 20 added to x keeps the point clear of the left edge.
        const QORect r = layout->rectOfItemAtIndex(index);
        return {origin.x + 20, origin.y - (r.origin.y + r.size.height / 2)};
    }
    // Appends to the end of the queue, so the tracking loop reads the events in the order they
    // were posted.
    void post(QOEvent* event) { QOApp->postEvent_atStart(event, false); }

    QOStrong<QOWindow> window;
    QOStrong<TMwTarget> target;
    QOStrong<QOMenu> menu, submenu;
    // Built once in SetUp, and rowPoint() rests on it. A test that hides items or adds key
    // equivalents to check the layout builds a new view instead.
    QOStrong<QOMenuView> layout;
};

// Command reads as Ctrl, Control as Super and Option as Alt. An upper-case letter implies Shift,
// so "O" with Command gives Ctrl+Shift+O while "o" gives Ctrl+O. Ordinary letters are shown in
// upper case, but the accented one stays as it is.
TEST(ToolkitMenuKeyLabels, KeyEquivalentsReadAsLinuxUsersTypeThem) {
    const QOEventModifierFlags cmd = QOEventModifierFlagCommand, shift = QOEventModifierFlagShift,
                               opt = QOEventModifierFlagOption, ctl = QOEventModifierFlagControl;
    struct Case {
        std::u16string key;
        QOEventModifierFlags mask;
        std::string label;
    } cases[] = {
        {u"", cmd, ""},
        {u"o", cmd, "Ctrl+O"},
        {u"O", cmd, "Ctrl+Shift+O"},
        {u".", cmd | shift, "Ctrl+Shift+."},
        {u"1", ctl, "Super+1"},
        {u"[", cmd | opt, "Ctrl+Alt+["},
        {u"\x7F", cmd, "Ctrl+BackSpace"},
        {u"\uF728", 0, "Delete"},
        {u"\uF700", cmd | opt, "Ctrl+Alt+Up"},
        {u"\uF70F", 0, "F12"},
        {u"\r", cmd, "Ctrl+Return"},
        {u"\x1B", 0, "Esc"},
        {u" ", ctl, "Super+Space"},
        {u"\u00E9", cmd, "Ctrl+\u00E9"},
    };
    for (const Case& c : cases) {
        // The length is passed along with the characters, so the empty key becomes an empty
        // string. It yields an empty label even though its mask holds Command, and a null key does
        // the same.
        QOString* key = QOString::stringWithCharacters(c.key.data(), c.key.size());
        EXPECT_EQ(QOMenuKeyEquivalentLabel(key, c.mask), c.label) << c.label;
    }
    EXPECT_EQ(QOMenuKeyEquivalentLabel(nullptr, cmd), "");
}

TEST_F(ToolkitMenuWindowTest, RowsSkipHiddenItemsAndSeparatorsAreThin) {
    QOMenuView* view = layout;
    const QORect alpha = view->rectOfItemAtIndex(0), beta = view->rectOfItemAtIndex(1),
                 sep = view->rectOfItemAtIndex(3), gamma = view->rectOfItemAtIndex(4);
    EXPECT_EQ(alpha.origin.y, 5);
    EXPECT_EQ(beta.origin.y, QORectGetMaxY(alpha));
    EXPECT_EQ(sep.size.height, 11);
    EXPECT_EQ(gamma.origin.y, QORectGetMaxY(sep));
    // One unit below Beta's top already counts as Beta, though Alpha ends exactly there. A point
    // left of the view hits no row, even at a valid height.
    EXPECT_EQ(view->indexOfItemAtPoint({10, beta.origin.y + 1}), 1);
    EXPECT_EQ(view->indexOfItemAtPoint({-1, beta.origin.y + 1}), -1);
    // A hidden item keeps its index but gets a zero rectangle, so lookups still go by menu index.
    // The Disabled item, still index 2, moves up to where Alpha ends.
    menu->itemAtIndex(1)->setHidden(true);
    auto again = Adopt((new QOMenuView)->initWithMenu(menu));
    EXPECT_EQ(again->rectOfItemAtIndex(1), QOZeroRect);
    EXPECT_EQ(again->rectOfItemAtIndex(2).origin.y, QORectGetMaxY(alpha));
    // A key equivalent widens the menu.
    auto plainWidth = layout->frame().size.width;
    menu->itemAtIndex(0)->setKeyEquivalent(QOSTR("."));
    menu->itemAtIndex(0)->setKeyEquivalentModifierMask(QOEventModifierFlagCommand | QOEventModifierFlagShift);
    auto keyed = Adopt((new QOMenuView)->initWithMenu(menu));
    EXPECT_GT(keyed->frame().size.width, plainWidth);
}

// One table of scripted input: the events queued before the menu opens (from no mouse-down: a
// keyboard or click opening) and the item whose action runs.
TEST_F(ToolkitMenuWindowTest, TrackingChoosesByClicksKeysAndTypingAndClosesWithoutAnAction) {
    const QOPoint origin{50, 250};
    struct Case {
        const char* name;
        std::function<void()> script;
        std::vector<long> picked;
    };
    // Each character becomes one key-down without modifiers. Arrow keys are the private-use
    // characters F700 to F703: Up, Down, Left and Right.
    auto keys = [this](std::u16string chars) {
        for (char16_t c : chars)
            post(Key(c, 0, window));
    };
    Case cases[] = {
        {"a click on an item chooses it",
         [&] {
             post(Mouse(QOEventTypeMouseMoved, rowPoint(origin, 1), window, 0, 0));
             post(Mouse(QOEventTypeLeftMouseDown, rowPoint(origin, 1), window));
             post(Mouse(QOEventTypeLeftMouseUp, rowPoint(origin, 1), window));
         },
         {2}},
        {"a click on a disabled item or a separator chooses nothing; Escape closes",
         [&] {
             // Neither click closes the menu, so the script needs the Escape at its end; without
             // it the loop would go on waiting for input.
             post(Mouse(QOEventTypeLeftMouseDown, rowPoint(origin, 2), window));
             post(Mouse(QOEventTypeLeftMouseUp, rowPoint(origin, 2), window));
             post(Mouse(QOEventTypeLeftMouseDown, rowPoint(origin, 3), window));
             post(Mouse(QOEventTypeLeftMouseUp, rowPoint(origin, 3), window));
             keys(u"\x1B");
         },
         {}},
        {"a press outside closes without an action",
         [&] {
             post(Mouse(QOEventTypeLeftMouseDown, {origin.x - 30, origin.y + 10}, window));
         },
         {}},
        {"Down skips the disabled item and the separator; Return chooses",
         [&] { keys(u"\uF701\uF701\uF701\r"); },
         {4}},
        {"Up from the top wraps to the last item; Space chooses Gamma above it",
         [&] { keys(u"\uF700\uF700 "); },
         {4}},
        {"Right opens the submenu on its first item, Down and keypad Enter choose in it",
         [&] { keys(u"\uF701\uF701\uF701\uF701\uF703\uF701\x03"); },
         {52}},
        {"Left closes the submenu; the highlight stays on its item",
         [&] { keys(u"\uF700\uF703\uF702\uF700\r"); },
         {4}},
        {"typing selects by title", [&] { keys(u"be\r"); }, {2}},
        {"typing without a match keeps the highlight", [&] { keys(u"g\u00DF\r"); }, {4}},
        {"Escape closes without an action", [&] { keys(u"\uF701\x1B"); }, {}},
    };
    // Tracing "Down skips": the first Down lights Alpha, the second Beta, and the third passes
    // indexes 2 and 3 to reach Gamma, so Return records 4. In the submenu case four Downs reach
    // More, Right lights Inner one, Down lights Inner two, and Enter records 52.
    for (Case& c : cases) {
        target->picked.clear();
        // The counter runs on across the cases, so each one compares against its own starting
        // value.
        const int closedBefore = target->closed;
        // The script only fills the queue; the pop-up call after it consumes the events.
        c.script();
        const bool chose = menu->popUpMenuPositioningItem_atLocation_inView(nullptr, origin, nullptr);
        EXPECT_EQ(target->picked, c.picked) << c.name;
        // The return value tells whether an item was chosen, so it is false for Escape and for a
        // press outside.
        EXPECT_EQ(chose, !c.picked.empty()) << c.name;
        EXPECT_EQ(target->closed, closedBefore + 1) << c.name << ": the close is told once";
        EXPECT_FALSE(menu->_isOpen()) << c.name;
        EXPECT_FALSE(submenu->_isOpen()) << c.name;
        EXPECT_TRUE(QOMenuTracking::_OpenWindows().empty()) << c.name;
        EXPECT_EQ(window->childWindows()->count(), 0u) << c.name;
        // Drops whatever a case left unread, so that it cannot steer the next case's menu.
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
    }
}

TEST_F(ToolkitMenuWindowTest, PressDragReleaseChoosesOnReleaseAndAClickLeavesTheMenuOpen) {
    auto view = toolkittest::MakeView<TMwMenuView>({{0, 0}, {400, 300}});
    view->contextMenu = menu;
    window->contentView()->addSubview(view);
    const QOPoint origin{60, 200};
    // Press, drag onto Gamma, release there.
    post(Mouse(QOEventTypeLeftMouseDragged, rowPoint(origin, 1), window));
    // The button is still down from the press that opened the menu, so the row under the release
    // is the one chosen: Gamma, not Beta, which the drag crossed first.
    post(Mouse(QOEventTypeLeftMouseDragged, rowPoint(origin, 4), window));
    post(Mouse(QOEventTypeLeftMouseUp, rowPoint(origin, 4), window));
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, origin, window));
    EXPECT_EQ(target->picked, std::vector<long>{4});

    // A click: the release where the menu opened keeps it open; the next click on Beta chooses.
    target->picked.clear();
    // This release is at the very point of the press, so it counts as a click and leaves the menu
    // open. A second press and release is then needed to choose.
    post(Mouse(QOEventTypeLeftMouseUp, origin, window));
    post(Mouse(QOEventTypeLeftMouseDown, rowPoint(origin, 1), window));
    post(Mouse(QOEventTypeLeftMouseUp, rowPoint(origin, 1), window));
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, origin, window));
    EXPECT_EQ(target->picked, std::vector<long>{2});

    // Dragging onto an item and releasing off the menu closes it without an action.
    target->picked.clear();
    post(Mouse(QOEventTypeLeftMouseDragged, rowPoint(origin, 1), window));
    post(Mouse(QOEventTypeLeftMouseDragged, {origin.x - 40, origin.y + 40}, window));
    post(Mouse(QOEventTypeLeftMouseUp, {origin.x - 40, origin.y + 40}, window));
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, origin, window));
    EXPECT_TRUE(target->picked.empty());
    EXPECT_FALSE(menu->_isOpen());
    // An empty queue shows that the loop took the final release itself, leaving no stray mouse-up
    // for the view.
    EXPECT_EQ(QOApp->_queuedEventCount(), 0u);
}

TEST_F(ToolkitMenuWindowTest, HoveringASubmenuItemOpensItBesideTheItemAndAReleaseInItChooses) {
    const QOPoint origin{50, 250};
    post(Mouse(QOEventTypeMouseMoved, rowPoint(origin, 5), window, 0, 0));
    // The submenu's first row, beside the "More" row: checked while the loop runs.
    QORect subFrame{}, moreRow{};
    // The block is tied to the tracking mode, so it runs inside the pop-up call below, once the
    // loop waits for input. The locals it captures by reference are still alive then.
    QORunLoop::mainRunLoop()->performInModes(
        [&] {
            auto open = QOMenuTracking::_OpenWindows();
            // Two open windows mean the hover has opened the submenu; index 0 is the menu and
            // index 1 the submenu. Otherwise the click is still posted, at a point outside the
            // menu, which ends the loop and lets the expectations fail instead of hanging.
            if (open.size() == 2) {
                subFrame = open[1]->frame();
                const QORect row = open[0]->menuView()->rectOfItemAtIndex(5);
                // Turns a row measured from the top into a rectangle measured from the window's
                // bottom. In a window 150 high, a row ending at 120 has its lower edge at 150 -
                // 120 = 30.
                moreRow = open[0]->convertRectToScreen(
                    {{row.origin.x, open[0]->frame().size.height - QORectGetMaxY(row)}, row.size});
            }
            QOMenuView* inner = open.size() == 2 ? open[1]->menuView() : nullptr;
            const QORect r = inner ? inner->rectOfItemAtIndex(0) : QOZeroRect;
            const QOPoint inScreen = open.size() == 2
                                         ? QOPoint{subFrame.origin.x + 10,
                                                   QORectGetMaxY(subFrame) - r.origin.y - r.size.height / 2}
                                         : QOZeroPoint;
            // Mouse events are posted in the test window's coordinates even when they land on a
            // menu, so the point found on the screen is converted back.
            const QOPoint p = window->convertPointFromScreen(inScreen);
            post(Mouse(QOEventTypeLeftMouseDown, p, window));
            post(Mouse(QOEventTypeLeftMouseUp, p, window));
        },
        QORunLoopModes({kQOEventTrackingRunLoopMode}));
    menu->popUpMenuPositioningItem_atLocation_inView(nullptr, origin, nullptr);
    EXPECT_EQ(subFrame.origin.x, QORectGetMaxX(moreRow));
    // The submenu's top stands 5 above the More row because its own first row starts 5 below its
    // top. The two rows therefore line up.
    EXPECT_EQ(QORectGetMaxY(subFrame), QORectGetMaxY(moreRow) + 5);
    EXPECT_EQ(target->picked, std::vector<long>{51});
}

TEST_F(ToolkitMenuWindowTest, APopUpOpensOverItsPositioningItemAndCancelTrackingEndsTheLoop) {
    QOMenuItem* gamma = menu->itemAtIndex(4);
    const QOPoint at{80, 150};
    QORect frame{};
    QOMenuItem* lit = nullptr;
    QORunLoop::mainRunLoop()->performInModes(
        [&] {
            auto open = QOMenuTracking::_OpenWindows();
            if (!open.empty()) frame = open[0]->frame();
            // The highlight is read before cancelling, while the menu is still open. No input has
            // been posted, so it comes from the positioning item alone.
            lit = menu->highlightedItem();
            menu->cancelTracking();
        },
        QORunLoopModes({kQOEventTrackingRunLoopMode}));
    EXPECT_FALSE(menu->popUpMenuPositioningItem_atLocation_inView(gamma, at, nullptr));
    const QORect row = layout->rectOfItemAtIndex(4);
    const QOPoint screen = window->convertPointToScreen(at);
    EXPECT_EQ(frame.origin.x, screen.x);
    EXPECT_EQ(QORectGetMaxY(frame) - row.origin.y, screen.y) << "the item's row top stands at the location";
    EXPECT_EQ(lit, gamma);
    EXPECT_TRUE(target->picked.empty());
    EXPECT_EQ(target->closed, 1);
}

} // namespace

// -- Tool tips on screen.

namespace {

class ToolkitToolTipTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    void SetUp() override {
        ToolkitFakeClockFixture::SetUp();
        QOToolTips::_SetShowOnScreen(true);
        window = toolkittest::MakeWindow({{100, 100}, {400, 300}});
        window->orderFront(nullptr);
        tipped = toolkittest::MakeView({{10, 10}, {100, 50}});
        tipped->setToolTip(QOSTR("Shows the folder"));
        other = toolkittest::MakeView({{200, 10}, {100, 50}});
        other->setToolTip(QOSTR("Another tip"));
        window->contentView()->addSubview(tipped);
        window->contentView()->addSubview(other);
    }
    void TearDown() override {
        QOToolTips::_SetShowOnScreen(false);
        window->orderOut(nullptr);
        ToolkitFakeClockFixture::TearDown();
    }
    // Sent directly rather than queued, since no tracking loop is running to read the queue.
    void move(QOPoint p) { QOApp->sendEvent(Mouse(QOEventTypeMouseMoved, p, window, 0, 0)); }
    // Null while no tip is up, so the tests assert on it before they read the text.
    QOString* shownText() const {
        QOToolTipWindow* w = QOToolTips::_ShownWindow();
        return w ? w->text() : nullptr;
    }
    QOStrong<QOWindow> window;
    QOStrong<QOView> tipped, other;
};

TEST_F(ToolkitToolTipTest, ATipShowsAfterTheDelayBelowThePointerAndInputHidesIt) {
    // Taken before the first move, so both waits are measured from it. No tip at 0.4 but one at
    // 0.5 shows that the small move in between did not restart the delay.
    const double start = QOClockNow();
    move({30, 30});
    rovantest::SpinMainRunLoopUntilDate(start + 0.4);
    EXPECT_EQ(QOToolTips::_ShownWindow(), nullptr) << "not before the delay";
    move({32, 31}); // a small move over the same view keeps the time
    rovantest::SpinMainRunLoopUntilDate(start + 0.5);
    ASSERT_NE(shownText(), nullptr);
    EXPECT_TRUE(shownText()->isEqualToString(QOSTR("Shows the folder")));
    QOToolTipWindow* tip = QOToolTips::_ShownWindow();
    EXPECT_EQ(tip->parentWindow(), window.get());
    EXPECT_TRUE(tip->isVisible());
    const QOPoint pointer = window->convertPointToScreen({30, 30});
    // The tip is placed by the point where the wait began, (30, 30), not by the later move to (32,
    // 31). Its top edge is 20 below that point.
    EXPECT_EQ(tip->frame().origin.x, pointer.x);
    EXPECT_EQ(QORectGetMaxY(tip->frame()), pointer.y - 20) << "below the pointer";

    // Each kind of input hides it; a move onto another view's tip starts that one's delay.
    struct Case {
        const char* name;
        std::function<void()> input;
        const char* next; // the tip shown after a further delay, or null
    } cases[] = {
        {"a click",
         [&] {
             QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, {33, 30}, window));
         },
         nullptr},
        {"a key", [&] { QOApp->sendEvent(Key(u'a', 0, window)); }, nullptr},
        {"a move out of the view",
         [&] {
             move({150, 30});
         },
         nullptr},
        {"a move onto another tip",
         [&] {
             move({220, 30});
         },
         "Another tip"},
    };
    for (Case& c : cases) {
        // A point over neither view, which hides a tip left from before and makes the next move
        // enter the tipped view afresh.
        move({150, 150});
        move({30, 30});
        rovantest::SpinMainRunLoopFor(0.5);
        ASSERT_NE(QOToolTips::_ShownWindow(), nullptr) << c.name;
        // Holds the window, so its visibility can still be checked after it is no longer the shown
        // one.
        QOStrong<QOToolTipWindow> was(QOToolTips::_ShownWindow());
        c.input();
        EXPECT_EQ(QOToolTips::_ShownWindow(), nullptr) << c.name;
        EXPECT_FALSE(was->isVisible()) << c.name;
        EXPECT_EQ(window->childWindows()->count(), 0u) << c.name;
        // A full further delay passes. After the click and the key the pointer still rests on the
        // tipped view, yet no tip may return.
        rovantest::SpinMainRunLoopFor(0.5);
        if (c.next) {
            ASSERT_NE(shownText(), nullptr) << c.name;
            EXPECT_EQ(shownText()->utf8(), c.next) << c.name;
        } else {
            EXPECT_EQ(QOToolTips::_ShownWindow(), nullptr) << c.name << ": stays hidden";
        }
    }
}

TEST_F(ToolkitToolTipTest, NoTipWithoutAWindowThatShowsThem) {
    QOToolTips::_SetShowOnScreen(false);
    move({30, 30});
    // Twice the wait that is enough to show a tip when the switch is on.
    rovantest::SpinMainRunLoopFor(1);
    EXPECT_EQ(QOToolTips::_ShownWindow(), nullptr);
}

} // namespace

namespace {

TEST_F(ToolkitMenuWindowTest, APopUpButtonOpensWithItsChosenItemOverItAndAClickChoosesAnother) {
    auto popUp = Adopt((new QOPopUpButton)->initWithFrame({{40, 100}, {120, 24}}));
    for (const char* title : {"Name", "Date", "Size"})
        popUp->addItemWithTitle(QOString::stringWithUTF8String(title));
    popUp->setSelectedIndex(1);
    window->contentView()->addSubview(popUp);
    auto rows = Adopt((new QOMenuView)->initWithMenu(popUp->menu()));
    // The button's menu is laid out separately, so that the click can be computed before the menu
    // exists on screen.
    const QORect date = rows->rectOfItemAtIndex(1), size = rows->rectOfItemAtIndex(2);
    // The button's top-left corner in the window; the menu's top stands above it by the row's top.
    const QOPoint buttonTopLeft{40, 124};
    // The menu's top is Date's row offset above the button's top, and Size's middle is measured
    // down from there. If Date starts at 25 and Size spans 45 to 65, y is 124 + 25 - 55 = 94.
    const QOPoint onSize{buttonTopLeft.x + 20,
                         buttonTopLeft.y + date.origin.y - size.origin.y - size.size.height / 2};
    // Once the menu is open (the loop waits for input in the tracking mode): its frame is read,
    // then the press is released where it was (a click: the menu stays) and Size is clicked.
    const QOPoint press{100, 112};
    QORect frame{};
    QORunLoop::mainRunLoop()->performInModes(
        [&] {
            auto open = QOMenuTracking::_OpenWindows();
            if (!open.empty()) frame = open[0]->frame();
            post(Mouse(QOEventTypeLeftMouseUp, press, window));
            post(Mouse(QOEventTypeLeftMouseDown, onSize, window));
            post(Mouse(QOEventTypeLeftMouseUp, onSize, window));
        },
        QORunLoopModes({kQOEventTrackingRunLoopMode}));
    // Blocks until the menu closes; the block scheduled above runs meanwhile and supplies the rest
    // of the input.
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, press, window));
    const QOPoint screenTopLeft = window->convertPointToScreen(buttonTopLeft);
    EXPECT_EQ(frame.origin.x, screenTopLeft.x);
    EXPECT_EQ(QORectGetMaxY(frame) - date.origin.y, screenTopLeft.y)
        << "the chosen row's top at the button's top";
    EXPECT_EQ(popUp->selectedIndex(), 2);
}

} // namespace

// An ordinary item marked as a group header keeps its title and target but reads as a header:
// validation disables it, the arrows pass over it, a click on it chooses nothing, its key
// equivalent does nothing, and a copy keeps the mark. Cleared, it is an item like the others.
TEST_F(ToolkitMenuWindowTest, AGroupHeaderMarkMakesAnItemAHeaderUntilItIsCleared) {
    const QOPoint origin{50, 250};
    QOMenuItem* beta = menu->itemAtIndex(1);
    // The item's modifier mask is Command by default, so the Command-b sent below does match it.
    // Only the header mark makes the menu refuse the key.
    beta->setKeyEquivalent(QOSTR("b"));
    beta->_setIsGroupHeader(true);
    EXPECT_TRUE(beta->_isGroupHeader());
    EXPECT_TRUE(beta->isSectionHeader());
    EXPECT_EQ(beta->target(), target.get());
    // The enabled state is settled by validation, so the menu is updated after the mark is set and
    // again after it is cleared.
    menu->update();
    EXPECT_FALSE(beta->isEnabled());
    EXPECT_FALSE(menu->performKeyEquivalent(Key(u'b', QOEventModifierFlagCommand, window)));

    QOStrong<QOMenuItem> copy = QOStrong<QOMenuItem>::Adopt(static_cast<QOMenuItem*>(beta->copy()));
    EXPECT_TRUE(copy->_isGroupHeader());

    struct Case {
        const char* name;
        std::function<void()> script;
        std::vector<long> picked;
    };
    // The first Down lands on Alpha, index 0, so Return records 1. A second Down passes the
    // header, the disabled item and the separator at 1 to 3 and lands on Gamma, recording 4.
    Case marked[] = {
        {"Down from the top passes over the header", [&] { post(Key(u'\uF701', 0, window)); post(Key(u'\r', 0, window)); }, {1}},
        {"Down twice reaches the item after the header",
         [&] {
             for (char16_t c : std::u16string(u"\uF701\uF701\r")) post(Key(c, 0, window));
         },
         {4}},
        {"a click on the header chooses nothing",
         [&] {
             post(Mouse(QOEventTypeLeftMouseDown, rowPoint(origin, 1), window));
             post(Mouse(QOEventTypeLeftMouseUp, rowPoint(origin, 1), window));
             post(Key(u'\x1B', 0, window));
         },
         {}},
    };
    for (Case& c : marked) {
        target->picked.clear();
        c.script();
        menu->popUpMenuPositioningItem_atLocation_inView(nullptr, origin, nullptr);
        EXPECT_EQ(target->picked, c.picked) << c.name;
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
    }

    beta->_setIsGroupHeader(false);
    EXPECT_FALSE(beta->isSectionHeader());
    menu->update();
    EXPECT_TRUE(beta->isEnabled());
    target->picked.clear();
    // The same press and release that chose nothing under the mark now record 2. No Escape is
    // queued, because choosing an item ends the loop.
    post(Mouse(QOEventTypeLeftMouseDown, rowPoint(origin, 1), window));
    post(Mouse(QOEventTypeLeftMouseUp, rowPoint(origin, 1), window));
    menu->popUpMenuPositioningItem_atLocation_inView(nullptr, origin, nullptr);
    EXPECT_EQ(target->picked, std::vector<long>{2});
}
