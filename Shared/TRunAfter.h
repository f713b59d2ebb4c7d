// Delayed calls: a function run once after a delay, on the main run loop or on the run loop of the
// posting thread, with a weak token through which the call can be cancelled. Every call is also
// listed in one process-wide token list, so that all pending calls can be cancelled together at
// the final teardown of the library's services.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "Shared/unique_function.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

// The object behind one delayed call. It keeps itself alive (_strongSelf) until the call has run
// or has been cancelled; a cleared _strongSelf is the torn-down state, so its token expires then,
// even while the object still exists.
class RV_TRunAfterHelper final : public QOObject, public TMarkTornDown {
    QO_CLASS(RV_TRunAfterHelper, QOObject)
public:
    // Schedules `*functor` (taken over) and answers the token. (The class is still incomplete
    // here, so the weak pointer's second parameter is spelled out.)
    static TQOWeakPtr<RV_TRunAfterHelper, void>
    postFunctor_delayInSec_onMainThread(rstd::unique_function<void()>* functor, double delayInSec,
                                        bool onMainThread);

    // Schedules `*functor` (taken over) at the next turn of the calling thread's run loop (a
    // perform in the common modes, not a timer) and answers the token. The call is listed for the
    // process-wide cancel and cancels like a delayed call posted on this thread.
    static TQOWeakPtr<RV_TRunAfterHelper, void> postFunctorOnNextTurn(rstd::unique_function<void()>* functor);

    RV_TRunAfterHelper* initWithFunctor_onMainThread(rstd::unique_function<void()>* functor,
                                                     bool onMainThread);

    bool isTornDown() const override;
    void setTornDown(bool tornDown) override;

    // The delayed step: runs the function unless cancelled, then tears the call down.
    void post();
    // Stops the call from running. At most once; a call that has run only records the flag.
    void cancel();

private:
    rstd::unique_function<void()> _functor;
    bool _onMainThread = false;
    TQORef<QOObject> _strongSelf; // this object while set
    mutable TSpinLock _strongSelfRunAfterLock;
    std::atomic<bool> _cancelled{false};
};

using TRunAfterToken = TQOWeakPtr<RV_TRunAfterHelper>;

template <class Lock> class TRunAfterTokenList;

namespace TRunAfter {

TRunAfterToken PostDetails(double delayInSec, bool onMainThread, rstd::unique_function<void()>&& functor);

// Posts `callable` to run on the main thread after `delay`.
template <class F, class Rep, class Period>
TRunAfterToken Post(std::chrono::duration<Rep, Period> delay, F&& callable) {
    const double seconds = std::chrono::duration<double>(delay).count();
    return PostDetails(seconds, true, rstd::unique_function<void()>(std::forward<F>(callable)));
}

// Cancels the call behind the token (nothing when it has expired). Without `noWait`, then waits,
// polling every millisecond, until the token has expired.
void Cancel(const TRunAfterToken& token, bool noWait);

// Cancels every pending call posted through PostDetails and waits until all have expired.
void CancelAll();

// The process-wide list every posted call is added to.
TRunAfterTokenList<std::mutex>& CancelAllList();

} // namespace TRunAfter

// Tokens that can be cancelled together. Lock is TSpinLock (the per-client lists) or std::mutex
// (the process-wide list).
template <class Lock> class TRunAfterTokenList {
public:
    TRunAfterTokenList() = default;
    // Destroys the tokens and cancels nothing: owners that want their calls cancelled call
    // CancelAll first.
    ~TRunAfterTokenList() = default;
    TRunAfterTokenList(const TRunAfterTokenList&) = delete;
    TRunAfterTokenList& operator=(const TRunAfterTokenList&) = delete;

    // Takes over the other's tokens (this list's are freed) and leaves the other empty.
    TRunAfterTokenList& operator=(TRunAfterTokenList&& other) {
        if (this == &other) return *this;
        std::vector<TRunAfterToken> dropped;
        {
            std::lock_guard<Lock> mine(fLock);
            std::lock_guard<Lock> theirs(other.fLock);
            dropped.swap(fTokens);
            fTokens.swap(other.fTokens);
            fNextTrim = std::exchange(other.fNextTrim, kFirstTrim);
        }
        return *this;
    }

    // Appends a copy of the token, first dropping the expired ones at some additions: at a count
    // that is a multiple of 20, from 120 on, and at least twice the count of live tokens the last
    // trimming left. So a list of calls that end soon is trimmed every 20 additions, and a list
    // that holds many live calls is not scanned again until it has doubled: the list stays small
    // with work that is constant per addition.
    void Add(const TRunAfterToken& token) {
        // Released only after the lock: a call freed by the trimming may post again.
        QOAutoreleasePool pool;
        std::lock_guard<Lock> lock(fLock);
        const size_t count = fTokens.size();
        if (count >= fNextTrim && count % kTrimStep == 0) {
            TrimExpired(fTokens);
            fNextTrim = std::max(kFirstTrim, 2 * fTokens.size());
        }
        fTokens.push_back(token);
    }

    // Cancels every listed call and empties the list; with `wait`, returns only once all of them
    // have expired (a call running now counts once its function has returned).
    void CancelAll(bool wait) {
        std::vector<TRunAfterToken> cancelled;
        {
            QOAutoreleasePool pool;
            std::lock_guard<Lock> lock(fLock);
            for (const TRunAfterToken& token : fTokens)
                TRunAfter::Cancel(token, true);
            cancelled.swap(fTokens);
            fNextTrim = kFirstTrim;
        }
        if (!wait) return;
        for (;;) {
            {
                QOAutoreleasePool pool;
                TrimExpired(cancelled);
            }
            if (cancelled.empty()) break;
            WaitOneMillisecond();
        }
    }

    size_t Count() const {
        std::lock_guard<Lock> lock(fLock);
        return fTokens.size();
    }

private:
    // Order-keeping removal of the expired tokens. The locks taken here are autoreleased into
    // the caller's pool, so that no call ends (and posts again) while the list is locked.
    static void TrimExpired(std::vector<TRunAfterToken>& tokens) {
        std::erase_if(tokens, [](const TRunAfterToken& token) { return token.Lock() == nullptr; });
    }
    static void WaitOneMillisecond();

    static constexpr size_t kFirstTrim = 120;
    static constexpr size_t kTrimStep = 20;

    std::vector<TRunAfterToken> fTokens;
    mutable Lock fLock;
    size_t fNextTrim = kFirstTrim; // the smallest count at which Add trims, under the lock
};

// The polling wait of the cancels (counts as a blocking wait for the work-queue pool).
void TRunAfterPollWait();

template <class Lock> void TRunAfterTokenList<Lock>::WaitOneMillisecond() {
    TRunAfterPollWait();
}
