// The memory-pressure source: simulated events, cancellation, and the kernel trigger.
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOMemoryPressureSource.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <unistd.h>

using namespace rovantest;

namespace {

using SourceRef = QOStrong<QOMemoryPressureSource>;

class RunLoopMemoryPressure : public ::testing::Test {
protected:
    // Real pressure on the test machine must not add events to the counts.
    void SetUp() override { QOMemoryPressureSource::SetKernelTriggerEnabled(false); }
    // The switch is static, so it outlives the fixture. Turning it back on here also covers a test
    // that ends early on a failed assertion.
    void TearDown() override { QOMemoryPressureSource::SetKernelTriggerEnabled(true); }
};

} // namespace

TEST_F(RunLoopMemoryPressure, WarningEventRunsTheHandlerOnTheDefaultQueueTsan) {
    // A new source starts suspended: the first Simulate below goes nowhere, and ActiveCount stays
    // 0 until resume.
    auto source = SourceRef::Adopt(QOMemoryPressureSource::Create(kQOMemoryPressureWarn, nullptr));
    std::atomic<int> events{0};
    std::atomic<bool> onDefaultQueue{false};
    std::atomic<unsigned long> level{0};
    QOMemoryPressureSource* raw = source.get();
    // The handler takes a plain pointer, as a strong reference stored inside the source's own
    // handler would keep the source alive.
    source->setEventHandler([&, raw] {
        onDefaultQueue =
            QODispatchQueue::currentQueue() == QODispatchQueue::globalQueue(kQODispatchQueuePriorityDefault);
        level = raw->data();
        // Counted last: once the main thread sees events at 1, the queue check and the level are
        // already stored.
        ++events;
    });
    QOMemoryPressureSource::Simulate(kQOMemoryPressureWarn);
    EXPECT_EQ(QOMemoryPressureSource::ActiveCount(), 0) << "a suspended source gets nothing";
    source->resume();
    EXPECT_EQ(QOMemoryPressureSource::ActiveCount(), 1);
    QOMemoryPressureSource::Simulate(kQOMemoryPressureCritical); // not in the mask
    QOMemoryPressureSource::Simulate(kQOMemoryPressureWarn);
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return events == 1; }));
    EXPECT_TRUE(onDefaultQueue);
    // The level is the one delivered with the event. Had the critical event passed the mask, it
    // could show up here instead of the warning.
    EXPECT_EQ(level, kQOMemoryPressureWarn);
    source->cancel();
    EXPECT_EQ(QOMemoryPressureSource::ActiveCount(), 0);
}

TEST_F(RunLoopMemoryPressure, CancelHandlerRunsOnceAfterTheEventHandlerTsan) {
    QOMemoryPressureSource* source = QOMemoryPressureSource::Create(kQOMemoryPressureWarn, nullptr);
    QOWeak<QOMemoryPressureSource> weak(source);
    std::atomic<int> events{0}, cancels{0};
    std::atomic<bool> eventRunning{false}, overlapped{false};
    auto release = QOStrong<QOSemaphore>::Adopt(QOSemaphore::Create(0));
    source->setEventHandler([&] {
        eventRunning = true;
        // Holds the event handler open until the test signals, so both cancels, the release and
        // the late event all fall while it is running. The bound keeps a failed test from blocking
        // the worker for good.
        release->wait(30.0);
        ++events;
        eventRunning = false;
    });
    // As its owners do: the cancel handler keeps the source until it has run.
    source->setCancelHandler([&, keep = SourceRef(source)]() mutable {
        overlapped = eventRunning.load();
        ++cancels;
        // SourceRef(source) took a reference of its own, beside the one from Create that the test
        // releases by hand. Dropping it here lets the source go, and the lambda is mutable so that
        // it can.
        keep.reset();
    });
    source->resume();
    QOMemoryPressureSource::Simulate(kQOMemoryPressureWarn);
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return eventRunning.load(); }));
    source->cancel();
    // A second cancel must not queue the cancel handler again; cancels has to end at 1.
    source->cancel();
    source->release(); // the owner lets go; the pending cancel handler still holds it
    QOMemoryPressureSource::Simulate(kQOMemoryPressureWarn); // after cancel: no event
    release->signal();
    // Waits for the weak reference to empty as well, since the count goes up before the handler
    // lets go of the source.
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return cancels == 1 && !weak.lock(); }));
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(overlapped) << "the cancel handler waits for the event handler";
}

TEST_F(RunLoopMemoryPressure, KernelTriggerIsArmedWhereOffered) {
    QOMemoryPressureSource::SetKernelTriggerEnabled(true);
    auto source = SourceRef::Adopt(QOMemoryPressureSource::Create(kQOMemoryPressureWarn, nullptr));
    source->setEventHandler([] {});
    source->resume();
    int32_t status = source->kernelTriggerStatus();
    source->cancel();
    // These errors mean the kernel lacks the trigger or this process may not use it, so the test
    // skips. Any other nonzero status fails below.
    if (status == ENOENT || status == EACCES || status == EPERM || status == EOPNOTSUPP || status == EROFS ||
        status == ENOTSUP)
        GTEST_SKIP() << "this kernel offers no memory pressure trigger here: " << strerror(status);
    EXPECT_EQ(status, 0) << "the kernel refused the trigger: " << strerror(status);
}
