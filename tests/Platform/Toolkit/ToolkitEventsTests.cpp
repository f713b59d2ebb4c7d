// Events and the application's event queue: makers, key-equivalent matching, the queue taken by
// nested loops in their run-loop mode, routing and the state it keeps, and modal sessions.

#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOInertDevices.h"

#include "Platform/Toolkit/ToolkitTestSupport.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkittest;

namespace {

// Exercises events from their making to their delivery. Some tests build an event and read it
// back, others post events to QOApp's queue and take them out by mask, and others send them and
// watch what recording views and targets receive. The wait tests register performs in a run-loop
// mode first and then enter the wait, because a nested loop runs only the performs of the mode it
// turns in. Event loop tests use a fixture with a fake clock, so a dated wait ends when a perform
// advances that clock. The queue, current event, mouse state and modal session all belong to the
// one application object, so each step depends on what the steps before it left there.
class ToolkitEvents : public ToolkitFixture {};

// Stops the modal session when clicked, with a code that counts the clicks seen.
class TEModalView : public QOView {
    QO_CLASS(TEModalView, QOView)
public:
    int clicks = 0;
    // Compared for equality with the click count, so the session is stopped on exactly this click
    // and not again on later ones.
    long stopAfter = 2;
    void mouseDown(QOEvent*) override {
        // The count is raised before the test, so the second click with stopAfter at 2 stops with
        // code 102.
        if (++clicks == stopAfter) QOApp->stopModalWithCode(100 + clicks);
    }
};
QO_DEFINE_CLASS(TEModalView, QOView)
QO_END_CLASS

class TEViewRecorder : public QOView {
    QO_CLASS(TEViewRecorder, QOView)
public:
    // Has one entry for each mouse-down: the event itself if the application named it as the
    // current event during delivery, otherwise null. The pointers are only compared, never
    // followed.
    std::vector<QOEvent*> seenCurrent;
    int downs = 0;
    void mouseDown(QOEvent* e) override {
        downs++;
        seenCurrent.push_back(QOApp->currentEvent() == e ? e : nullptr);
    }
};
QO_DEFINE_CLASS(TEViewRecorder, QOView)
QO_END_CLASS

QOEvent* AppEvent(long data) {
    // The argument lands in data1, which is how a test tells these events apart; data2 stays 0 and
    // no window is named.
    return QOEvent::
        otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
            QOEventTypeApplicationDefined, QOZeroPoint, 0, QOClockNow(), 0, nullptr, 0, data, 0);
}

TEST_F(ToolkitEvents, MakersKeepTheirFields) {
    // Mouse is given no button number, so the number has to follow from the event type: left reads
    // 0, right 1 and other 2.
    QOEvent* right =
        Mouse(QOEventTypeRightMouseDown, QOMakePoint(3, 4), nullptr, QOEventModifierFlagShift, 2);
    EXPECT_EQ(right->type(), QOEventTypeRightMouseDown);
    EXPECT_EQ(right->locationInWindow(), QOMakePoint(3, 4));
    EXPECT_EQ(right->clickCount(), 2);
    EXPECT_EQ(right->buttonNumber(), 1);
    EXPECT_EQ(Mouse(QOEventTypeOtherMouseDragged, QOZeroPoint, nullptr)->buttonNumber(), 2);
    EXPECT_EQ(Mouse(QOEventTypeLeftMouseUp, QOZeroPoint, nullptr)->buttonNumber(), 0);

    // The two texts differ here so that a maker which swapped them, or filled one from the other,
    // would fail.
    QOEvent* key = QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, QOEventModifierFlagOption, 12.5, 7, nullptr, QOSTR("\xC3\xA5"),
            QOSTR("a"), true, 0);
    EXPECT_TRUE(key->characters()->isEqual(QOSTR("\xC3\xA5")));
    EXPECT_TRUE(key->charactersIgnoringModifiers()->isEqual(QOSTR("a")));
    EXPECT_TRUE(key->isARepeat());
    EXPECT_EQ(key->windowNumber(), 7);
    EXPECT_DOUBLE_EQ(key->timestamp(), 12.5);
    // Characters ignoring modifiers default to the characters; a missing text is empty.
    QOEvent* plain = QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, 0, 0, 0, nullptr, nullptr, nullptr, false, 0);
    EXPECT_EQ(plain->characters()->length(), 0u);
    EXPECT_EQ(plain->charactersIgnoringModifiers()->length(), 0u);

    QOEvent* wheel = QOEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
        QOZeroPoint, 0, 0, 0, 1, -3);
    EXPECT_EQ(wheel->type(), QOEventTypeScrollWheel);
    // A negative delta shows that the sign survives as well as the size.
    EXPECT_DOUBLE_EQ(wheel->scrollingDeltaY(), -3);
    EXPECT_EQ(QOEventMaskFromType(QOEventTypeKeyDown), QOEventMaskKeyDown);
}

TEST_F(ToolkitEvents, KeyEquivalentsMatchKeyAndModifiers) {
    // The first two fields make the key event, the next two describe the equivalent it is held
    // against, and the last is the expected answer.
    struct Case {
        char16_t key;
        QOEventModifierFlags flags;
        const char* equivalent;
        QOEventModifierFlags mask;
        bool matches;
    } cases[] = {
        {u'a', QOEventModifierFlagCommand, "a", QOEventModifierFlagCommand, true},
        {u'A', QOEventModifierFlagCommand, "a", QOEventModifierFlagCommand, true}, // letters ignore case
        {u'a', QOEventModifierFlagCommand | QOEventModifierFlagShift, "a", QOEventModifierFlagCommand, false},
        // An upper-case equivalent implies Shift.
        {u'a', QOEventModifierFlagCommand | QOEventModifierFlagShift, "A", QOEventModifierFlagCommand, true},
        {u'a', QOEventModifierFlagCommand, "A", QOEventModifierFlagCommand, false},
        // Caps Lock and the device-dependent bits do not count.
        {u'a', QOEventModifierFlagCommand | QOEventModifierFlagCapsLock | 0x8, "a",
         QOEventModifierFlagCommand, true},
        {u'a', 0, "a", QOEventModifierFlagCommand, false},
        {u'.', QOEventModifierFlagCommand, ".", QOEventModifierFlagCommand, true},
        {u'b', QOEventModifierFlagCommand, "a", QOEventModifierFlagCommand, false},
        {u'a', QOEventModifierFlagCommand, "", QOEventModifierFlagCommand, false},
    };
    for (const Case& c : cases) {
        // Narrowing the key to char loses nothing because the keys in the table are ASCII.
        SCOPED_TRACE(std::string(1, char(c.key)) + " vs " + c.equivalent);
        EXPECT_EQ(
            Key(c.key, c.flags)
                ->_matchesKeyEquivalent_modifierMask(QOString::stringWithUTF8String(c.equivalent), c.mask),
            c.matches);
    }
    // Key and modifiers both fit here, so only the event being a key-up can make the match fail.
    EXPECT_FALSE(Key(u'a', QOEventModifierFlagCommand, nullptr, QOEventTypeKeyUp)
                     ->_matchesKeyEquivalent_modifierMask(QOSTR("a"), QOEventModifierFlagCommand));
}

TEST_F(ToolkitEvents, TheQueueHandsOutMatchingEventsInOrder) {
    QOEvent* first = AppEvent(1);
    QOEvent* second = AppEvent(2);
    QOEvent* key = Key(u'k');
    QOApp->postEvent_atStart(second, false);
    QOApp->postEvent_atStart(key, false);
    // Posting at the start puts this event ahead of the two already queued, so the order is first,
    // second, key, although it was posted last.
    QOApp->postEvent_atStart(first, true);
    // Peeking leaves the event queued; a mask passes over other kinds.
    EXPECT_EQ(QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskAny, 0, kQODefaultRunLoopMode,
                                                                    false),
              first);
    // The key is third in the queue; the mask skips the two application events and takes it out
    // without disturbing their order.
    EXPECT_EQ(QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskKeyDown, 0,
                                                                    kQODefaultRunLoopMode, true),
              key);
    EXPECT_EQ(
        QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskAny, 0, kQODefaultRunLoopMode, true),
        first);
    // Only the second application event is left, which the mask does not accept. With a date of 0
    // the call returns null instead of waiting for a key.
    EXPECT_EQ(QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskKeyDown, 0,
                                                                    kQODefaultRunLoopMode, true),
              nullptr);
    EXPECT_EQ(QOApp->_queuedEventCount(), 1u);

    QOApp->postEvent_atStart(AppEvent(3), false);
    QOApp->postEvent_atStart(Key(u'x'), false);
    // The queue now holds second, event 3 and the key x. A null limit event lets the discard cover
    // the whole queue, so both application events go and the key stays.
    QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskApplicationDefined, nullptr);
    EXPECT_EQ(QOApp->_queuedEventCount(), 1u);
    QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
    EXPECT_EQ(QOApp->_queuedEventCount(), 0u);
}

using ToolkitEventLoop = ToolkitFakeClockFixture;

TEST_F(ToolkitEventLoop, ANestedLoopWaitsInItsModeForPostedEvents) {
    // A perform in the tracking mode posts the event the loop waits for, as a backend would.
    bool otherModeRan = false;
    QORunLoop::mainRunLoop()->performInModes([] { QOApp->postEvent_atStart(Key(u'z'), false); },
                                             QORunLoopModes(kQOEventTrackingRunLoopMode));
    // The lambda writes to a local by reference, so it has to run before the test returns; the
    // drain of this mode at the end sees to that.
    QORunLoop::mainRunLoop()->performInModes([&] { otherModeRan = true; }, QORunLoopModes("TEOtherMode"));
    // The date never arrives, so only the event posted by the perform can end this wait.
    QOEvent* e = QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskKeyDown, kQODistantFuture,
                                                                       kQOEventTrackingRunLoopMode, true);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->characters()->isEqual(QOSTR("z")));
    EXPECT_FALSE(otherModeRan);

    // With nothing coming, the wait ends at its date on the clock.
    QOTimeInterval start = QOClockNow();
    // Moves the clock to start + 2, beyond the wait's date of start + 1, from inside the wait
    // itself.
    QORunLoop::mainRunLoop()->performInModes([&] { clock().advance(2); },
                                             QORunLoopModes(kQOEventTrackingRunLoopMode));
    EXPECT_EQ(QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskAny, start + 1,
                                                                    kQOEventTrackingRunLoopMode, true),
              nullptr);
    EXPECT_GE(QOClockNow(), start + 1);
    // Turning the loop in the other mode at last runs the perform, which shows that the waits had
    // left it pending and not dropped it.
    rovantest::DrainMainRunLoop("TEOtherMode");
    EXPECT_TRUE(otherModeRan);
}

// Counts the actions it receives.
class TEActionTarget : public QOObject {
    QO_CLASS(TEActionTarget, QOObject)
public:
    int actions = 0;
    void act(QOObject*) { ++actions; }
};
// The selector registered below must read the same as the one the button gets as its action, or
// the click would not reach act.
QO_DEFINE_CLASS(TEActionTarget, QOObject)
QO_METHOD(act, "act:")
QO_END_CLASS

// Posted events reach their windows without a loop asking for them: the application sends them
// in the default mode. A button's tracking loop that the mouse-down starts takes the mouse-up
// posted later by another source (here a perform of the tracking mode, as a backend would).
TEST_F(ToolkitEventLoop, PostedEventsAreSentInTheDefaultModeWhenNoLoopWaits) {
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(100, 100, 200, 100));
    auto target = MakeObject<TEActionTarget>();
    // Covers x 10 to 90 and y 10 to 34 of the content view, so the press at (20, 20) and the
    // release at (22, 20) both fall inside it and count as a click.
    auto button = Adopt((new QOButton)->initWithFrame(QOMakeRect(10, 10, 80, 24)));
    button->setTarget(target);
    button->setAction(QOSel("act:"));
    w->contentView()->addSubview(button);
    w->makeKeyAndOrderFront(nullptr);

    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), w), false);
    bool upPosted = false;
    QORunLoop::mainRunLoop()->performInModes(
        [&] {
            // Set only when the tracking mode is served, so it proves that the button's own loop
            // ran.
            upPosted = true;
            QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, QOMakePoint(22, 20), w), false);
        },
        QORunLoopModes(kQOEventTrackingRunLoopMode));
    EXPECT_EQ(QOApp->_queuedEventCount(), 1u); // nothing is sent inside the post
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return target->actions > 0; }, 30));
    EXPECT_TRUE(upPosted);
    EXPECT_EQ(target->actions, 1);
    EXPECT_EQ(QOApp->_queuedEventCount(), 0u);

    // A loop waiting in the default mode takes what is posted meanwhile; the application does not
    // send it behind the loop's back.
    QORunLoop::mainRunLoop()->performInModes([] { QOApp->postEvent_atStart(AppEvent(5), false); },
                                             QORunLoopModes(kQODefaultRunLoopMode));
    // Asks for the same mode in which the application sends posted events, so the two compete for
    // this event and the waiting loop has to win.
    QOEvent* e = QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(
        QOEventMaskApplicationDefined, kQODistantFuture, kQODefaultRunLoopMode, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->data1(), 5);
    // What a loop leaves behind when it ends is sent afterwards.
    QORunLoop::mainRunLoop()->performInModes(
        [&] {
            // The wait below accepts only key-downs, so this mouse-down stays queued when the wait
            // gives up.
            QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), w), false);
            clock().advance(2); // past the wait's date
        },
        QORunLoopModes(kQODefaultRunLoopMode));
    // Registered before the mouse-down can be sent, so that the button's tracking loop finds a
    // release when it starts.
    QORunLoop::mainRunLoop()->performInModes(
        [&] { QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, QOMakePoint(22, 20), w), false); },
        QORunLoopModes(kQOEventTrackingRunLoopMode));
    // The date is worked out before the loop turns, so the perform's advance of 2 passes it and
    // the wait returns null.
    EXPECT_EQ(QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskKeyDown, QOClockNow() + 1,
                                                                    kQODefaultRunLoopMode, true),
              nullptr);
    // The first click already counted 1, so a second action means the leftover press was delivered
    // and tracked to its release.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return target->actions > 1; }, 30));
    EXPECT_EQ(QOApp->_queuedEventCount(), 0u);
}

TEST_F(ToolkitEvents, SendingAnEventKeepsTheMouseAndModifierStateAndTheCurrentEvent) {
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(100, 200, 100, 100));
    QOStrong<TEViewRecorder> v = MakeView<TEViewRecorder>(QOMakeRect(0, 0, 100, 100));
    w->contentView()->addSubview(v);
    w->makeKeyAndOrderFront(nullptr);
    // Carries the extra bit 0x20 beside Option; the modifier state read back below must hold
    // Option alone.
    QOEvent* down = Mouse(QOEventTypeLeftMouseDown, QOMakePoint(10, 20), w, QOEventModifierFlagOption | 0x20);
    QOApp->sendEvent(down);
    EXPECT_EQ(v->downs, 1);
    EXPECT_EQ(v->seenCurrent, (std::vector<QOEvent*>{down}));
    EXPECT_EQ(QOApp->currentEvent(), nullptr);
    // The window's origin (100, 200) plus the point (10, 20) in the window gives the screen point
    // (110, 220).
    EXPECT_EQ(QOEvent::mouseLocation(), QOMakePoint(110, 220));
    EXPECT_EQ(QOEvent::modifierFlags(QOClassMsg{}), QOEventModifierFlagOption);
    EXPECT_EQ(w->mouseLocationOutsideOfEventStream(), QOMakePoint(10, 20));
    // An event without a window goes to the window under the mouse.
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(150, 250), nullptr));
    EXPECT_EQ(v->downs, 2);
    // Without a window the location is read on the screen. The point (150, 250) above lay within
    // the window, which spans x 100 to 200 and y 200 to 300; x 950 lies outside it, so the count
    // stays at 2.
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(950, 250), nullptr));
    EXPECT_EQ(v->downs, 2);
}

TEST_F(ToolkitEvents, AModalSessionSendsQueuedEventsUntilStopped) {
    QOStrong<QOWindow> modal = MakeWindow(QOMakeRect(0, 0, 100, 100));
    QOStrong<QOWindow> other = MakeWindow(QOMakeRect(200, 0, 100, 100));
    QOStrong<TEModalView> v = MakeView<TEModalView>(QOMakeRect(0, 0, 100, 100));
    QOStrong<TEModalView> outside = MakeView<TEModalView>(QOMakeRect(0, 0, 100, 100));
    modal->contentView()->addSubview(v);
    other->contentView()->addSubview(outside);
    // Makes the other window key first, so that finding the modal window key afterwards shows the
    // session moved the key status.
    other->makeKeyAndOrderFront(nullptr);
    v->stopAfter = 2;
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(10, 10), modal), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(10, 10), other), false); // ignored
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(10, 10), modal), false);
    QOApp->postEvent_atStart(AppEvent(9), false); // left for after the session

    // The first and third posted clicks reach the modal view, and the second of those gives 100 +
    // 2.
    EXPECT_EQ(QOApp->runModalForWindow(modal), 102);
    EXPECT_EQ(v->clicks, 2);
    EXPECT_EQ(outside->clicks, 0);
    EXPECT_TRUE(modal->isKeyWindow());
    EXPECT_EQ(QOApp->modalWindow(), nullptr);
    // The one event left is the application event. The click on the other window was taken off the
    // queue although its view never saw it.
    EXPECT_EQ(QOApp->_queuedEventCount(), 1u);
    // stopModal outside a session does nothing.
    QOApp->stopModal();
}

TEST_F(ToolkitEventLoop, AModalSessionStoppedFromAPerformEndsWithoutAnEvent) {
    QOStrong<QOWindow> modal = MakeWindow(QOMakeRect(0, 0, 100, 100));
    // Served by the nested loop in the modal-panel mode; nothing is queued, so only the stop can
    // end the wait.
    QORunLoop::mainRunLoop()->performInModes([] { QOApp->stopModalWithCode(7); },
                                             QORunLoopModes(kQOModalPanelRunLoopMode));
    EXPECT_EQ(QOApp->runModalForWindow(modal), 7);
    // Nested sessions stop from the inside out.
    std::vector<QOModalResponse> codes;
    QOStrong<QOWindow> inner = MakeWindow(QOMakeRect(0, 0, 50, 50));
    QORunLoop::mainRunLoop()->performInModes(
        [&] {
            // Registered from within the outer session's perform, just before the inner session
            // starts, so the inner loop is the one that serves it and its code 2 ends the inner
            // session.
            QORunLoop::mainRunLoop()->performInModes([] { QOApp->stopModalWithCode(2); },
                                                     QORunLoopModes(kQOModalPanelRunLoopMode));
            codes.push_back(QOApp->runModalForWindow(inner));
            // Runs once the inner session has returned, so it ends the outer one.
            QOApp->abortModal();
        },
        QORunLoopModes(kQOModalPanelRunLoopMode));
    // This push happens after the one inside the perform, since the outer session returns last;
    // hence 2 comes before the abort code.
    codes.push_back(QOApp->runModalForWindow(modal));
    EXPECT_EQ(codes, (std::vector<QOModalResponse>{2, QOModalResponseAbort}));
}

TEST_F(ToolkitEvents, AnUnhandledKeyBeepsAndBeepsAreCounted) {
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(0, 0, 100, 100));
    w->makeKeyAndOrderFront(nullptr);
    QOApp->sendEvent(Key(u'q', 0, w));
    // Compared with an absolute count, so the test needs the counter to start at 0.
    EXPECT_EQ(QOApp->_beepCount(), 1);
    QOApp->sendEvent(Key(u'q', 0, w, QOEventTypeKeyUp)); // key up at the end of the chain: silent
    EXPECT_EQ(QOApp->_beepCount(), 1);
}

TEST_F(ToolkitEvents, InertDevicesRecordWhatTheyAreAsked) {
    QOHapticFeedbackPerformer* performer = QOHapticFeedbackManager::defaultPerformer();
    // The default performer may carry calls from earlier use, so its record is emptied before the
    // test and again at the end.
    performer->_clearCalls();
    performer->performFeedbackPattern_performanceTime(QOHapticFeedbackPatternGeneric,
                                                      QOHapticFeedbackPerformanceTimeNow);
    // An assertion and not an expectation, because the next check reads element 0.
    ASSERT_EQ(performer->_calls().size(), 1u);
    EXPECT_EQ(performer->_calls()[0].time, QOHapticFeedbackPerformanceTimeNow);
    EXPECT_TRUE(QOTouchDevices().empty());
    EXPECT_FALSE(QOEvent::supportsPressure());
    performer->_clearCalls();
}

} // namespace
