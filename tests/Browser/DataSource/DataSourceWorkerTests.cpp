// The data source's worker queue and its main-thread hand-off: the busy notification a turn
// after each transition, the change notification posted at once after the write lock is
// released and in the common modes, only for a change that was applied, a main thread that
// waits by draining the callback queue, the drain's re-entry guard, flushing, and the teardown.
#include "tests/Browser/DataSource/DataSourceTestSupport.h"

#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/CallOnMainThread.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace dstest;

namespace {

class DataSourceWorker : public DataSourceTest {};

// Records where it is destroyed.
struct DestructionProbe {
    std::atomic<bool>* done;
    std::atomic<uint32_t>* qos;
    std::atomic<bool>* onMain;
    ~DestructionProbe() {
        QODispatchQueue* queue = QODispatchQueue::currentQueue();
        *qos = queue ? queue->qosClass() : 0;
        *onMain = IsMainThread();
        *done = true;
    }
};

TEST_F(DataSourceWorker, OneSerialUserInteractiveWorkerAndReplacedDataEndsOnDefaultQueues) {
    RV_TBrowserViewDataSource* ds = Make();
    QODispatchQueue* worker = ds->workerQueueForTesting();
    EXPECT_STREQ(worker->label(), "TBrowserViewDataSource");
    EXPECT_TRUE(worker->isSerial());
    EXPECT_EQ(worker->qosClass(), kQOQoSClassUserInteractive);
    EXPECT_EQ(worker->relativePriority(), -1);

    std::atomic<bool> done{false};
    std::atomic<uint32_t> qos{0};
    std::atomic<bool> onMain{true};
    std::shared_ptr<DestructionProbe> held(new DestructionProbe{&done, &qos, &onMain});
    bvds_internal::DestroyOnBackgroundQueue(std::move(held));
    ASSERT_TRUE(SpinUntil([&] { return done.load(); }));
    EXPECT_EQ(qos.load(), 0x15u);
    EXPECT_FALSE(onMain.load());
}

TEST_F(DataSourceWorker, TheBusyNotificationComesATurnAfterEachTransition) {
    fDir.tree({"a"});
    RV_TBrowserViewDataSource* ds = Make();
    Recorder recorder(ds);
    ds->openContainerNodes({OpenRequest(nodetest::NodeAt(fDir.path()))});
    // Busy at once, but the notification waits for the run loop.
    EXPECT_TRUE(ds->isBusy());
    EXPECT_TRUE(recorder.busyStates.empty());
    ASSERT_TRUE(WaitIdle(ds));
    // 0→1 and 1→0, one notification each; the last is read after the count returned to 0. The
    // last transition may be made on the worker, which posts its notification just after: it is
    // awaited.
    ASSERT_TRUE(SpinUntil([&] { return recorder.busyStates.size() >= 2; }));
    rovantest::DrainMainRunLoop();
    ASSERT_EQ(recorder.busyStates.size(), 2u);
    EXPECT_FALSE(recorder.busyStates.back());
}

TEST_F(DataSourceWorker, TheChangeNotificationComesAfterTheInstallWithTheLockFreeInTheCommonModesTsan) {
    fDir.tree({"a", "b"});
    RV_TBrowserViewDataSource* ds = Make();
    Recorder recorder(ds);
    const TRENode folder = nodetest::NodeAt(fDir.path());
    std::vector<std::string> seen;
    // Inside the notification the model is readable (the write lock was released) and already
    // holds the change.
    recorder.onChange = [&] { seen = Children(ds, folder); };
    ds->openContainerNodes({OpenRequest(folder)});
    // Served while the main loop runs in another mode of the common set.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !recorder.changes.empty(); }, 20.0,
                                                kQOModalPanelRunLoopMode));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(WaitIdle(ds));
}

TEST_F(DataSourceWorker, AMainThreadWaitingByDrainingTheCallbackQueueNeverDeadlocksTsan) {
    fDir.tree({"a", "b", "c"});
    RV_TBrowserViewDataSource* ds = Make();
    const TRENode folder = nodetest::NodeAt(fDir.path());
    ds->openContainerNodes({OpenRequest(folder)});
    // The main thread does not serve its run loop: the worker's install runs only because the
    // waiting main thread drains the callback queue, as the first-population wait does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool populated = false;
    while (!populated && std::chrono::steady_clock::now() < deadline) {
        ds->handlePendingCallBacks(250);
        StQOReadLock lock(ds);
        populated = ds->isContainerNode(folder) && ds->containerNodeIsPopulated(folder);
    }
    ASSERT_TRUE(populated);
    EXPECT_EQ(Children(ds, folder), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(WaitIdle(ds));
}

TEST_F(DataSourceWorker, DrainingFromInsideADrainedClosureReturnsAtOnce) {
    RV_TBrowserViewDataSource* ds = Make();
    std::vector<std::string> ran;
    rstd::unique_function<void()> inner([&] { ran.push_back("inner"); });
    rstd::unique_function<void()> outer([&] {
        ran.push_back(ds->handlingPendingCallbacks() ? "outer while draining" : "outer");
        // Does nothing: the drain in progress runs the next closure itself.
        ds->handlePendingCallBacks(0);
        ran.push_back("after nested drain");
    });
    // Queued from another thread, so the main thread's drains are the only ones that run them.
    std::thread([&] {
        ds->callOnMainThread(&outer);
        ds->callOnMainThread(&inner);
    }).join();
    ds->handlePendingCallBacks(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"outer while draining", "after nested drain", "inner"}));
    EXPECT_FALSE(ds->handlingPendingCallbacks());
    rovantest::DrainMainRunLoop(); // the posted drains find the queue empty
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(DataSourceWorker, OnlyAnAppliedChangeIsAnnouncedAndEveryRecordEndsTsan) {
    RV_TBrowserViewDataSource* ds = Make();
    Recorder recorder(ds);
    const TRENode folder = nodetest::NodeAt(fDir.path());
    struct Case {
        bool applies;
        size_t notifications;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        recorder.Clear();
        TQORef<RV_TBVDSChangedNotificationData> data = AdoptQORef(new RV_TBVDSChangedNotificationData);
        TDataSourceChangeBatch batch;
        batch[folder].isFullyPopulated = true;
        data->mutableDataSourceChangedList().push_back(batch);
        std::atomic<bool> done{false};
        bool installRanOnMain = false;
        std::thread worker([&] {
            RV_TBrowserViewDataSource::ModifyDataSourceOnMainThreadSync(ds, data.get(), [&] {
                installRanOnMain = IsMainThread();
                return c.applies;
            });
            done = true;
        });
        ASSERT_TRUE(SpinUntil([&] { return done.load(); }));
        worker.join();
        EXPECT_TRUE(installRanOnMain);
        EXPECT_EQ(recorder.changes.size(), c.notifications) << c.applies;
        // Cleared and let go on a background queue after the post, announced or not.
        TQOWeakPtr<RV_TBVDSChangedNotificationData> weak(data.get());
        data = nullptr;
        EXPECT_TRUE(SpinUntil([&] { return weak.Expired(); })) << c.applies;
    }
}

TEST_F(DataSourceWorker, AChangeTornDownBeforeItsInstallPostsNothingTsan) {
    fDir.tree({"a"});
    RV_TBrowserViewDataSource* ds = Make();
    const TRENode folder = nodetest::NodeAt(fDir.path());
    Open(ds, folder);
    Recorder recorder(ds);
    TQOWeakPtr<RV_TBrowserViewDataSource> weak(ds);
    bool functorRan = false;
    // The functor edits the copy, then the data source is torn down before the install.
    ds->_modifyChildrenOfContainerAsync_withUnlockedFunctor(
        folder, [&, weak](const TAlwaysVisibleNodeSet&, TNodeToChildrenDataMap& entries, TGroupModeData&,
                          TDataSourceChangeList& changes, bool, bool) {
            functorRan = true;
            entries.at(folder).isFullyPopulated = false;
            changes.emplace_back()[folder].removedNodes = entries.at(folder).sortedChildren.Order();
            CallOnMainThreadHelper(
                [weak] {
                    if (TQORef<RV_TBrowserViewDataSource> self = weak.LockRef()) self->aboutToTearDown();
                },
                false);
        });
    ASSERT_TRUE(WaitIdle(ds));
    EXPECT_TRUE(functorRan);
    EXPECT_TRUE(recorder.changes.empty());
    StQOReadLock lock(ds);
    EXPECT_FALSE(ds->isContainerNode(folder));
}

TEST_F(DataSourceWorker, AChangeForAContainerThatIsNotOpenIsDropped) {
    RV_TBrowserViewDataSource* ds = Make();
    Recorder recorder(ds);
    bool functorRan = false;
    ds->_modifyChildrenOfContainerAsync_withUnlockedFunctor(
        nodetest::NodeAt(fDir.path()),
        [&](const TAlwaysVisibleNodeSet&, TNodeToChildrenDataMap&, TGroupModeData&, TDataSourceChangeList&,
            bool, bool) { functorRan = true; });
    ASSERT_TRUE(WaitIdle(ds));
    EXPECT_FALSE(functorRan);
    EXPECT_TRUE(recorder.changes.empty());
}

TEST_F(DataSourceWorker, AFirstPopulationKeepsTheContainerBusyUntilItsOpenSyncCompletes) {
    fDir.tree({"a"});
    RV_TBrowserViewDataSource* ds = Make();
    const TRENode folder = nodetest::NodeAt(fDir.path());
    Open(ds, folder);
    // Completed directly, and through the container's own 'fpau' change.
    ds->delayNodeEventHandling(60); // only the calls below reach the data source
    for (const bool throughChange : {false, true}) {
        const std::string added = throughChange ? "c" : "b";
        fDir.file(added);
        // The library knows of the new child before the re-listing runs.
        ASSERT_TRUE(SpinUntil([&] {
            TRENodeIterator iterator(*ds->nodeObserver(), folder, 0);
            return TRENodeVector(iterator).size() == (throughChange ? 3u : 2u);
        }));
        ds->coalescingNodeObserver_openSyncStarted(nullptr, &folder);
        ASSERT_TRUE(SpinUntil([&] {
            StQOReadLock lock(ds);
            return !ds->containerNodeIsPopulated(folder);
        }));
        rovantest::SpinMainRunLoopFor(0.05);
        EXPECT_TRUE(ds->isBusy()) << throughChange;
        if (throughChange) {
            const TNodeChanges changes{{folder, 'fpau'}};
            ds->coalescingNodeObserver_nodesChanged_inObservedNode(nullptr, &changes, &folder);
        } else {
            ds->coalescingNodeObserver_openSyncCompleted(nullptr, &folder);
        }
        ASSERT_TRUE(WaitIdle(ds)) << throughChange;
        StQOReadLock lock(ds);
        EXPECT_TRUE(ds->containerNodeIsPopulated(folder)) << throughChange;
        // The completion re-lists the container.
        EXPECT_TRUE(ds->isNode_childOfContainerNode(nodetest::NodeAt(fDir / added), folder)) << throughChange;
    }
    ds->cancelDelayedNodeEventHandling();
}

TEST_F(DataSourceWorker, FlushCompletionRunsAfterThePendingChangesAndNeverOnceTornDown) {
    fDir.tree({"a"});
    RV_TBrowserViewDataSource* ds = Make();
    const TRENode folder = nodetest::NodeAt(fDir.path());
    Open(ds, folder);
    ds->delayNodeEventHandling(60); // nothing is delivered on its own
    fDir.file("b");
    // Wait for the event to reach the observer's pending batch.
    rovantest::SpinMainRunLoopFor(0.3);
    TNodeEventHandler::HandleNodeEvents();
    std::vector<std::string> atCompletion;
    bool completed = false;
    rstd::unique_function<void()> completion([&] {
        completed = true;
        atCompletion = Children(ds, folder);
    });
    ds->cancelDelayedNodeEventHandling();
    ds->flushPendingEvents(&completion);
    EXPECT_FALSE(completion); // taken over
    ASSERT_TRUE(SpinUntil([&] { return completed; }));
    EXPECT_EQ(atCompletion, (std::vector<std::string>{"a", "b"}));

    bool lateCompletion = false;
    rstd::unique_function<void()> late([&] { lateCompletion = true; });
    ds->aboutToTearDown();
    ds->flushPendingEvents(&late);
    ASSERT_TRUE(WaitIdle(ds));
    EXPECT_FALSE(lateCompletion);
}

TEST_F(DataSourceWorker, TeardownEmptiesTheModelStopsObservingAndEndsBusyTsan) {
    fDir.tree({"a", "sub/", "sub/b"});
    RV_TBrowserViewDataSource* ds = Make();
    const TRENode folder = nodetest::NodeAt(fDir.path());
    const TRENode sub = nodetest::NodeAt(fDir / "sub");
    ds->openContainerNodes({OpenRequest(folder), OpenRequest(sub)});
    ASSERT_TRUE(WaitIdle(ds));
    Recorder recorder(ds);
    ds->aboutToTearDown();
    EXPECT_TRUE(ds->isTornDown());
    ASSERT_TRUE(WaitIdle(ds));
    EXPECT_EQ(ds->busyStateRefCountForTesting(), 0u);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(ds->nodeObserver()->GetObservedNodeOptions(folder), 0u);
    EXPECT_EQ(ds->nodeObserver()->GetObservedNodeOptions(sub), 0u);
    {
        StQOReadLock lock(ds);
        EXPECT_FALSE(ds->isContainerNode(folder));
        EXPECT_FALSE(ds->isContainerNode(sub));
    }
    // A close returns at once; an open changes nothing.
    ds->closeContainerNodes({{folder, 0x3}});
    EXPECT_FALSE(ds->isBusy());
    ds->openContainerNodes({OpenRequest(folder)});
    ASSERT_TRUE(WaitIdle(ds));
    EXPECT_TRUE(recorder.changes.empty());
    StQOReadLock lock(ds);
    EXPECT_FALSE(ds->isContainerNode(folder));
}

// Settings written on the main thread while worker steps read them, and the always-visible set
// replaced while steps copy it.
TEST_F(DataSourceWorker, SettingsAndTheAlwaysVisibleSetChangeWhileStepsReadThemTsan) {
    fDir.tree({"a", "b", "c"});
    RV_TBrowserViewDataSource* ds = Make();
    const TRENode folder = nodetest::NodeAt(fDir.path());
    Open(ds, folder);
    const TRENode a = nodetest::NodeAt(fDir / "a");
    for (int i = 0; i < 20; ++i) {
        ds->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler(i % 2 ? 'modd' : 'dnam',
                                                                           i % 3 != 0, i % 2 == 0, {});
        ds->setCheckChildrenForTags(i % 2 == 0);
        ds->setAlwaysVisibleNodes(i % 2 ? TRENodeVector{a} : TRENodeVector{});
        ds->openContainerNodes({OpenRequest(nodetest::NodeAt(fDir.path()))});
        rovantest::DrainMainRunLoop();
    }
    ASSERT_TRUE(WaitIdle(ds));
    ds->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', true, false, {});
    ASSERT_TRUE(WaitIdle(ds));
    EXPECT_EQ(Children(ds, folder), (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
