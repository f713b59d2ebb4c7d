#include "Platform/Object/QONotificationQueue.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QONotificationCenter.h"

QO_DEFINE_CLASS(QONotificationQueue, QOObject)
QO_END_CLASS

namespace {

// The thread's default queue, released when the thread ends.
struct ThreadQueue {
    QOStrong<QONotificationQueue> queue;
};

} // namespace

QONotificationQueue* QONotificationQueue::defaultQueue() {
    thread_local ThreadQueue tQueue;
    if (!tQueue.queue)
        tQueue.queue = QOStrong<QONotificationQueue>::Adopt(
            (new QONotificationQueue)->initWithNotificationCenter(QONotificationCenter::defaultCenter()));
    return tQueue.queue.get();
}

QONotificationQueue* QONotificationQueue::initWithNotificationCenter(QONotificationCenter* center) {
    fCenter = center;
    return this;
}

QONotificationQueue::~QONotificationQueue() = default;

void QONotificationQueue::enqueueNotification_postingStyle(QONotification* notification,
                                                           QOPostingStyle style) {
    enqueueNotification_postingStyle_coalesceMask_forModes(
        notification, style,
        static_cast<QONotificationCoalescing>(QONotificationCoalescingOnName |
                                              QONotificationCoalescingOnSender),
        nullptr);
}

void QONotificationQueue::enqueueNotification_postingStyle_coalesceMask_forModes(QONotification* notification,
                                                                                 QOPostingStyle style,
                                                                                 QONotificationCoalescing,
                                                                                 const QOArray*) {
    QO_FATAL_CHECK(style == QOPostNow, "a notification queue posts now only");
    if (!notification || !fCenter) return;
    // Nothing waits in a queue that only posts now, so there is nothing to coalesce with: the
    // notification goes out at once.
    QOStrong<QONotification> held = notification; // the centre's observers may drop the caller's reference
    fCenter->postNotification(held.get());
}
