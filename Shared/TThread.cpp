/*
 * Runs the library's threads and lets the final teardown wait for them. A TThread enters the
 * registry when it is constructed and leaves it when it is destroyed; the removal that empties the
 * registry signals its condition, on which CancelPendingThreads waits after asking the threads to
 * quit. The registry's list and wait count share one mutex, so no removal can slip in between the
 * test for emptiness and the start of a wait. The read and write guards at the end are independent
 * of this.
 */
#include "Shared/TThread.h"

#include "Platform/Object/QOException.h"
#include "Shared/DebugPrint.h"

#include <algorithm>
#include <chrono>

// ---------------------------------------------------------------------------------------------
// TConditionVariable

void TConditionVariable::Wait(std::mutex& mutex) {
    ++fWaitCount;
    // The count decides, not the wake-up: a wake-up without a signal finds it above zero and waits
    // again.
    while (fWaitCount != 0)
        fCondition.wait(mutex);
}

bool TConditionVariable::WaitWithTimeout(std::mutex& mutex, int64_t timeoutMicroseconds) {
    ++fWaitCount;
    // Fixed once, so that wake-ups without a signal do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutMicroseconds);
    for (;;) {
        if (fWaitCount == 0) return false;
        if (fCondition.wait_until(mutex, deadline) == std::cv_status::timeout) break;
    }
    // A signal may have come between the time-out and taking the mutex again.
    if (fWaitCount == 0) return false;
    --fWaitCount;
    return true;
}

void TConditionVariable::Signal() {
    fWaitCount = 0;
    fCondition.notify_all();
}

// ---------------------------------------------------------------------------------------------
// TThread

TThread::TThread(bool joinable) : fJoinable(joinable) {
    SThreadsRegistry().Add(this);
}

TThread::~TThread() {
    // An exception that left the destructor would end the process.
    try {
        SThreadsRegistry().Remove(this);
    } catch (...) {
    }
}

void TThread::Run() {
    fThread = Create(fJoinable, &TThread::MainGlue, this);
}

QOThreadID TThread::Create(bool joinable, void* (*entry)(void*), void* argument) {
    QOThreadID thread{};
    QOThreadCreate(joinable, entry, argument, &thread);
    return thread;
}

void* TThread::MainGlue(void* thread) {
    // Run passes a TThread pointer, and the cast back from void* is valid only for that same type,
    // so a pointer to a derived class must be converted to TThread* before it goes through Create.
    GlueImpl(static_cast<TThread*>(thread), std::function<void()>());
    return nullptr;
}

void TThread::GlueImpl(TThread* thread, const std::function<void()>& function) {
    // Exceptions are caught here because one that left a thread's entry function would end the
    // process.
    try {
        if (thread)
            thread->Main();
        else if (function)
            function();
    } catch (const QORaisedException& exception) {
        LogAndAbort(exception.exception());
    } catch (...) {
        // Anything else is discarded; the thread ends normally.
    }
}

bool TThread::CancelPendingThreads() {
    return SThreadsRegistry().CancelPendingThreads(kCancelTimeoutMicroseconds);
}

// ---------------------------------------------------------------------------------------------
// TThreadRegistry

TThreadRegistry& SThreadsRegistry() {
    // Never destroyed: threads may unregister during the process's exit.
    static TThreadRegistry* sThreadsRegistry = new TThreadRegistry;
    return *sThreadsRegistry;
}

void TThreadRegistry::Add(TThread* thread) {
    std::lock_guard<std::mutex> hold(fMutex);
    fThreads.push_back(thread);
}

void TThreadRegistry::Remove(TThread* thread) {
    std::lock_guard<std::mutex> hold(fMutex);
    auto found = std::find(fThreads.begin(), fThreads.end(), thread);
    if (found != fThreads.end()) fThreads.erase(found);
    if (fThreads.empty()) fCondition.Signal();
}

size_t TThreadRegistry::Count() {
    std::lock_guard<std::mutex> hold(fMutex);
    return fThreads.size();
}

bool TThreadRegistry::WaitForChange(int64_t timeoutMicroseconds) {
    if (timeoutMicroseconds > 0) return fCondition.WaitWithTimeout(fMutex, timeoutMicroseconds);
    fCondition.Wait(fMutex);
    return false;
}

bool TThreadRegistry::CancelPendingThreads(int64_t timeoutMicroseconds) {
    std::unique_lock<std::mutex> hold(fMutex);
    for (TThread* thread : fThreads)
        thread->Quit();
    // A thread may register between the signal and the wake-up, so the list is tested again after
    // each wait.
    for (;;) {
        if (fThreads.empty()) return true;
        if (WaitForChange(timeoutMicroseconds)) return fThreads.empty();
    }
}

// ---------------------------------------------------------------------------------------------
// Read and write guards

StQOReadLock::StQOReadLock(TReadWriteLockingProtocol* object) : fObject(object) {
    if (fObject) fObject->lockForRead();
}

StQOReadLock::~StQOReadLock() {
    // A failed unlock cannot be reported from a destructor, so it ends the process. A null object
    // was never locked and is skipped.
    try {
        if (fObject) fObject->unlockForRead();
    } catch (...) {
        std::terminate();
    }
}

StQOWriteLock::StQOWriteLock(TReadWriteLockingProtocol* object) : fObject(object) {
    if (fObject) fObject->lockForWrite();
}

StQOWriteLock::~StQOWriteLock() {
    try {
        if (fObject) fObject->unlockForWrite();
    } catch (...) {
        std::terminate();
    }
}

QO_DEFINE_PROTOCOL(TReadWriteLockingProtocol,
                   {"lockForRead", "unlockForRead", "lockForWrite", "unlockForWrite"})
