// The library's own threads and its small lock types.
//
// - TThread: the base of a thread the library creates itself. Every live TThread object is
//   registered in the process-wide TThreadRegistry from its constructor to its destructor; the
//   final teardown asks every registered thread to quit and waits for them to unregister.
// - TConditionVariable: a condition variable with a pending-wait count. A signal releases every
//   pending wait and is not remembered for a wait that starts later, so every user tests its own
//   condition under its mutex before it waits and again after each wake-up. The waiting and the
//   signalling side hold the same mutex.
// - TReadWriteLock: many readers or one writer, not recursive.
// - StQOReadLock / StQOWriteLock: scope guards over any object that adopts
//   TReadWriteLockingProtocol.
// - TSpinLock: the small unfair lock for locked sections of a few instructions.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QOThread.h"
#include "Shared/TRef.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// ---------------------------------------------------------------------------------------------
// TConditionVariable

class TConditionVariable {
public:
    TConditionVariable() = default;
    ~TConditionVariable() = default;
    TConditionVariable(const TConditionVariable&) = delete;
    TConditionVariable& operator=(const TConditionVariable&) = delete;

    // The caller holds `mutex`. Returns once a Signal has released this wait.
    void Wait(std::mutex& mutex);
    // The caller holds `mutex`. True when the time-out passed while the wait was still pending (the
    // wait is then withdrawn); false when a signal released it, even one that came at the time-out.
    bool WaitWithTimeout(std::mutex& mutex, int64_t timeoutMicroseconds);
    // The caller holds the waiters' mutex. Releases every pending wait.
    void Signal();

private:
    QOConditionVariable fCondition;
    int32_t fWaitCount = 0; // guarded by the caller's mutex
};

// ---------------------------------------------------------------------------------------------
// TThread and its registry

class TThread {
public:
    explicit TThread(bool joinable);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Makes Main return soon. Called with the registry's mutex held: must not touch the registry.
    virtual void Quit() = 0;
    // The thread's body.
    virtual void Main() = 0;

    // Starts the thread; records its id (null when the creation failed).
    void Run();
    QOThreadID ThreadID() const { return fThread; }
    bool IsJoinable() const { return fJoinable; }

    // Creates a POSIX thread with default attributes, detached unless `joinable`.
    static QOThreadID Create(bool joinable, void* (*entry)(void*), void* argument);
    // The entry of every started thread: GlueImpl with the object and an empty function.
    static void* MainGlue(void* thread);
    // Runs Main of `thread`, or `function` when `thread` is null. A platform exception is handed to
    // LogAndAbort (raised again on the main thread); any other exception is discarded.
    static void GlueImpl(TThread* thread, const std::function<void()>& function);

    // Asks every registered thread to quit and waits for the registry to empty, at most 20 s per
    // wait. True when it ended empty.
    static bool CancelPendingThreads();

    static constexpr int64_t kCancelTimeoutMicroseconds = 20'000'000;

private:
    bool fJoinable;
    QOThreadID fThread{};
};

class TThreadRegistry {
public:
    TThreadRegistry() = default;
    TThreadRegistry(const TThreadRegistry&) = delete;
    TThreadRegistry& operator=(const TThreadRegistry&) = delete;

    void Add(TThread* thread);
    // Erases the thread (keeping the others' order); signals when the registry became empty.
    void Remove(TThread* thread);
    // Calls Quit on every registered thread, in registration order, under the mutex, then waits
    // until the registry is empty. Each wait is bounded by `timeoutMicroseconds` (0 or less: no
    // bound) and starts afresh after each wake-up. True when the registry ended empty.
    bool CancelPendingThreads(int64_t timeoutMicroseconds);

    size_t Count();

private:
    // The caller holds the mutex. True when the wait timed out.
    bool WaitForChange(int64_t timeoutMicroseconds);

    std::mutex fMutex;
    TConditionVariable fCondition;
    std::vector<TThread*> fThreads;
};

// The process-wide registry, made on first use and never destroyed.
TThreadRegistry& SThreadsRegistry();

// ---------------------------------------------------------------------------------------------
// Locks

class TReadWriteLock {
public:
    TReadWriteLock() = default;
    ~TReadWriteLock() = default;
    TReadWriteLock(const TReadWriteLock&) = delete;
    TReadWriteLock& operator=(const TReadWriteLock&) = delete;

    void LockForRead() { fRWLock.lockForRead(); }
    void UnlockForRead() { fRWLock.unlockForRead(); }
    void LockForWrite() { fRWLock.lockForWrite(); }
    void UnlockForWrite() { fRWLock.unlockForWrite(); }
    // The standard shared-mutex names, for std::shared_lock and std::unique_lock.
    void lock_shared() { LockForRead(); }
    void unlock_shared() { UnlockForRead(); }
    void lock() { LockForWrite(); }
    void unlock() { UnlockForWrite(); }

private:
    QORWLock fRWLock;
};

class TSpinLock {
public:
    void lock() { fSpinLock.lock(); }
    bool try_lock() { return fSpinLock.try_lock(); }
    void unlock() { fSpinLock.unlock(); }

private:
    QOUnfairLock fSpinLock;
};

// An object that offers read/write locking.
class TReadWriteLockingProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TReadWriteLockingProtocol)
public:
    virtual void lockForRead() = 0;
    virtual void unlockForRead() = 0;
    virtual void lockForWrite() = 0;
    virtual void unlockForWrite() = 0;
};

// Holds the read lock of an object for the guard's scope; the object is retained meanwhile.
class StQOReadLock {
public:
    explicit StQOReadLock(TReadWriteLockingProtocol* object);
    ~StQOReadLock();
    StQOReadLock(const StQOReadLock&) = delete;
    StQOReadLock& operator=(const StQOReadLock&) = delete;

private:
    TQORef<TReadWriteLockingProtocol> fObject;
};

// Holds the write lock of an object for the guard's scope; the object is retained meanwhile.
class StQOWriteLock {
public:
    explicit StQOWriteLock(TReadWriteLockingProtocol* object);
    ~StQOWriteLock();
    StQOWriteLock(const StQOWriteLock&) = delete;
    StQOWriteLock& operator=(const StQOWriteLock&) = delete;

private:
    TQORef<TReadWriteLockingProtocol> fObject;
};
