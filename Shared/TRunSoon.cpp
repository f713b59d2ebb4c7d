#include "Shared/TRunSoon.h"

#include "Platform/RunLoop/QOThread.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TRef.h"
#include "Shared/TRunAfter.h"

QO_DEFINE_CLASS(RV_TRunSoonHelper, QOObject)
QO_METHOD(post, "post")
QO_METHOD(dispatch, "dispatch")
QO_END_CLASS

namespace {
// The recorded dispatch types; nothing reads them.
constexpr int32_t kRunSoonDispatch = 1;
constexpr int32_t kRunSoonNonNestedDispatch = 2;
constexpr int32_t kRunSoonFlaggedDispatch = 3;
} // namespace

void RV_TRunSoonHelper::postFunctor_withValidatorID_andDispatchType(rstd::unique_function<void()>* functor,
                                                                    uint64_t validatorID,
                                                                    int32_t dispatchType) {
    TAutoRef<RV_TRunSoonHelper*, ObjectRetainReleasePolicy<RV_TRunSoonHelper*>> helper(
        (new RV_TRunSoonHelper)
            ->initWithFunctor_withValidatorID_andDispatchType(functor, validatorID, dispatchType));
    helper->post();
}

RV_TRunSoonHelper* RV_TRunSoonHelper::initWithFunctor_withValidatorID_andDispatchType(
    rstd::unique_function<void()>* functor, uint64_t validatorID, int32_t dispatchType) {
    _validatorID = validatorID;
    _functor = std::move(*functor);
    _dispatchType = dispatchType;
    return this;
}

void RV_TRunSoonHelper::post() {
    TQORef<RV_TRunSoonHelper> self(this);
    rstd::unique_function<void()> dispatchLater([self]() { self->dispatch(); });
    if (QOIsMainThread()) {
        // A call at the next turn of this (the main) loop, listed as a delayed call: it never runs
        // inside the caller's stack, it does not wait for a timer, and the process-wide cancel
        // reaches it. Nothing keeps the token.
        RV_TRunAfterHelper::postFunctorOnNextTurn(&dispatchLater);
    } else {
        CallOnMainThreadHelper(std::move(dispatchLater), true);
    }
}

void RV_TRunSoonHelper::dispatch() {
    if (_validatorID == 0 || TValidator::Get(static_cast<int64_t>(_validatorID)) != 0) {
        if (_functor) _functor();
    }
}

namespace TValidator {

std::map<int64_t, uint64_t>& GetEntries() {
    static std::map<int64_t, uint64_t>* const sEntries = new std::map<int64_t, uint64_t>;
    return *sEntries;
}

uint64_t Get(int64_t validatorID) {
    const std::map<int64_t, uint64_t>& entries = GetEntries();
    auto found = entries.find(validatorID);
    return found == entries.end() ? 0 : found->second;
}

} // namespace TValidator

namespace TRunSoon {

void PostDetails(rstd::unique_function<void()>&& functor, uint64_t validatorID, bool flag) {
    RV_TRunSoonHelper::postFunctor_withValidatorID_andDispatchType(
        &functor, validatorID, flag ? kRunSoonFlaggedDispatch : kRunSoonDispatch);
}

void PostNonNestedDetails(rstd::unique_function<void()>&& functor) {
    RV_TRunSoonHelper::postFunctor_withValidatorID_andDispatchType(&functor, 0, kRunSoonNonNestedDispatch);
}

} // namespace TRunSoon
