/*
 * Checks a segmented control with a click handler and key equivalent per segment, a pop-up button
 * with a disabled look and extra width, and a slider cell that announces knob drags. Input is
 * built by hand: mouse events are queued before mouseDown is called, because tracking takes them
 * from the application's queue, and key events go either straight to the control or through the
 * application. Handlers and observers write into locals captured by reference, and the tests
 * compare those with the expected order or count.
 */
#include "Shared/Tavin/RV_TNotifyingSliderCell.h"
#include "Shared/Tavin/RV_TPopUpButton.h"
#include "Shared/Tavin/RV_TSegmentedControl.h"

#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TEnabledWhileNotKey.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVControlsTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using rvtabletest::MakeWindow;
using rvtabletest::Str;

// Each mask is a single bit, so the cases below can combine them with a bitwise or.
constexpr QOEventModifierFlags kShift = 0x20000;
constexpr QOEventModifierFlags kCapsLock = 0x10000;
constexpr QOEventModifierFlags kCommand = 0x100000;

class RVSegmentTarget : public QOObject {
    QO_CLASS(RVSegmentTarget, QOObject)
public:
    std::vector<QOInteger> selected; // the selected segment at each action
    void segmentClicked(QOObject* sender) {
        // Reading the selection while the action runs shows which segment sent it. A sender of
        // another class is left out.
        if (auto* control = qo_cast<QOSegmentedControl>(sender))
            selected.push_back(control->selectedSegment());
    }
};

} // namespace

QO_DEFINE_CLASS(RVSegmentTarget, QOObject)
QO_METHOD(segmentClicked, "segmentClicked:")
QO_END_CLASS

namespace {

QOEvent* Mouse(QOEventType type, QOPoint at) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, at, 0, 0, 0, nullptr, 0, 1, 1);
}

// A click in the control's own coordinates (no window: the events come from the queue).
void Click(QOControl* control, QOPoint at) {
    // The release is queued first, because mouseDown tracks until it finds one. Posted afterwards,
    // it would come too late and the call would wait for it.
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, at), false);
    control->mouseDown(Mouse(QOEventTypeLeftMouseDown, at));
}

QOEvent* KeyDown(const std::string& characters, QOEventModifierFlags flags, QOWindow* window = nullptr) {
    // One string serves both as the characters and as the characters without modifiers, so Shift
    // or caps lock in the flags does not change the letter.
    QOString* chars = Str(characters);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, 0, window ? window->windowNumber() : 0, nullptr, chars,
            chars, false, 0);
}

// Three segments of 100 points.
TQORef<RV_TSegmentedControl> MakeSegments() {
    auto control = AdoptQORef(
        static_cast<RV_TSegmentedControl*>((new RV_TSegmentedControl)->initWithFrame({{0, 0}, {300, 24}})));
    // The count comes first, since a segment has to exist before it can be given a width. The
    // segments then span about 0 to 100, 100 to 200 and 200 to 300, so clicks at x 50, 150 and 250
    // fall in segments 0, 1 and 2.
    control->setSegmentCount(3);
    for (QOInteger i = 0; i < 3; ++i)
        control->setWidth_forSegment(100, i);
    return control;
}

using RVChoiceControlsTest = rvtabletest::ControlsTest;

} // namespace

TEST_F(RVChoiceControlsTest, ASegmentWithAHandlerRunsOnlyItAndTheOthersSendTheAction) {
    auto control = MakeSegments();
    auto target = rvtabletest::MakeObject<RVSegmentTarget>();
    control->setTarget(target);
    control->setAction(QOSel("segmentClicked:"));
    std::vector<std::string> ran;
    control->setClickHandler_forSegment([&] { ran.push_back("back"); }, 0);
    control->setClickHandler_forSegment([&] { ran.push_back("forward"); }, 2);
    EXPECT_TRUE(control->segmentHasClickHandler(0));
    EXPECT_FALSE(control->segmentHasClickHandler(1));

    Click(control, {50, 12});
    Click(control, {150, 12});
    Click(control, {250, 12});
    EXPECT_EQ(ran, (std::vector<std::string>{"back", "forward"}));
    // Segments 0 and 2 ran their handlers and must not also have sent the action, so the target
    // has heard of segment 1 alone.
    EXPECT_EQ(target->selected, (std::vector<QOInteger>{1}));

    // A later handler replaces the earlier one; an empty one removes it.
    control->setClickHandler_forSegment([&] { ran.push_back("again"); }, 0);
    Click(control, {50, 12});
    // With its handler gone, segment 2 falls back to the action: the click below adds 2 to the
    // target's list and no second "forward" to the other.
    control->setClickHandler_forSegment({}, 2);
    EXPECT_FALSE(control->segmentHasClickHandler(2));
    Click(control, {250, 12});
    EXPECT_EQ(ran, (std::vector<std::string>{"back", "forward", "again"}));
    EXPECT_EQ(target->selected, (std::vector<QOInteger>{1, 2}));
}

TEST_F(RVChoiceControlsTest, SegmentKeyEquivalentsMatchCharactersModifiersAndTheEnabledFlag) {
    auto control = MakeSegments();
    int backs = 0, forwards = 0;
    // A key equivalent set before the handler goes nowhere.
    control->setKeyEquivalent_modifierFlags_forSegment(TString("]"), kCommand, 1);
    control->setClickHandler_forSegment([&] { ++forwards; }, 1);
    // Segment 1 has a handler by now, but the earlier key equivalent was not kept for it. The
    // handler has to be set first and the key equivalent after it.
    EXPECT_FALSE(control->performKeyEquivalent(KeyDown("]", kCommand)));
    EXPECT_EQ(forwards, 0);

    control->setClickHandler_forSegment([&] { ++backs; }, 0);
    control->setKeyEquivalent_modifierFlags_forSegment(TString("b"), kCommand, 0);
    struct Case {
        const char* name;
        const char* key;
        QOEventModifierFlags flags;
        bool enabled;
        bool fires;
    } cases[] = {
        {"Command-B", "b", kCommand, true, true},
        {"Command-B with caps lock", "b", kCommand | kCapsLock, true, true},
        {"Command-B, segment disabled", "b", kCommand, false, false},
        {"Command-Shift-B", "b", kCommand | kShift, true, false},
        {"B alone", "b", 0, true, false},
        {"Command-C", "c", kCommand, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One control serves all the cases, so the flag is set each time; otherwise the disabled
        // case would carry over into those after it.
        control->setEnabled_forSegment(c.enabled, 0);
        // The counter runs on across the cases, so each one looks at its own difference.
        const int before = backs;
        // The return value and the handler must agree. Caps lock beside Command still matches,
        // while an added Shift, a missing Command or another letter does not.
        EXPECT_EQ(control->performKeyEquivalent(KeyDown(c.key, c.flags)), c.fires);
        EXPECT_EQ(backs - before, c.fires ? 1 : 0);
    }
    EXPECT_EQ(forwards, 0);
}

TEST_F(RVChoiceControlsTest, CommandBTypedInTheKeyWindowReachesTheSegmentsHandler) {
    auto window = MakeWindow({{100, 100}, {400, 200}});
    auto control = MakeSegments();
    window->contentView()->addSubview(control);
    int backs = 0;
    control->setClickHandler_forSegment([&] { ++backs; }, 0);
    control->setKeyEquivalent_modifierFlags_forSegment(TString("b"), kCommand, 0);
    window->makeKeyAndOrderFront(nullptr);
    // Sent through the application and not to the control, so the way from the key window down to
    // the segment is tested too. The event carries the window's number for that reason.
    QOApp->sendEvent(KeyDown("b", kCommand, window));
    EXPECT_EQ(backs, 1);
    control->setEnabled_forSegment(false, 0);
    // The same key with the segment disabled must leave the counter where it was.
    QOApp->sendEvent(KeyDown("b", kCommand, window));
    EXPECT_EQ(backs, 1);
    window->orderOut(nullptr);
}

TEST_F(RVChoiceControlsTest, FewerSegmentsDropHelpersFromTheNewCountOnlyWhenThatSegmentHasOne) {
    struct Case {
        // Segments given a handler while the control still has three; the count then falls to 1.
        std::vector<int64_t> helpers;
        // Segment 1, the new count, decides. With helpers on 0, 1 and 2 it has one, so 1 and 2 are
        // dropped. With helpers on 0 and 2 it has none, so nothing is dropped and 2 stays.
        std::vector<int64_t> kept;
    } cases[] = {{{0, 1, 2}, {0}}, {{0, 2}, {0, 2}}, {{1, 2}, {}}, {{0}, {0}}};
    for (const Case& c : cases) {
        auto control = MakeSegments();
        for (int64_t segment : c.helpers)
            control->setClickHandler_forSegment([] {}, segment);
        control->setSegmentCount(1);
        EXPECT_EQ(control->segmentCount(), 1);
        std::vector<int64_t> kept;
        for (const auto& entry : control->helpers())
            kept.push_back(entry.first);
        EXPECT_EQ(kept, c.kept) << c.helpers.size();
    }
    // Kept helpers of segments that no longer exist never fire.
    auto control = MakeSegments();
    int ran = 0;
    control->setClickHandler_forSegment([&] { ++ran; }, 2);
    control->setKeyEquivalent_modifierFlags_forSegment(TString("b"), kCommand, 2);
    // The new count is 1 and segment 1 has no helper, so the helper of segment 2 stays stored; its
    // key equivalent must be ignored all the same.
    control->setSegmentCount(1);
    EXPECT_FALSE(control->performKeyEquivalent(KeyDown("b", kCommand)));
    EXPECT_EQ(ran, 0);
}

TEST_F(RVChoiceControlsTest, TearingDownRemovesEveryHelperOnce) {
    auto control = MakeSegments();
    control->setClickHandler_forSegment([] {}, 0);
    control->setClickHandler_forSegment([] {}, 1);
    control->aboutToTearDown();
    EXPECT_TRUE(control->isTornDown());
    EXPECT_TRUE(control->helpers().empty());
    // A second teardown has to find nothing left to do and leave the control as it is.
    control->aboutToTearDown();
    EXPECT_TRUE(control->helpers().empty());
}

TEST_F(RVChoiceControlsTest, APopUpRefusingTheFirstClickLooksDisabledWhileItsWindowIsNotKey) {
    struct Case {
        const char* name;
        bool acceptsFirstMouse;
        // Empty means the enabled state is not touched while the window is in the background.
        std::optional<bool> setEnabled; // while the window is not key
        bool visibleWhileNotKey;
        bool afterKeyAgain;
    } cases[] = {
        {"first click taken", true, std::nullopt, true, true},
        {"first click taken, disabled meanwhile", true, false, false, false},
        {"refused", false, std::nullopt, false, true},
        {"refused, disabled meanwhile", false, false, false, false},
        {"refused, disabled and enabled again meanwhile", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = MakeWindow({{100, 100}, {300, 200}});
        auto other = MakeWindow({{500, 100}, {300, 200}});
        auto popUp = AdoptQORef(
            static_cast<RV_TPopUpButton*>((new RV_TPopUpButton)->initWithFrame({{10, 10}, {120, 24}})));
        // Read before any setter is called, so these are the values the initialiser leaves.
        EXPECT_TRUE(popUp->acceptsFirstMouse(nullptr));
        EXPECT_TRUE(popUp->wantsLayer());
        popUp->setAcceptsFirstMouse(c.acceptsFirstMouse);
        window->contentView()->addSubview(popUp);
        window->makeKeyAndOrderFront(nullptr);
        other->makeKeyAndOrderFront(nullptr);
        // For a wish of true the pop-up is disabled first. Without this, setting true would merely
        // repeat the starting value and would not show that a later wish replaces an earlier one.
        if (c.setEnabled && *c.setEnabled) popUp->setEnabled(false);
        if (c.setEnabled) popUp->setEnabled(*c.setEnabled);
        EXPECT_EQ(popUp->isEnabled(), c.visibleWhileNotKey);
        window->makeKeyAndOrderFront(nullptr);
        EXPECT_EQ(popUp->isEnabled(), c.afterKeyAgain);
        // The window is key again, so no remembered wish may be left, whichever course the case
        // took.
        EXPECT_EQ(popUp->enabledCacheWhenNotKey(), TEnabledWhileNotKey::kCacheUnset);
        // While the window is key a change applies at once.
        popUp->setEnabled(!c.afterKeyAgain);
        // The value set is the opposite of the one just read, so a change held back until later
        // would show here.
        EXPECT_EQ(popUp->isEnabled(), !c.afterKeyAgain);
        window->orderOut(nullptr);
        other->orderOut(nullptr);
    }
}

TEST_F(RVChoiceControlsTest, WidthPaddingWidensThePopUpsIntrinsicSize) {
    // A platform pop-up with the same frame and items is the yardstick, so no width depends on a
    // font is written down.
    auto plain = AdoptQORef((new QOPopUpButton)->initWithFrame({{0, 0}, {120, 24}}));
    auto popUp =
        AdoptQORef(static_cast<RV_TPopUpButton*>((new RV_TPopUpButton)->initWithFrame({{0, 0}, {120, 24}})));
    for (QOPopUpButton* button : {plain.get(), static_cast<QOPopUpButton*>(popUp.get())}) {
        button->addItemWithTitle(Str("Name"));
        button->addItemWithTitle(Str("Date Last Opened"));
    }
    EXPECT_EQ(popUp->intrinsicContentSize(), plain->intrinsicContentSize());
    popUp->setWidthPadding(12);
    // The padding is added once, not once for each side: 12 makes the button 12 points wider and
    // leaves its height alone.
    EXPECT_EQ(popUp->intrinsicContentSize().width, plain->intrinsicContentSize().width + 12);
    EXPECT_EQ(popUp->intrinsicContentSize().height, plain->intrinsicContentSize().height);
    // An interface file sets it by key.
    popUp->setValue_forKey(QONumber::numberWithDouble(20), QOSTR("widthPadding"));
    EXPECT_EQ(popUp->widthPadding(), 20);
    // The new padding replaces the old one: 20 points wider than the plain button, not 32.
    EXPECT_EQ(popUp->intrinsicContentSize().width, plain->intrinsicContentSize().width + 20);
}

TEST_F(RVChoiceControlsTest, AKnobDragAnnouncesItsStartAndStopOnceEach) {
    auto slider = AdoptQORef((new QOSlider)->initWithFrame({{0, 0}, {116, 20}}));
    auto cell = AdoptQORef(static_cast<RV_TNotifyingSliderCell*>((new RV_TNotifyingSliderCell)->init()));
    slider->setCell(cell);
    std::vector<std::string> heard;
    QONotificationCenter* centre = QONotificationCenter::defaultCenter();
    QOObject* started = centre->addObserverForName_object_usingBlock(
        kSliderTrackingStartedNotification, nullptr, [&](QONotification* n) {
            // The observers listen to any sender, so a notification from another object is
            // recorded under other words and fails the comparison below.
            heard.push_back(n->object() == cell.get() ? "started" : "started by another");
        });
    QOObject* stopped = centre->addObserverForName_object_usingBlock(
        kSliderTrackingStoppedNotification, nullptr, [&](QONotification* n) {
            heard.push_back(n->object() == cell.get() ? "stopped" : "stopped by another");
        });
    // The whole drag is queued in order before the press, because mouseDown returns only after it
    // has taken the release. Two moves are queued so that an announcement made per move would be
    // heard more than once.
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, {58, 10}), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, {108, 10}), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, {108, 10}), false);
    slider->mouseDown(Mouse(QOEventTypeLeftMouseDown, {8, 10}));
    // The blocks capture locals by reference, so both observers have to go before those locals do.
    centre->removeObserver(started);
    centre->removeObserver(stopped);
    EXPECT_EQ(heard, (std::vector<std::string>{"started", "stopped"}));
    // The slider is 116 points wide. The press at x 8 and the release at x 108 are each 8 points
    // from an end, and the release there has to give the full value of 1.
    EXPECT_DOUBLE_EQ(slider->value(), 1);
}
