// Work queues, groups, semaphores and the elastic pool.
#include "Platform/Object/QOLog.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace rovantest;

namespace {

using QueueRef = QOStrong<QODispatchQueue>;
using SemaphoreRef = QOStrong<QOSemaphore>;
using GroupRef = QOStrong<QOGroup>;

QueueRef NewQueue(const char* label, QODispatchQueueAttr attr) {
    return QueueRef::Adopt(QODispatchQueue::Create(label, attr));
}
SemaphoreRef NewSemaphore(long v = 0) {
    return SemaphoreRef::Adopt(QOSemaphore::Create(v));
}
GroupRef NewGroup() {
    return GroupRef::Adopt(QOGroup::Create());
}

// Sets the processor count for one test.
struct ProcessorCount {
    explicit ProcessorCount(int32_t n) { QOSetActiveProcessorCountForTesting(n); }
    ~ProcessorCount() { QOSetActiveProcessorCountForTesting(0); }
};

class RunLoopDispatchFakeClock : public FakeClockTest {};

} // namespace

TEST(RunLoopDispatch, ClassesCarryThePlatformValues) {
    struct Case {
        long asked;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x21, 0x21}, {0x19, 0x19}, {0x15, 0x15}, {0x11, 0x11},
        {0x09, 0x09}, {0x00, 0x15}, {0x17, 0x15}, {0x33, 0x15},   // unknown values are the default class
        {2, 0x19},    {0, 0x15},    {-2, 0x11},   {-32768, 0x09}, // the priority names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(QODispatchQueue::globalQueue(c.asked)->qosClass(), c.expected);
        EXPECT_EQ(QODispatchQueue::globalQueue(c.asked), QODispatchQueue::globalQueue(c.expected));
        EXPECT_EQ(QOQoSClassNormalize(c.asked), c.expected);
    }
    auto q = NewQueue("sort -- 12", QODispatchQueueAttr::Concurrent(0x19, -1));
    EXPECT_STREQ(q->label(), "sort -- 12");
    EXPECT_EQ(q->qosClass(), 0x19u);
    EXPECT_EQ(q->relativePriority(), -1);
    EXPECT_EQ(q->kind(), QODispatchQueue::Kind::kConcurrent);
    EXPECT_EQ(NewQueue("x", QODispatchQueueAttr::Serial(0x15, -40))->relativePriority(), -15);
    EXPECT_EQ(NewQueue("x", QODispatchQueueAttr::Serial(0x15, 3))->relativePriority(), 0);
}

TEST(RunLoopDispatch, SerialQueueRunsItemsInOrderOneAtATimeTsan) {
    auto q = NewQueue("serial", QODispatchQueueAttr::Serial());
    std::vector<int> order; // unguarded on purpose: the queue's exclusion guards it
    std::atomic<int> inside{0}, maxInside{0};
    auto group = NewGroup();
    for (int i = 0; i < 500; ++i) {
        group->async(q, [&, i] {
            int now = ++inside;
            int seen = maxInside.load();
            while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
            }
            order.push_back(i);
            EXPECT_EQ(QODispatchQueue::currentQueue(), q.get());
            --inside;
        });
    }
    ASSERT_EQ(group->wait(30.0), kQOWaitSucceeded);
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(maxInside, 1);
}

TEST(RunLoopDispatch, ConcurrentQueueRunsItemsAtOnceTsan) {
    ProcessorCount four(4);
    // Both ways of queuing: items passed along one wake-up at a time, and items for a join.
    for (bool forJoin : {false, true}) {
        SCOPED_TRACE(forJoin ? "asyncForJoin" : "async");
        auto q = NewQueue("concurrent", QODispatchQueueAttr::Concurrent());
        // Four items that can only finish once all four run at the same time.
        std::mutex m;
        std::condition_variable cv;
        int arrived = 0;
        std::atomic<int> finished{0};
        for (int i = 0; i < 4; ++i) {
            QOBlock item([&] {
                std::unique_lock<std::mutex> l(m);
                ++arrived;
                cv.notify_all();
                const bool all = cv.wait_for(l, std::chrono::seconds(20), [&] { return arrived == 4; });
                // The lock goes before the count: once all four count, the test may end the mutex.
                l.unlock();
                if (all) ++finished;
            });
            if (forJoin)
                q->asyncForJoin(std::move(item));
            else
                q->async(std::move(item));
        }
        EXPECT_TRUE(SpinMainRunLoopUntil([&] { return finished == 4; }, 30.0));
    }
}

// Every worker blocks on work queued behind it, in each of the waits the pool counts as blocking;
// more blocked items than processors.
TEST(RunLoopDispatch, PoolGrowsWhileEveryWorkerBlocksTsan) {
    ProcessorCount two(2);
    constexpr int kBlocked = 12;
    struct Kind {
        const char* name;
        // Runs on a worker: blocks until `release` has been called for the same index.
        std::function<void(int)> block;
        std::function<void(int)> release;
    };
    std::vector<SemaphoreRef> sems;
    std::vector<GroupRef> groups;
    for (int i = 0; i < kBlocked; ++i) {
        sems.push_back(NewSemaphore());
        groups.push_back(NewGroup());
    }
    auto serial = NewQueue("behind", QODispatchQueueAttr::Serial());
    std::mutex cvLock;
    QOConditionVariable cv;
    std::vector<bool> released(kBlocked);
    const std::vector<Kind> kinds = {
        {"semaphore", [&](int i) { sems[i]->wait(); }, [&](int i) { sems[i]->signal(); }},
        {"group", [&](int i) { groups[i]->wait(); }, [&](int i) { groups[i]->leave(); }},
        {"condition variable",
         [&](int i) {
             std::unique_lock<std::mutex> l(cvLock);
             cv.wait(l, [&] { return bool(released[i]); });
         },
         [&](int i) {
             std::lock_guard<std::mutex> g(cvLock);
             released[i] = true;
             cv.notify_all();
         }},
        {"sync dispatch",
         // The synchronous item waits behind a blocker on the serial queue that is released last.
         [&](int) { serial->sync([] {}); },
         [&](int i) {
             if (i == kBlocked - 1) sems[0]->signal();
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (int i = 0; i < kBlocked; ++i)
            groups[i]->enter();
        if (std::string(kind.name) == "sync dispatch") serial->async([&] { sems[0]->wait(); });
        auto done = NewGroup();
        QODispatchQueue* global = QODispatchQueue::globalQueue(kQOQoSClassDefault);
        for (int i = 0; i < kBlocked; ++i)
            done->async(global, [&, i] { kind.block(i); });
        // The releasing work is queued behind the blocked items.
        for (int i = 0; i < kBlocked; ++i)
            done->async(global, [&, i] { kind.release(i); });
        ASSERT_EQ(done->wait(60.0), kQOWaitSucceeded) << "the pool did not grow past its blocked workers";
        if (std::string(kind.name) != "group")
            for (int i = 0; i < kBlocked; ++i)
                groups[i]->leave();
    }
    QODispatchPoolStats stats = QODispatchPoolStatistics();
    EXPECT_GT(stats.workers, 2);
    EXPECT_LE(stats.workers, stats.maxWorkers);
}

// More items than the cap of workers, each blocked until something queued after it runs: at the cap
// nothing more runs. The pool says so once in the log, so a hang there is not silent.
TEST(RunLoopDispatch, PoolAtItsCapSaysSoOnceInTheLog) {
    std::mutex recordsLock;
    std::vector<QOLogRecord> records;
    QOLogSetSinkForTesting([&](const QOLogRecord& record) {
        std::lock_guard<std::mutex> g(recordsLock);
        if (record.category == "Dispatch") records.push_back(record);
    });
    auto countRecords = [&] {
        std::lock_guard<std::mutex> g(recordsLock);
        return records.size();
    };
    const int cap = QODispatchPoolStatistics().maxWorkers;
    const int items = cap + 44;
    auto gate = NewSemaphore();
    auto done = NewGroup();
    std::atomic<int> started{0};
    QODispatchQueue* global = QODispatchQueue::globalQueue(kQOQoSClassDefault);
    for (int i = 0; i < items; ++i)
        done->async(global, [&] {
            ++started;
            gate->wait();
        });
    // Every worker of the cap runs an item and blocks; the items queued behind them wait.
    auto everyWorkerBlocked = [&] {
        return started.load() == cap && QODispatchPoolStatistics().blocked == cap && countRecords() > 0;
    };
    EXPECT_TRUE(WaitUntil(everyWorkerBlocked, 60.0))
        << started.load() << " started, " << countRecords() << " records";
    EXPECT_EQ(QODispatchPoolStatistics().workers, cap);
    for (int i = 0; i < items; ++i)
        gate->signal();
    EXPECT_EQ(done->wait(60.0), kQOWaitSucceeded);
    QOLogSetSinkForTesting({});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, QOLogLevel::Error);
    EXPECT_NE(records[0].message.find(std::to_string(cap)), std::string::npos) << records[0].message;
}

TEST(RunLoopDispatch, QueueReleasedFromInsideItsOwnItemTsan) {
    for (auto attr : {QODispatchQueueAttr::Serial(), QODispatchQueueAttr::Concurrent()}) {
        SCOPED_TRACE(attr.concurrent ? "concurrent" : "serial");
        QODispatchQueue* q = QODispatchQueue::Create("self-release", attr);
        QOWeak<QODispatchQueue> weak(q);
        auto done = NewSemaphore();
        auto posted = NewSemaphore();
        std::atomic<int> ran{0};
        q->async([&] {
            ++ran;
            posted->wait(30.0); // the test no longer touches the queue once both items are in
            q->release(); // the last outside reference
            EXPECT_TRUE(weak.lock()) << "the queue stays alive while its item runs";
        });
        q->async([&] {
            ++ran;
            done->signal();
        });
        posted->signal();
        ASSERT_EQ(done->wait(30.0), kQOWaitSucceeded);
        EXPECT_TRUE(SpinMainRunLoopUntil([&] { return !weak.lock(); }, 30.0)) << "freed after its last item";
        EXPECT_EQ(ran, 2);
    }
}

// The wait before a program exits: it outlasts an item running on a serial queue and the item that
// one hands on to another queue; a worker inside a blocking wait is quiet at once; a worker that
// keeps running makes the wait end at its bound, saying so.
TEST(RunLoopDispatch, WaitUntilQuietOutlastsRunningWorkAndEndsAtItsBoundTsan) {
    ASSERT_TRUE(QODispatchWaitUntilQuiet(20.0)) << "work of earlier tests still running";
    auto serial = NewQueue("before-exit", QODispatchQueueAttr::Serial());
    QODispatchQueue* global = QODispatchQueue::globalQueue(kQOQoSClassDefault);
    std::atomic<bool> handedOnRan{false};
    serial->async([&, global] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        global->async([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            handedOnRan = true;
        });
    });
    EXPECT_TRUE(QODispatchWaitUntilQuiet(20.0));
    EXPECT_TRUE(handedOnRan) << "the wait ended before the handed-on item ran";

    auto blocker = NewSemaphore();
    auto started = NewSemaphore();
    auto finished = NewSemaphore();
    global->async([&] {
        started->signal();
        blocker->wait();
        finished->signal();
    });
    ASSERT_EQ(started->wait(30.0), kQOWaitSucceeded);
    EXPECT_TRUE(QODispatchWaitUntilQuiet(20.0)) << "a worker in a blocking wait is quiet";
    blocker->signal();
    ASSERT_EQ(finished->wait(30.0), kQOWaitSucceeded);

    std::atomic<bool> stop{false};
    auto spinning = NewSemaphore();
    global->async([&] {
        spinning->signal();
        while (!stop)
            std::this_thread::yield();
        finished->signal();
    });
    ASSERT_EQ(spinning->wait(30.0), kQOWaitSucceeded);
    EXPECT_FALSE(QODispatchWaitUntilQuiet(0.05)) << "a worker that keeps running is never quiet";
    stop = true;
    ASSERT_EQ(finished->wait(30.0), kQOWaitSucceeded);
    EXPECT_TRUE(QODispatchWaitUntilQuiet(20.0));
}

TEST(RunLoopDispatch, GroupWaitsNotifiesAndTimesOutTsan) {
    auto group = NewGroup();
    auto gate = NewSemaphore();
    std::atomic<int> ran{0};
    for (int i = 0; i < 6; ++i)
        group->async(QODispatchQueue::globalQueue(kQOQoSClassUtility), [&] {
            gate->wait();
            ++ran;
        });
    bool notified = false;
    group->notify(QODispatchQueue::mainQueue(), [&] {
        EXPECT_EQ(ran, 6);
        notified = true;
    });
    EXPECT_EQ(group->wait(0.01), kQOWaitTimedOut);
    EXPECT_EQ(group->wait(0), kQOWaitTimedOut);
    for (int i = 0; i < 6; ++i)
        gate->signal();
    EXPECT_EQ(group->wait(30.0), kQOWaitSucceeded);
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return notified; }));
    // A group at zero notifies and waits at once.
    bool immediate = false;
    group->notify(QODispatchQueue::mainQueue(), [&] { immediate = true; });
    EXPECT_EQ(group->wait(0), kQOWaitSucceeded);
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return immediate; }));
}

TEST(RunLoopDispatchDeath, LeavingAGroupMoreOftenThanEnteredEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QOGroup* group = QOGroup::Create();
            group->enter();
            group->leave();
            group->leave();
        },
        "RovanKit: QOGroup left more often than entered.* at .*QODispatch\\.cpp:[0-9]+");
}

TEST_F(RunLoopDispatchFakeClock, SemaphoreTimedWaitsUseRealTime) {
    // A fake clock is installed and never moves: the timed wait still ends.
    auto s = NewSemaphore();
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(s->wait(0.01), kQOWaitTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(10));
    EXPECT_FALSE(s->signal()) << "no waiter to wake";
    EXPECT_EQ(s->wait(0.01), kQOWaitSucceeded);
    auto two = NewSemaphore(2);
    EXPECT_EQ(two->wait(0), kQOWaitSucceeded);
    EXPECT_EQ(two->wait(0), kQOWaitSucceeded);
    EXPECT_EQ(two->wait(0), kQOWaitTimedOut);
    EXPECT_EQ(QOSemaphore::Create(-1), nullptr);
}

TEST(RunLoopDispatch, SyncOnTheMainQueueFromAWorkerTsan) {
    std::atomic<bool> workerDone{false};
    bool ranOnMain = false;
    int value = 0;
    QODispatchQueue::globalQueue(kQOQoSClassDefault)->async([&] {
        QODispatchQueue::mainQueue()->sync([&] {
            ranOnMain = QOIsMainThread();
            value = 42;
        });
        EXPECT_EQ(value, 42) << "what the block wrote is visible after the call";
        workerDone = true;
    });
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return workerDone.load(); }));
    EXPECT_TRUE(ranOnMain);
    // On the main thread the main queue's sync runs the block at once.
    bool inline_ = false;
    QODispatchQueue::mainQueue()->sync([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
}

TEST_F(RunLoopDispatchFakeClock, AfterWaitsForTheClock) {
    std::atomic<int> ran{0};
    QODispatchQueue::globalQueue(kQOQoSClassDefault)->after(5.0, [&] { ++ran; });
    EXPECT_EQ(QODispatchNextAfterDate(), clock().now() + 5.0);
    clock().advance(4.9);
    EXPECT_GT(QODispatchNextAfterDate(), clock().now());
    EXPECT_EQ(ran, 0);
    clock().advance(0.1);
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return ran == 1; }));
    EXPECT_EQ(QODispatchNextAfterDate(), kQODistantFuture);
}
