#include "Shared/TThreadSafeQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Queue = TThreadSafeQueue<std::string>;
using Items = std::vector<std::string>;

// Drains the queue one item at a time.
Items DrainOneByOne(Queue& queue) {
    std::lock_guard<std::mutex> lock(queue.Mutex());
    Items out;
    std::string item;
    while (queue.Dequeue(item))
        out.push_back(item);
    return out;
}

// A thumbnail-style request: equal in node, size and scale.
struct Request {
    int node;
    uint32_t size;
    double scale;
    bool operator==(const Request& other) const {
        return node == other.node && size == other.size && scale == other.scale;
    }
};

enum class BatchForm { kOneByOne, kConstBatch, kMovedBatch };

struct OrderCase {
    TQueueStyle style;
    BatchForm form;
    Items expected; // a and b queued one at a time, then c and d in the given form
};

class ThreadSafeQueueOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ThreadSafeQueueOrderTest, LeavesInTheStylesOrder) {
    const OrderCase& c = GetParam();
    Queue queue(c.style);
    {
        std::lock_guard<std::mutex> lock(queue.Mutex());
        ASSERT_TRUE(queue.Enqueue(std::string("a")));
        const std::string b = "b";
        ASSERT_TRUE(queue.Enqueue(b));
        switch (c.form) {
        case BatchForm::kOneByOne:
            ASSERT_TRUE(queue.Enqueue(std::string("c")));
            ASSERT_TRUE(queue.Enqueue(std::string("d")));
            break;
        case BatchForm::kConstBatch: {
            const Items batch{"c", "d"};
            ASSERT_TRUE(queue.Enqueue(batch));
            break;
        }
        case BatchForm::kMovedBatch: {
            Items batch{"c", "d"};
            ASSERT_TRUE(queue.Enqueue(std::move(batch)));
            break;
        }
        }
    }
    EXPECT_EQ(DrainOneByOne(queue), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ThreadSafeQueue, ThreadSafeQueueOrderTest,
    ::testing::Values(OrderCase{kFIFOQueueStyle, BatchForm::kOneByOne, {"a", "b", "c", "d"}},
                      OrderCase{kFIFOQueueStyle, BatchForm::kConstBatch, {"a", "b", "c", "d"}},
                      OrderCase{kFIFOQueueStyle, BatchForm::kMovedBatch, {"a", "b", "c", "d"}},
                      OrderCase{kFILOQueueStyle, BatchForm::kOneByOne, {"d", "c", "b", "a"}},
                      OrderCase{kFILOQueueStyle, BatchForm::kConstBatch, {"d", "c", "b", "a"}},
                      OrderCase{kFILOQueueStyle, BatchForm::kMovedBatch, {"d", "c", "b", "a"}}));

// The strategies' moving batch forms, into an empty and a non-empty vector.
TEST(ThreadSafeQueueStyle, MovedBatchIsTakenOverAndLeftEmpty) {
    TFIFOQueueStyle<std::string> fifo;
    TFILOQueueStyle<std::string> filo;
    for (const IBaseQueueStyle<std::string>* style :
         {static_cast<const IBaseQueueStyle<std::string>*>(&fifo),
          static_cast<const IBaseQueueStyle<std::string>*>(&filo)}) {
        Items items;
        Items batch{"a", "b"};
        style->Enqueue(items, std::move(batch));
        EXPECT_TRUE(batch.empty());
        Items more{"c"};
        style->Enqueue(items, std::move(more));
        EXPECT_TRUE(more.empty());
        std::string next;
        style->Front(items, next);
        std::string last;
        style->Back(items, last);
        if (style == &fifo) {
            EXPECT_EQ(items, (Items{"c", "b", "a"}));
            EXPECT_EQ(next, "a");
            EXPECT_EQ(last, "c");
        } else {
            EXPECT_EQ(items, (Items{"a", "b", "c"}));
            EXPECT_EQ(next, "c");
            EXPECT_EQ(last, "a");
        }
    }
}

TEST(ThreadSafeQueueDuplicates, RefusesAnItemEqualToAQueuedOne) {
    TThreadSafeQueue<Request> queue(kFILOQueueStyle);
    std::lock_guard<std::mutex> lock(queue.Mutex());
    ASSERT_TRUE(queue.Enqueue(Request{1, 64, 2.0}));
    EXPECT_FALSE(queue.Enqueue(Request{1, 64, 2.0}));
    const Request same{1, 64, 2.0};
    EXPECT_FALSE(queue.Enqueue(same));
    EXPECT_TRUE(queue.Enqueue(Request{1, 64, 1.0}));  // same node, other scale
    EXPECT_TRUE(queue.Enqueue(Request{1, 128, 2.0})); // same node, other size
    // A NaN scale never equals anything, so it is never refused.
    EXPECT_TRUE(queue.Enqueue(Request{2, 64, std::nan("")}));
    EXPECT_TRUE(queue.Enqueue(Request{2, 64, std::nan("")}));
    EXPECT_EQ(queue.Size(), 5u);
}

TEST(ThreadSafeQueueDuplicates, BatchKeepsOnlyNewElements) {
    Queue queue(kFIFOQueueStyle);
    {
        std::lock_guard<std::mutex> lock(queue.Mutex());
        ASSERT_TRUE(queue.Enqueue(std::string("a")));
        ASSERT_TRUE(queue.Enqueue(std::string("b")));
        // Nothing new: refused, nothing changes.
        EXPECT_FALSE(queue.Enqueue(Items{"b", "a"}));
        EXPECT_EQ(queue.Size(), 2u);
        // Duplicates within the batch are not filtered; queued ones are.
        EXPECT_TRUE(queue.Enqueue(Items{"c", "a", "c"}));
    }
    EXPECT_EQ(DrainOneByOne(queue), (Items{"a", "b", "c", "c"}));
}

TEST(ThreadSafeQueueDequeue, AllItemsInLeavingOrderReplacingTheArgument) {
    for (TQueueStyle style : {kFIFOQueueStyle, kFILOQueueStyle}) {
        Queue queue(style);
        std::lock_guard<std::mutex> lock(queue.Mutex());
        Items out{"stale"};
        EXPECT_FALSE(queue.Dequeue(out)); // empty: argument left alone
        EXPECT_EQ(out, Items{"stale"});
        std::string one = "kept";
        EXPECT_FALSE(queue.Dequeue(one));
        EXPECT_EQ(one, "kept");

        queue.Enqueue(std::string("a"));
        queue.Enqueue(std::string("b"));
        queue.Enqueue(std::string("c"));
        ASSERT_TRUE(queue.Dequeue(out));
        EXPECT_EQ(out, style == kFIFOQueueStyle ? (Items{"a", "b", "c"}) : (Items{"c", "b", "a"}));
        EXPECT_TRUE(queue.Empty());
    }
}

// An owner's queue that derives from the queue, as the thumbnail queue does, and records what
// reaches its own operations.
class TRecordingQueue : public Queue {
public:
    explicit TRecordingQueue(std::vector<std::string>* calls) : Queue(kFIFOQueueStyle), fCalls(calls) {}
    ~TRecordingQueue() override { fCalls->push_back("~"); }
    bool Enqueue(const std::string& item) override {
        fCalls->push_back("Enqueue& " + item);
        return Queue::Enqueue(item);
    }
    bool Enqueue(std::string&& item) noexcept override {
        fCalls->push_back("Enqueue&& " + item);
        return Queue::Enqueue(std::move(item));
    }
    void Clear() override {
        fCalls->push_back("Clear");
        Queue::Clear();
    }

private:
    std::vector<std::string>* fCalls;
};

TEST(ThreadSafeQueueDerived, OperationsThroughTheBaseReachTheDerivedQueue) {
    std::vector<std::string> calls;
    std::unique_ptr<Queue> owned = std::make_unique<TRecordingQueue>(&calls);
    Queue& queue = *owned;
    {
        std::lock_guard<std::mutex> lock(queue.Mutex());
        const std::string a = "a";
        EXPECT_TRUE(queue.Enqueue(a));
        EXPECT_TRUE(queue.Enqueue(std::string("b")));
        queue.Clear();
        EXPECT_TRUE(queue.Empty());
        // The batch form is not an overridable operation: it stays the queue's own.
        EXPECT_TRUE(queue.Enqueue(Items{"c"}));
    }
    owned.reset();
    EXPECT_EQ(calls, (std::vector<std::string>{"Enqueue& a", "Enqueue&& b", "Clear", "~"}));
}

TEST(ThreadSafeQueueStyle, UnknownStyleTakesNoItems) {
    Queue queue(static_cast<TQueueStyle>(7));
    std::lock_guard<std::mutex> lock(queue.Mutex());
    EXPECT_FALSE(queue.Enqueue(std::string("a")));
    EXPECT_FALSE(queue.Enqueue(Items{"a"}));
    EXPECT_TRUE(queue.Empty());
}

// A consumer waiting without a time-out is woken by each change, also by clearing an empty
// queue; a producer's item reaches it.
TEST(ThreadSafeQueueWaitTsan, ChangesWakeTheWaitingConsumer) {
    Queue queue(kFIFOQueueStyle);
    int waits = 0; // waits begun, counted under the mutex
    int wakes = 0;
    std::string received;
    std::thread consumer([&] {
        std::lock_guard<std::mutex> lock(queue.Mutex());
        // First wake-up: the Clear of the empty queue; then wait for an item.
        ++waits;
        EXPECT_FALSE(queue.WaitForChange(0));
        ++wakes;
        while (queue.Empty()) {
            ++waits;
            queue.WaitForChange(0);
        }
        queue.Dequeue(received);
    });
    // The consumer releases the mutex only inside a wait, so seeing the count means it waits.
    auto waitUntilWaits = [&](int count) {
        for (;;) {
            std::lock_guard<std::mutex> lock(queue.Mutex());
            if (waits >= count) return;
        }
    };
    waitUntilWaits(1);
    {
        std::lock_guard<std::mutex> lock(queue.Mutex());
        queue.Clear();
    }
    waitUntilWaits(2);
    {
        std::lock_guard<std::mutex> lock(queue.Mutex());
        EXPECT_EQ(wakes, 1);
        queue.Enqueue(std::string("work"));
    }
    consumer.join();
    EXPECT_EQ(received, "work");
}

TEST(ThreadSafeQueueWait, TimedWaitReportsTheTimeOut) {
    Queue queue(kFIFOQueueStyle);
    std::lock_guard<std::mutex> lock(queue.Mutex());
    EXPECT_TRUE(queue.WaitForChange(1000)); // nothing changes within 1 ms
}

} // namespace
