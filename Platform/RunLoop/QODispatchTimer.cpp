#include "Platform/RunLoop/QODispatchTimer.h"

#include "Platform/RunLoop/QODispatch.h"

#include <algorithm>
#include <utility>

QO_DEFINE_CLASS(QODispatchTimer, QOObject)
QO_END_CLASS

QODispatchTimer* QODispatchTimer::Create(QODispatchQueue* queue, QOTimeInterval delay, QOTimeInterval leeway,
                                         QOBlock handler) {
    auto* timer = new QODispatchTimer;
    delay = std::max(0.0, delay);
    timer->fFireDate = QOClockNow() + delay;
    timer->fLeeway = std::max(0.0, leeway);
    timer->fHandler = std::move(handler);
    if (queue) {
        // The scheduled item keeps the timer until it is due; a cancelled timer has let its
        // handler go already, so only this small object waits.
        QOStrong<QODispatchTimer> keep(timer);
        queue->after(delay, [keep = std::move(keep)] { keep->fire(); });
    }
    return timer;
}

void QODispatchTimer::fire() {
    QOBlock handler;
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fCancelled || fFired) return;
        fFired = true;
        handler = std::move(fHandler);
    }
    if (handler) handler();
}

void QODispatchTimer::cancel() {
    QOBlock released;
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fCancelled || fFired) return;
        fCancelled = true;
        released = std::move(fHandler);
    }
    // The handler's captures go here, outside the lock.
}

bool QODispatchTimer::isCancelled() const {
    std::lock_guard<std::mutex> g(fLock);
    return fCancelled;
}

bool QODispatchTimer::hasFired() const {
    std::lock_guard<std::mutex> g(fLock);
    return fFired;
}
