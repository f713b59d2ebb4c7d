// The blocking callback queue: first in, first out; the three waiting forms of Dequeue; closures
// run outside the queue's mutex, so a closure may use the queue again.
#include "Browser/DataSource/TBlockingQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(BlockingQueue, RunsClosuresInOrderAndAnswersWhetherMoreRemain) {
    TBlockingQueue queue;
    std::string ran;
    queue.Enqueue([&] { ran += "a"; });
    queue.Enqueue([&] { ran += "b"; });
    queue.Enqueue([&] { ran += "c"; });
    EXPECT_TRUE(queue.Dequeue(0));
    EXPECT_TRUE(queue.Dequeue(0));
    EXPECT_FALSE(queue.Dequeue(0)); // took the last one
    EXPECT_EQ(ran, "abc");
    // Empty: nothing is run and nothing remains, without waiting.
    EXPECT_FALSE(queue.Dequeue(0));
    EXPECT_EQ(ran, "abc");
}

TEST(BlockingQueue, TimedWaitEndsAtItsDeadlineWhenNothingArrives) {
    TBlockingQueue queue;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.Dequeue(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(BlockingQueue, AClosureMayUseTheQueueItRunsFrom) {
    // The mutex is not held while a closure runs: enqueueing and dequeueing from inside works.
    TBlockingQueue queue;
    std::string ran;
    queue.Enqueue([&] {
        ran += "outer ";
        queue.Enqueue([&] { ran += "inner"; });
        queue.Dequeue(0);
    });
    EXPECT_FALSE(queue.Dequeue(0));
    EXPECT_EQ(ran, "outer inner");
}

TEST(BlockingQueue, WaitersWakeWhenAnotherThreadEnqueuesTsan) {
    for (const int64_t wait : {int64_t{TBlockingQueue::kWaitForever}, int64_t{10'000}}) {
        TBlockingQueue queue;
        std::atomic<std::thread::id> ranOn{};
        std::thread producer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            queue.Enqueue([&] { ranOn = std::this_thread::get_id(); });
        });
        EXPECT_FALSE(queue.Dequeue(wait));
        producer.join();
        // Run on the thread that dequeued it.
        EXPECT_EQ(ranOn.load(), std::this_thread::get_id()) << wait;
    }
}

} // namespace
