// Operations and operation queues: states, cancellation before and during the work, order under
// a limit, and concurrency by default.
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOOperation.h"
#include "Platform/RunLoop/QOThread.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

using namespace rovantest;

namespace {

// An operation whose work is a function; it records what it saw of itself while it ran.
class TestOperation : public QOOperation {
    QO_CLASS(TestOperation, QOOperation)
public:
    // Receives the operation itself, so the work can poll isCancelled without capturing a
    // reference to its own owner.
    std::function<void(TestOperation*)> work;
    std::atomic<bool> ran{false};
    std::atomic<bool> sawExecuting{false};
    // This flag and ranOnMainThread start as true, the opposite of what the tests expect, so a
    // main that never ran cannot pass for a good one.
    std::atomic<bool> sawFinished{true};
    std::atomic<bool> ranOnMainThread{true};

    void main() override {
        ran = true;
        sawExecuting = isExecuting();
        sawFinished = isFinished();
        ranOnMainThread = QOIsMainThread();
        if (work) work(this);
    }
};

QO_DEFINE_CLASS(TestOperation, QOOperation)
QO_END_CLASS

using OperationRef = QOStrong<TestOperation>;
using OperationQueueRef = QOStrong<QOOperationQueue>;

OperationRef NewOperation(std::function<void(TestOperation*)> work = {}) {
    auto operation = OperationRef::Adopt(new TestOperation);
    operation->init();
    operation->work = std::move(work);
    return operation;
}

OperationQueueRef NewQueue() {
    return OperationQueueRef::Adopt((new QOOperationQueue)->init());
}

QOStrong<QOSemaphore> OperationNewSemaphore() {
    return QOStrong<QOSemaphore>::Adopt(QOSemaphore::Create(0));
}

// Keeps the main run loop turning while it waits. False means the time ran out before the
// operation finished.
bool WaitFinished(QOOperation* operation) {
    return SpinMainRunLoopUntil([operation] { return operation->isFinished(); });
}

} // namespace

TEST(RunLoopOperation, RunsOffTheMainThreadExecutingThenFinishedAndLeavesTheQueueTsan) {
    OperationQueueRef queue = NewQueue();
    EXPECT_EQ(queue->maxConcurrentOperationCount(), kQOOperationQueueDefaultMaxConcurrentOperationCount);
    EXPECT_EQ(queue->name(), nullptr);
    queue->setName(QOSTR("PropertyExtractionQueue"));
    EXPECT_TRUE(queue->name()->isEqual(QOSTR("PropertyExtractionQueue")));

    auto gate = OperationNewSemaphore();
    // The gate keeps the operation inside main, so the executing state and the count of 1 can be
    // observed without a race.
    OperationRef operation = NewOperation([&](TestOperation*) { gate->wait(30); });
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_FALSE(operation->isFinished());
    queue->addOperation(operation);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return operation->isExecuting(); }));
    EXPECT_EQ(queue->operationCount(), 1u);
    gate->signal();
    ASSERT_TRUE(WaitFinished(operation));
    EXPECT_TRUE(operation->ran);
    EXPECT_TRUE(operation->sawExecuting);
    EXPECT_FALSE(operation->sawFinished);
    EXPECT_FALSE(operation->ranOnMainThread);
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_FALSE(operation->isCancelled());
    // Polled rather than checked once: the test does not rely on the queue having dropped the
    // operation by the moment isFinished turns true.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return queue->operationCount() == 0; }));

    // A finished operation runs no second time, by hand or on a queue.
    operation->ran = false;
    // ran was cleared just above, so it would turn true again if start called main on a finished
    // operation.
    operation->start();
    EXPECT_FALSE(operation->ran);
}

TEST(RunLoopOperation, CancelledBeforeItsTurnSkipsMainAndCancelDuringMainIsSeenTsan) {
    OperationQueueRef queue = NewQueue();
    queue->setMaxConcurrentOperationCount(1);
    auto started = OperationNewSemaphore();
    std::atomic<bool> sawCancel{false};
    // The first one runs until it sees itself cancelled; the second waits behind it.
    OperationRef first = NewOperation([&](TestOperation* self) {
        started->signal();
        auto tick = OperationNewSemaphore();
        // Nothing signals tick, so each wait is a pause of about a millisecond between looks at
        // the cancel flag.
        while (!self->isCancelled())
            tick->wait(0.001);
        sawCancel = true;
    });
    OperationRef second = NewOperation();
    queue->addOperation(first);
    queue->addOperation(second);
    // From here the first operation is known to be inside main and holds the only slot, so the
    // second cannot have begun.
    ASSERT_EQ(started->wait(30), kQOWaitSucceeded);
    EXPECT_FALSE(second->isExecuting());
    EXPECT_EQ(queue->operationCount(), 2u);

    // Reaches both operations: the running one sees the flag and returns from main, while the
    // waiting one becomes finished without entering main.
    queue->cancelAllOperations();
    ASSERT_TRUE(WaitFinished(first));
    ASSERT_TRUE(WaitFinished(second));
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_TRUE(second->isCancelled());
    EXPECT_FALSE(second->ran);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return queue->operationCount() == 0; }));
}

TEST(RunLoopOperation, LimitOfOneRunsInOrderOneAtATimeAndTheDefaultRunsSeveralAtOnceTsan) {
    {
        OperationQueueRef queue = NewQueue();
        queue->setMaxConcurrentOperationCount(1);
        std::mutex lock;
        std::vector<int> order;
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        std::vector<OperationRef> operations;
        for (int i = 0; i < 20; ++i) {
            operations.push_back(NewOperation([&, i](TestOperation*) {
                int now = ++running;
                int seen = most.load();
                // Raises most to now unless it is already as high; a failed exchange reloads seen
                // and tries again. Under the limit, the first operation stores 1 and the others
                // skip the loop, since 1 > 1 is false. Two at once would store 2.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                {
                    // The lock keeps the vector intact even if the limit fails, so that shows up
                    // as a wrong order or count and not as a data race.
                    std::lock_guard<std::mutex> g(lock);
                    order.push_back(i);
                }
                --running;
            }));
            queue->addOperation(operations.back());
        }
        // Waiting for the last operation is enough: with one at a time in order, the other 19 have
        // finished before it.
        ASSERT_TRUE(WaitFinished(operations.back()));
        ASSERT_EQ(order.size(), 20u);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(order[i], i);
        EXPECT_EQ(most.load(), 1);
    }
    {
        // Two operations that each wait for the other only finish when both run at once.
        OperationQueueRef queue = NewQueue();
        auto a = OperationNewSemaphore();
        auto b = OperationNewSemaphore();
        std::atomic<bool> metA{false}, metB{false};
        OperationRef first = NewOperation([&](TestOperation*) {
            // Each operation signals before it waits. If they ran one after the other, the first
            // would wait its 30 seconds for b in vain and metA would stay false.
            a->signal();
            metA = b->wait(30) == kQOWaitSucceeded;
        });
        OperationRef second = NewOperation([&](TestOperation*) {
            b->signal();
            metB = a->wait(30) == kQOWaitSucceeded;
        });
        queue->addOperation(first);
        queue->addOperation(second);
        ASSERT_TRUE(WaitFinished(first));
        ASSERT_TRUE(WaitFinished(second));
        EXPECT_TRUE(metA);
        EXPECT_TRUE(metB);
    }
}

TEST(RunLoopOperation, QueueReleasedWhileItsOperationWaitsStillRunsItTsan) {
    OperationRef operation = NewOperation();
    {
        OperationQueueRef queue = NewQueue();
        queue->setMaxConcurrentOperationCount(1);
        // The block's end drops the test's only reference to the queue, perhaps before the
        // operation has started. The operation must run all the same.
        queue->addOperation(operation);
    }
    ASSERT_TRUE(WaitFinished(operation));
    EXPECT_TRUE(operation->ran);
}
