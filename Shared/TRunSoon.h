// Run-soon calls: a function run on the main thread at a later turn of the main run loop, never
// inside the caller's own call stack (also when the caller is on the main thread).
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <map>
#include <utility>

// One object per run-soon call.
class RV_TRunSoonHelper final : public QOObject {
    QO_CLASS(RV_TRunSoonHelper, QOObject)
public:
    static void postFunctor_withValidatorID_andDispatchType(rstd::unique_function<void()>* functor,
                                                            uint64_t validatorID, int32_t dispatchType);
    RV_TRunSoonHelper* initWithFunctor_withValidatorID_andDispatchType(rstd::unique_function<void()>* functor,
                                                                       uint64_t validatorID,
                                                                       int32_t dispatchType);
    // Schedules dispatch on the main thread: from the main thread as a call at the next turn of
    // the main run loop, listed for the process-wide cancel as a delayed call is; from any other
    // thread as an asynchronous main-thread call.
    void post();
    // Main thread: runs the function unless its validator forbids it.
    void dispatch();

private:
    uint64_t _validatorID = 0;
    rstd::unique_function<void()> _functor;
    int32_t _dispatchType = 0;
};

// The process-wide validator table: validator id to entry, non-zero meaning valid. Nothing adds
// entries, so a call with a non-zero validator id never runs.
namespace TValidator {
std::map<int64_t, uint64_t>& GetEntries();
uint64_t Get(int64_t validatorID);
} // namespace TValidator

namespace TRunSoon {

void PostDetails(rstd::unique_function<void()>&& functor, uint64_t validatorID, bool flag);
void PostNonNestedDetails(rstd::unique_function<void()>&& functor);

template <class F> void Post(F&& callable) {
    PostDetails(rstd::unique_function<void()>(std::forward<F>(callable)), 0, false);
}

} // namespace TRunSoon
