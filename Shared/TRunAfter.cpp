#include "Shared/TRunAfter.h"

#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"
#include "Shared/CallOnMainThread.h"

#include <thread>

QO_DEFINE_CLASS(RV_TRunAfterHelper, QOObject)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(post, "post")
QO_METHOD(cancel, "cancel")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

namespace {
const QOSel& PostSelector() {
    static const QOSel sPost("post");
    return sPost;
}
} // namespace

TQOWeakPtr<RV_TRunAfterHelper>
RV_TRunAfterHelper::postFunctor_delayInSec_onMainThread(rstd::unique_function<void()>* functor,
                                                        double delayInSec, bool onMainThread) {
    // The new object holds itself from here on; our own reference goes at the end of this call.
    TAutoRef<RV_TRunAfterHelper*, ObjectRetainReleasePolicy<RV_TRunAfterHelper*>> helper(
        (new RV_TRunAfterHelper)->initWithFunctor_onMainThread(functor, onMainThread));
    TRunAfterToken token(helper.get());
    TRunAfter::CancelAllList().Add(token);

    // The pending perform keeps the object alive until it fires or is cancelled.
    TQORef<RV_TRunAfterHelper> target(helper.get());
    rstd::unique_function<void()> schedule([target, delayInSec]() {
        QOPerformSelector_withObject_afterDelay_inModes(target.get(), PostSelector(), QOArg(), delayInSec,
                                                        QORunLoopModes::Common());
    });
    if (onMainThread)
        CallOnMainThreadHelper(std::move(schedule), true);
    else
        schedule();
    return token;
}

TQOWeakPtr<RV_TRunAfterHelper>
RV_TRunAfterHelper::postFunctorOnNextTurn(rstd::unique_function<void()>* functor) {
    TAutoRef<RV_TRunAfterHelper*, ObjectRetainReleasePolicy<RV_TRunAfterHelper*>> helper(
        (new RV_TRunAfterHelper)->initWithFunctor_onMainThread(functor, false));
    TRunAfterToken token(helper.get());
    TRunAfter::CancelAllList().Add(token);
    // The queued perform keeps the object alive until it has run; a cancel only tears it down,
    // and then `post` skips the function.
    QORunLoop::currentRunLoop()->performBlock(
        [target = TQORef<RV_TRunAfterHelper>(helper.get())]() { target->post(); });
    return token;
}

RV_TRunAfterHelper* RV_TRunAfterHelper::initWithFunctor_onMainThread(rstd::unique_function<void()>* functor,
                                                                     bool onMainThread) {
    _functor = std::move(*functor);
    _onMainThread = onMainThread;
    std::lock_guard<TSpinLock> lock(_strongSelfRunAfterLock);
    _strongSelf = this;
    return this;
}

bool RV_TRunAfterHelper::isTornDown() const {
    std::lock_guard<TSpinLock> lock(_strongSelfRunAfterLock);
    return _strongSelf.get() == nullptr;
}

void RV_TRunAfterHelper::setTornDown(bool tornDown) {
    TQORef<QOObject> dropped;
    {
        std::lock_guard<TSpinLock> lock(_strongSelfRunAfterLock);
        if (tornDown)
            dropped = std::move(_strongSelf);
        else
            _strongSelf = this;
    }
    // `dropped` is released outside the lock: it may be the last reference.
}

void RV_TRunAfterHelper::post() {
    // Keeps the object while the function runs, and tears the call down however the function
    // ends, so the token always expires and a waiting cancel always returns.
    TQORef<RV_TRunAfterHelper> keep(this);
    struct TearDownOnExit {
        RV_TRunAfterHelper* helper;
        ~TearDownOnExit() { helper->setTornDown(true); }
    } tearDown{this};
    if (_functor && !_cancelled.load(std::memory_order_acquire)) _functor();
}

void RV_TRunAfterHelper::cancel() {
    // A main-thread call cancelled before from another thread waits for its unscheduling on the
    // main thread's queue: cancelled again on the main thread, it is unscheduled here, so that a
    // cancel waiting on the main thread (CancelAll at tear-down) sees it expire.
    const bool again = _cancelled.exchange(true, std::memory_order_acq_rel);
    if (again && !(_onMainThread && IsMainThread())) return;
    TRunAfterToken weakSelf;
    {
        std::lock_guard<TSpinLock> lock(_strongSelfRunAfterLock);
        weakSelf.ConfigureWeakObject(_strongSelf.get() ? this : nullptr);
    }
    rstd::unique_function<void()> unschedule([weakSelf]() {
        if (TQORef<RV_TRunAfterHelper> helper = weakSelf.LockRef()) {
            QOCancelPreviousPerformRequestsWithTarget_selector_object(helper.get(), PostSelector(), QOArg());
            helper->setTornDown(true);
        }
    });
    if (_onMainThread)
        CallOnMainThreadHelper(std::move(unschedule), true);
    else
        unschedule();
}

// ---------------------------------------------------------------------------------------------

void TRunAfterPollWait() {
    QOBlockingWaitScope blocking;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace TRunAfter {

TRunAfterToken PostDetails(double delayInSec, bool onMainThread, rstd::unique_function<void()>&& functor) {
    return RV_TRunAfterHelper::postFunctor_delayInSec_onMainThread(&functor, delayInSec, onMainThread);
}

void Cancel(const TRunAfterToken& token, bool noWait) {
    if (TQORef<RV_TRunAfterHelper> helper = token.LockRef()) helper->cancel();
    if (noWait) return;
    while (!token.Expired())
        TRunAfterPollWait();
}

void CancelAll() {
    CancelAllList().CancelAll(true);
}

TRunAfterTokenList<std::mutex>& CancelAllList() {
    static TRunAfterTokenList<std::mutex>* const list = new TRunAfterTokenList<std::mutex>;
    return *list;
}

} // namespace TRunAfter
