/*
 * Exercises counted set-up of shared services, where initializeCounted raises a use count and
 * finalizeCounted lowers it, with the teardown running when the count reaches zero. On the main
 * thread the last finalizeCounted tears down at once; from another thread it queues that work,
 * which looks at the count again when it runs. The tests watch two signals, RovanKitInitialized
 * and the token of a delayed call that the teardown cancels.
 */
#include "Browser/RVRovanViewGutsController.h"

#include "Platform/Object/QOException.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TRunAfter.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using rovantest::DrainMainRunLoop;
using rovantest::SpinMainRunLoopUntil;

class CountedSetUp : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        rovantest::FakeClockTest::SetUp();
        // The count outlives a single test, so a user left behind by an earlier one would shift
        // every step here. A fatal failure in SetUp also skips the test body.
        ASSERT_FALSE(RovanKitInitialized());
    }
    void TearDown() override {
        // Without this reset the check installed by one test would still answer in the next.
        RVRovanViewGutsController::SetInsideRovanProcessCheckForTesting(nullptr);
        TRunAfter::CancelAll();
        DrainMainRunLoop();
        rovantest::FakeClockTest::TearDown();
    }
};
class CountedSetUpTsan : public CountedSetUp {};

// The teardown cancels every pending delayed call, so a pending call shows whether it ran.
TEST_F(CountedSetUp, OnlyTheLastUserTearsDownAndTheNextSetsUpAgain) {
    RVRovanViewGutsController::initializeCounted();
    RVRovanViewGutsController::initializeCounted();
    // Nothing in this test moves the fake clock, so the call cannot come due and its token can
    // expire only by cancellation.
    TRunAfterToken pending = TRunAfter::PostDetails(100.0, true, [] {});
    RVRovanViewGutsController::finalizeCounted();
    EXPECT_TRUE(RovanKitInitialized());
    EXPECT_FALSE(pending.Expired());
    RVRovanViewGutsController::finalizeCounted();
    EXPECT_FALSE(RovanKitInitialized());
    EXPECT_TRUE(pending.Expired());

    // A surplus call changes nothing; the next user sets up again.
    RVRovanViewGutsController::finalizeCounted();
    EXPECT_FALSE(RovanKitInitialized());
    RVRovanViewGutsController::initializeCounted();
    EXPECT_TRUE(RovanKitInitialized());
    RVRovanViewGutsController::finalizeCounted();
    EXPECT_FALSE(RovanKitInitialized());
}

TEST_F(CountedSetUpTsan, LastFinalizeOffTheMainThreadQueuesTheTeardown) {
    RVRovanViewGutsController::initializeCounted();
    TRunAfterToken pending = TRunAfter::PostDetails(100.0, true, [] {});
    std::thread user([] { RVRovanViewGutsController::finalizeCounted(); });
    // After the join finalizeCounted has returned, so only the work it queued is still open.
    user.join();
    // Still set up until the main thread runs the queued teardown.
    EXPECT_TRUE(RovanKitInitialized());
    EXPECT_FALSE(pending.Expired());
    ASSERT_TRUE(SpinMainRunLoopUntil([] { return !RovanKitInitialized(); }));
    EXPECT_TRUE(pending.Expired());
}

TEST_F(CountedSetUpTsan, NewUserBeforeTheQueuedTeardownKeepsTheServices) {
    RVRovanViewGutsController::initializeCounted();
    TRunAfterToken pending = TRunAfter::PostDetails(100.0, true, [] {});
    std::thread user([] { RVRovanViewGutsController::finalizeCounted(); });
    user.join();
    RVRovanViewGutsController::initializeCounted(); // 1 -> 2
    DrainMainRunLoop();                             // the queued call only lowers it again
    EXPECT_TRUE(RovanKitInitialized());
    EXPECT_FALSE(pending.Expired());
    // The queued call took the count from 2 to 1; this one takes it to 0 on the main thread, so
    // the teardown needs no run loop.
    RVRovanViewGutsController::finalizeCounted();
    EXPECT_FALSE(RovanKitInitialized());
    EXPECT_TRUE(pending.Expired());
}

TEST_F(CountedSetUp, InsideTheFileManagerTheSetUpRaises) {
    RVRovanViewGutsController::SetInsideRovanProcessCheckForTesting([] { return true; });
    // Stays empty when nothing is raised, so the comparison below fails in that case too.
    std::string reason;
    try {
        RVRovanViewGutsController::initializeCounted();
    } catch (const QORaisedException& raised) {
        reason = raised.exception()->reason()->UTF8String();
    }
    EXPECT_EQ(reason, "RovanKit.framework cannot be used in Rovan.app");
    // The failed set-up does not count, and the mutex was released.
    EXPECT_FALSE(RovanKitInitialized());
    RVRovanViewGutsController::finalizeCounted();
    EXPECT_FALSE(RovanKitInitialized());
}

} // namespace
