// The read-write lock, its scope guards and the spin lock.
#include "Shared/TThread.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Wraps a real TReadWriteLock behind TReadWriteLockingProtocol and records each call, so the guard
// tests can check both the order of calls and the object's lifetime. The later tests drive
// TReadWriteLock and TSpinLock directly from several threads.
class TLockedThing : public QOObject, public TReadWriteLockingProtocol {
    QO_CLASS(TLockedThing, QOObject)
public:
    void lockForRead() override {
        fLock.LockForRead();
        // Recorded after locking here and before unlocking below, so fCalls changes only while
        // fLock is held. A read hold is shared, so it does not keep two recording readers apart.
        fCalls.push_back("lockForRead");
    }
    void unlockForRead() override {
        fCalls.push_back("unlockForRead");
        fLock.UnlockForRead();
    }
    void lockForWrite() override {
        fLock.LockForWrite();
        fCalls.push_back("lockForWrite");
    }
    void unlockForWrite() override {
        fCalls.push_back("unlockForWrite");
        fLock.UnlockForWrite();
    }
    void dealloc() override {
        ++sDeallocs;
        QOObject::dealloc();
    }
    std::vector<std::string> fCalls;
    TReadWriteLock fLock;
    // Static, so the count can still be read once the object is gone. It runs on across tests, so
    // compare it with an earlier reading.
    static inline std::atomic<int> sDeallocs{0};
};

} // namespace

QO_DEFINE_CLASS(TLockedThing, QOObject)
QO_ADOPTS(TReadWriteLockingProtocol)
QO_END_CLASS

namespace {

TEST(LocksGuards, GuardsLockUnlockAndKeepTheObjectAlive) {
    auto* thing = new TLockedThing;
    const int before = TLockedThing::sDeallocs;
    {
        StQOReadLock read(thing);
        thing->release(); // the guard's reference keeps it
        EXPECT_EQ(TLockedThing::sDeallocs, before);
        EXPECT_EQ(thing->fCalls, (std::vector<std::string>{"lockForRead"}));
    }
    // The guard held the last reference, so leaving its scope ran dealloc.
    EXPECT_EQ(TLockedThing::sDeallocs, before + 1);

    // This test keeps its own reference past the guard, because fCalls is read after the unlock.
    auto* other = new TLockedThing;
    { StQOWriteLock write(other); }
    EXPECT_EQ(other->fCalls, (std::vector<std::string>{"lockForWrite", "unlockForWrite"}));
    EXPECT_TRUE(other->conformsToProtocol(TReadWriteLockingProtocol::Protocol()));
    other->release();
}

TEST(LocksReadWrite, ReadersShareAndAWriterExcludesTsan) {
    TReadWriteLock lock;
    int value = 0;
    lock.LockForRead();
    std::atomic<bool> secondReaderIn{false};
    std::thread reader([&] {
        std::shared_lock<TReadWriteLock> hold(lock); // a second reader enters while the first holds
        secondReaderIn = true;
        (void)value;
    });
    // Joins while this thread still holds its read lock: if readers shut each other out, this
    // would hang.
    reader.join();
    EXPECT_TRUE(secondReaderIn);

    std::atomic<bool> writerDone{false};
    std::atomic<int> writerID{0};
    std::thread writer([&] {
        // Published before locking, so the wait below can watch this thread sleep; 0 means it has
        // not started.
        writerID = rovantest::CurrentThreadKernelID();
        std::unique_lock<TReadWriteLock> hold(lock);
        value = 1;
        writerDone = true;
    });
    // The writer ends up asleep in the lock, held off by the reader, and never gets through.
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] { return writerDone || (writerID != 0 && rovantest::ThreadIsAsleep(writerID)); }, 30.0));
    EXPECT_FALSE(writerDone);
    // Must come before the join, since the writer cannot finish while this read hold lasts.
    lock.UnlockForRead();
    writer.join();
    lock.LockForRead();
    EXPECT_EQ(value, 1);
    lock.UnlockForRead();
}

TEST(LocksSpin, SpinLockExcludesTsan) {
    TSpinLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard<TSpinLock> hold(lock);
                ++counter;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // 4 threads times 10000 increments; counter is a plain long, so overlapping increments could
    // lose some and leave the total short.
    EXPECT_EQ(counter, 40000);
}

} // namespace
