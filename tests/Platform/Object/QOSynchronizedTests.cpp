#include "Platform/Object/QOSynchronized.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// An object whose last release may come while its own lock is held.
class QOSyncThing : public QOObject {
    QO_CLASS(QOSyncThing, QOObject)
public:
    int fCount = 0;
};
QO_DEFINE_CLASS(QOSyncThing, QOObject)
QO_END_CLASS

} // namespace

TEST(QOSynchronized, ReentrantOwnPerObjectAndNullLocksNothing) {
    auto* a = new QOSyncThing;
    auto* b = new QOSyncThing;
    {
        QOSynchronized outer(a);
        QOSynchronized inner(a); // the same thread again: no deadlock
        QOSynchronized other(b);
        EXPECT_NE(outer.mutex(), nullptr);
        EXPECT_EQ(outer.mutex(), inner.mutex());
        EXPECT_NE(outer.mutex(), other.mutex());
        // Another thread cannot take a's lock meanwhile, but can take one of its own object.
        bool tookA = true, tookFresh = false;
        std::thread([&] {
            tookA = outer.mutex()->try_lock();
            if (tookA) outer.mutex()->unlock();
            auto* c = new QOSyncThing;
            {
                QOSynchronized mine(c);
                tookFresh = mine.mutex() != nullptr;
            }
            c->release();
        }).join();
        EXPECT_FALSE(tookA);
        EXPECT_TRUE(tookFresh);
    }
    QOSynchronized none(nullptr);
    EXPECT_EQ(none.mutex(), nullptr);
    a->release();
    b->release();
}

TEST(QOSynchronized, ExcludesOtherThreadsAndOutlivesALastReleaseInside) {
    auto* thing = new QOSyncThing;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([thing] {
            for (int i = 0; i < 20000; ++i) {
                QOSynchronized lock(thing);
                thing->fCount = thing->fCount + 1; // plain read-modify-write: torn without the lock
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(thing->fCount, 80000);

    QOWeak<QOSyncThing> weak(thing);
    {
        QOSynchronized lock(thing);
        thing->release(); // the guard keeps it until it unlocks
        EXPECT_TRUE(weak.lock());
    }
    EXPECT_FALSE(weak.lock()); // gone, and its lock with it (the leak check sees any left over)
}
