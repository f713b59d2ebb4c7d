// Operations and operation queues: units of work that can be cancelled before or while they run,
// and the queues that run them on the work-queue pool.
//
// - A QOOperation subclass puts its work in `main`. An operation runs at most once; `cancel` only
//   sets a flag that `main` reads (`isCancelled`) between steps. An operation cancelled before it
//   starts never runs `main`: it goes straight to finished when its turn comes.
// - States: not started, executing (inside `main`), finished (after `main`, or skipped because it
//   was cancelled). The three flags are readable from any thread.
// - A QOOperationQueue keeps each operation added to it (retained) until it has finished, and
//   starts operations in the order they were added, at most `maxConcurrentOperationCount` at once
//   (kQOOperationQueueDefaultMaxConcurrentOperationCount, the default: as many as the pool
//   runs). Operations run on a concurrent work queue of the queue's quality-of-service class,
//   each inside the work item's autorelease pool.
// - Everything here may be called from any thread.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QODispatch.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

class QOOperationQueue;

class QOOperation : public QOObject {
    QO_CLASS(QOOperation, QOObject)
public:
    // The work. Empty in the base.
    virtual void main() {}
    // Asks the operation to stop: sets `isCancelled` for good. An operation not yet started will
    // not run `main`; one inside `main` stops where `main` looks at the flag.
    virtual void cancel();

    bool isCancelled() const { return fCancelled.load(std::memory_order_acquire); }
    bool isExecuting() const { return fState.load(std::memory_order_acquire) == kExecuting; }
    bool isFinished() const { return fState.load(std::memory_order_acquire) == kFinished; }

    // Runs the operation on the calling thread: `main` unless cancelled, then finished. A second
    // call, or a call on an operation already running or finished, does nothing.
    void start();

private:
    enum State : uint8_t { kReady, kExecuting, kFinished };
    std::atomic<bool> fCancelled{false};
    std::atomic<uint8_t> fState{kReady};
};

// The concurrency a queue has unless told otherwise: no limit of its own, the pool decides.
inline constexpr long kQOOperationQueueDefaultMaxConcurrentOperationCount = -1;

class QOOperationQueue : public QOObject {
    QO_CLASS(QOOperationQueue, QOObject)
public:
    // A queue with the default concurrency, named after nothing, of the default class.
    QOOperationQueue* init();
    // The same, running its operations at a quality-of-service class of the work queues
    // (kQOQoSClassBackground, ...), fixed for the queue's life.
    QOOperationQueue* initWithQualityOfService(uint32_t qosClass);
    uint32_t qualityOfService() const { return fQoS; }

    // The name, for diagnostics; null until set.
    const QOString* name() const;
    void setName(const QOString* name);

    // The most operations running at once; kQOOperationQueueDefaultMaxConcurrentOperationCount
    // (or any value below 1) for no limit of the queue's own.
    long maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(long count);

    // Takes the operation (retained until it has finished) and starts it when its turn comes.
    // An operation already added to a queue, already started or null is refused (fatal: a broken
    // program).
    void addOperation(QOOperation* operation);
    // Operations added and not finished yet.
    size_t operationCount() const;
    // Cancels every operation not finished yet.
    void cancelAllOperations();

protected:
    ~QOOperationQueue() override;

private:
    // Starts waiting operations while the limit allows. Takes the lock itself.
    void startWaiting();
    void operationDidFinish(QOOperation* operation);

    mutable std::mutex fLock;
    QOStrong<const QOString> fName;
    long fMaxConcurrent = kQOOperationQueueDefaultMaxConcurrentOperationCount;
    QOStrong<QODispatchQueue> fWorkQueue;
    uint32_t fQoS = kQOQoSClassDefault;
    std::deque<QOStrong<QOOperation>> fWaiting; // added, not started, in order
    std::deque<QOStrong<QOOperation>> fRunning; // handed to the work queue, not finished
};
