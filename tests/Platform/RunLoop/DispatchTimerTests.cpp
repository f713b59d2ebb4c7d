// The one-shot timer on a work queue, on the fake clock: it fires once at its date on the queue,
// a cancel before the date keeps its handler from running and lets the handler's captures go at
// once; and the file coordinator, whose accessor runs at once until it is cancelled.
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOFileCoordinator.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QODispatchTimer.h"
#include "Platform/RunLoop/QOThread.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <atomic>
#include <memory>

namespace {

// Time moves here only through clock().advance(), so the dates are exact however slowly the test
// runs.
class DispatchTimer : public rovantest::FakeClockTest {};

TEST_F(DispatchTimer, FiresOnceOnItsQueueAtItsDateUnlessCancelledFirst) {
    // Atomic because the handler runs on a worker thread. onMain starts as true, so its check
    // can't pass unless the handler really ran.
    std::atomic<int> fired{0};
    std::atomic<bool> onMain{true};
    const QOTimeInterval start = clock().now();
    QOStrong<QODispatchTimer> timer = QOStrong<QODispatchTimer>::Adopt(
        QODispatchTimer::Create(QODispatchQueue::globalQueue(kQOQoSClassDefault), 10, 1, [&] {
            onMain = QOIsMainThread();
            ++fired;
        }));
    EXPECT_EQ(timer->fireDate(), start + 10);
    EXPECT_EQ(timer->leeway(), 1);
    clock().advance(9.5);
    // WaitUntil waits in real time while the fake clock stands still at 9.5 of 10. The short wait
    // gives a timer that fires too early the chance to show itself.
    EXPECT_FALSE(rovantest::WaitUntil([&] { return fired.load() > 0; }, 0.05)) << "not before its date";
    clock().advance(0.5);
    ASSERT_TRUE(rovantest::WaitUntil([&] { return fired.load() > 0; }, 30));
    EXPECT_FALSE(onMain.load()) << "on the global queue";
    EXPECT_TRUE(timer->hasFired());
    timer->cancel(); // after firing: nothing
    // Firing and cancelling exclude each other: once the handler has run, a late cancel leaves the
    // timer fired and not cancelled.
    EXPECT_FALSE(timer->isCancelled());
    clock().advance(20);
    EXPECT_FALSE(rovantest::WaitUntil([&] { return fired.load() > 1; }, 0.05));

    // Cancelled before its date: the handler never runs, and its captures go at the cancel.
    auto capture = std::make_shared<int>(7);
    // Taken before the pointer moves into the handler. From then on the handler holds the only
    // strong reference, so watched expires exactly when the handler is destroyed.
    std::weak_ptr<int> watched = capture;
    std::atomic<int> ranCancelled{0};
    QOStrong<QODispatchTimer> cancelled = QOStrong<QODispatchTimer>::Adopt(
        QODispatchTimer::Create(QODispatchQueue::globalQueue(kQOQoSClassDefault), 5, 1,
                                [capture = std::move(capture), &ranCancelled] { ++ranCancelled; }));
    cancelled->cancel();
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_TRUE(watched.expired());
    // Well past the date at 5, so a timer that was still armed would fire now.
    clock().advance(10);
    EXPECT_FALSE(rovantest::WaitUntil([&] { return ranCancelled.load() > 0; }, 0.05));
}

TEST(FileCoordinator, TheAccessorRunsAtOnceUntilTheCoordinatorIsCancelled) {
    QOStrong<QOFileCoordinator> coordinator =
        QOStrong<QOFileCoordinator>::Adopt((new QOFileCoordinator)->initWithFilePresenter(nullptr));
    coordinator->setPurposeIdentifier(QOSTR("com.example.purpose"));
    EXPECT_TRUE(coordinator->purposeIdentifier()->isEqual(QOSTR("com.example.purpose")));
    QOURL* url = QOURL::fileURLWithPath(QOSTR("/tmp"));
    QOURL* seen = nullptr;
    // Starts out as a real error, so the null check below shows that a successful call clears it
    // and doesn't merely leave it alone.
    QOError* error = QOError::errorWithDomain_code_userInfo(QOOSStatusErrorDomain, 1, nullptr);
    coordinator->coordinateWritingItemAtURL_options_error_byAccessor(
        url, QOFileCoordinatorWritingForReplacing, &error, [&](QOURL* u) { seen = u; });
    EXPECT_EQ(seen, url) << "run at once, on the calling thread";
    EXPECT_EQ(error, nullptr);

    int runs = 0;
    coordinator->coordinateWritingItemAtURL_options_error_byAccessor(nullptr, 0, &error,
                                                                     [&](QOURL*) { ++runs; });
    // Without a URL the accessor is not run at all, and the caller learns of it only through the
    // error.
    EXPECT_EQ(runs, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), -50);

    // The reading side: a batch's accessor and each read in it run at once too.
    std::vector<std::string> order;
    // The list records the nesting: the read finishes inside the batch, and "done" is added only
    // after the done callback has returned. A deferred read would come last or be missing.
    coordinator->prepareForReadingItemsAtURLs_options_writingItemsAtURLs_options_error_byAccessor(
        QOArray::arrayWithObject(url), 0, nullptr, 0, &error, [&](const std::function<void()>& done) {
            order.push_back("batch");
            coordinator->coordinateReadingItemAtURL_options_error_byAccessor(
                url, QOFileCoordinatorReadingWithoutChanges, &error, [&](QOURL* u) {
                    order.push_back(u == url ? "read" : "other");
                });
            done();
            order.push_back("done");
        });
    EXPECT_EQ(order, (std::vector<std::string>{"batch", "read", "done"}));
    EXPECT_EQ(error, nullptr);

    // Cancelling is lasting: each later call on this coordinator is refused with the same status,
    // whichever kind it is.
    coordinator->cancel();
    coordinator->coordinateWritingItemAtURL_options_error_byAccessor(url, 0, &error, [&](QOURL*) { ++runs; });
    EXPECT_EQ(runs, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), kQOFileCoordinatorCancelledStatus);
    // Cancelled, neither reads nor batches run.
    error = nullptr;
    // The error was cleared just before, so the code checked next must come from this call and not
    // from the write above.
    coordinator->coordinateReadingItemAtURL_options_error_byAccessor(url, 0, &error, [&](QOURL*) { ++runs; });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), kQOFileCoordinatorCancelledStatus);
    error = nullptr;
    // Even with no URLs the answer is the cancelled status, and the shared counter shows that none
    // of the three accessors ran.
    coordinator->prepareForReadingItemsAtURLs_options_writingItemsAtURLs_options_error_byAccessor(
        nullptr, 0, nullptr, 0, &error, [&](const std::function<void()>&) { ++runs; });
    EXPECT_EQ(runs, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), kQOFileCoordinatorCancelledStatus);
}

} // namespace
