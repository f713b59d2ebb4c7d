/*
 * Checks that the set-up shared by the embeddable views is counted: the first initializeCounted
 * builds the services, later calls only add a user, and the finalizeCounted that removes the last
 * user tears them down. The count is global to the process, so the fixture demands that it starts
 * at zero and brings it back there after each test. One test follows the services' lifetimes
 * through two rounds of set-up; the other uses the same count to predict how many events a drain
 * request posts.
 */
#include "Browser/RVRovanViewGutsController.h"

#include "Browser/RV_RovanURLResolver.h"
#include "Nodes/TBookmarkCreator.h"
#include "Nodes/TNodeResolver.h"
#include "Operations/TUndoableAction.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Shared/TRunAfter.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using rovantest::DrainMainRunLoop;
using rovantest::SpinMainRunLoopUntil;

class RovanViewSetUp : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        rovantest::FakeClockTest::SetUp();
        ASSERT_FALSE(RovanKitInitialized());
    }
    // Finalizes until no user is left, since a failed ASSERT leaves a test early and the drain
    // test ends with two users still counted.
    void TearDown() override {
        while (RovanKitInitialized())
            RVRovanViewGutsController::finalizeCounted();
        DrainMainRunLoop();
        rovantest::FakeClockTest::TearDown();
    }
};

// What the set-up builds: the node resolver, the bookmark creator, the URL resolver and the undo
// manager.
struct Services {
    // The initializers read the singletons when a Services is constructed, so build one only after
    // initializeCounted. Weak pointers keep this snapshot from prolonging the lives it measures.
    std::weak_ptr<TUndoableActionManager> undoManager = TUndoableActionManager::Instance();
    std::weak_ptr<TNodeResolver> nodeResolver = TNodeResolver::Instance();
    std::weak_ptr<TBookmarkCreator> bookmarkCreator = TBookmarkCreator::Instance();
    // Held strongly, unlike the others: the resolver must outlive the tear-down to answer
    // isTornDown, and its address cannot be reused while the third view's resolver is compared
    // with it.
    TQORef<RV_RovanURLResolver> urlResolver = RV_RovanURLResolver::resolver();
};

TEST_F(RovanViewSetUp, TwoViewsSetUpOnceAndTearDownOnceAndAThirdSetsUpAgain) {
    RVRovanViewGutsController::initializeCounted(); // the first view
    const Services first;
    ASSERT_FALSE(first.nodeResolver.expired());
    ASSERT_FALSE(first.bookmarkCreator.expired());
    ASSERT_FALSE(first.undoManager.expired());
    RVRovanViewGutsController::initializeCounted(); // the second, while the first lives
    // The pointer from lock() is a temporary, gone at the end of the statement, so it cannot delay
    // the expiry checked below.
    EXPECT_EQ(TUndoableActionManager::Instance(), first.undoManager.lock());
    EXPECT_EQ(TNodeResolver::Instance(), first.nodeResolver.lock());
    EXPECT_EQ(TBookmarkCreator::Instance(), first.bookmarkCreator.lock());
    EXPECT_EQ(RV_RovanURLResolver::resolver(), first.urlResolver.get());

    RVRovanViewGutsController::finalizeCounted();
    EXPECT_FALSE(first.nodeResolver.expired());
    EXPECT_FALSE(first.urlResolver->isTornDown());

    RVRovanViewGutsController::finalizeCounted(); // the last one goes
    EXPECT_TRUE(first.nodeResolver.expired());
    EXPECT_TRUE(first.bookmarkCreator.expired());
    EXPECT_FALSE(TNodeResolver::Instance());
    EXPECT_TRUE(first.undoManager.expired()) << "the global holds it weakly";
    EXPECT_FALSE(TUndoableActionManager::Instance());
    EXPECT_TRUE(first.urlResolver->isTornDown());

    RVRovanViewGutsController::initializeCounted(); // a third view
    const Services third;
    EXPECT_TRUE(TNodeResolver::Instance());
    EXPECT_TRUE(TBookmarkCreator::Instance());
    EXPECT_TRUE(TUndoableActionManager::Instance());
    EXPECT_NE(third.urlResolver.get(), first.urlResolver.get());
    EXPECT_FALSE(third.urlResolver->isTornDown());
    RVRovanViewGutsController::finalizeCounted();
    EXPECT_FALSE(RovanKitInitialized());
}

TEST_F(RovanViewSetUp, TheDrainPostsOneToolkitEventPerUserAndNoneWhenNotSetUp) {
    QOApplication* app = QOApplication::sharedApplication();
    DrainMainRunLoop();
    ASSERT_EQ(app->_queuedEventCount(), 0u);

    RVRovanViewGutsController::triggerAutoreleasePoolsToDrain();
    EXPECT_EQ(app->_queuedEventCount(), 0u);

    for (int i = 0; i < 3; ++i)
        RVRovanViewGutsController::initializeCounted();
    RVRovanViewGutsController::triggerAutoreleasePoolsToDrain();
    ASSERT_EQ(app->_queuedEventCount(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Dequeuing removes the event, so the queue is empty before the off-thread count.
        QOEvent* event = app->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskAny, 0,
                                                                             kQODefaultRunLoopMode, true);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->type(), QOEventTypeToolkitDefined);
        EXPECT_EQ(event->subtype(), 6);
        EXPECT_EQ(event->windowNumber(), 0);
    }

    // Called off the main thread, the events are posted on the main thread (served here in the
    // tracking mode, where the application does not dispatch queued events).
    RVRovanViewGutsController::finalizeCounted();
    // Three set-ups less one finalize leave two users, hence two events. The main thread blocks in
    // join, so the call must return without waiting for it.
    std::thread other([] { RVRovanViewGutsController::triggerAutoreleasePoolsToDrain(); });
    other.join();
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return app->_queuedEventCount() == 2; }, 10.0,
                                     kQOEventTrackingRunLoopMode));
    // The application's own dispatch in the default mode takes them.
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return app->_queuedEventCount() == 0; }));
}

} // namespace
