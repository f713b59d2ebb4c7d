/*
 * Runs operations once each and feeds them from a queue to a concurrent work queue within a limit.
 * An added operation waits in fWaiting, moves to fRunning when startWaiting hands it over, and
 * leaves in operationDidFinish, which calls startWaiting again for the next one. fLock guards both
 * lists and the limit; operations run and are cancelled outside it, so they may call back into the
 * queue.
 */
#include "Platform/RunLoop/QOOperation.h"

#include "Platform/Object/QOCheck.h"

#include <algorithm>
#include <string>

QO_DEFINE_CLASS(QOOperation, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOOperationQueue, QOObject)
QO_END_CLASS

void QOOperation::cancel() {
    fCancelled.store(true, std::memory_order_release);
}

void QOOperation::start() {
    uint8_t expected = kReady;
    // Only the call that moves the state from ready to executing goes on, so main runs at most
    // once even when two threads call start together.
    if (!fState.compare_exchange_strong(expected, kExecuting, std::memory_order_acq_rel)) return;
    // The last look at the flag before main: a cancel that comes later has an effect only if main
    // checks for it.
    if (isCancelled()) {
        fState.store(kFinished, std::memory_order_release);
        return;
    }
    // The flag goes to finished even when main throws, so that no waiter sees it executing for
    // ever; the exception goes on to the caller.
    struct Finish {
        std::atomic<uint8_t>& state;
        ~Finish() { state.store(kFinished, std::memory_order_release); }
    } finish{fState};
    main();
}

QOOperationQueue* QOOperationQueue::init() {
    return initWithQualityOfService(kQOQoSClassDefault);
}

QOOperationQueue* QOOperationQueue::initWithQualityOfService(uint32_t qosClass) {
    QOObject::init();
    fQoS = qosClass;
    fWorkQueue = QOStrong<QODispatchQueue>::Adopt(
        QODispatchQueue::Create("QOOperationQueue", QODispatchQueueAttr::Concurrent(qosClass)));
    return this;
}

QOOperationQueue::~QOOperationQueue() = default;

const QOString* QOOperationQueue::name() const {
    std::lock_guard<std::mutex> g(fLock);
    return fName.get();
}

void QOOperationQueue::setName(const QOString* name) {
    QOStrong<const QOString> copy;
    // The copy is made before the lock is taken. A null name clears the stored one.
    if (name) copy = QOStrong<const QOString>::Adopt(name->copyString());
    std::lock_guard<std::mutex> g(fLock);
    fName = std::move(copy);
}

long QOOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> g(fLock);
    return fMaxConcurrent;
}

void QOOperationQueue::setMaxConcurrentOperationCount(long count) {
    {
        std::lock_guard<std::mutex> g(fLock);
        fMaxConcurrent = count < 1 ? kQOOperationQueueDefaultMaxConcurrentOperationCount : count;
    }
    // A raised limit may let waiting operations start now. A lowered one stops nothing: with 4
    // running and a new limit of 2, the next one starts once 3 have finished.
    startWaiting();
}

void QOOperationQueue::addOperation(QOOperation* operation) {
    QO_FATAL_CHECK(operation != nullptr, "QOOperationQueue::addOperation: null operation");
    QO_FATAL_CHECK(!operation->isExecuting() && !operation->isFinished(),
                   "QOOperationQueue::addOperation: the operation has already run");
    {
        std::lock_guard<std::mutex> g(fLock);
        auto has = [operation](const QOStrong<QOOperation>& o) { return o.get() == operation; };
        QO_FATAL_CHECK(std::none_of(fWaiting.begin(), fWaiting.end(), has) &&
                           std::none_of(fRunning.begin(), fRunning.end(), has),
                       "QOOperationQueue::addOperation: the operation is already on the queue");
        fWaiting.emplace_back(operation);
    }
    startWaiting();
}

size_t QOOperationQueue::operationCount() const {
    std::lock_guard<std::mutex> g(fLock);
    return fWaiting.size() + fRunning.size();
}

void QOOperationQueue::cancelAllOperations() {
    std::deque<QOStrong<QOOperation>> all;
    {
        std::lock_guard<std::mutex> g(fLock);
        // The copied references keep an operation that finishes meanwhile alive for its cancel
        // call. Waiting operations stay queued and counted until their turn, when start skips
        // main.
        all = fWaiting;
        all.insert(all.end(), fRunning.begin(), fRunning.end());
    }
    // Outside the lock: a subclass's cancel may do anything, even add to this queue.
    for (auto& operation : all)
        operation->cancel();
}

void QOOperationQueue::startWaiting() {
    for (;;) {
        QOStrong<QOOperation> next;
        {
            std::lock_guard<std::mutex> g(fLock);
            if (fWaiting.empty()) return;
            // With a limit of 2, one running and three waiting, the loop starts one and returns
            // here on its second round. The default of -1 skips this test.
            if (fMaxConcurrent > 0 && static_cast<long>(fRunning.size()) >= fMaxConcurrent) return;
            next = fWaiting.front();
            fWaiting.pop_front();
            // Both lists change under one lock, so operationCount does not miss the operation on
            // its way between them.
            fRunning.push_back(next);
        }
        // The item keeps the queue and the operation alive until the operation has finished.
        QOStrong<QOOperationQueue> self(this);
        fWorkQueue->async([self, next] {
            next->start();
            self->operationDidFinish(next.get());
        });
    }
}

void QOOperationQueue::operationDidFinish(QOOperation* operation) {
    QOStrong<QOOperation> finished; // released outside the lock
    {
        std::lock_guard<std::mutex> g(fLock);
        // Operations may finish in a different order than they started, so the entry is found by
        // address.
        auto it = std::find_if(fRunning.begin(), fRunning.end(),
                               [operation](const QOStrong<QOOperation>& o) { return o.get() == operation; });
        if (it != fRunning.end()) {
            finished = std::move(*it);
            fRunning.erase(it);
        }
    }
    // A place is free now. startWaiting takes fLock itself, so the block above must have let go of
    // it first.
    startWaiting();
}
