#include "Shared/TRunAfter.h"

#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TRunSoon.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using rovantest::DrainMainRunLoop;
using rovantest::SpinMainRunLoopFor;
using rovantest::SpinMainRunLoopUntil;

class RunAfter : public rovantest::FakeClockTest {
protected:
    void TearDown() override {
        // Leave no call pending for the next test.
        TRunAfter::CancelAll();
        DrainMainRunLoop();
        rovantest::FakeClockTest::TearDown();
    }
};
class RunAfterTsan : public RunAfter {};

TEST_F(RunAfter, ZeroDelayRunsAtALaterTurnAndThenExpires) {
    for (bool onMainThread : {true, false}) {
        int runs = 0;
        TRunAfterToken token = TRunAfter::PostDetails(0.0, onMainThread, [&runs] { ++runs; });
        EXPECT_EQ(runs, 0) << "ran inside the post";
        EXPECT_FALSE(token.Expired());
        ASSERT_TRUE(SpinMainRunLoopUntil([&] { return runs == 1; }));
        EXPECT_TRUE(token.Expired());
        // Cancelling a call that has run does nothing, and waiting for it returns at once.
        TRunAfter::Cancel(token, false);
        SpinMainRunLoopFor(1.0);
        EXPECT_EQ(runs, 1);
    }
}

TEST_F(RunAfter, CancelledOnItsThreadBeforeTheDelayNeverRuns) {
    for (bool onMainThread : {true, false}) {
        int runs = 0;
        auto captured = std::make_shared<int>(0);
        std::weak_ptr<int> watch = captured;
        TRunAfterToken token = TRunAfter::PostDetails(5.0, onMainThread, [&runs, captured] { ++runs; });
        captured.reset();
        SpinMainRunLoopFor(1.0);
        TRunAfter::Cancel(token, true);
        EXPECT_TRUE(token.Expired()) << "expires at once";
        SpinMainRunLoopFor(10.0);
        EXPECT_EQ(runs, 0);
        // The call object and its function are freed once the perform is gone.
        EXPECT_TRUE(SpinMainRunLoopUntil([&] { return watch.expired(); }));
    }
}

TEST_F(RunAfter, PostConvertsAnyDurationToSeconds) {
    int runs = 0;
    TRunAfter::Post(std::chrono::milliseconds(250), [&runs] { ++runs; });
    SpinMainRunLoopFor(0.2);
    EXPECT_EQ(runs, 0);
    SpinMainRunLoopFor(0.1);
    EXPECT_EQ(runs, 1);

    TRunAfterToken daily = TRunAfter::Post(std::chrono::hours(24), [&runs] { ++runs; });
    SpinMainRunLoopFor(23.9 * 3600.0);
    EXPECT_EQ(runs, 1);
    SpinMainRunLoopFor(0.2 * 3600.0);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(daily.Expired());
}

// A function that throws still tears its call down, so the token expires and a waiting
// CancelAll cannot hang on it.
TEST_F(RunAfter, ThrowingFunctionStillExpiresItsToken) {
    TRunAfterToken token = TRunAfter::PostDetails(0.0, true, [] { throw std::runtime_error("call failed"); });
    EXPECT_THROW(SpinMainRunLoopUntil([] { return false; }, 30.0), std::runtime_error);
    EXPECT_TRUE(token.Expired());
    TRunAfter::CancelAll();
}

// The poster's thread is not the main thread's: the main thread may reach the delay before it has
// run the unscheduling step, and the call must still not run.
TEST_F(RunAfterTsan, CancelledFromAnotherThreadBeforeTheDelayNeverRuns) {
    std::atomic<int> runs{0};
    TRunAfterToken token = TRunAfter::PostDetails(1.0, true, [&runs] { ++runs; });
    std::thread canceller([token] { TRunAfter::Cancel(token, true); });
    canceller.join();
    clock().advance(2.0); // the perform is due before the unscheduling step is served
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return token.Expired(); }));
    SpinMainRunLoopFor(5.0);
    EXPECT_EQ(runs.load(), 0);
}

// A main-thread call cancelled from another thread, whose unscheduling still waits on the main
// thread's queue, is unscheduled by a waiting cancel on the main thread instead of blocking it
// for good (the tear-down's CancelAll did).
TEST_F(RunAfterTsan, AWaitingCancelOnTheMainThreadUnschedulesACallCancelledElsewhere) {
    std::atomic<int> runs{0};
    TRunAfterToken token = TRunAfter::PostDetails(1.0, true, [&runs] { ++runs; });
    DrainMainRunLoop(); // scheduled
    std::thread canceller([token] { TRunAfter::Cancel(token, true); });
    canceller.join();
    EXPECT_FALSE(token.Expired()); // its unscheduling waits on the main thread's queue
    TRunAfter::Cancel(token, false);
    EXPECT_TRUE(token.Expired());
    clock().advance(2.0);
    SpinMainRunLoopFor(5.0);
    EXPECT_EQ(runs.load(), 0);
}

TEST_F(RunAfterTsan, CancelWithWaitingReturnsOnceTheMainThreadHasUnscheduled) {
    std::atomic<int> runs{0};
    TRunAfterToken token = TRunAfter::PostDetails(1.0, true, [&runs] { ++runs; });
    std::atomic<bool> returned{false};
    std::atomic<bool> expiredAtReturn{false};
    std::thread canceller([&, token] {
        TRunAfter::Cancel(token, false);
        expiredAtReturn = token.Expired();
        returned = true;
    });
    // Serve the main loop without moving the clock (the delay never passes): only the
    // unscheduling step can release the canceller.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        DrainMainRunLoop();
        std::this_thread::yield();
    }
    ASSERT_TRUE(returned);
    canceller.join();
    EXPECT_TRUE(expiredAtReturn);
    SpinMainRunLoopFor(5.0);
    EXPECT_EQ(runs.load(), 0);
}

// The process-wide cancel reaches run-soon calls posted on the main thread (they are delayed calls)
// and leaves those posted from other threads (main-thread performs) alone.
TEST_F(RunAfterTsan, CancelAllCancelsRunSoonCallsPostedFromTheMainThreadOnly) {
    std::atomic<int> fromMain{0};
    std::atomic<int> delayed{0};
    std::atomic<int> fromWorker{0};
    TRunSoon::Post([&] { ++fromMain; });
    TRunAfterToken token = TRunAfter::PostDetails(3.0, true, [&] { ++delayed; });
    std::thread worker([&] { TRunSoon::Post([&] { ++fromWorker; }); });
    worker.join();

    TRunAfter::CancelAll();
    EXPECT_TRUE(token.Expired());
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fromWorker.load() == 1; }));
    SpinMainRunLoopFor(5.0);
    EXPECT_EQ(fromMain.load(), 0);
    EXPECT_EQ(delayed.load(), 0);
    EXPECT_EQ(fromWorker.load(), 1);
}

// A call executing on the main thread when a background CancelAll starts counts as expired only
// once its function has returned.
TEST_F(RunAfterTsan, CancelAllWaitsForACallThatIsRunning) {
    std::atomic<bool> started{false};
    std::atomic<bool> cancelAllStarted{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelAllReturned{false};
    std::atomic<bool> finishedAtReturn{false};
    std::thread canceller;
    TRunAfter::PostDetails(0.0, true, [&] {
        started = true;
        canceller = std::thread([&] {
            cancelAllStarted = true;
            TRunAfter::CancelAll();
            finishedAtReturn = finished.load();
            cancelAllReturned = true;
        });
        while (!cancelAllStarted)
            std::this_thread::yield();
        for (int i = 0; i < 2000; ++i)
            std::this_thread::yield();
        finished = true;
    });
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return cancelAllReturned.load(); }));
    canceller.join();
    EXPECT_TRUE(started);
    EXPECT_TRUE(finishedAtReturn);
}

struct TrimCase {
    int listed;      // tokens added while live
    int expired;     // how many of them (the first ones) have expired since
    size_t expected; // the count after one more token is added
};

TEST_F(RunAfter, TokenListTrimsExpiredTokensEveryTwentiethAddFromOneHundredAndOne) {
    const TrimCase cases[] = {
        {100, 100, 101}, // 100 is not trimmed
        {120, 120, 1},   // the 121st token on a list of 120 expired ones
        {121, 121, 122}, // not a multiple of 20
        {120, 119, 2},   // live tokens stay
        {140, 140, 141}, // the trimming at 120 found 120 live tokens: the next waits for 240
    };
    for (const TrimCase& c : cases) {
        TRunAfterTokenList<std::mutex> list;
        std::vector<TRunAfterToken> tokens;
        for (int i = 0; i < c.listed; ++i) {
            tokens.push_back(TRunAfter::PostDetails(100.0, false, [] {}));
            list.Add(tokens.back());
        }
        ASSERT_EQ(list.Count(), static_cast<size_t>(c.listed)); // nothing expired was trimmed yet
        for (int i = 0; i < c.expired; ++i)
            TRunAfter::Cancel(tokens[i], true);
        tokens.push_back(TRunAfter::PostDetails(100.0, false, [] {}));
        list.Add(tokens.back());
        EXPECT_EQ(list.Count(), c.expected) << c.listed << " listed, " << c.expired << " expired";
        list.CancelAll(true);
        EXPECT_EQ(list.Count(), 0u);
        for (const TRunAfterToken& token : tokens)
            EXPECT_TRUE(token.Expired());
    }
}

// A list that holds many live calls is not scanned at every twentieth addition: after a trimming
// that left n tokens, the next one comes at 2n.
TEST_F(RunAfter, TokenListWithManyLiveCallsTrimsAgainOnceItHasDoubled) {
    TRunAfterTokenList<std::mutex> list;
    std::vector<TRunAfterToken> tokens;
    auto add = [&] {
        tokens.push_back(TRunAfter::PostDetails(100.0, false, [] {}));
        list.Add(tokens.back());
    };
    for (int i = 0; i < 121; ++i)
        add(); // the trimming at 120 finds every token live
    for (int i = 0; i < 121; ++i)
        TRunAfter::Cancel(tokens[i], true);
    while (list.Count() < 240)
        add();
    EXPECT_EQ(list.Count(), 240u) << "no trimming between 120 and 240";
    add();
    EXPECT_EQ(list.Count(), 240u - 121u + 1u);
    // Emptied by a cancel, the list starts again at 120.
    list.CancelAll(true);
    for (int i = 0; i < 120; ++i)
        add();
    for (size_t i = tokens.size() - 120; i < tokens.size(); ++i)
        TRunAfter::Cancel(tokens[i], true);
    add();
    EXPECT_EQ(list.Count(), 1u);
    list.CancelAll(true);
}

TEST_F(RunAfter, SpinLockListMovesAndCancelsOnlyWhenAsked) {
    int runs = 0;
    TRunAfterToken first = TRunAfter::PostDetails(1.0, true, [&runs] { ++runs; });
    TRunAfterToken second = TRunAfter::PostDetails(1.0, true, [&runs] { ++runs; });
    {
        // Destroying a list cancels nothing.
        TRunAfterTokenList<TSpinLock> dropped;
        dropped.Add(first);
    }
    EXPECT_FALSE(first.Expired());

    TRunAfterTokenList<TSpinLock> source;
    source.Add(first);
    TRunAfterTokenList<TSpinLock> target;
    target.Add(second);
    target = std::move(source);
    EXPECT_EQ(source.Count(), 0u);
    EXPECT_EQ(target.Count(), 1u);
    target.CancelAll(false);
    EXPECT_TRUE(first.Expired());
    EXPECT_FALSE(second.Expired()); // its token left with the list's old contents
    SpinMainRunLoopFor(2.0);
    EXPECT_EQ(runs, 1);
}

} // namespace
