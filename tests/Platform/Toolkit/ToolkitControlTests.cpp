// Controls, cells and buttons: action sending (explicit targets and the responder chain),
// clicking and mouse tracking, state cycling, key equivalents, values through formatters.

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBox.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOProgressIndicator.h"
#include "Platform/Toolkit/QOVisualEffectView.h"
#include "Platform/Toolkit/QOWindow.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A view that takes the keyboard and answers one action, recording who sent it.
class TCtlResponderView : public QOView {
    QO_CLASS(TCtlResponderView, QOView)
public:
    // The window refuses a view that declines first responder status, and the nil-target test
    // needs this view to hold it.
    bool acceptsFirstResponder() override { return true; }
    // Keeps the sender's address so a test can check both how often the action arrived and that
    // the button itself was passed along.
    void doThing(QOObject* sender) { senders.push_back(sender); }
    // These are plain pointers that hold no reference, so compare them while the sender is still
    // alive.
    std::vector<QOObject*> senders;
};

// Actions are looked up by selector, so the name registered here has to match, colon included, the
// one the tests pass to setAction.
QO_DEFINE_CLASS(TCtlResponderView, QOView)
QO_METHOD(doThing, "doThing:")
QO_END_CLASS

// A plain target object.
class TCtlTarget : public QOObject {
    QO_CLASS(TCtlTarget, QOObject)
public:
    // Reads the control's value while the action is still running. That is what lets a test tell
    // whether the state moved on before the action was sent or after it.
    void doThing(QOObject* sender) {
        senders.push_back(sender);
        if (auto* control = static_cast<QOControl*>(sender);
            sender && sender->isKindOfClass(QOControl::Class()))
            statesSeen.push_back(control->integerValue());
    }
    std::vector<QOObject*> senders;
    // Filled only when the sender is a control, so an index here matches the same index in senders
    // only if no other kind of object has sent the action.
    std::vector<long> statesSeen;
};

QO_DEFINE_CLASS(TCtlTarget, QOObject)
QO_METHOD(doThing, "doThing:")
QO_END_CLASS

// Shows numbers as "#<n>" and reads them back; any other text does not read.
class TCtlHashFormatter : public QOFormatter {
    QO_CLASS(TCtlHashFormatter, QOFormatter)
public:
    // A null value or one that is not a number gives null rather than a text. The number 42
    // becomes "#42".
    QOString* stringForObjectValue(QOObject* value) override {
        if (!value || !value->isKindOfClass(QONumber::Class())) return nullptr;
        std::string s = "#" + std::to_string(static_cast<QONumber*>(value)->integerValue());
        return QOString::stringWithUTF8String(s.c_str());
    }
    // A null string is treated as empty. The length check turns away "" and a lone "#", and the
    // next condition turns away text without the leading sign, such as "seven". In those cases the
    // result is false and *value is left unwritten. "#7" drops its first character and yields the
    // number 7.
    bool getObjectValue_forString_errorDescription(QOObject** value, QOString* string, QOString**) override {
        std::string s = string ? string->utf8() : "";
        if (s.size() < 2 || s[0] != '#') return false;
        *value = QONumber::numberWithInteger(std::stol(s.substr(1)));
        return true;
    }
};

QO_DEFINE_CLASS(TCtlHashFormatter, QOFormatter)
QO_END_CLASS

// Counts change notices of one key path.
class TCtlObserver : public QOObject {
    QO_CLASS(TCtlObserver, QOObject)
public:
    // Ignores the path, object and change, so the count is meaningful only while the observer is
    // registered for a single key path.
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                        void*) override {
        ++count;
    }
    int count = 0;
};

QO_DEFINE_CLASS(TCtlObserver, QOObject)
QO_END_CLASS

using toolkittest::Adopt;
using toolkittest::MakeObject;
using toolkittest::MakeView;

// The same string serves as the characters with and without modifiers, so a test states the typed
// key and its flags independently: "s" stays "s" under Command or Option.
QOEvent* KeyDown(const char* characters, QOEventModifierFlags flags) {
    QOString* s = QOString::stringWithUTF8String(characters);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, {0, 0}, flags, 0, 0, nullptr, s, s, false, 0);
}

// Builds a single click's event with window number 0. The tests hand it straight to a button whose
// frame starts at {0, 0} and that sits in no window, so the location can be read directly against
// the button's 80 by 24 frame.
QOEvent* Mouse(QOEventType type, QOPoint location) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, location, 0, 0, 0, nullptr, 0, 1, 1.0f);
}

// The application object and its event queue are shared by the whole process, so they are brought
// back to a known state on both sides of each test. Tests that queue events or depend on the key
// window belong on this fixture.
class ToolkitControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        QOApp->_resetForTesting();
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
    }
    void TearDown() override {
        // Some tests end with events still queued on purpose, such as the mouse-up a disabled
        // button ignores. Without this they would be picked up by a later tracking loop.
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        QOApp->_resetForTesting();
    }
    // As a member it exists before SetUp and is drained after TearDown, so autoreleased events and
    // strings stay valid throughout the test body and the cleanup.
    QOAutoreleasePool fPool;
};

// -- Actions

TEST_F(ToolkitControlTest, NilTargetActionGoesToTheKeyWindowsFirstResponder) {
    auto window =
        Adopt((new QOWindow)
                  ->initWithContentRect_styleMask_backing_defer({{0, 0}, {300, 200}}, QOWindowStyleMaskTitled,
                                                                QOBackingStoreBuffered, false));
    // The responder is a sibling of the button, not one of its superviews. The action can
    // therefore reach it through the window's first responder, not by climbing up from the button.
    auto responder = MakeView<TCtlResponderView>({{0, 0}, {100, 100}});
    auto button = Adopt((new QOButton)->initWithFrame({{150, 10}, {80, 24}}));
    window->contentView()->addSubview(responder);
    window->contentView()->addSubview(button);
    // An action without a target starts its search at the key window, so the window has to be key
    // before the click.
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(responder));

    // The target is left unset, which is what sends the action along the responder chain.
    button->setAction(QOSel("doThing:"));
    button->performClick(nullptr);
    // Stops the test here if nothing arrived, because the next line indexes the vector.
    ASSERT_EQ(responder->senders.size(), 1u);
    EXPECT_EQ(responder->senders[0], button.get());

    // An action nobody on the chain answers is not sent.
    EXPECT_FALSE(button->sendAction_to(QOSel("nobodyAnswersThis:"), nullptr));
    // No action at all sends nothing.
    EXPECT_FALSE(button->sendAction_to(QOSel(), nullptr));
    window->orderOut(nullptr);
}

TEST_F(ToolkitControlTest, ExplicitTargetIsWeakAndAGoneTargetFallsBackToTheChain) {
    auto button = Adopt((new QOButton)->initWithFrame({{0, 0}, {80, 24}}));
    button->setAction(QOSel("doThing:"));
    {
        // The inner block ends the target's life while the button is still pointing at it.
        auto target = MakeObject<TCtlTarget>();
        button->setTarget(target);
        EXPECT_EQ(button->target(), target.get());
        button->performClick(nullptr);
        EXPECT_EQ(target->senders.size(), 1u);
        // The local variable accounts for the single reference; a button that retained its target
        // would make this 2.
        EXPECT_EQ(target->retainCount(), 1); // the button does not keep it
    }
    // The target has been destroyed by now, so the button has to report null and not the old
    // address.
    EXPECT_EQ(button->target(), nullptr);
    // Without a key window nothing on the chain answers: the click sends nothing and is harmless.
    button->performClick(nullptr);
}

TEST_F(ToolkitControlTest, PerformClickOnADisabledControlSendsNothing) {
    auto target = MakeObject<TCtlTarget>();
    auto button = Adopt((new QOButton)->initWithFrame({{0, 0}, {80, 24}}));
    button->setTarget(target);
    button->setAction(QOSel("doThing:"));
    // A switch changes state when clicked, so the Off check below shows that the disabled button
    // skipped the state change as well as the action. With a momentary type that check would prove
    // nothing.
    button->setButtonType(QOButtonTypeSwitch);
    button->setEnabled(false);
    button->performClick(nullptr);
    EXPECT_TRUE(target->senders.empty());
    EXPECT_EQ(button->state(), QOControlStateValueOff);

    button->setEnabled(true);
    button->performClick(nullptr);
    // The index into statesSeen below depends on this. The sender is a button, hence a control, so
    // one action also means one recorded state.
    ASSERT_EQ(target->senders.size(), 1u);
    // The state changed before the action was sent, and the highlight is gone afterwards.
    EXPECT_EQ(target->statesSeen[0], QOControlStateValueOn);
    EXPECT_FALSE(button->isHighlighted());
}

// -- Mouse tracking

TEST_F(ToolkitControlTest, MouseTrackingClicksOnlyWhenTheMouseGoesUpInside) {
    auto target = MakeObject<TCtlTarget>();
    auto button = Adopt((new QOButton)->initWithFrame({{0, 0}, {80, 24}}));
    button->setTarget(target);
    button->setAction(QOSel("doThing:"));
    // This type keeps its state after a click, so a completed click shows up both as a sent action
    // and as a changed state.
    button->setButtonType(QOButtonTypePushOnPushOff);

    // Down, drag, up inside: one click, the state moves on.
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, {12, 10}), false);
    // The drag and the mouse-up have to be queued before mouseDown is called: mouseDown tracks the
    // mouse itself and returns after it has taken the mouse-up from the queue.
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, {14, 10}), false);
    button->mouseDown(Mouse(QOEventTypeLeftMouseDown, {10, 10}));
    EXPECT_EQ(target->senders.size(), 1u);
    EXPECT_EQ(button->state(), QOControlStateValueOn);
    EXPECT_FALSE(button->isHighlighted());
    // An empty queue shows that tracking consumed both the drag and the mouse-up.
    EXPECT_EQ(QOApp->_queuedEventCount(), 0u);

    // Down inside, up outside: no click and no state change.
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, {200, 10}), false);
    // x = 200 lies beyond the button's width of 80, so the release counts as outside.
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, {200, 10}), false);
    button->mouseDown(Mouse(QOEventTypeLeftMouseDown, {10, 10}));
    // The target is the same as in the first pass, so the total staying at 1 means that this press
    // added no action.
    EXPECT_EQ(target->senders.size(), 1u);
    EXPECT_EQ(button->state(), QOControlStateValueOn);

    // A disabled button does not track at all: the queued events stay.
    button->setEnabled(false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, {14, 10}), false);
    button->mouseDown(Mouse(QOEventTypeLeftMouseDown, {10, 10}));
    EXPECT_EQ(target->senders.size(), 1u);
    // The mouse-up posted just above is still waiting, which shows that mouseDown returned without
    // entering its tracking loop.
    EXPECT_EQ(QOApp->_queuedEventCount(), 1u);
}

TEST_F(ToolkitControlTest, SendActionOnMouseDownSendsBeforeTheMouseGoesUp) {
    auto target = MakeObject<TCtlTarget>();
    auto button = Adopt((new QOButton)->initWithFrame({{0, 0}, {80, 24}}));
    button->setTarget(target);
    button->setAction(QOSel("doThing:"));
    // Replaces the usual moment of sending. The queued release is outside the button, where an
    // ordinary click sends nothing, so the one action counted below must come from the press.
    button->sendActionOn(QOEventMaskLeftMouseDown);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, {200, 10}), false);
    button->mouseDown(Mouse(QOEventTypeLeftMouseDown, {10, 10}));
    // Sent at the mouse-down, and not again at the (outside) mouse-up.
    EXPECT_EQ(target->senders.size(), 1u);
}

// -- State

TEST(ToolkitControlCell, StateCyclesThroughMixedOnlyWhenAllowed) {
    QOAutoreleasePool pool;
    struct Case {
        bool allowsMixed;
        QOInteger start;
        std::vector<QOInteger> clicks; // the state after each click
    };
    // Without mixed, the state alternates between On and Off. With mixed allowed the cycle is On,
    // Off, Mixed, On, so the second row passes through all three and starts again, and the third
    // begins in the middle of the cycle.
    const Case cases[] = {
        {false,
         QOControlStateValueOff,
         {QOControlStateValueOn, QOControlStateValueOff, QOControlStateValueOn}},
        {true,
         QOControlStateValueOn,
         {QOControlStateValueOff, QOControlStateValueMixed, QOControlStateValueOn, QOControlStateValueOff}},
        {true, QOControlStateValueMixed, {QOControlStateValueOn, QOControlStateValueOff}},
    };
    for (const Case& c : cases) {
        auto cell = Adopt((new QOButtonCell)->init());
        cell->setButtonType(QOButtonTypeSwitch);
        // Has to come before setState, since a cell that does not allow mixed turns it into On. In
        // the other order the third row would start at On and its first click would give Off
        // instead of On.
        cell->setAllowsMixedState(c.allowsMixed);
        cell->setState(c.start);
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            cell->setNextState();
            EXPECT_EQ(cell->state(), c.clicks[i]) << "mixed " << c.allowsMixed << " click " << i;
        }
    }
}

TEST(ToolkitControlCell, StateValuesOutsideTheThreeAreOnAndMixedNeedsPermission) {
    QOAutoreleasePool pool;
    auto cell = Adopt((new QOButtonCell)->init());
    // 7 is none of the three states and is taken as On.
    cell->setState(7);
    EXPECT_EQ(cell->state(), QOControlStateValueOn);
    cell->setState(QOControlStateValueMixed);
    // Mixed is not allowed yet, so the request ends up as On.
    EXPECT_EQ(cell->state(), QOControlStateValueOn);
    cell->setAllowsMixedState(true);
    cell->setState(QOControlStateValueMixed);
    EXPECT_EQ(cell->state(), QOControlStateValueMixed);
    // Taking the permission away leaves no mixed state behind.
    cell->setAllowsMixedState(false);
    // The cell was mixed a moment ago, and withdrawing the permission moves it to On, not to Off.
    EXPECT_EQ(cell->state(), QOControlStateValueOn);
    // A button's value is its state.
    cell->setObjectValue(QONumber::numberWithInteger(0));
    EXPECT_EQ(cell->state(), QOControlStateValueOff);
    // The text is derived from the state, so Off reads as "0".
    EXPECT_EQ(cell->stringValue()->utf8(), "0");
}

TEST(ToolkitControlCell, MomentaryButtonsDoNotChangeStateWhenClicked) {
    QOAutoreleasePool pool;
    for (QOButtonType type :
         {QOButtonTypeMomentaryLight, QOButtonTypeMomentaryPushIn, QOButtonTypeMomentaryChange}) {
        // A new button for each type starts at Off, so a state left by one type cannot hide a
        // change made by the next.
        auto button = Adopt((new QOButton)->initWithFrame({{0, 0}, {80, 24}}));
        button->setButtonType(type);
        button->performClick(nullptr);
        EXPECT_EQ(button->state(), QOControlStateValueOff) << "type " << type;
    }
}

// -- Key equivalents

TEST_F(ToolkitControlTest, KeyEquivalentsClickMatchingEnabledVisibleButtons) {
    // The key and mask are set on the button, while typed and flags describe the event. The last
    // field is used for both the return value and the number of actions.
    struct Case {
        const char* key;
        QOEventModifierFlags mask;
        const char* typed;
        QOEventModifierFlags flags;
        bool enabled, hidden, clicks;
    };
    // The modifiers have to match exactly: Command-S is refused both without Command and with an
    // additional Option. Being disabled or hidden turns a matching key away too. In the last row
    // both strings are empty, and a button without a key equivalent must not answer an event
    // without characters.
    const Case cases[] = {
        {"\r", 0, "\r", 0, true, false, true},
        {"s", QOEventModifierFlagCommand, "s", QOEventModifierFlagCommand, true, false, true},
        {"s", QOEventModifierFlagCommand, "s", 0, true, false, false},
        {"s", QOEventModifierFlagCommand, "s", QOEventModifierFlagCommand | QOEventModifierFlagOption, true,
         false, false},
        {"s", QOEventModifierFlagCommand, "d", QOEventModifierFlagCommand, true, false, false},
        {"s", QOEventModifierFlagCommand, "s", QOEventModifierFlagCommand, false, false, false},
        {"s", QOEventModifierFlagCommand, "s", QOEventModifierFlagCommand, true, true, false},
        {"", 0, "", 0, true, false, false},
    };
    for (const Case& c : cases) {
        // A new target for each row keeps the expected count at 0 or 1.
        auto target = MakeObject<TCtlTarget>();
        auto container = Adopt((new QOView)->initWithFrame({{0, 0}, {200, 100}}));
        auto button = Adopt((new QOButton)->initWithFrame({{10, 10}, {80, 24}}));
        container->addSubview(button);
        button->setTarget(target);
        button->setAction(QOSel("doThing:"));
        button->setKeyEquivalent(QOString::stringWithUTF8String(c.key));
        button->setKeyEquivalentModifierMask(c.mask);
        button->setEnabled(c.enabled);
        button->setHidden(c.hidden);
        // The event goes to the container, so the button has to be found through its superview, as
        // it would be from a window's content view.
        bool handled = container->performKeyEquivalent(KeyDown(c.typed, c.flags));
        EXPECT_EQ(handled, c.clicks) << "key '" << c.key << "' typed '" << c.typed << "' flags " << c.flags;
        // Checked apart from the return value, so that an event reported as handled without
        // sending the action, or the reverse, is caught.
        EXPECT_EQ(target->senders.size(), c.clicks ? 1u : 0u)
            << "key '" << c.key << "' typed '" << c.typed << "'";
    }
}

// -- Values

TEST(ToolkitControlValues, FormatterShowsAndReadsTheValue) {
    QOAutoreleasePool pool;
    auto control = Adopt((new QOControl)->initWithFrame({{0, 0}, {100, 20}}));
    auto formatter = MakeObject<TCtlHashFormatter>();
    control->setFormatter(formatter);
    // From here on the text goes through the formatter in both directions: 42 is shown as "#42",
    // and the string "#7" is read back as the number 7.
    control->setIntegerValue(42);
    EXPECT_EQ(control->stringValue()->utf8(), "#42");
    control->setStringValue(QOSTR("#7"));
    EXPECT_EQ(control->integerValue(), 7);
    // Text the formatter cannot read leaves no value.
    control->setStringValue(QOSTR("seven"));
    EXPECT_EQ(control->objectValue(), nullptr);
    // With no object value left, the integer reads as 0 and does not keep the earlier 7.
    EXPECT_EQ(control->integerValue(), 0);
}

TEST(ToolkitControlValues, ValuesConvertBetweenTextAndNumbers) {
    QOAutoreleasePool pool;
    auto control = Adopt((new QOControl)->initWithFrame({{0, 0}, {100, 20}}));
    control->setStringValue(QOSTR("12.75"));
    EXPECT_DOUBLE_EQ(control->doubleValue(), 12.75);
    // The fraction is cut off, not rounded: 12.75 gives 12.
    EXPECT_EQ(control->intValue(), 12);
    control->setDoubleValue(2.5);
    EXPECT_EQ(control->stringValue()->utf8(), "2.5");
    control->setStringValue(QOSTR("not a number"));
    // Text that does not begin with a number converts to 0, and so to false.
    EXPECT_EQ(control->integerValue(), 0);
    EXPECT_FALSE(control->boolValue());
}

TEST(ToolkitControlValues, StringValueObserversHearEveryKindOfValueChange) {
    QOAutoreleasePool pool;
    auto control = Adopt((new QOControl)->initWithFrame({{0, 0}, {100, 20}}));
    auto observer = MakeObject<TCtlObserver>();
    control->addObserver_forKeyPath_options_context(observer, QOSTR("stringValue"),
                                                    QOKeyValueObservingOptionNew, nullptr);
    control->setStringValue(QOSTR("a"));
    control->setIntegerValue(3);
    control->setObjectValue(QOSTR("b"));
    // The three setters take a string, an integer and an object, yet each has to announce
    // "stringValue" exactly once. A setter that announced it twice, for example by calling another
    // one that also does, would raise the total.
    EXPECT_EQ(observer->count, 3);
    // Locals are destroyed in reverse order, so the observer goes before the control; it has to be
    // unregistered first.
    control->removeObserver_forKeyPath(observer, QOSTR("stringValue"));
}

TEST(ToolkitControlValues, MutableStringValueIsCopiedSoLaterEditsDoNotShow) {
    QOAutoreleasePool pool;
    auto control = Adopt((new QOControl)->initWithFrame({{0, 0}, {100, 20}}));
    auto text = Adopt(QOMutableString::newMutableString());
    text->appendString(QOSTR("abc"));
    control->setStringValue(text);
    // If the control had kept the mutable object itself, its value would now read "abcdef".
    text->appendString(QOSTR("def"));
    EXPECT_EQ(control->stringValue()->utf8(), "abc");
}

// The take-value actions read the sender's value: a control or a cell, the string by selector.
TEST(ToolkitControlValues, TakeValueActionsCopyTheSendersValue) {
    QOAutoreleasePool pool;
    auto sendingControl = Adopt((new QOControl)->initWithFrame({{0, 0}, {100, 20}}));
    sendingControl->setStringValue(QOSTR("17.5"));
    // An action cell is not a control, so this sender covers the second kind of object that the
    // take-value actions accept.
    auto sendingCell = Adopt((new QOActionCell)->initTextCell(QOSTR("17.5")));
    for (QOObject* sender :
         {static_cast<QOObject*>(sendingControl.get()), static_cast<QOObject*>(sendingCell.get())}) {
        // Both senders run the same checks, so the class name in the trace tells which one failed.
        SCOPED_TRACE(sender->qoClass()->name());
        auto control = Adopt((new QOControl)->initWithFrame({{0, 0}, {100, 20}}));
        control->takeStringValueFrom(sender);
        EXPECT_EQ(control->stringValue()->utf8(), "17.5");
        // Clears the value so that the 17 below has to come from the sender and not from the
        // previous step.
        control->setStringValue(QOSTR(""));
        control->takeIntValueFrom(sender);
        EXPECT_EQ(control->intValue(), 17);
        // The control holds 17 at this point, so getting 17.5 shows that the sender was read again
        // with its fraction intact.
        control->takeDoubleValueFrom(sender);
        EXPECT_DOUBLE_EQ(control->doubleValue(), 17.5);
    }
}

// -- Sizes

TEST(ToolkitControlSize, ButtonNaturalSizeGrowsWithTitleAndKeepsTheBezelHeight) {
    QOAutoreleasePool pool;
    // The starting frame is too small for either title, so sizeToFit has to change it for the
    // comparison below to hold.
    auto button = Adopt((new QOButton)->initWithFrame({{0, 0}, {10, 10}}));
    button->setTitle(QOSTR("OK"));
    QOSize shortSize = button->intrinsicContentSize();
    button->setTitle(QOSTR("A much longer title"));
    QOSize longSize = button->intrinsicContentSize();
    EXPECT_GT(longSize.width, shortSize.width);
    EXPECT_GE(shortSize.height, 21);
    button->sizeToFit();
    EXPECT_EQ(button->frame().size, longSize);
    // A check box is its box plus the title, without a bezel.
    auto box = QOStrong<QOButton>(QOButton::checkboxWithTitle_target_action(QOSTR("OK"), nullptr, QOSel()));
    // Below the 21 points required of the bezelled button above, although the title is the same
    // "OK".
    EXPECT_LT(box->intrinsicContentSize().height, 21);
    EXPECT_GT(box->intrinsicContentSize().width, 14);
}

TEST(ToolkitControlCell, AccessibilityValuesOfAButtonCell) {
    QOAutoreleasePool pool;
    auto cell = Adopt((new QOButtonCell)->initTextCell(QOSTR("Go")));
    QOArray* names = cell->accessibilityAttributeNames();
    EXPECT_TRUE(names->containsObject(QOAccessibilityTitleAttribute));
    EXPECT_EQ(
        static_cast<QOString*>(cell->accessibilityAttributeValue(QOAccessibilityTitleAttribute))->utf8(),
        "Go");
    EXPECT_EQ(static_cast<QOString*>(cell->accessibilityAttributeValue(QOAccessibilityRoleAttribute))->utf8(),
              "button");
    // The role follows the current button type, so the same cell answers differently after this
    // call.
    cell->setButtonType(QOButtonTypeSwitch);
    EXPECT_EQ(static_cast<QOString*>(cell->accessibilityAttributeValue(QOAccessibilityRoleAttribute))->utf8(),
              "checkBox");
}

TEST(ToolkitControlCell, AccessibilityOfACellSetsOnlyAnEditableValueAndDescribesTheFileActions) {
    QOAutoreleasePool pool;
    // A setting is accepted when three things hold together: the cell is enabled, it is editable,
    // and the attribute is the value. Each later row breaks one of them, the last with a null
    // attribute.
    const struct {
        bool enabled, editable;
        QOString* attribute;
        bool settable;
    } cases[] = {
        {true, true, QOAccessibilityValueAttribute, true},
        {true, false, QOAccessibilityValueAttribute, false},
        {false, true, QOAccessibilityValueAttribute, false},
        {true, true, QOAccessibilityTitleAttribute, false},
        {true, true, QOAccessibilitySelectedAttribute, false},
        {true, true, QOAccessibilityFilenameAttribute, false},
        {true, true, nullptr, false},
    };
    for (const auto& c : cases) {
        auto cell = Adopt((new QOCell)->initTextCell(QOSTR("before")));
        cell->setEnabled(c.enabled);
        cell->setEditable(c.editable);
        // The null row needs its own label, since the attribute cannot be asked for its text
        // there.
        const std::string what = (c.attribute ? c.attribute->utf8() : std::string("null")) +
                                 (c.enabled ? " enabled" : " disabled") + (c.editable ? " editable" : "");
        EXPECT_EQ(cell->accessibilityIsAttributeSettable(c.attribute), c.settable) << what;
        // Called even when the attribute is not settable, to show that the setter itself refuses
        // and leaves "before" in place.
        cell->accessibilitySetValue_forAttribute(QOSTR("after"), c.attribute);
        EXPECT_EQ(cell->stringValue()->utf8(), c.settable ? "after" : "before") << what;
    }

    auto cell = Adopt((new QOCell)->initTextCell(QOSTR("name")));
    EXPECT_EQ(cell->accessibilityActionNames()->count(), 0u);
    EXPECT_EQ(cell->accessibilityActionDescription(QOAccessibilityOpenAction)->utf8(), "open");
    EXPECT_EQ(cell->accessibilityActionDescription(QOAccessibilityShowMenuAction)->utf8(), "show menu");
    // An action the cell does not describe gives null, not an empty string, and so does a null
    // action.
    EXPECT_EQ(cell->accessibilityActionDescription(QOSTR("QOAccessibilityPressAction")), nullptr);
    EXPECT_EQ(cell->accessibilityActionDescription(nullptr), nullptr);
    cell->accessibilityPerformAction(QOAccessibilityOpenAction); // a plain cell performs nothing
    EXPECT_EQ(cell->stringValue()->utf8(), "name");
    EXPECT_FALSE(cell->_accessibilityUseConvenienceAPI());
    // The members are answered by selector, as a caller that asks first expects.
    for (const char* selector : {"accessibilityIsAttributeSettable:", "accessibilitySetValue:forAttribute:",
                                 "accessibilityActionNames", "accessibilityActionDescription:",
                                 "accessibilityPerformAction:", "_accessibilityUseConvenienceAPI"})
        EXPECT_TRUE(cell->respondsToSelector(QOSel(selector))) << selector;
}

// -- Small views

TEST(ToolkitControlViews, ImageViewScalesAndAlignsTheImage) {
    QOAutoreleasePool pool;
    auto image = Adopt((new QOImage)->initWithSize({40, 20}));
    auto view = Adopt((new QOImageView)->initWithFrame({{0, 0}, {100, 100}}));
    view->setImage(image);
    EXPECT_EQ(view->intrinsicContentSize(), (QOSize{40, 20}));
    struct Case {
        QOImageScaling scaling;
        QOImageAlignment alignment;
        QORect expected;
    };
    // The view is 100 by 100 and the image 40 by 20. Centred at its own size it starts at x = (100
    // - 40) / 2 = 30 and y = (100 - 20) / 2 = 40. Enlarged proportionally, the factor is the
    // smaller of 100 / 40 and 100 / 20, which is 2.5, giving 100 by 50 with y = 25. Aligned to the
    // top, y = 100 - 20 = 80.
    const Case cases[] = {
        {QOImageScaleProportionallyDown, QOImageAlignCenter, {{30, 40}, {40, 20}}}, // fits: not enlarged
        {QOImageScaleProportionallyUpOrDown, QOImageAlignCenter, {{0, 25}, {100, 50}}},
        {QOImageScaleAxesIndependently, QOImageAlignCenter, {{0, 0}, {100, 100}}},
        {QOImageScaleNone, QOImageAlignTopLeft, {{0, 80}, {40, 20}}}, // top is the high y
        {QOImageScaleNone, QOImageAlignBottomRight, {{60, 0}, {40, 20}}},
        {QOImageScaleNone, QOImageAlignRight, {{60, 40}, {40, 20}}},
    };
    for (const Case& c : cases) {
        view->setImageScaling(c.scaling);
        view->setImageAlignment(c.alignment);
        EXPECT_EQ(view->_imageRectForBounds(view->bounds()), c.expected)
            << "scaling " << c.scaling << " alignment " << c.alignment;
    }
    // An image larger than the view shrinks proportionally.
    view->setImageScaling(QOImageScaleProportionallyDown);
    view->setImageAlignment(QOImageAlignCenter);
    view->setFrameSize({20, 100});
    // The width sets the factor: 20 / 40 = 0.5 gives 20 by 10, and centring in the height of 100
    // puts y at (100 - 10) / 2 = 45.
    EXPECT_EQ(view->_imageRectForBounds(view->bounds()), (QORect{{0, 45}, {20, 10}}));
    view->setImage(nullptr);
    // Without an image there is no natural size to report.
    EXPECT_EQ(view->intrinsicContentSize().width, QOViewNoIntrinsicMetric);
}

TEST(ToolkitControlViews, ProgressValuesArePinnedToTheRange) {
    QOAutoreleasePool pool;
    auto progress = Adopt((new QOProgressIndicator)->initWithFrame({{0, 0}, {100, 20}}));
    EXPECT_TRUE(progress->isIndeterminate());
    progress->setIndeterminate(false);
    progress->setDoubleValue(150);
    // The maximum has not been set here, so this also fixes the default upper bound at 100.
    EXPECT_EQ(progress->doubleValue(), 100);
    progress->incrementBy(-500);
    // 100 - 500 = -400, which is pinned to the lower bound.
    EXPECT_EQ(progress->doubleValue(), 0);
    progress->setMinValue(10);
    // Raising the minimum moves a value that has fallen below it, here from 0 to 10, without
    // another call to setDoubleValue.
    EXPECT_EQ(progress->doubleValue(), 10);
    progress->setDoubleValue(55);
    // The fraction is measured from the minimum, not from zero: (55 - 10) / (100 - 10) = 0.5.
    EXPECT_DOUBLE_EQ(progress->_fraction(), 0.5);
    progress->startAnimation(nullptr);
    EXPECT_TRUE(progress->_isAnimating());
    progress->stopAnimation(nullptr);
    EXPECT_FALSE(progress->_isAnimating());
    progress->setStyle(QOProgressIndicatorStyleSpinning);
    progress->setControlSize(kQOControlSizeSmall);
    EXPECT_EQ(progress->intrinsicContentSize(), (QOSize{16, 16}));
}

TEST(ToolkitControlViews, ABoxForgetsAContentViewRemovedDirectly) {
    QOAutoreleasePool pool;
    auto box = Adopt((new QOBox)->initWithFrame({{0, 0}, {100, 100}}));
    auto content = MakeView<QOView>({{0, 0}, {10, 10}});
    box->setContentView(content);
    EXPECT_EQ(box->contentView(), content.get());
    // The view is taken out behind the box's back and then its last local reference is dropped. A
    // box that still remembered it would hold a stale pointer in the layout calls below.
    content->removeFromSuperview();
    content = nullptr;
    EXPECT_EQ(box->contentView(), nullptr);
    box->setFrameSize({120, 80}); // lays out its content: none now
    box->setContentViewMargins({4, 4});
}

TEST(ToolkitControlViews, SeparatorBoxesAreOnePointThickAndEffectViewsAreVibrant) {
    QOAutoreleasePool pool;
    auto line = Adopt((new QOBox)->initWithFrame({{0, 0}, {200, 5}}));
    line->setBoxType(QOBoxSeparator);
    EXPECT_EQ(line->intrinsicContentSize(), (QOSize{QOViewNoIntrinsicMetric, 1}));
    // The longer side of the frame decides the direction of the line. At 200 by 5 it is horizontal
    // with a height of 1; at 5 by 200 it is vertical with a width of 1.
    line->setFrameSize({5, 200});
    EXPECT_EQ(line->intrinsicContentSize(), (QOSize{1, QOViewNoIntrinsicMetric}));
    // A primary box's content view fills it inside the border, margins and title.
    auto box = Adopt((new QOBox)->initWithFrame({{0, 0}, {200, 100}}));
    box->setTitlePosition(QONoTitle);
    // With no title the inset is 6 on every side: 200 - 12 = 188 and 100 - 12 = 88.
    EXPECT_EQ(box->contentView()->frame(), (QORect{{6, 6}, {188, 88}}));

    auto effect = Adopt((new QOVisualEffectView)->initWithFrame({{0, 0}, {10, 10}}));
    EXPECT_TRUE(effect->allowsVibrancy());
    effect->setMaterial(static_cast<QOVisualEffectMaterial>(99)); // any number is kept
    EXPECT_EQ(effect->material(), 99);
    effect->setState(QOVisualEffectStateInactive);
    // An explicit inactive state settles the answer without the view being in a window.
    EXPECT_FALSE(effect->_isActive());
    // An alpha below 1 means the colour stays translucent even for a material number outside the
    // named ones and in the inactive state.
    EXPECT_LT(effect->_materialColor()->alphaComponent(), 1.0);
}

} // namespace
