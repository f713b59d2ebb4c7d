// Two-step asynchronous operations: a slow first step that must not run on the main thread, run on
// a work queue, and, when it reports success, a second step on the main thread with its result.
// The operation keeps itself alive through both steps, so its creator may drop it at once. Every
// live operation holds one count of the library's process-wide set-up.
//
// Create operations with MakeShared. A platform exception thrown by either step is handed on to be
// raised again on the main thread; any other exception is discarded. After an exception in the
// first step no second step runs.
#pragma once

#include "Shared/MakeShared.h"

#include <atomic>
#include <memory>

class QODispatchQueue;

class IAsynchronousOperation : public std::enable_shared_from_this<IAsynchronousOperation> {
public:
    // Sets a subclass's own cancelled flag; the base class never consults it.
    virtual void Cancel() { fCancelled = true; }
    virtual bool ShouldRunOnMainThread() { return false; }
    virtual ~IAsynchronousOperation();

    // Runs the first step on the default-priority global queue.
    void PerformAsync();
    // Runs the first step on `queue`. Throws std::bad_weak_ptr when no shared pointer owns the
    // operation.
    void PerformAsyncOnQueue(QODispatchQueue* queue);

    bool IsCancelled() const { return fCancelled; }
    bool IsFinished() const { return fFinished.load(std::memory_order_acquire); }

protected:
    explicit IAsynchronousOperation(TMakeSharedSteps& steps);

    // On a queue thread. True continues with the second step.
    virtual bool FirstStepOnSecondaryThread() = 0;
    // On the main thread.
    virtual void SecondStepOnMainThread() = 0;

    // Posts the second step to the main thread (run at once when called there).
    void ScheduleSecondStepOnMainThread();
    // Runs the second step, then marks the operation finished (also when the step throws).
    void PerformSecondStepOnMainThread();

private:
    void RunFirstStep();

    std::atomic<bool> fCancelled{false};
    std::atomic<bool> fFinished{false};
};
