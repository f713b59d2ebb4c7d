// Threads, locks, the condition variable and the processor count.
#include "Platform/RunLoop/QOThread.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

using namespace rovantest;

// Checks thread identity, the processor count, thread creation, the condition variable and the
// locks, each in a test of its own. Helper threads are joined before the locals they use go away;
// the detached one, which cannot be joined, uses a static flag instead.
TEST(RunLoopThreads, MainThreadIsTheProcesssFirstThread) {
    EXPECT_TRUE(QOIsMainThread());
    // Starts as true, so the check fails unless the thread really writes its answer.
    bool onOther = true;
    std::thread([&] { onOther = QOIsMainThread(); }).join();
    EXPECT_FALSE(onOther);
    // A child forked from a secondary thread: that thread is the child's first thread.
    int status = -1;
    // The exit code carries the answer, 0 meaning main thread. _exit ends the child without
    // running the test program's exit handlers.
    std::thread([&] { status = RunInChild([] { _exit(QOIsMainThread() ? 0 : 1); }); }).join();
    EXPECT_EQ(status, 0);
}

TEST(RunLoopThreads, ActiveProcessorCountFollowsTheAffinityMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(getpid(), sizeof set, &set), 0);
    const int32_t mask = CPU_COUNT(&set);
    struct Case {
        int32_t override_;
        bool readable;
        int32_t read;
        int32_t planned;
    };
    // An override of 0 reads the real mask. The planned count does not fall below 1: with -1 the
    // read fails, yet 1 is planned.
    const Case cases[] = {
        {0, true, mask, mask < 2 ? 1 : mask}, // the machine's mask
        {8, true, 8, 8},
        {1, true, 1, 1},
        {-1, false, 0, 1}, // unreadable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override_);
        QOSetActiveProcessorCountForTesting(c.override_);
        int32_t read = 0;
        EXPECT_EQ(QOReadActiveProcessorCount(&read), c.readable);
        if (c.readable) {
            EXPECT_EQ(read, c.read);
        }
        EXPECT_EQ(QOActiveProcessorCount(), c.planned);
    }
    // Gives the count back to the real mask, since the override would otherwise outlast this test.
    QOSetActiveProcessorCountForTesting(0);
}

TEST(RunLoopThreads, ThreadCreateJoinableOrDetached) {
    std::atomic<int> ran{0};
    auto entry = [](void* counter) -> void* {
        ++*static_cast<std::atomic<int>*>(counter);
        return nullptr;
    };
    QOThreadID joinable{};
    ASSERT_EQ(QOThreadCreate(true, entry, &ran, &joinable), 0);
    EXPECT_EQ(pthread_join(joinable, nullptr), 0);
    EXPECT_EQ(ran, 1);
    // A detached thread: its attributes say so while it runs.
    static std::atomic<bool> release{false};
    release = false;
    auto parked = [](void*) -> void* {
        while (!release)
            std::this_thread::yield();
        return nullptr;
    };
    QOThreadID detached{};
    ASSERT_EQ(QOThreadCreate(false, parked, nullptr, &detached), 0);
    pthread_attr_t attr;
    // Must happen while the thread is parked: the ID of a detached thread that has ended may no
    // longer be used.
    ASSERT_EQ(pthread_getattr_np(detached, &attr), 0);
    int state = -1;
    pthread_attr_getdetachstate(&attr, &state);
    pthread_attr_destroy(&attr);
    release = true;
    EXPECT_EQ(state, PTHREAD_CREATE_DETACHED);
}

TEST(RunLoopThreads, ConditionVariableMicrosecondTimeoutsTsan) {
    QOConditionVariable cv;
    std::mutex m;
    std::unique_lock<std::mutex> l(m);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(cv.wait_for_us(l, 5000), std::cv_status::timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::microseconds(5000));
    // A timeout of zero returns at once as a timeout.
    EXPECT_EQ(cv.wait_for_us(l, 0), std::cv_status::timeout);

    // Any lock type, with a predicate, woken from another thread.
    QOUnfairLock unfair;
    bool flag = false;
    std::thread setter([&] {
        std::lock_guard<QOUnfairLock> g(unfair);
        flag = true;
        cv.notify_all();
    });
    {
        std::unique_lock<QOUnfairLock> ul(unfair);
        // The predicate is tested before waiting, so a notification sent earlier is not missed.
        EXPECT_TRUE(cv.wait_for(ul, std::chrono::seconds(20), [&] { return flag; }));
    }
    setter.join();
}

TEST(RunLoopThreads, ReadWriteLockSharesReadersAndExcludesWritersTsan) {
    QORWLock lock;
    lock.lockForRead();
    EXPECT_TRUE(lock.tryLockForRead()) << "readers share";
    lock.unlockForRead();
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        lock.lockForWrite();
        writerIn = true;
        lock.unlockForWrite();
    });
    // One of the two read locks is still held here, so this fails whether or not the writer has
    // started waiting.
    EXPECT_FALSE(lock.tryLockForWrite()) << "a writer waits for the readers";
    EXPECT_FALSE(writerIn);
    lock.unlockForRead();
    writer.join();
    EXPECT_TRUE(writerIn);
    { std::shared_lock<QORWLock> shared(lock); }
    { std::unique_lock<QORWLock> exclusive(lock); }

    QORecursiveMutex rec;
    rec.lock();
    EXPECT_TRUE(rec.try_lock()) << "the owner takes a recursive mutex again";
    // Two successful locks need two unlocks before the mutex is free.
    rec.unlock();
    rec.unlock();
}
