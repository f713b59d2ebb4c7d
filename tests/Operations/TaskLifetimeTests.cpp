// Tasks on the fake clock: a task its creator lets go lives until one main run-loop turn after its
// completion, its receivers hear 'Tsk ' while it is still alive, its status waits one second, the
// list of tasks keeps the live ones in creation order, and its end wakes the event loop.
#include "Operations/TTask.h"

#include "Platform/Object/QOError.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The smallest concrete task: it answers the queries TTask asks of a subclass and counts which
// status update was called. The constructor takes TMakeSharedSteps and is protected, so tests
// create it through MakeShared.
class LifetimeTestTask : public TTask, public std::enable_shared_from_this<LifetimeTestTask> {
public:
    uint32_t stage = 3;
    int preflightUpdates = 0;
    int operationUpdates = 0;

    TString GetDestinationName() const override { return TString("Destination"); }
    uint32_t GetCurrentOperationStage() const override { return stage; }
    TString ItemsString() const override { return TString("Items"); }
    // Valid only while a shared_ptr owns the object; shared_from_this throws std::bad_weak_ptr
    // otherwise.
    std::shared_ptr<TTask> SharedFromThis() override { return shared_from_this(); }
    void UpdatePreflightStatus() override { ++preflightUpdates; }
    void UpdateOperationStatus() override { ++operationUpdates; }
    using TTask::SetStopped;

protected:
    explicit LifetimeTestTask(TMakeSharedSteps& steps) : TTask(steps) {}
};

// Records each code it hears, and whether its task was alive then.
class CompletionReceiver : public TNotificationReceiver,
                           public std::enable_shared_from_this<CompletionReceiver> {
public:
    // Weak on purpose: a strong reference here would keep the task alive and defeat the expiry
    // checks.
    std::weak_ptr<TTask> task;
    std::vector<uint32_t> codes;
    bool taskAliveWhenTold = false;

    void Notice(TNotifier*, unsigned int code) override {
        codes.push_back(code);
        taskAliveWhenTold = !task.expired();
    }
    // In a const method shared_from_this gives a pointer to const, hence the cast. The receiver
    // itself must be owned by a shared_ptr, so the tests create it with make_shared.
    std::shared_ptr<TNotificationReceiver> SharedReceiver() const override {
        return std::const_pointer_cast<CompletionReceiver>(shared_from_this());
    }
};

// Makes a task, keeps only a weak reference to it (the creator lets it go at once).
std::weak_ptr<LifetimeTestTask> DroppedTask() {
    // The only strong reference handed out dies in the conversion to weak_ptr, so the result would
    // already be expired if the task did not hold a reference to itself.
    return MakeShared<LifetimeTestTask>();
}

// Holds a strong reference just for the call, so afterwards the task again depends on its self
// reference. A task already gone is skipped silently.
void Complete(const std::weak_ptr<LifetimeTestTask>& weak) {
    if (std::shared_ptr<LifetimeTestTask> task = weak.lock()) task->HandleCompletedNotification();
}

class TaskLifetime : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        // The task list is static and outlives a single test. Expired entries are pruned first, so
        // the assertion fails only if an earlier test left a task alive.
        TTask::ClearAnyExpiredInstances();
        ASSERT_TRUE(TTask::sTasks.empty());
        DiscardAppDefinedEvents();
    }
    void TearDown() override {
        // The order matters: draining can destroy completed tasks, and their destruction posts
        // events, so the events are discarded afterwards or they would reach the next test.
        rovantest::DrainMainRunLoop();
        DiscardAppDefinedEvents();
        FakeClockTest::TearDown();
    }
    static void DiscardAppDefinedEvents() {
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskApplicationDefined, nullptr);
    }
};

TEST_F(TaskLifetime, ADroppedTaskLivesUntilOneTurnAfterItsCompletion) {
    const std::weak_ptr<LifetimeTestTask> task = DroppedTask();
    ASSERT_FALSE(task.expired());
    rovantest::SpinMainRunLoopFor(5.0);
    EXPECT_FALSE(task.expired()) << "a running task keeps itself alive";

    const auto receiver = std::make_shared<CompletionReceiver>();
    receiver->task = task;
    // The pointer from lock() is a temporary that dies with this statement, so observing adds no
    // lasting owner in the test.
    ASSERT_EQ(task.lock()->StartObserving(*receiver, TTask::kTaskCompletedCode), 0);

    Complete(task);
    // No run-loop turn lies between the completion and this check, so the receiver was told inside
    // the call.
    EXPECT_EQ(receiver->codes, std::vector<uint32_t>{TTask::kTaskCompletedCode});
    EXPECT_TRUE(receiver->taskAliveWhenTold);
    EXPECT_FALSE(task.expired()) << "the self reference goes only at the next turn";

    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(task.expired());
}

TEST_F(TaskLifetime, ATaskHeldElsewhereOutlivesItsCompletionAndIsToldOnce) {
    std::shared_ptr<LifetimeTestTask> held = MakeShared<LifetimeTestTask>();
    const std::weak_ptr<LifetimeTestTask> task = held;
    const auto receiver = std::make_shared<CompletionReceiver>();
    ASSERT_EQ(held->StartObserving(*receiver, TTask::kTaskCompletedCode), 0);
    held->HandleCompletedNotification();
    // This turn drops the task's self reference, which leaves `held` as the last owner. That is
    // why the reset below ends the task at once, with no further turn.
    rovantest::DrainMainRunLoop();
    EXPECT_FALSE(task.expired());
    EXPECT_EQ(receiver->codes.size(), 1u);
    held.reset();
    EXPECT_TRUE(task.expired());
}

TEST_F(TaskLifetime, StatusShowsOneSecondAfterCreationAndNotWhileStopped) {
    const QOTimeInterval start = clock().now();
    std::shared_ptr<LifetimeTestTask> task = MakeShared<LifetimeTestTask>();
    EXPECT_FALSE(task->IsTimeToShowStatus());
    // The clock moves only when told to, so the limit can be tested exactly: at 0.5 seconds the
    // status is still held back, and at 1.0 it is due, the limit itself included.
    clock().advanceTo(start + 0.5);
    EXPECT_FALSE(task->IsTimeToShowStatus());
    clock().advanceTo(start + 1.0);
    EXPECT_TRUE(task->IsTimeToShowStatus());
    EXPECT_TRUE(task->CanShowStatus());
    task->SetStopped(true);
    EXPECT_FALSE(task->CanShowStatus());
    // A task that is never completed keeps itself alive, stays in the static list and makes the
    // next SetUp fail its assertion.
    task->HandleCompletedNotification();
}

TEST_F(TaskLifetime, UpdateStatusPicksThePreflightVariantByStage) {
    std::shared_ptr<LifetimeTestTask> task = MakeShared<LifetimeTestTask>();
    // Stage 1 must take the preflight path and stage 8 the operation path; one count on each side
    // shows that neither call ran both.
    task->stage = 1;
    task->UpdateStatus();
    task->stage = 8;
    task->UpdateStatus();
    EXPECT_EQ(task->preflightUpdates, 1);
    EXPECT_EQ(task->operationUpdates, 1);
    task->HandleCompletedNotification();
}

TEST_F(TaskLifetime, TheListKeepsLiveTasksInCreationOrder) {
    std::vector<std::weak_ptr<LifetimeTestTask>> tasks;
    for (int i = 0; i < 5; ++i)
        tasks.push_back(DroppedTask());
    // Completing 1 and 3 out of 0 to 4 removes entries from the middle, so the list must close the
    // gaps and keep the order 0, 2, 4.
    Complete(tasks[1]);
    Complete(tasks[3]);
    rovantest::DrainMainRunLoop();
    ASSERT_TRUE(tasks[1].expired());
    ASSERT_TRUE(tasks[3].expired());

    // The raw pointers are only compared, never followed. An expired entry still in the list would
    // give a null pointer and fail the comparison.
    std::vector<TTask*> listed;
    for (const std::weak_ptr<TTask>& entry : TTask::sTasks)
        listed.push_back(entry.lock().get());
    EXPECT_EQ(listed,
              (std::vector<TTask*>{tasks[0].lock().get(), tasks[2].lock().get(), tasks[4].lock().get()}));

    for (int i : {0, 2, 4})
        Complete(tasks[i]);
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(TTask::sTasks.empty());
}

TEST_F(TaskLifetime, DestructionPostsOneApplicationDefinedEventAtTheEndOfTheQueue) {
    std::shared_ptr<LifetimeTestTask> held = MakeShared<LifetimeTestTask>();
    held->HandleCompletedNotification();
    rovantest::DrainMainRunLoop();
    // A marker with subtype 7, queued before the task ends. It tells the two events apart by
    // order: the marker must come out first and the task's event, with subtype 0, second.
    QOEvent* earlier =
        QOEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
            QOEventTypeApplicationDefined, QOZeroPoint, 0, 0, 0, nullptr, 7, 1, 2);
    QOApp->postEvent_atStart(earlier, false);
    // The count of 1 is the marker alone, so neither the completion nor the run-loop turn posted
    // anything while `held` kept the task.
    EXPECT_EQ(QOApp->_queuedEventCount(), 1u) << "nothing is posted before the task is destroyed";
    held.reset();

    // Removes the next application-defined event from the queue, or gives null when there is none;
    // the last call relies on that to show that just one event was posted.
    const auto take = [] {
        return QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskApplicationDefined, 0,
                                                                     kQODefaultRunLoopMode, true);
    };
    QOEvent* first = take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->subtype(), 7);
    QOEvent* posted = take();
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->type(), QOEventTypeApplicationDefined);
    EXPECT_EQ(posted->subtype(), 0);
    EXPECT_EQ(posted->data1(), 0);
    EXPECT_EQ(posted->data2(), 0);
    EXPECT_EQ(posted->windowNumber(), 0);
    EXPECT_EQ(posted->modifierFlags(), 0u);
    EXPECT_EQ(posted->timestamp(), 0.0);
    EXPECT_EQ(take(), nullptr);
}

TEST_F(TaskLifetime, AnErrorObjectsDescriptionWinsOverTheStatus) {
    std::shared_ptr<LifetimeTestTask> task = MakeShared<LifetimeTestTask>();
    QOError* error = QOError::errorWithDomain_code_userInfo(QOSTR("tests"), 5, nullptr);
    // Taken from the error object because its wording is not set by this test. The second
    // comparison repeats the call without an error and must match the static message for the same
    // arguments.
    const TString described(error->localizedDescription());
    EXPECT_EQ(task->GetErrorMessage(-47, error, 2, TRENode(), TString("Report.txt"), 0), described);
    EXPECT_EQ(task->GetErrorMessage(-47, nullptr, 2, TRENode(), TString("Report.txt"), 0),
              TTask::GetStandardErrorMessage(-47, 2, TRENode(), TString("Report.txt"), 0));
    task->HandleCompletedNotification();
}

} // namespace
