#include "Shared/TQOWeakPtr.h"

#include "Platform/Object/QONull.h"
#include "SharedTestObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

template <class T> T* Make() {
    return static_cast<T*>((new T)->init());
}

// An adopter whose torn-down query makes a temporary: Lock must end it before it returns.
class RVTestNoisyTearable : public RVTestTearable {
    QO_CLASS(RVTestNoisyTearable, RVTestTearable)
public:
    bool isTornDown() const override {
        RVTestCounted* temporary = Make<RVTestCounted>();
        temporary->autorelease();
        return RVTestTearable::isTornDown();
    }
};
QO_DEFINE_CLASS(RVTestNoisyTearable, RVTestTearable)
QO_END_CLASS

TEST(TQOWeakPtr, EmptyPointersLockAsNull) {
    TQOWeakPtr<RVTestCounted> none;
    EXPECT_EQ(none.Lock(), nullptr);
    EXPECT_TRUE(none.Expired());

    RVTestCounted* o = Make<RVTestCounted>();
    TQOWeakPtr<RVTestCounted> configured(o);
    configured.ConfigureWeakObject(nullptr);
    EXPECT_EQ(configured.Lock(), nullptr);
    EXPECT_TRUE(configured.Expired());

    // The null placeholder locks as null.
    TQOWeakPtr<QOObject> placeholder(QONull::null());
    EXPECT_EQ(placeholder.Lock(), nullptr);
    EXPECT_TRUE(placeholder.Expired());
    o->release();
}

TEST(TQOWeakPtr, LockAutoreleasesIntoTheCallersPoolAndNeverKeepsTheTargetAlive) {
    int before = RVTestCounted::sDeallocs;
    RVTestCounted* o = Make<RVTestCounted>();
    TQOWeakPtr<RVTestCounted> weak(o);
    EXPECT_EQ(o->retainCount(), 1);
    {
        QOAutoreleasePool pool;
        EXPECT_EQ(weak.Lock(), o);
        EXPECT_EQ(o->retainCount(), 2);
    }
    EXPECT_EQ(o->retainCount(), 1);
    EXPECT_FALSE(weak.Expired());
    EXPECT_EQ(o->retainCount(), 1); // Expired releases what it locked at once

    o->release();
    EXPECT_EQ(RVTestCounted::sDeallocs, before + 1);
    EXPECT_EQ(weak.Lock(), nullptr);
    EXPECT_TRUE(weak.Expired());
}

TEST(TQOWeakPtr, LockEndsTheTemporariesOfTheCall) {
    RVTestNoisyTearable* o = Make<RVTestNoisyTearable>();
    TQOWeakPtr<RVTestNoisyTearable> weak(o);
    QOAutoreleasePool pool;
    int before = RVTestCounted::sDeallocs;
    EXPECT_EQ(weak.Lock(), o);
    EXPECT_EQ(RVTestCounted::sDeallocs, before + 1); // the query's temporary is already gone
    // The other forms end them too, and leave nothing in the caller's pool.
    pool.drain();
    const size_t pending = QOAutoreleasePool::PendingCount();
    EXPECT_EQ(weak.LockRef().get(), o);
    EXPECT_FALSE(weak.Expired());
    EXPECT_EQ(RVTestCounted::sDeallocs, before + 3);
    EXPECT_EQ(QOAutoreleasePool::PendingCount(), pending);
    o->release();
}

// The strong-holder form answers as Lock does, holds one reference of its own and leaves nothing in
// the caller's pool.
TEST(TQOWeakPtr, LockRefHoldsTheAnswerWithoutThePool) {
    QOAutoreleasePool pool;
    RVTestTearable* o = Make<RVTestTearable>();
    TQOWeakPtr<RVTestTearable> weak(o);
    const size_t pending = QOAutoreleasePool::PendingCount();
    {
        TQORef<RVTestTearable> held = weak.LockRef();
        EXPECT_EQ(held.get(), o);
        EXPECT_EQ(o->retainCount(), 2);
        EXPECT_EQ(QOAutoreleasePool::PendingCount(), pending);
    }
    EXPECT_EQ(o->retainCount(), 1);
    MarkTornDown(o);
    EXPECT_EQ(weak.LockRef().get(), nullptr);
    EXPECT_EQ(o->retainCount(), 1);
    pool.drain();
    o->release();
    EXPECT_EQ(weak.LockRef().get(), nullptr);
    EXPECT_EQ(TQOWeakPtr<RVTestTearable>().LockRef().get(), nullptr);
}

// A class that registers the torn-down query after its instances were first locked: how a class
// answers is remembered, but not past a change of the class tables.
class RVTestLateTearable : public RVTestCounted {
    QO_CLASS(RVTestLateTearable, RVTestCounted)
public:
    bool isTornDown() const { return true; }
};
QO_DEFINE_CLASS(RVTestLateTearable, RVTestCounted)
QO_END_CLASS

TEST(TQOWeakPtr, TornDownQueryRegisteredLaterIsAskedFromThenOn) {
    QOAutoreleasePool pool;
    RVTestLateTearable* o = Make<RVTestLateTearable>();
    TQOWeakPtr<RVTestLateTearable> weak(o);
    // Not answered yet (unless an earlier run of this test in the process registered it).
    const bool registered = o->respondsToSelector(QOSel("isTornDown"));
    EXPECT_EQ(weak.Lock(), registered ? nullptr : o);
    RVTestLateTearable::Class()->addMethod(
        QOSel("isTornDown"), &qo_detail::Invoker<RVTestLateTearable, &RVTestLateTearable::isTornDown>::call,
        0);
    EXPECT_EQ(weak.Lock(), nullptr);
    EXPECT_TRUE(weak.Expired());
    pool.drain();
    o->release();
}

TEST(TQOWeakPtr, TornDownTargetCountsAsGoneWhileItLives) {
    QOAutoreleasePool pool;
    RVTestTearable* adopter = Make<RVTestTearable>();
    RVTestSelectorTearable* byName = Make<RVTestSelectorTearable>();
    RVTestUnregisteredTearable* unregistered = Make<RVTestUnregisteredTearable>();
    TQOWeakPtr<RVTestTearable> weakAdopter(adopter);
    TQOWeakPtr<RVTestSelectorTearable> weakByName(byName);
    TQOWeakPtr<RVTestUnregisteredTearable> weakUnregistered(unregistered);

    EXPECT_EQ(weakAdopter.Lock(), adopter);
    EXPECT_EQ(weakByName.Lock(), byName);
    // A class that does not register the query is only ever gone by deallocation.
    EXPECT_EQ(weakUnregistered.Lock(), unregistered);
    pool.drain();

    EXPECT_FALSE(MarkTornDown(adopter));
    byName->markTornDown();
    EXPECT_EQ(weakAdopter.Lock(), nullptr);
    EXPECT_TRUE(weakAdopter.Expired());
    EXPECT_EQ(weakByName.Lock(), nullptr);
    EXPECT_TRUE(weakByName.Expired());
    // The other owner's strong reference is unaffected.
    EXPECT_EQ(adopter->retainCount(), 1);
    EXPECT_EQ(byName->retainCount(), 1);

    // Only a new target leaves the torn-down state.
    RVTestTearable* fresh = Make<RVTestTearable>();
    weakAdopter.ConfigureWeakObject(fresh);
    EXPECT_EQ(weakAdopter.Lock(), fresh);
    pool.drain();

    fresh->release();
    adopter->release();
    byName->release();
    unregistered->release();
}

TEST(TQOWeakPtr, CopiesShareABoxAndSettingMakesANewOne) {
    QOAutoreleasePool pool;
    RVTestCounted* first = Make<RVTestCounted>();
    RVTestCounted* second = Make<RVTestCounted>();

    TQOWeakPtr<RVTestCounted> a(first);
    TQOWeakPtr<RVTestCounted> b(a);
    a.ConfigureWeakObject(second);
    EXPECT_EQ(a.Lock(), second);
    EXPECT_EQ(b.Lock(), first);

    // Move assignment: the source is left empty and the target takes its box.
    a = std::move(b);
    EXPECT_EQ(a.Lock(), first);
    EXPECT_EQ(b.Lock(), nullptr);
    EXPECT_TRUE(b.Expired());

    TQOWeakPtr<RVTestCounted> c;
    c = a;
    pool.drain(); // the locked references above
    first->release();
    EXPECT_EQ(a.Lock(), nullptr);
    EXPECT_EQ(c.Lock(), nullptr);
    pool.drain();
    second->release();
}

TEST(TQOWeakPtr, StaticPointerCastMakesANewPointerOrAnEmptyOne) {
    QOAutoreleasePool pool;
    RVTestTearable* o = Make<RVTestTearable>();
    TQOWeakPtr<QOObject> general(o);
    TQOWeakPtr<RVTestTearable> typed = static_pointer_cast<RVTestTearable>(general);
    EXPECT_EQ(typed.Lock(), o);
    TQOWeakPtr<TMarkTornDown> asProtocol = static_pointer_cast<TMarkTornDown>(general);
    EXPECT_EQ(asProtocol.Lock(), static_cast<TMarkTornDown*>(o));

    MarkTornDown(o);
    TQOWeakPtr<RVTestTearable> fromTornDown = static_pointer_cast<RVTestTearable>(general);
    EXPECT_TRUE(fromTornDown.Expired());
    o->setTornDown(false); // the new pointer has no box at all, so nothing brings it back
    EXPECT_TRUE(fromTornDown.Expired());
    EXPECT_EQ(general.Lock(), o);
    pool.drain();
    o->release();
}

TEST(TQOWeakPtr, ProtocolElementTypes) {
    QOAutoreleasePool pool;
    RVTestGreeterImpl* impl = Make<RVTestGreeterImpl>();
    RVTestOther* other = Make<RVTestOther>();

    TQOWeakPtr<RVTestGreeter> greeter(impl);
    ASSERT_NE(greeter.Lock(), nullptr);
    EXPECT_EQ(greeter.Lock()->greet(), 42);

    // A non-adopter converts to nothing.
    TQOWeakPtr<QOObject> general(other);
    EXPECT_TRUE(static_pointer_cast<RVTestGreeter>(general).Expired());
    pool.drain();

    impl->release();
    EXPECT_EQ(greeter.Lock(), nullptr);
    other->release();
}

// Weak pointers are locked on other threads while the target dies on this one: a lock yields the
// live object (with a count of at least one) or null, never a dying object, and the target is
// deallocated exactly once by whichever thread drops the last reference.
TEST(TQOWeakPtrTsan, LockRacesTheLastReleaseOnAnotherThread) {
    constexpr int kRounds = 2000;
    constexpr int kLoaders = 2;
    std::barrier sync(kLoaders + 1);
    TQOWeakPtr<RVTestTearable> published; // written by this thread only between rounds
    std::atomic<int> bad{0};
    std::vector<std::thread> loaders;
    for (int l = 0; l < kLoaders; ++l) {
        loaders.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                sync.arrive_and_wait(); // a new target is published
                TQOWeakPtr<RVTestTearable> copy = published;
                sync.arrive_and_wait(); // the race starts
                for (int i = 0; i < 32; ++i) {
                    QOAutoreleasePool pool;
                    if (RVTestTearable* locked = copy.Lock()) {
                        if (locked->retainCount() < 1 || locked->isTornDown()) ++bad;
                    }
                }
                sync.arrive_and_wait(); // the round is over
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        int before = RVTestCounted::sDeallocs;
        RVTestTearable* target = Make<RVTestTearable>();
        published.ConfigureWeakObject(target);
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        target->release();
        sync.arrive_and_wait();
        EXPECT_EQ(RVTestCounted::sDeallocs, before + 1);
        EXPECT_EQ(published.Lock(), nullptr);
    }
    for (std::thread& t : loaders)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
