// Buttons and segmented controls: attributed titles, image scaling, roll-over tracking, the
// cells' layout direction, segments by index and by click in each tracking mode, and their
// pictures (offscreen, checked by pixels).
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOSegmentedControl.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using drawingtest::Near;
using drawingtest::PixelAt;
using drawingtest::RGBA;
using toolkittest::Adopt;
using toolkittest::MakeObject;

namespace {

// Records each action with the sender's selected segment at that moment.
class TBtnTarget : public QOObject {
    // The QO_METHOD entries after the class tie each selector string to its method, so a control
    // given the action "act:" reaches act().
    QO_CLASS(TBtnTarget, QOObject)
public:
    void act(QOObject* sender) {
        ++count;
        // A null sender or one of another class is still counted but records nothing, so count can
        // be larger than the two vectors. The class check also makes the cast valid.
        if (auto* s = sender && sender->isKindOfClass(QOSegmentedControl::Class())
                          ? static_cast<QOSegmentedControl*>(sender)
                          : nullptr) {
            // Read while the action runs, because a momentary control has dropped its selection
            // again by the time the click returns.
            selectedAtAction.push_back(s->selectedSegment());
            selectedFlagAtAction.push_back(s->isSelectedForSegment(s->selectedSegment()));
        }
    }
    int count = 0;
    std::vector<QOInteger> selectedAtAction;
    // Runs in step with selectedAtAction: entry i of both comes from the same action.
    std::vector<bool> selectedFlagAtAction;
};
QO_DEFINE_CLASS(TBtnTarget, QOObject)
QO_METHOD(act, "act:")
QO_END_CLASS

// Records the order of item and button actions.
class TBtnLog : public QOObject {
    QO_CLASS(TBtnLog, QOObject)
public:
    void item(QOObject*) { log.push_back("item"); }
    void button(QOObject* sender) {
        // The cast is unchecked, so only a QOPopUpButton may send "button:". The index in the
        // entry, as in "button:1", shows that the choice was already made when the action went
        // out.
        log.push_back("button:" + std::to_string(static_cast<QOPopUpButton*>(sender)->indexOfSelectedItem()));
    }
    // Items and button share one list, since the order between their actions is what the tests
    // compare.
    std::vector<std::string> log;
};
QO_DEFINE_CLASS(TBtnLog, QOObject)
QO_METHOD(item, "item:")
QO_METHOD(button, "button:")
QO_END_CLASS

// A segmented control whose subclass sends its own action for the clicked segment.
class TBtnSegments : public QOSegmentedControl {
    QO_CLASS(TBtnSegments, QOSegmentedControl)
public:
    // Notes the selection, then hands over to the base class, so the control still behaves as
    // usual. The entry is made whether or not an action or target is set.
    bool sendAction_to(QOSel action, QOObject* target) override {
        sent.push_back(selectedSegment());
        return QOSegmentedControl::sendAction_to(action, target);
    }
    std::vector<QOInteger> sent;
};
QO_DEFINE_CLASS(TBtnSegments, QOSegmentedControl)
QO_END_CLASS

QOImage* SolidImage(QOSize size, double r, double g, double b) {
    // The handler captures the colour parts by value, so it can be called after this function has
    // returned.
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [=](QORect rect) {
        QOColor::colorWithSRGBRed_green_blue_alpha(r, g, b, 1)->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), rect);
        return true;
    });
}

// With a window, the point is in that window's coordinates.
QOEvent* ButtonMouse(QOEventType type, QOPoint at, QOWindow* window = nullptr) {
    return toolkittest::Mouse(type, at, window);
}

// A click in the control's own coordinates (no window: the events come from the queue).
void Click(QOControl* control, QOPoint at) {
    // The release is queued before the press is sent, because mouseDown follows the mouse by
    // taking events from the queue and needs to find the release there.
    QOApp->postEvent_atStart(ButtonMouse(QOEventTypeLeftMouseUp, at), false);
    control->mouseDown(ButtonMouse(QOEventTypeLeftMouseDown, at));
}

class ToolkitButtons : public toolkittest::ToolkitFixture {
protected:
    void TearDown() override {
        // Drops events a test posted but nothing read, such as a release after a press that was
        // not tracked, so they cannot reach the next test.
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        ToolkitFixture::TearDown();
    }
};

} // namespace

// Follows one title through its forms: set plain and read as attributed, set attributed and read
// as plain, then cleared and copied.
TEST_F(ToolkitButtons, TitlesAreAttributedStringsWhosePlainFormIsTheirText) {
    QOAutoreleasePool pool;
    auto button = Adopt((new QOButton)->initWithFrame({{0, 0}, {100, 24}}));
    button->setTitle(QOSTR("Open"));
    QOAttributedString* plain = button->attributedTitle();
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->string()->isEqual(QOSTR("Open")));
    // A plain title answers with the cell's font.
    EXPECT_EQ(plain->attribute_atIndex_effectiveRange(QOFontAttributeName, 0, nullptr), button->font());

    QOColor* red = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
    auto* coloured = (new QOAttributedString)
                         ->initWithString_attributes(
                             QOSTR("Close"),
                             QODictionary::dictionaryWithObject_forKey(red, QOForegroundColorAttributeName));
    // Replaces the plain title as well: title() now reads "Close" instead of "Open".
    button->setAttributedTitle(coloured);
    // Gives up the test's own reference; the checks that follow read the title through the button.
    coloured->release();
    EXPECT_TRUE(button->title()->isEqual(QOSTR("Close")));
    // Compares pointers, so the very colour object put in must come back, not merely an equal one.
    EXPECT_EQ(button->attributedTitle()->attribute_atIndex_effectiveRange(QOForegroundColorAttributeName, 0,
                                                                          nullptr),
              red);
    // The alternate title shows while a toggle is on; clearing a title leaves an empty one.
    button->setButtonType(QOButtonTypeToggle);
    // Both conditions count for the displayed title: the button is a toggle with an alternate
    // title, and its state is on.
    button->setAlternateTitle(QOSTR("Shut"));
    button->setState(QOControlStateValueOn);
    EXPECT_TRUE(button->buttonCell()->_displayedTitle()->isEqual(QOSTR("Shut")));
    // With no alternate title the main one is displayed, although the state is still on.
    button->setAttributedAlternateTitle(nullptr);
    EXPECT_TRUE(button->buttonCell()->_displayedTitle()->isEqual(QOSTR("Close")));
    button->setAttributedTitle(nullptr);
    // A null attributed title reads back as an empty string rather than as null, so its length can
    // be asked for.
    EXPECT_EQ(button->title()->length(), 0u);

    // Copies keep the attributed titles.
    auto* again = (new QOAttributedString)
                      ->initWithString_attributes(QOSTR("Again"), QODictionary::dictionaryWithObject_forKey(
                                                                      red, QOForegroundColorAttributeName));
    button->setAttributedTitle(again);
    again->release();
    // The copy belongs to the test and is released below. Its title is compared by value, since
    // the copy may hold another object.
    auto* copy = static_cast<QOButtonCell*>(button->buttonCell()->copy());
    EXPECT_TRUE(copy->attributedTitle()->isEqual(button->attributedTitle()));
    copy->release();
}

// Proportional scaling uses the smaller of the two ratios. For 64 by 32 in 20 by 20 these are
// 20/64 and 20/32, so the image shrinks by 0.3125 to 20 by 10. Without scaling it keeps its 64 by
// 32 and is larger than the bounds.
TEST_F(ToolkitButtons, ImageScalingFitsTheImageIntoTheCell) {
    QOAutoreleasePool pool;
    auto* cell = (new QOButtonCell)->initImageCell(SolidImage({64, 32}, 0, 0, 1));
    // The expected sizes fill the whole 20 by 20, so no border may take room from the image.
    cell->setBordered(false);
    const QORect bounds{{0, 0}, {20, 20}};
    struct Case {
        QOImageScaling scaling;
        QOSize size;
    } cases[] = {
        {QOImageScaleProportionallyDown, {20, 10}},
        {QOImageScaleNone, {64, 32}},
        {QOImageScaleAxesIndependently, {20, 20}},
        {QOImageScaleProportionallyUpOrDown, {20, 10}},
    };
    for (const Case& c : cases) {
        cell->setImageScaling(c.scaling);
        EXPECT_EQ(cell->imageRectForBounds(bounds).size, c.size) << c.scaling;
    }
    // A small image is enlarged only by the up-or-down scaling.
    cell->setImage(SolidImage({5, 10}, 0, 0, 1));
    // The 5 by 10 image already fits, so scaling down leaves it alone.
    cell->setImageScaling(QOImageScaleProportionallyDown);
    EXPECT_EQ(cell->imageRectForBounds(bounds).size, (QOSize{5, 10}));
    // The ratios are 20/5 = 4 and 20/10 = 2; the smaller one doubles the image to 10 by 20.
    cell->setImageScaling(QOImageScaleProportionallyUpOrDown);
    EXPECT_EQ(cell->imageRectForBounds(bounds).size, (QOSize{10, 20}));
    cell->release();
}

// Goes through the whole cycle: no tracking area and a steady bezel, one area and a bezel only
// while the mouse is inside, then no area again.
TEST_F(ToolkitButtons, RollOverButtonsTrackTheMouseThroughTheirCell) {
    QOAutoreleasePool pool;
    auto button = Adopt((new QOButton)->initWithFrame({{0, 0}, {80, 24}}));
    button->setBezelStyle(QOBezelStyleRoundRect);
    EXPECT_EQ(button->trackingAreas()->count(), 0u);
    EXPECT_TRUE(button->buttonCell()->_showsBezel());
    button->setShowsBorderOnlyWhileMouseInside(true);
    // Turning the option on adds the area at once, before the button is in a window, and hides the
    // bezel because the mouse is not inside.
    ASSERT_EQ(button->trackingAreas()->count(), 1u);
    EXPECT_FALSE(button->buttonCell()->_showsBezel());

    // The window's tracking sends entered and exited to the area's owner, the button.
    auto window = toolkittest::MakeWindow({{100, 100}, {200, 100}}, QOWindowStyleMaskBorderless);
    window->contentView()->addSubview(button);
    button->setFrameOrigin({20, 20});
    window->makeKeyAndOrderFront(nullptr);
    QOApp->activateIgnoringOtherApps(true);
    // The button covers x 20 to 100 and y 20 to 44 in the window, so the point 40, 30 is inside
    // it. The move goes through the application and not straight to the button, so entering is
    // worked out by the tracking.
    QOApp->sendEvent(ButtonMouse(QOEventTypeMouseMoved, {40, 30}, window));
    EXPECT_TRUE(button->buttonCell()->_isMouseInside());
    EXPECT_TRUE(button->buttonCell()->_showsBezel());
    // The point 180, 90 is outside the button but still inside the 200 by 100 window.
    QOApp->sendEvent(ButtonMouse(QOEventTypeMouseMoved, {180, 90}, window));
    EXPECT_FALSE(button->buttonCell()->_isMouseInside());
    EXPECT_FALSE(button->buttonCell()->_showsBezel());

    // Switching the option off takes away the area that switching it on added.
    button->setShowsBorderOnlyWhileMouseInside(false);
    EXPECT_EQ(button->trackingAreas()->count(), 0u);
    button->setSound(QOSTR("Pop"));
    EXPECT_TRUE(button->sound()->isEqual(QOSTR("Pop")));
    window->orderOut(nullptr);
}

// Adds one source of direction at a time, from the weakest to the strongest, so each check shows
// the newer source winning.
TEST_F(ToolkitButtons, CellLayoutDirectionIsItsOwnElseItsViewsElseTheApplications) {
    QOAutoreleasePool pool;
    auto* cell = (new QOCell)->initTextCell(QOSTR("x"));
    // With neither a view nor a direction of its own, the cell answers with the application's.
    EXPECT_EQ(cell->userInterfaceLayoutDirection(), QOApplicationUserInterfaceLayoutDirection());
    auto view = toolkittest::MakeView({{0, 0}, {10, 10}});
    view->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
    cell->setControlView(view);
    EXPECT_EQ(cell->userInterfaceLayoutDirection(), QOUserInterfaceLayoutDirectionRightToLeft);
    // The opposite of the view's direction is chosen, so the answer can only come from the cell
    // itself.
    cell->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    EXPECT_EQ(cell->userInterfaceLayoutDirection(), QOUserInterfaceLayoutDirectionLeftToRight);
    // A plain cell has no highlight colour and does not claim to cover its frame; the button cells
    // below differ by bezel style.
    EXPECT_EQ(cell->highlightColorWithFrame_inView({}, view), nullptr);
    EXPECT_FALSE(cell->isOpaque());
    cell->release();

    // Square bezels cover their frame; recessed and round-rect ones do not.
    auto* button = (new QOButtonCell)->initTextCell(QOSTR("b"));
    button->setBezelStyle(QOBezelStyleRegularSquare);
    EXPECT_TRUE(button->isOpaque());
    button->setBezelStyle(QOBezelStyleRecessed);
    EXPECT_FALSE(button->isOpaque());
    button->setBezelStyle(QOBezelStyleRoundRect);
    EXPECT_FALSE(button->isOpaque());
    button->release();
}

// Setters given a bad index must do nothing and getters must answer with null, 0 or false. The
// rest of the test covers how widths are shared and how the selection is kept or lost.
TEST_F(ToolkitButtons, SegmentIndexesOutOfRangeReadAsNoneAndChangeNothing) {
    QOAutoreleasePool pool;
    auto control = Adopt((new QOSegmentedControl)->initWithFrame({{0, 0}, {150, 22}}));
    control->setSegmentCount(3);
    control->setLabel_forSegment(QOSTR("A"), 0);
    // The cases are one below the range, the first index past the end (equal to the count), and
    // one far beyond it.
    for (QOInteger bad : {QOInteger(-1), QOInteger(3), QOInteger(1000)}) {
        SCOPED_TRACE(bad);
        // These five calls must be ignored silently; the count and the label "A" are checked after
        // the loop.
        control->setLabel_forSegment(QOSTR("X"), bad);
        control->setWidth_forSegment(40, bad);
        control->setEnabled_forSegment(true, bad);
        control->setSelected_forSegment(true, bad);
        control->setTag_forSegment(7, bad);
        EXPECT_EQ(control->labelForSegment(bad), nullptr);
        EXPECT_EQ(control->imageForSegment(bad), nullptr);
        EXPECT_EQ(control->widthForSegment(bad), 0);
        EXPECT_FALSE(control->isEnabledForSegment(bad));
        EXPECT_FALSE(control->isSelectedForSegment(bad));
        EXPECT_EQ(control->tagForSegment(bad), 0);
        EXPECT_EQ(control->toolTipForSegment(bad), nullptr);
    }
    // Nothing was selected before, so after an index beyond the end the answer is still -1, which
    // stands for no selection.
    control->setSelectedSegment(7);
    EXPECT_EQ(control->selectedSegment(), -1);
    // A negative count is ignored rather than read as zero, so the three segments and their labels
    // remain.
    control->setSegmentCount(-2);
    EXPECT_EQ(control->segmentCount(), 3);
    EXPECT_TRUE(control->labelForSegment(0)->isEqual(QOSTR("A")));

    // Widths: 0 shares what the fixed widths leave.
    control->setWidth_forSegment(50, 1);
    // Segment 1 takes 50 of the 150, and the other 100 is split between segments 0 and 2, which
    // gives 50 each.
    EXPECT_EQ(control->segmentedCell()->_rectForSegment_inFrame(0, control->bounds()),
              (QORect{{0, 0}, {50, 22}}));
    EXPECT_EQ(control->segmentedCell()->_rectForSegment_inFrame(1, control->bounds()),
              (QORect{{50, 0}, {50, 22}}));
    EXPECT_EQ(control->segmentedCell()->_rectForSegment_inFrame(2, control->bounds()),
              (QORect{{100, 0}, {50, 22}}));
    // Now only 150 - 90 = 60 is left for two segments, so each becomes 30 wide.
    control->setWidth_forSegment(90, 1);
    EXPECT_EQ(control->segmentedCell()->_rectForSegment_inFrame(2, control->bounds()).size.width, 30);
    // Right to left, the first segment is the rightmost.
    control->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
    // Segment 0 is 30 wide and ends at the right edge, so it starts at 150 - 30 = 120.
    EXPECT_EQ(control->segmentedCell()->_rectForSegment_inFrame(0, control->bounds()).origin.x, 120);

    // Selecting by tag, a disabled segment refuses, shrinking drops a selection beyond the end.
    control->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    control->setTag_forSegment(42, 2);
    EXPECT_TRUE(control->selectSegmentWithTag(42));
    EXPECT_EQ(control->selectedSegment(), 2);
    // An unknown tag is reported with false.
    EXPECT_FALSE(control->selectSegmentWithTag(5));
    control->setEnabled_forSegment(false, 0);
    control->setSelectedSegment(0);
    // Segment 2 is still selected after both the failed search by tag and the refused selection of
    // the disabled segment.
    EXPECT_EQ(control->selectedSegment(), 2);
    // Two segments leave indexes 0 and 1. The lost selection becomes none; it does not move to the
    // last segment that remains.
    control->setSegmentCount(2);
    EXPECT_EQ(control->selectedSegment(), -1);
}

// The control is 90 wide with three equal segments, so x 45 hits segment 1, x 75 hits segment 2
// and x 10 hits segment 0. Clicking segment 2 twice tells the modes apart: select-one keeps it on,
// select-any switches it off and leaves segment 1 on, and momentary shows nothing after any click.
TEST_F(ToolkitButtons, AClickSelectsByTheTrackingModeBeforeTheActionGoes) {
    QOAutoreleasePool pool;
    struct Case {
        QOSegmentSwitchTracking mode;
        // After clicking segment 1, then segment 2, then segment 2 again: the selected flags.
        std::vector<bool> afterFirst, afterSecond, afterThird;
        // True for the momentary mode as well: the clicked segment is on while the action runs and
        // off once the click is over.
        bool selectedFlagDuringAction;
    } cases[] = {
        {QOSegmentSwitchTrackingSelectOne, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, true},
        {QOSegmentSwitchTrackingSelectAny, {0, 1, 0}, {0, 1, 1}, {0, 1, 0}, true},
        {QOSegmentSwitchTrackingMomentary, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto target = MakeObject<TBtnTarget>();
        auto control = Adopt((new QOSegmentedControl)->initWithFrame({{0, 0}, {90, 22}}));
        control->setSegmentCount(3);
        control->setTrackingMode(c.mode);
        control->setTarget(target);
        control->setAction(QOSel("act:"));
        // Reads the control anew at each call, so one helper serves after every click.
        auto flags = [&] {
            return std::vector<bool>{control->isSelectedForSegment(0), control->isSelectedForSegment(1),
                                     control->isSelectedForSegment(2)};
        };
        Click(control, {45, 10});
        EXPECT_EQ(flags(), c.afterFirst);
        Click(control, {75, 10});
        EXPECT_EQ(flags(), c.afterSecond);
        Click(control, {75, 10});
        EXPECT_EQ(flags(), c.afterThird);
        // The clicked segment is reported each time, even for the third click in select-any mode,
        // which leaves segment 2 switched off.
        EXPECT_EQ(target->selectedAtAction, (std::vector<QOInteger>{1, 2, 2}));
        // Only the first click is checked, since it switches segment 1 on in every mode; a later
        // click in select-any mode can switch a segment off.
        EXPECT_EQ(target->selectedFlagAtAction[0], c.selectedFlagDuringAction);
        // A disabled segment takes no click.
        control->setEnabled_forSegment(false, 0);
        Click(control, {10, 10});
        // The count stays at the three earlier clicks, so the disabled segment sent no action.
        EXPECT_EQ(target->count, 3);
        EXPECT_FALSE(control->isSelectedForSegment(0));
        // A release left unread by the disabled segment would otherwise be found by the first
        // click of the next mode.
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
    }
}

TEST_F(ToolkitButtons, ClicksGoThroughSendActionEvenWithoutAnAction) {
    QOAutoreleasePool pool;
    // The cast gives back the subclass type, which is needed to read sent.
    auto control = Adopt(static_cast<TBtnSegments*>((new TBtnSegments)->initWithFrame({{0, 0}, {90, 22}})));
    control->setSegmentCount(3);
    Click(control, {45, 10});
    // Neither target nor action was set, and the override still hears of the click on segment 1.
    EXPECT_EQ(control->sent, (std::vector<QOInteger>{1}));
    // A click released outside the control chooses nothing.
    QOApp->postEvent_atStart(ButtonMouse(QOEventTypeLeftMouseUp, {400, 10}), false);
    // The press is on segment 2, but the release at x 400 is far outside the 90 wide control.
    // Segment 1 stays selected and sendAction_to is not called again.
    control->mouseDown(ButtonMouse(QOEventTypeLeftMouseDown, {75, 10}));
    EXPECT_EQ(control->sent.size(), 1u);
    EXPECT_EQ(control->selectedSegment(), 1);
}

// The cell describes each segment as a dictionary of attributes, in index order, though a segment
// is not a view of its own.
TEST_F(ToolkitButtons, EachSegmentIsAnAccessibilityChild) {
    QOAutoreleasePool pool;
    auto control = Adopt((new QOSegmentedControl)->initWithFrame({{0, 0}, {90, 22}}));
    control->setSegmentCount(2);
    control->setLabel_forSegment(QOSTR("Back"), 0);
    control->setToolTip_forSegment(QOSTR("Go back"), 0);
    control->setEnabled_forSegment(false, 1);
    control->setSelectedSegment(0);
    auto* children = static_cast<QOArray*>(
        control->segmentedCell()->accessibilityAttributeValue(QOAccessibilityChildrenAttribute));
    // Stops here on null or on a wrong count, because the casts and lookups below would otherwise
    // read entries that do not exist.
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->count(), 2u);
    auto* first = static_cast<QODictionary*>(children->objectAtIndex(0));
    auto* second = static_cast<QODictionary*>(children->objectAtIndex(1));
    EXPECT_TRUE(first->objectForKey(QOAccessibilityRoleAttribute)->isEqual(QOSTR("radioButton")));
    EXPECT_TRUE(first->objectForKey(QOAccessibilityTitleAttribute)->isEqual(QOSTR("Back")));
    EXPECT_TRUE(first->objectForKey(QOAccessibilityHelpAttribute)->isEqual(QOSTR("Go back")));
    // The value carries the selection as a boolean number: segment 0 was selected above, so it is
    // true.
    EXPECT_TRUE(first->objectForKey(QOAccessibilityValueAttribute)->isEqual(QONumber::numberWithBool(true)));
    EXPECT_TRUE(
        second->objectForKey(QOAccessibilityEnabledAttribute)->isEqual(QONumber::numberWithBool(false)));
}

// Each way of selecting is checked by reading the index back. An empty pop-up has none, and a
// search that fails behaves differently for tags and for titles.
TEST_F(ToolkitButtons, PopUpsSelectByIndexItemTagAndTitleAndShowTheChoice) {
    QOAutoreleasePool pool;
    auto popUp = Adopt((new QOPopUpButton)->initWithFrame({{0, 0}, {120, 22}}));
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    popUp->addItemsWithTitles(
        QOArray::arrayWithObjects({QOSTR("Name"), QOSTR("Kind"), QOSTR("A much longer title")}));
    popUp->itemAtIndex(1)->setTag(7);
    // Adding items to an empty pop-up selects the first one without being asked.
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    EXPECT_TRUE(popUp->selectItemWithTag(7));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    // The selection is mirrored in the item states: the new choice is marked on and the former one
    // off.
    EXPECT_EQ(popUp->itemAtIndex(1)->state(), QOControlStateValueOn);
    EXPECT_EQ(popUp->itemAtIndex(0)->state(), QOControlStateValueOff);
    // A tag that is not found returns false and keeps the selection, here index 1.
    EXPECT_FALSE(popUp->selectItemWithTag(99));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    popUp->selectItemWithTitle(QOSTR("Name"));
    EXPECT_TRUE(popUp->titleOfSelectedItem()->isEqual(QOSTR("Name")));
    popUp->selectItem(popUp->itemAtIndex(2));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
    // Unlike an unknown tag, an unknown title clears the selection, so the index becomes -1 and
    // the selected item null.
    popUp->selectItemWithTitle(QOSTR("Nothing"));
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    EXPECT_EQ(popUp->selectedItem(), nullptr);

    // The natural width is the widest item's plus the indicator.
    const double wide = popUp->intrinsicContentSize().width;
    popUp->itemAtIndex(2)->setTitle(QOSTR("X"));
    EXPECT_LT(popUp->intrinsicContentSize().width, wide);

    // A pull-down shows its first item's title whatever was chosen.
    popUp->setPullsDown(true);
    // Index 2 is chosen, yet the title remains "Name", the first item's.
    popUp->setSelectedIndex(2);
    EXPECT_TRUE(popUp->popUpCell()->title()->isEqual(QOSTR("Name")));
    popUp->setPreferredEdge(1);
    EXPECT_EQ(popUp->preferredEdge(), 1);
    popUp->setAutoenablesItems(false);
    // The setting is passed on to the menu and read there, not from the button.
    EXPECT_FALSE(popUp->menu()->autoenablesItems());
}

// Items and button log to the same object, so the log shows both what was chosen and in which
// order the actions went out. The menu is opened by mouse and by key, and in the last step a
// choice is made without opening it.
TEST_F(ToolkitButtons, PopUpChoicesByClickKeysAndKeyEquivalents) {
    QOAutoreleasePool pool;
    auto log = MakeObject<TBtnLog>();
    auto window = toolkittest::MakeWindow({{100, 100}, {200, 100}}, QOWindowStyleMaskTitled);
    auto popUp = Adopt((new QOPopUpButton)->initWithFrame({{10, 10}, {120, 22}}));
    window->contentView()->addSubview(popUp);
    auto* menu = popUp->menu();
    for (const char* title : {"Icons", "List", "Columns"}) {
        QOMenuItem* item = menu->addItemWithTitle_action_keyEquivalent(
            QOString::stringWithUTF8String(title), QOSel("item:"), QOString::emptyString());
        // Each item has a target and action of its own, besides those of the button, so one choice
        // produces two log entries.
        item->setTarget(log);
    }
    menu->itemAtIndex(2)->setKeyEquivalent(QOSTR("3"));
    popUp->setSelectedIndex(0);
    popUp->setTarget(log);
    popUp->setAction(QOSel("button:"));
    int willPopUp = 0;
    // The block holds a reference to the local counter, so the observer has to be removed before
    // the test ends. Passing the pop-up as the object limits it to this button's notifications.
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOPopUpButtonWillPopUpNotification, popUp.get(), [&] { ++willPopUp; });

    // A click opens the menu over the chosen item; the choice selects, then the button acts.
    menu->_setItemToChooseOnNextPopUp(menu->itemAtIndex(1));
    // The choice set just before stands in for the user and is used up by this opening; the next
    // mouseDown opens the menu without choosing.
    popUp->mouseDown(ButtonMouse(QOEventTypeLeftMouseDown, {20, 20}, window));
    EXPECT_EQ(willPopUp, 1);
    // The menu is placed over item 0, which was selected when it opened, and not over item 1,
    // which was chosen from it.
    EXPECT_EQ(menu->_lastPopUp().positioningItem, menu->itemAtIndex(0));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(log->log, (std::vector<std::string>{"item", "button:1"}));
    // Opening without a choice changes nothing.
    popUp->mouseDown(ButtonMouse(QOEventTypeLeftMouseDown, {20, 20}, window));
    EXPECT_EQ(willPopUp, 2);
    // Still the two entries of the first click: opening alone sends neither the item's nor the
    // button's action.
    EXPECT_EQ(log->log.size(), 2u);

    // Space and the Down arrow open it too; another key does not.
    popUp->keyDown(toolkittest::Key(u' '));
    popUp->keyDown(toolkittest::Key(QODownArrowFunctionKey));
    popUp->keyDown(toolkittest::Key(u'x'));
    // Two openings by mouse, one by space and one by the Down arrow make four; the x key adds
    // none.
    EXPECT_EQ(willPopUp, 4);

    // An item's key equivalent chooses it only while the button is in the key window.
    EXPECT_FALSE(popUp->performKeyEquivalent(toolkittest::Key(u'3', QOEventModifierFlagCommand)));
    // The same key event was refused a moment ago; the window becoming key is the only thing that
    // changes before it is tried again.
    window->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(popUp->performKeyEquivalent(toolkittest::Key(u'3', QOEventModifierFlagCommand)));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
    // Choosing by key equivalent also ends with the button's action, sent after the selection has
    // moved to 2.
    EXPECT_EQ(log->log.back(), "button:2");
    QONotificationCenter::defaultCenter()->removeObserver(token);
    window->orderOut(nullptr);
}

namespace {

// Adds the drawing backend to the button fixture, so windows can be turned into pictures and read
// pixel by pixel.
class ToolkitButtonPictures : public ToolkitButtons {
protected:
    void SetUp() override {
        ToolkitButtons::SetUp();
        backend = QOOffscreenBackend::Current();
        // A fatal failure during SetUp keeps the test body from running, so the tests can use
        // backend without checking it again.
        ASSERT_NE(backend, nullptr);
    }
    // Sets both the background and the appearance, since pixels are compared with values worked
    // out for one look. The dark background of 0.12 is used again when the segment test works out
    // its blended colour.
    QOStrong<QOWindow> Window(QOSize size, QOAppearanceKind appearance) {
        auto window = toolkittest::MakeWindow({{100, 100}, size}, QOWindowStyleMaskBorderless);
        window->setBackgroundColor(appearance == kQOAppearanceDark
                                       ? QOColor::colorWithSRGBRed_green_blue_alpha(0.12, 0.12, 0.12, 1)
                                       : QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 1));
        window->setAppearance(QOAppearance::appearanceNamed(
            appearance == kQOAppearanceDark ? QOAppearanceNameDark : QOAppearanceNameLight));
        return window;
    }
    QOOffscreenBackend* backend = nullptr;
    rovantest::TempDir dir;
};

// Brightness from 0 to 255 in whole numbers, with green weighted most. White gives (765 + 1530 +
// 255) / 10 = 255, and a pure green of 204 gives 1224 / 10 = 122.
int Luma(const RGBA& p) {
    return (p.r * 3 + p.g * 6 + p.b) / 10;
}

} // namespace

// Puts one button of each look side by side, takes a single picture and samples chosen points.
// Most checks compare brightness or allow a tolerance, because edges are smoothed and exact shades
// depend on the theme.
TEST_F(ToolkitButtonPictures, ARowOfButtonsShowsEachLook) {
    QOAutoreleasePool pool;
    auto window = Window({480, 40}, kQOAppearanceLight);
    QOView* content = window->contentView();
    // Places the button at x in the row and returns it, so making and placing fit in one
    // expression. Callers choose x so that the frames do not overlap.
    auto add = [&](QOButton* b, double x, double w = 50) {
        b->setFrame({{x, 8}, {w, 24}});
        content->addSubview(b);
        return b;
    };
    QOButton* push = add(QOButton::buttonWithTitle_target_action(QOSTR("OK"), nullptr, {}), 5);
    QOButton* pressed = add(QOButton::buttonWithTitle_target_action(QOSTR("OK"), nullptr, {}), 60);
    // Sets the pressed look directly, without a mouse event, so it holds while the picture is
    // taken.
    pressed->setHighlighted(true);
    QOButton* off = add(QOButton::checkboxWithTitle_target_action(QOSTR(""), nullptr, {}), 115, 20);
    QOButton* on = add(QOButton::checkboxWithTitle_target_action(QOSTR(""), nullptr, {}), 140, 20);
    on->setState(QOControlStateValueOn);
    QOButton* mixed = add(QOButton::checkboxWithTitle_target_action(QOSTR(""), nullptr, {}), 165, 20);
    mixed->setAllowsMixedState(true);
    mixed->setState(QOControlStateValueMixed);
    QOButton* radio = add(QOButton::radioButtonWithTitle_target_action(QOSTR(""), nullptr, {}), 190, 20);
    radio->setState(QOControlStateValueOn);
    QOButton* recessedOn = add(QOButton::buttonWithTitle_target_action(QOSTR(""), nullptr, {}), 215);
    recessedOn->setBezelStyle(QOBezelStyleRecessed);
    recessedOn->setButtonType(QOButtonTypePushOnPushOff);
    recessedOn->setState(QOControlStateValueOn);
    QOButton* recessedOff = add(QOButton::buttonWithTitle_target_action(QOSTR(""), nullptr, {}), 270);
    recessedOff->setBezelStyle(QOBezelStyleRecessed);
    QOButton* image =
        add(QOButton::buttonWithImage_target_action(SolidImage({16, 16}, 0, 0.8, 0), nullptr, {}), 325);
    // Without a border the sampled middle shows the image's own colour: 0.8 * 255 = 204 in the
    // green channel.
    image->setBordered(false);
    QOButton* coloured = add(QOButton::buttonWithTitle_target_action(QOSTR("WWWW"), nullptr, {}), 380, 75);
    auto* red = (new QOAttributedString)
                    ->initWithString_attributes(QOSTR("WWWW"),
                                                QODictionary::dictionaryWithObject_forKey(
                                                    QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1),
                                                    QOForegroundColorAttributeName));
    coloured->setAttributedTitle(red);
    red->release();
    window->orderFront(nullptr);
    QOBitmapImageRep* picture = backend->imageOfWindow(window);
    ASSERT_NE(picture, nullptr);
    // The snapshot goes into the temporary folder, and 0 means it was written.
    EXPECT_EQ(drawingtest::WriteSnapshot(backend, window, dir.path(), "buttons.png"), 0);

    // Offsets count from the button's own corner, so the checks do not depend on where it stands
    // in the row.
    auto at = [&](QOButton* b, double dx, double dy) {
        return PixelAt(picture, b->frame().origin.x + dx, b->frame().origin.y + dy);
    };
    // Pushed darkens the bezel; the plain bezel is not the window's white either.
    const RGBA pushFill = at(push, 3, 12), pressedFill = at(pressed, 3, 12);
    // The points lie 3 in from the left edge at half height, clear of the title. A gap of more
    // than 10 is asked for, so tiny differences do not pass as a pressed look.
    EXPECT_LT(Luma(pressedFill), Luma(pushFill) - 10) << pushFill << pressedFill;
    // Check boxes: off is light, on and mixed take the accent with a white mark in the middle.
    const QORect box = off->buttonCell()->imageRectForBounds(off->bounds());
    // The box is measured on the off button and used for on, mixed and radio too, whose frames
    // have the same size.
    const double bx = QORectGetMidX(box), by = QORectGetMidY(box);
    EXPECT_GT(Luma(at(off, bx, by)), 200);
    EXPECT_TRUE(Near(at(on, bx, by), drawingtest::kWhite, 40)) << at(on, bx, by);
    EXPECT_LT(Luma(at(on, box.origin.x + 1.5, by)), 200); // accent at the box's edge
    EXPECT_TRUE(Near(at(mixed, bx, by), drawingtest::kWhite, 40));
    // Sampled near the edge of the box, away from the mark in the middle, so this sees the fill.
    // Together with the white middle it tells mixed from off, whose middle is light as well.
    EXPECT_LT(Luma(at(mixed, bx, box.origin.y + 2)), 200);
    EXPECT_TRUE(Near(at(radio, bx, by), drawingtest::kWhite, 40));
    // Recessed: filled only while on.
    EXPECT_LT(Luma(at(recessedOn, 25, 12)), 250);
    // The tolerance is only 2, because nothing but the white window background should be visible
    // here.
    EXPECT_TRUE(Near(at(recessedOff, 25, 12), drawingtest::kWhite, 2)) << at(recessedOff, 25, 12);
    // The image button shows its image; the title colour shows in the title.
    EXPECT_TRUE(Near(at(image, 25, 12), RGBA{0, 204, 0, 255}, 6)) << at(image, 25, 12);
    // Where the strokes fall depends on the font, so the title area is searched in half-point
    // steps until one pixel is clearly red.
    bool sawRed = false;
    for (double x = 10; x < 65 && !sawRed; x += 0.5)
        for (double y = 6; y < 18 && !sawRed; y += 0.5) {
            const RGBA p = at(coloured, x, y);
            // The limits are loose enough for smoothed edges, but black text on a light bezel
            // cannot meet them, since its red is never high while green and blue are low.
            sawRed = p.r > 180 && p.g < 90 && p.b < 90;
        }
    EXPECT_TRUE(sawRed);
    window->orderOut(nullptr);
}

// Draws the same control in both appearances and compares the fills with the colours the toolkit
// names for each one.
TEST_F(ToolkitButtonPictures, SegmentsInLightAndDarkShowSelectionAndDisabling) {
    QOAutoreleasePool pool;
    for (QOAppearanceKind appearance : {kQOAppearanceLight, kQOAppearanceDark}) {
        SCOPED_TRACE(appearance);
        auto window = Window({200, 40}, appearance);
        QOSegmentedControl* control =
            QOSegmentedControl::segmentedControlWithLabels_trackingMode_target_action(
                {QOSTR("One"), QOSTR("Two"), QOSTR("Three")}, QOSegmentSwitchTrackingSelectOne, nullptr, {});
        // At 180 wide each segment takes 60, so in window coordinates they start at x 10, 70 and
        // 130.
        control->setFrame({{10, 9}, {180, 22}});
        control->setSegmentStyle(QOSegmentStyleRounded);
        control->setSelectedSegment(1);
        control->setEnabled_forSegment(false, 2);
        window->contentView()->addSubview(control);
        window->orderFront(nullptr);
        QOBitmapImageRep* picture = backend->imageOfWindow(window);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(drawingtest::WriteSnapshot(backend, window, dir.path(),
                                             appearance == kQOAppearanceDark ? "segments-dark.png"
                                                                             : "segments-light.png"),
                  0);
        // The colours are resolved for the appearance being drawn, as the same named colour can
        // have other components in light and dark.
        const QOColor::Components accent = QOColor::controlAccentColor()->componentsForAppearance(appearance);
        const QOColor::Components plain = QOColor::controlColor()->componentsForAppearance(appearance);
        // Components run from 0 to 1 and are rounded to the nearest of 255 steps; a plain cast
        // would cut the fraction off.
        const RGBA accentPixel{int(std::lround(accent[0] * 255)), int(std::lround(accent[1] * 255)),
                               int(std::lround(accent[2] * 255)), 255};
        // Corners of each segment's fill, clear of the labels: the selected one takes the accent.
        EXPECT_TRUE(Near(PixelAt(picture, 10 + 60 + 3, 9 + 4), accentPixel, 8)) << PixelAt(picture, 73, 13);
        // Must match the background given in Window(): 0.12 * 255 = 30.6 for dark, 255 for light.
        const double back = appearance == kQOAppearanceDark ? 0.12 * 255 : 255;
        // The points 14 and 134 lie 4 inside the first and third segments. The third is disabled,
        // and its fill is expected to be the same as that of an enabled, unselected one.
        for (double x : {10.0 + 4, 10.0 + 120 + 4}) {
            const RGBA p = PixelAt(picture, x, 9 + 4);
            // The control colour may be translucent, so the expected red is the fill times its
            // alpha plus the background times the rest. White at alpha 0.1 over the dark
            // background, for instance, would give 25.5 + 27.54, about 53.
            EXPECT_NEAR(p.r, plain[0] * 255 * plain[3] + back * (1 - plain[3]), 10) << p;
        }
        // Taken off screen before the next appearance opens its own window in the same place.
        window->orderOut(nullptr);
    }
}
