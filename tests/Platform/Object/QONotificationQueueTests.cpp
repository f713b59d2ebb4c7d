// Notification queues: each thread's default queue, posting now through the queue's centre.
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QONotificationQueue.h"
#include "Platform/Object/QOString.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Without an object the notification has no sender, which is how the calls below use it.
QONotification* Note(const char* name, QOObject* object = nullptr) {
    return QONotification::notificationWithName_object(QOString::stringWithUTF8String(name), object);
}

TEST(QONotificationQueue, EachThreadHasItsOwnDefaultQueueOnTheDefaultCentre) {
    QONotificationQueue* mine = QONotificationQueue::defaultQueue();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(QONotificationQueue::defaultQueue(), mine);
    EXPECT_EQ(mine->notificationCenter(), QONotificationCenter::defaultCenter());
    QONotificationQueue* other = nullptr;
    // The join comes before the checks, so the write to other is finished when this thread reads
    // it. The pointer is only compared afterwards, never followed, because the thread it was
    // obtained on has already ended.
    std::thread([&] { other = QONotificationQueue::defaultQueue(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

TEST(QONotificationQueue, PostingNowDeliversBeforeTheCallReturnsOnTheCallingThread) {
    QOAutoreleasePool pool;
    QOStrong<QONotificationCenter> center =
        QOStrong<QONotificationCenter>::Adopt((new QONotificationCenter)->init());
    // The queue is bound to a centre of its own, so the observer below hears only what passes
    // through this queue.
    QOStrong<QONotificationQueue> queue = QOStrong<QONotificationQueue>::Adopt(
        (new QONotificationQueue)->initWithNotificationCenter(center.get()));
    std::vector<std::string> heard;
    std::vector<std::thread::id> threads;
    // A null name and a null object filter nothing, so both "a" and "b" arrive. The block holds
    // references to the two local vectors, hence the removal before they go out of scope.
    QOObject* token =
        center->addObserverForName_object_usingBlock(nullptr, nullptr, [&](QONotification* note) {
            heard.push_back(note->name()->utf8());
            threads.push_back(std::this_thread::get_id());
        });
    // Each post of the same name is delivered: nothing waits in a queue that posts now, so nothing
    // is coalesced away.
    queue->enqueueNotification_postingStyle_coalesceMask_forModes(Note("a"), QOPostNow,
                                                                  QONotificationCoalescingOnName, nullptr);
    EXPECT_EQ(heard, std::vector<std::string>{"a"});
    queue->enqueueNotification_postingStyle_coalesceMask_forModes(Note("a"), QOPostNow,
                                                                  QONotificationCoalescingOnName, nullptr);
    queue->enqueueNotification_postingStyle(Note("b"), QOPostNow);
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "a", "b"}));
    for (std::thread::id id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    // The default centre heard none of it.
    int onDefault = 0;
    // This observer sits on the shared default centre and captures a local counter, so it has to
    // be removed before the test returns.
    QOObject* defaultToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOSTR("a"), nullptr, [&] { ++onDefault; });
    queue->enqueueNotification_postingStyle(Note("a"), QOPostNow);
    EXPECT_EQ(onDefault, 0);
    // The counterpart to the zero above: the same observer does hear "a" when the default queue
    // posts it, so the earlier silence comes from the separate centre and not from a dead
    // registration.
    QONotificationQueue::defaultQueue()->enqueueNotification_postingStyle(Note("a"), QOPostNow);
    EXPECT_EQ(onDefault, 1);
    QONotificationCenter::defaultCenter()->removeObserver(defaultToken);
    center->removeObserver(token);
}

} // namespace
