/*
 * Keeps one process-wide count under one mutex and runs the registered set-up step when it leaves
 * zero, the teardown step when it returns there. Both steps run with the mutex held, so neither
 * may call back into these operations on its thread: the mutex is not recursive.
 */
#include "Shared/TCountedSetUp.h"

#include "Platform/Object/QOException.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/UBundle.h"

#include <atomic>
#include <mutex>

namespace {

// Allocated once and never deleted, so it can still be locked while static objects are destroyed
// at exit.
std::mutex& SetUpMutex() {
    static std::mutex* const sMutex = new std::mutex;
    return *sMutex;
}

constexpr const char* kGenericExceptionName = "QOGenericException";

// Guarded by SetUpMutex().
int64_t gSetUpCount = 0;
void (*gSetUpStep)() = nullptr;
void (*gTearDownStep)() = nullptr;

std::atomic<bool (*)()> gInsideRovanProcessCheck{nullptr};

bool RunningInsideRovanProcess() {
    if (bool (*check)() = gInsideRovanProcessCheck.load()) return check();
    return InsideRovanProcess();
}

} // namespace

void TCountedSetUp::RegisterSteps(void (*setUp)(), void (*tearDown)()) {
    std::lock_guard<std::mutex> lock(SetUpMutex());
    gSetUpStep = setUp;
    gTearDownStep = tearDown;
}

void TCountedSetUp::Initialize() {
    std::lock_guard<std::mutex> lock(SetUpMutex());
    const int64_t previous = gSetUpCount++;
    if (previous != 0) return;
    if (RunningInsideRovanProcess()) {
        // A set-up that failed does not count.
        gSetUpCount = previous;
        QOException::raise_reason(kGenericExceptionName, "RovanKit.framework cannot be used in Rovan.app");
    }
    if (gSetUpStep) gSetUpStep();
}

void TCountedSetUp::Finalize() {
    std::lock_guard<std::mutex> lock(SetUpMutex());
    if (gSetUpCount <= 0) return;
    if (--gSetUpCount > 0) return;
    // Putting the count back to 1 leaves one lowering for the queued call. If an Initialize
    // arrives first, the count goes 1 to 2, the queued call lowers it to 1, and the services stay
    // up.
    if (!IsMainThread()) {
        gSetUpCount = 1;
        QODispatchQueue::mainQueue()->async([] { TCountedSetUp::Finalize(); });
        return;
    }
    if (gTearDownStep) gTearDownStep();
}

int64_t TCountedSetUp::Count() {
    std::lock_guard<std::mutex> lock(SetUpMutex());
    return gSetUpCount;
}

void TCountedSetUp::SetInsideRovanProcessCheckForTesting(bool (*check)()) {
    gInsideRovanProcessCheck.store(check);
}
