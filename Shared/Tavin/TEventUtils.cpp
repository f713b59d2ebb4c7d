#include "Shared/Tavin/TEventUtils.h"

#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"

uint16_t CurrentKeyDown(QOEvent* event) {
    QOString* characters = event ? event->charactersIgnoringModifiers() : nullptr;
    return characters && characters->length() > 0 ? characters->characterAtIndex(0) : 0;
}

void PostFakeMouseDraggedEvent(QOWindow* window) {
    QOAutoreleasePool pool;
    QOEvent* event = QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeLeftMouseDragged, QOEvent::mouseLocation(), QOEvent::modifierFlags(QOClassMsg{}),
            QOClockNow(), window ? window->windowNumber() : 0, nullptr, 0, 1, 1.0f);
    QOApp->postEvent_atStart(event, true);
}
