#include "Shared/IAsynchronousOperation.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Platform/Object/QOException.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/MakeShared.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using rovantest::SpinMainRunLoopUntil;

enum class Outcome { kContinue, kStop, kThrowStandard, kThrowPlatform };

struct StepLog {
    std::atomic<int> firstRuns{0};
    std::atomic<int> secondRuns{0};
    std::atomic<bool> firstOffMain{false};
    std::atomic<bool> secondOnMain{false};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroyedOnMain{false};
    std::atomic<bool> finishedAtDestruction{false};
    std::atomic<bool> creatorDropped{false}; // the first step waits for it
};

void Act(Outcome outcome, const char* reason) {
    switch (outcome) {
    case Outcome::kThrowStandard:
        throw std::runtime_error(reason);
    case Outcome::kThrowPlatform:
        QOException::raise_reason("AsyncOperationTestException", reason);
    default:
        break;
    }
}

class TestOperation : public IAsynchronousOperation {
public:
    TestOperation(TMakeSharedSteps& steps, std::shared_ptr<StepLog> log, Outcome first, Outcome second)
        : IAsynchronousOperation(steps), fLog(std::move(log)), fFirst(first), fSecond(second) {}
    ~TestOperation() override {
        fLog->finishedAtDestruction = IsFinished();
        fLog->destroyedOnMain = IsMainThread();
        fLog->destroyed = true;
    }
    void ScheduleSecondStep() { ScheduleSecondStepOnMainThread(); }

protected:
    bool FirstStepOnSecondaryThread() override {
        ++fLog->firstRuns;
        fLog->firstOffMain = !IsMainThread();
        while (!fLog->creatorDropped)
            std::this_thread::yield();
        Act(fFirst, "first step failed");
        return fFirst == Outcome::kContinue;
    }
    void SecondStepOnMainThread() override {
        ++fLog->secondRuns;
        fLog->secondOnMain = IsMainThread();
        Act(fSecond, "second step failed");
    }

private:
    std::shared_ptr<StepLog> fLog;
    Outcome fFirst;
    Outcome fSecond;
};

// Runs an operation that its creator drops at once; answers the platform exception's reason that
// surfaced on the main thread meanwhile ("" when none did).
std::string RunDropped(const std::shared_ptr<StepLog>& log, Outcome first, Outcome second,
                       bool cancel = false) {
    std::string raisedReason;
    {
        std::shared_ptr<TestOperation> operation = MakeShared<TestOperation>(log, first, second);
        if (cancel) operation->Cancel();
        operation->PerformAsync();
    }
    log->creatorDropped = true;
    for (;;) {
        try {
            EXPECT_TRUE(
                SpinMainRunLoopUntil([&] { return log->destroyed.load() && !RovanKitInitialized(); }));
            break;
        } catch (const QORaisedException& raised) {
            raisedReason = raised.exception()->reason()->UTF8String();
        }
    }
    // Whatever was handed on to the main thread has surfaced by now or never will.
    try {
        SpinMainRunLoopUntil([] { return false; }, 0.2);
    } catch (const QORaisedException& raised) {
        raisedReason = raised.exception()->reason()->UTF8String();
    }
    return raisedReason;
}

struct StepCase {
    const char* name;
    Outcome first;
    Outcome second;
    int secondRuns;
    bool finished;
    int destroyedOnMain; // -1: either thread may drop the last reference
    const char* raised;
};

TEST(AsyncOperationTsan, StepsRunOnTheirThreadsAndHandOnOnlyPlatformExceptions) {
    const StepCase cases[] = {
        // The creator's drop does not stop either step.
        {"both steps", Outcome::kContinue, Outcome::kContinue, 1, true, -1, ""},
        // No second step: the operation ends on the queue's thread.
        {"first step stops", Outcome::kStop, Outcome::kContinue, 0, true, 0, ""},
        // After an exception in the first step no second step runs and it is not finished.
        {"first step throws", Outcome::kThrowStandard, Outcome::kContinue, 0, false, 0, ""},
        {"first step raises", Outcome::kThrowPlatform, Outcome::kContinue, 0, false, 0, "first step failed"},
        // An exception in the second step still finishes the operation.
        {"second step throws", Outcome::kContinue, Outcome::kThrowStandard, 1, true, -1, ""},
        {"second step raises", Outcome::kContinue, Outcome::kThrowPlatform, 1, true, -1,
         "second step failed"},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<StepLog>();
        const std::string raised = RunDropped(log, c.first, c.second);
        EXPECT_EQ(log->firstRuns.load(), 1) << c.name;
        EXPECT_TRUE(log->firstOffMain) << c.name;
        EXPECT_EQ(log->secondRuns.load(), c.secondRuns) << c.name;
        if (c.secondRuns) {
            EXPECT_TRUE(log->secondOnMain) << c.name;
        }
        EXPECT_EQ(log->finishedAtDestruction.load(), c.finished) << c.name;
        if (c.destroyedOnMain >= 0) {
            EXPECT_EQ(log->destroyedOnMain.load(), c.destroyedOnMain == 1) << c.name;
        }
        EXPECT_EQ(raised, c.raised) << c.name;
    }
}

TEST(AsyncOperationTsan, CancelChangesNothingInTheBaseSteps) {
    auto log = std::make_shared<StepLog>();
    EXPECT_EQ(RunDropped(log, Outcome::kContinue, Outcome::kContinue, true), "");
    EXPECT_EQ(log->firstRuns.load(), 1);
    EXPECT_EQ(log->secondRuns.load(), 1);
    EXPECT_TRUE(log->finishedAtDestruction);
}

TEST(AsyncOperation, CountsOneSetUpUserFromConstructionToDestruction) {
    ASSERT_FALSE(RovanKitInitialized());
    auto log = std::make_shared<StepLog>();
    {
        std::shared_ptr<TestOperation> first = MakeShared<TestOperation>(log, Outcome::kStop, Outcome::kStop);
        EXPECT_TRUE(RovanKitInitialized());
        {
            std::shared_ptr<TestOperation> second =
                MakeShared<TestOperation>(log, Outcome::kStop, Outcome::kStop);
        }
        EXPECT_TRUE(RovanKitInitialized());
    }
    EXPECT_FALSE(RovanKitInitialized());
}

TEST(AsyncOperation, UnownedOperationFailsWithBadWeakPointer) {
    TMakeSharedSteps steps;
    TestOperation unowned(steps, std::make_shared<StepLog>(), Outcome::kContinue, Outcome::kContinue);
    EXPECT_THROW(unowned.PerformAsync(), std::bad_weak_ptr);
    EXPECT_THROW(unowned.ScheduleSecondStep(), std::bad_weak_ptr);
}

// Called on the main thread, the second step runs before the scheduling call returns.
TEST(AsyncOperation, SecondStepScheduledOnTheMainThreadRunsAtOnce) {
    auto log = std::make_shared<StepLog>();
    std::shared_ptr<TestOperation> operation =
        MakeShared<TestOperation>(log, Outcome::kContinue, Outcome::kContinue);
    operation->ScheduleSecondStep();
    EXPECT_EQ(log->secondRuns.load(), 1);
    EXPECT_TRUE(operation->IsFinished());
}

} // namespace
