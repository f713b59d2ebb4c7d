// A one-shot timer on a work queue: its handler runs once on the queue when the delay has passed
// on the clock, unless the timer was cancelled first. The leeway is how much later than its date
// the timer may fire, so that the system can group wake-ups; the `after` scheduler fires every
// item at its date, so a timer here fires at its date and the leeway is only kept. Any thread.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QOBlock.h"
#include "Platform/RunLoop/QOClock.h"

#include <mutex>

class QODispatchQueue;

class QODispatchTimer final : public QOObject {
    QO_CLASS(QODispatchTimer, QOObject)
public:
    // A started timer, owned by the caller, that runs `handler` on `queue` `delay` seconds from
    // now (a negative delay is 0). The queue is kept until the timer is due.
    static QODispatchTimer* Create(QODispatchQueue* queue, QOTimeInterval delay, QOTimeInterval leeway,
                                   QOBlock handler);

    // The handler does not start after this returns (one already running runs on) and is let go
    // at once. Cancelling twice, or after the timer fired, does nothing.
    void cancel();
    bool isCancelled() const;
    bool hasFired() const;
    QOTimeInterval fireDate() const { return fFireDate; }
    QOTimeInterval leeway() const { return fLeeway; }

protected:
    ~QODispatchTimer() override = default;

private:
    void fire();

    mutable std::mutex fLock;
    QOBlock fHandler;
    QOTimeInterval fFireDate = 0;
    QOTimeInterval fLeeway = 0;
    bool fCancelled = false;
    bool fFired = false;
};
