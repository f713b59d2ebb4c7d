/*
 * Checks that functions posted through TRunSoon run on the main thread, and only after the posting
 * code has returned to the run loop. Each test posts, asserts that nothing has run yet or records
 * the order, then serves the main loop by draining or spinning it. The functions write to locals
 * of the test body by reference, so they must run or be dropped before those locals go out of
 * scope.
 */
#include "Shared/TRunSoon.h"

#include "Shared/CallOnMainThread.h"
#include "Shared/TRunAfter.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using rovantest::DrainMainRunLoop;
using rovantest::SpinMainRunLoopFor;
using rovantest::SpinMainRunLoopUntil;

class RunSoon : public rovantest::FakeClockTest {
protected:
    // CancelAll reaches the posts made on the main thread but not those made by a worker, so the
    // drain serves what remains before the base fixture is torn down.
    void TearDown() override {
        TRunAfter::CancelAll();
        DrainMainRunLoop();
        rovantest::FakeClockTest::TearDown();
    }
};
class RunSoonTsan : public RunSoon {};

// Every entry point posts alike: never inside the poster's stack, at the next turn of the main run
// loop, without waiting for the clock.
TEST_F(RunSoon, PostFromTheMainThreadRunsAtTheNextTurn) {
    using PostFn = std::function<void(rstd::unique_function<void()> &&)>;
    const std::pair<const char*, PostFn> entries[] = {
        {"Post", [](rstd::unique_function<void()>&& f) { TRunSoon::Post(std::move(f)); }},
        {"PostDetails",
         [](rstd::unique_function<void()>&& f) { TRunSoon::PostDetails(std::move(f), 0, false); }},
        {"PostDetails flagged",
         [](rstd::unique_function<void()>&& f) { TRunSoon::PostDetails(std::move(f), 0, true); }},
        {"PostNonNestedDetails",
         [](rstd::unique_function<void()>&& f) { TRunSoon::PostNonNestedDetails(std::move(f)); }},
    };
    for (const auto& [name, post] : entries) {
        int runs = 0;
        bool onMain = false;
        const double start = clock().now();
        post(rstd::unique_function<void()>([&] {
            ++runs;
            onMain = IsMainThread();
        }));
        EXPECT_EQ(runs, 0) << name;
        DrainMainRunLoop(); // the clock does not move
        EXPECT_EQ(runs, 1) << name;
        EXPECT_EQ(clock().now(), start) << name;
        EXPECT_TRUE(onMain) << name;
    }

    // A post made by a running call runs after that call has returned to the loop.
    std::vector<std::string> order;
    // One drain serves both calls: the inner post is queued while the outer function runs, yet
    // "outer returns" is still recorded before "inner".
    TRunSoon::Post([&] {
        order.push_back("outer");
        TRunSoon::Post([&] { order.push_back("inner"); });
        order.push_back("outer returns");
    });
    DrainMainRunLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "outer returns", "inner"}));
}

TEST_F(RunSoon, NonZeroValidatorNeverRunsAndDropsTheFunction) {
    int runs = 0;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    TRunSoon::PostDetails(rstd::unique_function<void()>([&runs, captured] { ++runs; }), 7, false);
    // The posted function now holds the last strong reference, so the watch expires only when that
    // function is destroyed.
    captured.reset();
    SpinMainRunLoopFor(1.0);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return watch.expired(); }));
    EXPECT_EQ(TValidator::Get(7), 0u);
}

TEST_F(RunSoonTsan, PostFromAnotherThreadRunsOnTheMainThread) {
    std::atomic<bool> ran{false};
    std::atomic<bool> onMain{false};
    // Starts true so that the check below passes only if the worker really stored false.
    std::atomic<bool> ranBeforeReturn{true};
    std::thread worker([&] {
        TRunSoon::Post([&] {
            onMain = IsMainThread();
            ran = true;
        });
        ranBeforeReturn = ran.load();
    });
    // The main thread blocks here without serving its loop, so the post cannot run until the spin
    // below.
    worker.join();
    EXPECT_FALSE(ranBeforeReturn);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMain);
}

} // namespace
