// Notification queues: a notification handed to a queue is posted through the queue's centre, after
// the queue has dropped the notifications waiting in it that the new one replaces (coalescing).
//
// Each thread has its default queue, posting through the local default centre; it is made on the
// thread's first request and lives as long as the thread. A queue belongs to the thread that uses
// it: it is not synchronized.
//
// Posting styles: this layer offers posting now only (the notification is delivered before the
// call returns, on the calling thread). Styles that wait for the run loop to come around or to
// fall idle are not offered, so nothing ever waits in a queue; the coalescing mask and the modes
// are taken as callers pass them and matter only to waiting notifications.
#pragma once

#include "Platform/Object/QOObject.h"

class QOArray;
class QONotification;
class QONotificationCenter;

enum QOPostingStyle : unsigned long {
    QOPostNow = 3,
};

// Which waiting notifications a new one replaces: those of its name, of its object, or both (the
// bits together); none with 0.
enum QONotificationCoalescing : unsigned long {
    QONotificationNoCoalescing = 0,
    QONotificationCoalescingOnName = 1,
    QONotificationCoalescingOnSender = 2,
};

class QONotificationQueue : public QOObject {
    QO_CLASS(QONotificationQueue, QOObject)
public:
    // The calling thread's queue (borrowed; it lives as long as the thread).
    static QONotificationQueue* defaultQueue();

    QONotificationQueue* initWithNotificationCenter(QONotificationCenter* center);
    QONotificationCenter* notificationCenter() const { return fCenter.get(); }

    // Coalesces on name and on sender, in the default modes.
    void enqueueNotification_postingStyle(QONotification* notification, QOPostingStyle style);
    // `modes` null: the default modes.
    void enqueueNotification_postingStyle_coalesceMask_forModes(QONotification* notification,
                                                                QOPostingStyle style,
                                                                QONotificationCoalescing coalesceMask,
                                                                const QOArray* modes);

protected:
    ~QONotificationQueue() override;

private:
    QOStrong<QONotificationCenter> fCenter;
};
