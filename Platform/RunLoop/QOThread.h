// Threads, locks and the processor count.
//
// - Main-thread identity: the main thread is the process's first thread (its thread id is the
//   process id), the thread that runs the main run loop.
// - The active processor count: the processors of the process's affinity mask.
// - POSIX threads, the unfair lock, the recursive mutex, the read-write lock, and a condition
//   variable with the standard condition_variable_any interface plus microsecond time-outs.
// - QOBlockingWaitScope marks a wait during which a work-queue worker counts as blocked, so that
//   the pool adds a worker while it waits. The semaphores, groups, synchronous dispatch and
//   QOConditionVariable use it; other code that blocks inside a queue item may use it too.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// Main thread and the current thread.

// Whether the calling thread is the process's first thread.
bool QOIsMainThread();

using QOThreadID = pthread_t;
inline QOThreadID QOCurrentThread() {
    return pthread_self();
}

// Creates a POSIX thread with default attributes, detached unless `joinable`. Answers 0 or the
// error number; the id is stored when `outThread` is not null (a null id on failure).
int32_t QOThreadCreate(bool joinable, void* (*entry)(void*), void* argument, QOThreadID* outThread);

// ---------------------------------------------------------------------------------------------
// Processors.

// Reads the number of processors this process may run on. Answers false when it cannot be read.
bool QOReadActiveProcessorCount(int32_t* outCount);
// The processor count to plan work for: the count read above, or 1 when it cannot be read or is
// below 2.
int32_t QOActiveProcessorCount();
// Tests: a positive count replaces the machine's; a negative one makes the count unreadable; 0
// restores the machine's.
void QOSetActiveProcessorCountForTesting(int32_t count);

// ---------------------------------------------------------------------------------------------
// Blocking waits seen by the work-queue pool.

class QOBlockingWaitScope {
public:
    QOBlockingWaitScope();
    ~QOBlockingWaitScope();
    QOBlockingWaitScope(const QOBlockingWaitScope&) = delete;
    QOBlockingWaitScope& operator=(const QOBlockingWaitScope&) = delete;

private:
    bool fCounted;
};

// ---------------------------------------------------------------------------------------------
// Locks.

// A small non-recursive lock without a fairness guarantee, for locked sections of a few
// instructions. Waiters block rather than spin.
class QOUnfairLock {
public:
    void lock() { fMutex.lock(); }
    bool try_lock() { return fMutex.try_lock(); }
    void unlock() { fMutex.unlock(); }

private:
    std::mutex fMutex;
};

// A mutex that its owner may take again.
class QORecursiveMutex {
public:
    void lock() { fMutex.lock(); }
    bool try_lock() { return fMutex.try_lock(); }
    void unlock() { fMutex.unlock(); }

private:
    std::recursive_mutex fMutex;
};

// Many readers or one writer; not recursive. Backed by a POSIX read-write lock with default
// attributes.
class QORWLock {
public:
    QORWLock() { pthread_rwlock_init(&fLock, nullptr); }
    ~QORWLock() { pthread_rwlock_destroy(&fLock); }
    QORWLock(const QORWLock&) = delete;
    QORWLock& operator=(const QORWLock&) = delete;

    void lockForRead() { pthread_rwlock_rdlock(&fLock); }
    void unlockForRead() { pthread_rwlock_unlock(&fLock); }
    void lockForWrite() { pthread_rwlock_wrlock(&fLock); }
    void unlockForWrite() { pthread_rwlock_unlock(&fLock); }
    bool tryLockForRead() { return pthread_rwlock_tryrdlock(&fLock) == 0; }
    bool tryLockForWrite() { return pthread_rwlock_trywrlock(&fLock) == 0; }
    // The standard shared-mutex names, for std::shared_lock and std::unique_lock.
    void lock_shared() { lockForRead(); }
    void unlock_shared() { unlockForRead(); }
    void lock() { lockForWrite(); }
    void unlock() { unlockForWrite(); }

private:
    pthread_rwlock_t fLock;
};

// ---------------------------------------------------------------------------------------------
// A condition variable with the interface of std::condition_variable_any (any lock type) and a
// wait with a time-out in microseconds. Every wait counts as a blocking wait for the pool. Time-outs
// are real monotonic time.

class QOConditionVariable {
public:
    void notify_one() noexcept { fCondition.notify_one(); }
    void notify_all() noexcept { fCondition.notify_all(); }

    template <class Lock> void wait(Lock& lock) {
        QOBlockingWaitScope blocking;
        fCondition.wait(lock);
    }
    template <class Lock, class Predicate> void wait(Lock& lock, Predicate pred) {
        QOBlockingWaitScope blocking;
        fCondition.wait(lock, std::move(pred));
    }
    template <class Lock, class Clock, class Duration>
    std::cv_status wait_until(Lock& lock, const std::chrono::time_point<Clock, Duration>& deadline) {
        QOBlockingWaitScope blocking;
        return fCondition.wait_until(lock, deadline);
    }
    template <class Lock, class Clock, class Duration, class Predicate>
    bool wait_until(Lock& lock, const std::chrono::time_point<Clock, Duration>& deadline, Predicate pred) {
        QOBlockingWaitScope blocking;
        return fCondition.wait_until(lock, deadline, std::move(pred));
    }
    template <class Lock, class Rep, class Period>
    std::cv_status wait_for(Lock& lock, const std::chrono::duration<Rep, Period>& timeout) {
        return wait_until(lock, std::chrono::steady_clock::now() + timeout);
    }
    template <class Lock, class Rep, class Period, class Predicate>
    bool wait_for(Lock& lock, const std::chrono::duration<Rep, Period>& timeout, Predicate pred) {
        return wait_until(lock, std::chrono::steady_clock::now() + timeout, std::move(pred));
    }
    // Waits at most `microseconds` (0 or less: returns at once with a time-out).
    template <class Lock> std::cv_status wait_for_us(Lock& lock, int64_t microseconds) {
        if (microseconds <= 0) return std::cv_status::timeout;
        return wait_until(lock, std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds));
    }

private:
    std::condition_variable_any fCondition;
};
