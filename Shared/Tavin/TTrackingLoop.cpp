#include "Shared/Tavin/TTrackingLoop.h"

#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

QOEvent* NextEventForTrackingLoop(QOView* view, QOEventMask mask) {
    for (;;) {
        QOWindow* window = view ? view->window() : nullptr;
        if (!window) return nullptr;
        TQORef<QOWindow> held(window);
        // A date already past only looks at the queue.
        if (QOEvent* event = window->nextEventMatchingMask_untilDate_inMode_dequeue(
                mask, 0, kQOEventTrackingRunLoopMode, true))
            return event;
        if (!window->isVisible() || view->window() != window) return nullptr;
        // Posting an event wakes loops running in the common modes (this one among them), and so
        // does anything else that happens meanwhile, such as the window leaving the screen.
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQOEventTrackingRunLoopMode, kQODistantFuture);
    }
}
