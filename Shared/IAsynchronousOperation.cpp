#include "Shared/IAsynchronousOperation.h"

#include "Shared/TCountedSetUp.h"
#include "Platform/Object/QOException.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/DebugPrint.h"

namespace {

// Runs one step: a platform exception is raised again on the main thread, any other is dropped.
// Answers false when the step threw.
template <class Step> bool RunGuarded(Step&& step) {
    try {
        step();
        return true;
    } catch (const QORaisedException& raised) {
        LogAndAbort(raised.exception());
    } catch (...) {
    }
    return false;
}

} // namespace

IAsynchronousOperation::IAsynchronousOperation(TMakeSharedSteps& /*steps*/) {
    TCountedSetUp::Initialize();
}

IAsynchronousOperation::~IAsynchronousOperation() {
    try {
        TCountedSetUp::Finalize();
    } catch (...) {
    }
}

void IAsynchronousOperation::PerformAsync() {
    PerformAsyncOnQueue(QODispatchQueue::globalQueue(kQOQoSClassDefault));
}

void IAsynchronousOperation::PerformAsyncOnQueue(QODispatchQueue* queue) {
    std::shared_ptr<IAsynchronousOperation> self = shared_from_this();
    queue->async([self = std::move(self)]() mutable {
        // The reference is dropped here, on the queue's thread, once the step has ended.
        std::shared_ptr<IAsynchronousOperation> operation = std::move(self);
        operation->RunFirstStep();
    });
}

void IAsynchronousOperation::RunFirstStep() {
    bool continueWithSecondStep = false;
    if (!RunGuarded([&] { continueWithSecondStep = FirstStepOnSecondaryThread(); })) return;
    if (continueWithSecondStep)
        ScheduleSecondStepOnMainThread();
    else
        fFinished.store(true, std::memory_order_release);
}

void IAsynchronousOperation::ScheduleSecondStepOnMainThread() {
    std::shared_ptr<IAsynchronousOperation> self = shared_from_this();
    CallOnMainThreadHelper(rstd::unique_function<void()>([self]() {
                               if (!self->IsFinished())
                                   RunGuarded([&] { self->PerformSecondStepOnMainThread(); });
                           }),
                           true);
}

void IAsynchronousOperation::PerformSecondStepOnMainThread() {
    struct FinishOnExit {
        std::atomic<bool>& finished;
        ~FinishOnExit() { finished.store(true, std::memory_order_release); }
    } finish{fFinished};
    SecondStepOnMainThread();
}
