/*
 * Exercises three kinds of scope guard: one freezes screen updates, one opens a layer transaction
 * and one opens an animation group. Each changes state that lies outside the guard, namely the
 * current backend's freeze count, the current transaction or the current animation context, and
 * the tests check that this state is restored when the guard ends. Completions, time-outs and
 * flushes arrive through the main run loop, so the tests drain or spin it before they look at
 * results. The freeze and group tests run on a fake clock, which the fixtures install first and
 * remove last.
 */
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Shared/Tavin/StLYTransaction.h"
#include "Shared/Tavin/TDisableScreenUpdates.h"

#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using rovantest::DrainMainRunLoop;
using rovantest::SpinMainRunLoopFor;

// -- Freezing screen updates, on the fake clock and a backend of the test's own.

class TavinDrawingFreeze : public rovantest::FakeClockTest {
protected:
    // The base class goes first so that the fake clock is in place before anything can schedule a
    // time-out. SetCurrent gets a plain pointer, and the fixture keeps ownership of the backend.
    void SetUp() override {
        FakeClockTest::SetUp();
        fBackend = std::make_unique<QOOffscreenBackend>();
        QOBackend::SetCurrent(fBackend.get());
    }
    // The order matters. Queued work may still call the backend, so it is drained while the
    // backend is current. The current pointer is then cleared before the object is destroyed, and
    // the clock goes last.
    void TearDown() override {
        DrainMainRunLoop();
        QOBackend::SetCurrent(nullptr);
        fBackend.reset();
        FakeClockTest::TearDown();
    }
    // Counts the freezes still in force, so nested ones add up and 0 means that updates run
    // normally.
    size_t Freezes() const { return fBackend->screenUpdatesDisableCount(); }

    static TAutoRef<QOWindow*> MakeWindow() {
        return TAutoRef<QOWindow*>(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer(
                    QOMakeRect(0, 0, 200, 100), QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
    }

    QOAutoreleasePool fPool;
    std::unique_ptr<QOOffscreenBackend> fBackend;
};

TEST_F(TavinDrawingFreeze, ScopeGuardFreezesForItsLifetime) {
    // Confirms that the guards act on the same backend whose count the tests read.
    EXPECT_EQ(KCGSDefault(), fBackend.get());
    {
        StDisableScreenUpdates outer;
        {
            StDisableScreenUpdates inner;
            EXPECT_EQ(Freezes(), 2u);
        }
        EXPECT_EQ(Freezes(), 1u);
        EXPECT_TRUE(fBackend->updatesFrozen());
    }
    EXPECT_FALSE(fBackend->updatesFrozen());
}

// Make must refuse such input with null and leave the count untouched, since without a result the
// caller would have nothing to end a freeze with. The limits are strict: 0 is refused for the
// time-out and for the width alike.
TEST_F(TavinDrawingFreeze, NothingIsFrozenWithoutATimeOutOrAnArea) {
    auto window = MakeWindow();
    struct Case {
        const char* what;
        QORect rect;
        double timeout;
    } cases[] = {
        {"zero time-out", QOMakeRect(0, 0, 10, 10), 0},
        {"negative time-out", QOMakeRect(0, 0, 10, 10), -1},
        {"zero width", QOMakeRect(0, 0, 0, 10), 0.5},
        {"negative height", QOMakeRect(0, 0, 10, -10), 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TDisableScreenUpdatesInWindow::Make(window, c.rect, c.timeout), nullptr) << c.what;
        EXPECT_EQ(Freezes(), 0u) << c.what;
    }
}

TEST_F(TavinDrawingFreeze, TimeOutEndsAFreezeNobodyEnded) {
    auto window = MakeWindow();
    auto freeze = TDisableScreenUpdatesInWindow::Make(window, QOMakeRect(10, 10, 50, 20), 0.5);
    ASSERT_NE(freeze, nullptr);
    EXPECT_EQ(Freezes(), 1u);
    // 0.45 s is just short of the 0.5 s time-out. The next 0.1 s brings the total to 0.55 s and
    // passes it.
    SpinMainRunLoopFor(0.45);
    EXPECT_EQ(Freezes(), 1u);
    SpinMainRunLoopFor(0.1);
    EXPECT_EQ(Freezes(), 0u);
    freeze.reset(); // releasing afterwards resumes nothing a second time
    EXPECT_EQ(Freezes(), 0u);
}

// The other freeze gives a base count of 1. Make raises it to 2, and ending that freeze brings it
// back to 1. If a second Cancel or the late time-out resumed again, the count would leave 1 and
// the other freeze would be lost.
TEST_F(TavinDrawingFreeze, CancelOrReleaseEndsItOnceAndTheTimeOutThenDoesNothing) {
    auto window = MakeWindow();
    struct Case {
        const char* what;
        bool cancel; // else release
    } cases[] = {{"cancel", true}, {"release", false}};
    for (const Case& c : cases) {
        // A freeze of someone else's stays in place throughout.
        StDisableScreenUpdates other;
        auto freeze = TDisableScreenUpdatesInWindow::Make(window, QOMakeRect(0, 0, 10, 10), 0.5);
        ASSERT_NE(freeze, nullptr) << c.what;
        EXPECT_EQ(Freezes(), 2u) << c.what;
        if (c.cancel) {
            freeze->Cancel();
            freeze->Cancel();
        } else {
            freeze.reset();
        }
        EXPECT_EQ(Freezes(), 1u) << c.what;
        // Runs well past the 0.5 s time-out, so a timer that was still armed would have fired by
        // now.
        SpinMainRunLoopFor(1.0);
        EXPECT_EQ(Freezes(), 1u) << c.what;
    }
    // In the cancel pass the freeze object is destroyed after Cancel, at the end of the loop body,
    // and that must not resume updates again either.
    EXPECT_EQ(Freezes(), 0u);
}

TEST_F(TavinDrawingFreeze, TheAreaIsFlushedOnceEarlierDrawingHasArrived) {
    auto window = MakeWindow();
    window->orderFront(nullptr);
    // Showing the window may flush as well, so the records are emptied to leave only what the
    // freeze causes.
    fBackend->clearRecords();
    const QORect area = QOMakeRect(5, 6, 70, 30);
    auto freeze = TDisableScreenUpdatesInWindow::Make(window, area, 0.5);
    EXPECT_TRUE(fBackend->flushes().empty()); // not before the barrier
    // The flush waits for a barrier that is handled on the run loop, which is why it shows up only
    // after this.
    DrainMainRunLoop();
    ASSERT_EQ(fBackend->flushes().size(), 1u);
    EXPECT_EQ(fBackend->flushes()[0].windowNumber, window->windowNumber());
    EXPECT_EQ(fBackend->flushes()[0].rect, area);
    EXPECT_EQ(Freezes(), 1u); // the flush does not end the freeze
    window->orderOut(nullptr);
}

TEST_F(TavinDrawingFreeze, AWindowGoneBeforeTheBarrierIsNotFlushed) {
    // Declared outside the block so that the freeze outlives the window. It must not keep the
    // window alive itself.
    std::shared_ptr<TDisableScreenUpdatesInWindow> freeze;
    {
        // An inner pool, so that autoreleased references to the window end with the block and not
        // with the fixture's pool.
        QOAutoreleasePool pool;
        auto window = MakeWindow();
        freeze = TDisableScreenUpdatesInWindow::Make(window, QOMakeRect(0, 0, 10, 10), 0.5);
    }
    DrainMainRunLoop();
    EXPECT_TRUE(fBackend->flushes().empty());
}

// -- Layer transactions.

TEST(TavinDrawingTransaction, DefaultTransactionShowsChangesAtOnce) {
    QOAutoreleasePool pool;
    {
        StLYTransaction transaction;
        EXPECT_TRUE(QOTransaction::isExplicitTransactionOpen());
        EXPECT_EQ(QOTransaction::animationDuration(), 0);
        EXPECT_TRUE(QOTransaction::disableActions());
    }
    EXPECT_FALSE(QOTransaction::isExplicitTransactionOpen());
}

// The steps 1, 10 and 100 make the sum show which completions ran. After the first block it is 1.
// The replacement adds 100 and gives 101, where 111 would mean that the replaced one ran too.
// Clearing the completion leaves 101.
TEST(TavinDrawingTransaction, CompletionRunsAfterTheCommitUnlessEmptyOrCleared) {
    QOAutoreleasePool pool;
    int runs = 0;
    // Read beforehand, so the comparison does not depend on a particular default duration.
    const double durationOutside = QOTransaction::animationDuration();
    {
        StLYTransaction transaction([&] { ++runs; });
        // Duration and actions stay as they were.
        EXPECT_EQ(QOTransaction::animationDuration(), durationOutside);
        EXPECT_FALSE(QOTransaction::disableActions());
    }
    DrainMainRunLoop();
    EXPECT_EQ(runs, 1);

    { StLYTransaction transaction{std::function<void()>()}; }
    DrainMainRunLoop(); // commits without a completion

    {
        StLYTransaction transaction([&] { runs += 10; });
        // A static call that acts on the innermost open transaction, so it has to come while the
        // guard is still in scope.
        StLYTransaction::SetCompletionFunc([&] { runs += 100; });
    }
    DrainMainRunLoop();
    EXPECT_EQ(runs, 101);

    {
        StLYTransaction transaction([&] { runs += 10; });
        StLYTransaction::SetCompletionFunc({});
    }
    DrainMainRunLoop();
    EXPECT_EQ(runs, 101);
}

// -- Animation groups, on the fake clock.

class TavinDrawingGrouper : public rovantest::FakeClockTest {
protected:
    void TearDown() override {
        // Pending animation work is finished while the fake clock is still installed.
        DrainMainRunLoop();
        FakeClockTest::TearDown();
    }
    QOAutoreleasePool fPool;
};

TEST_F(TavinDrawingGrouper, DurationDecidesImplicitAnimation) {
    struct Case {
        double duration;
        bool flag;
        double expectedDuration;
        bool expectedImplicit;
    } cases[] = {
        {0.3, true, 0.3, true},
        {0.3, false, 0.3, false},
        {0, true, 0, false},
        // A negative duration keeps what the enclosing group (0.7 s, implicit) hands down.
        {-1, false, 0.7, true},
    };
    for (const Case& c : cases) {
        StCoreAnimationGrouper outer(0.7, {}, true);
        {
            StCoreAnimationGrouper group(c.duration, {}, c.flag);
            QOAnimationContext* context = QOAnimationContext::currentContext();
            EXPECT_EQ(context->duration(), c.expectedDuration) << c.duration;
            EXPECT_EQ(context->allowsImplicitAnimation(), c.expectedImplicit) << c.duration;
            EXPECT_FALSE(context->completionHandler()) << c.duration;
        }
    }
    // Depth is compared with this starting value, so the check does not assume that no group is
    // open.
    const size_t depth = QOAnimationContext::groupingDepth();
    {
        StCoreAnimationGrouper top(-1, {}, true);
        EXPECT_EQ(QOAnimationContext::groupingDepth(), depth + 1);
        // With no enclosing group set up by the test, a negative duration leaves the context's
        // defaults, 0.25 s and no implicit animation, although the flag passed is true.
        EXPECT_EQ(QOAnimationContext::currentContext()->duration(), 0.25);
        EXPECT_FALSE(QOAnimationContext::currentContext()->allowsImplicitAnimation());
    }
    EXPECT_EQ(QOAnimationContext::groupingDepth(), depth);
}

TEST_F(TavinDrawingGrouper, ZeroDurationChangesHappenAtOnce) {
    TAutoRef<QOView*> view((new QOView)->initWithFrame(QOMakeRect(0, 0, 10, 10)));
    {
        StCoreAnimationGrouper group(0, {}, true);
        // The size is checked without spinning the run loop, so even a change put off to the next
        // turn would fail.
        view->animator()->setFrameSize({80, 20});
        EXPECT_EQ(view->frame().size, QOMakeSize(80, 20));
    }
}

TEST_F(TavinDrawingGrouper, CompletionRunsWhenTheGroupsAnimationsEnd) {
    TAutoRef<QOView*> view((new QOView)->initWithFrame(QOMakeRect(0, 0, 10, 10)));
    int completions = 0;
    {
        // The completion captures a local by reference and runs after the guard has ended, so the
        // counter is declared outside the block and outlives it.
        StCoreAnimationGrouper group(
            0.3, [&] { ++completions; }, true);
        view->animator()->setFrameSize({80, 20});
    }
    EXPECT_EQ(completions, 0); // not when the guard ends
    // At 0.2 s of 0.3 s the view is still on its way. The second 0.2 s makes 0.4 s and passes the
    // end.
    SpinMainRunLoopFor(0.2);
    EXPECT_EQ(completions, 0);
    EXPECT_NE(view->frame().size, QOMakeSize(80, 20));
    SpinMainRunLoopFor(0.2);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(view->frame().size, QOMakeSize(80, 20));
    // More time must not run the completion a second time.
    SpinMainRunLoopFor(1);
    EXPECT_EQ(completions, 1);
}

TEST_F(TavinDrawingGrouper, SettersChangeTheCurrentGroup) {
    int completions = 0;
    {
        StCoreAnimationGrouper group(0.2, {}, false);
        // Fetched once and kept, so that the checks below show the static setters changing this
        // very group.
        QOAnimationContext* context = QOAnimationContext::currentContext();

        StCoreAnimationGrouper::SetTimingFunction(TString(QOSTR("easeInEaseOut")));
        EXPECT_EQ(context->timingFunction(),
                  QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionEaseInEaseOut));
        StCoreAnimationGrouper::SetTimingFunction(TString(QOSTR("")));
        EXPECT_EQ(context->timingFunction(), nullptr);
        QOMediaTimingFunction* custom = QOMediaTimingFunction::functionWithControlPoints(0.1, 0.2, 0.3, 0.4);
        StCoreAnimationGrouper::SetTimingFunction(custom);
        EXPECT_EQ(context->timingFunction(), custom);

        StCoreAnimationGrouper::SetAllowsImplicitAnimation(true);
        EXPECT_TRUE(context->allowsImplicitAnimation());

        StCoreAnimationGrouper::SetCompletionHandler([&] { ++completions; });
        EXPECT_TRUE(context->completionHandler());
        StCoreAnimationGrouper::SetCompletionHandler({});
        EXPECT_FALSE(context->completionHandler());
    }
    // Longer than the group's 0.2 s, so a completion that had survived the clearing would have
    // run.
    SpinMainRunLoopFor(0.5);
    EXPECT_EQ(completions, 0);
}

TEST_F(TavinDrawingGrouper, ADeletedOwnerClosesTheGroup) {
    const size_t depth = QOAnimationContext::groupingDepth();
    // Held on the heap to show that the group follows the object's lifetime and not a block: it
    // stays open until reset() runs the destructor.
    auto grouper = std::make_unique<StCoreAnimationGrouper>(0.1, std::function<void()>(), true);
    EXPECT_EQ(QOAnimationContext::groupingDepth(), depth + 1);
    grouper.reset();
    EXPECT_EQ(QOAnimationContext::groupingDepth(), depth);
}

} // namespace
