/*
 * Checks two helpers: one reads the key code out of a key-down event, the other puts a made-up
 * drag event at the head of the application's queue. Key() builds the key events for both tests.
 * The drag test works on the one queue that QOApp holds for the whole process, so it empties that
 * queue before it posts anything and again when it is done.
 */
#include "Shared/Tavin/TEventUtils.h"

#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

namespace {

// A null pointer stays a null string in the event, which is a different case from an empty string.
// The length is counted in UTF-16 units up to the first zero unit.
QOEvent* Key(const char16_t* units) {
    QOString* text =
        units ? QOString::stringWithCharacters(units, std::char_traits<char16_t>::length(units)) : nullptr;
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, 0, 0, 0, nullptr, text, text, false, 0);
}

TEST(TavinGeometryEvents, CurrentKeyDownIsTheFirstUnitOrZero) {
    QOAutoreleasePool pool;
    struct Case {
        const char16_t* characters;
        // One UTF-16 unit, not a whole character: U+1F600 is stored as the pair D83D DE00, so its
        // case expects 0xD83D.
        uint16_t key;
    } cases[] = {
        {u"a", u'a'},
        {u"ab", u'a'},
        {u"", 0},          // a dead key
        {nullptr, 0},      // no characters at all
        {u"\u00E9", 0xE9}, // above 127 as it is
        {u"\U0001F600", 0xD83D},
        {u"\uF700", 0xF700}, // a function key
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrentKeyDown(Key(c.characters)), c.key);
    EXPECT_EQ(CurrentKeyDown(nullptr), 0);
    // An event that exists but is not a key-down must give 0 too, just like no event.
    QOEvent* mouse = QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeLeftMouseDown, QOZeroPoint, 0, 0, 0, nullptr, 0, 1, 1);
    EXPECT_EQ(CurrentKeyDown(mouse), 0);
}

TEST(TavinGeometryEvents, FakeDragGoesAheadOfQueuedEvents) {
    QOAutoreleasePool pool;
    TAutoRef<QOWindow*> window(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 100, 100), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, true));
    QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
    // Queued at the tail before the drag is posted, so the drag can come out first only if it was
    // put at the head.
    QOApp->postEvent_atStart(Key(u"q"), false);
    PostFakeMouseDraggedEvent(window);

    QOEvent* first =
        QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskAny, 0, kQODefaultRunLoopMode, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type(), QOEventTypeLeftMouseDragged);
    EXPECT_EQ(first->windowNumber(), window->windowNumber());
    EXPECT_EQ(first->locationInWindow(), QOEvent::mouseLocation());
    EXPECT_EQ(first->modifierFlags(), QOEvent::modifierFlags(QOClassMsg{}));
    EXPECT_EQ(first->clickCount(), 1);
    EXPECT_EQ(first->eventNumber(), 0);
    EXPECT_FLOAT_EQ(first->pressure(), 1.0f);
    EXPECT_LE(first->timestamp(), QOClockNow());
    QOEvent* second =
        QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskAny, 0, kQODefaultRunLoopMode, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->type(), QOEventTypeKeyDown);
    QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
}

} // namespace
