// Run loops: modes and nested runs, performs, delayed performs, timers and the fake clock.
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace rovantest;

namespace {

// Checks four parts of the run loop: the block wrapper that holds queued work, the modes that
// decide which items a run serves, immediate and delayed performs, and timers. A recording target
// notes the selector, argument, thread and mode of its calls, and the assertions read that log.
// Tests on the fake-clock fixture queue work, move the clock by hand and then run or drain the
// main loop, so due times come without waiting. Tests with a second thread use atomics, semaphores
// and joins to fix the order in which the two sides act.
const char* const kPrivateMode = "RunLoopTestsPrivateMode";

// A target that records the selectors performed on it, with their arguments and threads.
class RunLoopProbe : public QOObject {
    QO_CLASS(RunLoopProbe, QOObject)
public:
    // A null argument is logged as 0. The keys passed in these tests have the values 1 and 2,
    // which are also their hashes, so 0 in the log stands for null.
    void ping(QOObject* argument) { record("ping:", argument ? argument->hash() : 0); }
    void pingValue(long value) { record("pingValue:", static_cast<size_t>(value)); }
    // A timer's action: records the value of the timer's user information.
    void timerFired(QOObject* timer) {
        // The action receives the timer itself, so the label has to come from its user
        // information: a timer made with a key of value 3 logs 3.
        QOObject* info = static_cast<QOTimer*>(timer)->userInfo();
        record("timerFired:", info ? info->hash() : 0);
    }
    // Records before stopping, so the logged mode is that of the run being ended. It stops the
    // loop of the thread that performs it.
    void stopLoop(QOObject*) {
        record("stopLoop:", 0);
        QORunLoop::currentRunLoop()->stop();
    }

    struct Call {
        std::string selector;
        size_t argument;
        std::thread::id thread;
        std::string mode;
    };
    // Returns a copy made under the lock, so a caller can walk the result while another thread is
    // still adding calls.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> g(fLock);
        return fCalls;
    }
    size_t count() {
        std::lock_guard<std::mutex> g(fLock);
        return fCalls.size();
    }

private:
    void record(const char* sel, size_t arg) {
        // Outside a run the current mode is null, as when a timer is fired by hand. It is stored
        // as an empty string because std::string cannot be built from a null pointer.
        const char* mode = QORunLoop::currentRunLoop()->currentMode();
        std::lock_guard<std::mutex> g(fLock);
        fCalls.push_back({sel, arg, std::this_thread::get_id(), mode ? mode : ""});
    }
    // Guards fCalls: the worker-thread test records on one thread while the main thread reads the
    // count.
    std::mutex fLock;
    std::vector<Call> fCalls;
};

// The strings in this table are the ones the tests pass to QOSel, so a changed selector has to
// change in both places.
QO_DEFINE_CLASS(RunLoopProbe, QOObject)
QO_METHOD(ping, "ping:")
QO_METHOD(pingValue, "pingValue:")
QO_METHOD(stopLoop, "stopLoop:")
QO_METHOD(timerFired, "timerFired:")
QO_END_CLASS

// An object argument that compares by value, to show that cancelling matches arguments by equality.
class RunLoopKey : public QOObject {
    QO_CLASS(RunLoopKey, QOObject)
public:
    // Returns this so that NewKey can create, initialise and adopt the key in one expression.
    RunLoopKey* initWithValue(int v) {
        fValue = v;
        return this;
    }
    bool isEqual(const QOObject* other) const override {
        // The null test comes before the class test, and an object of another class becomes
        // nullptr, so both compare unequal without a wrong cast.
        auto* k = other && other->isKindOfClass(RunLoopKey::Class()) ? static_cast<const RunLoopKey*>(other)
                                                                     : nullptr;
        return k && k->fValue == fValue;
    }
    // Equal keys have equal hashes, as isEqual requires. The value also serves as a readable label
    // in the probe's log.
    size_t hash() const override { return static_cast<size_t>(fValue); }

private:
    int fValue = 0;
};

QO_DEFINE_CLASS(RunLoopKey, QOObject)
QO_END_CLASS

QOStrong<RunLoopProbe> NewProbe() {
    // Adopt takes over the reference that new produced instead of adding one. An extra reference
    // would keep the probe alive and break the tests that expect a weak pointer to empty.
    return QOStrong<RunLoopProbe>::Adopt(new RunLoopProbe);
}

QOStrong<RunLoopKey> NewKey(int v) {
    return QOStrong<RunLoopKey>::Adopt((new RunLoopKey)->initWithValue(v));
}

// A GLib source of the default priority (the priority GIO and D-Bus replies come at).
void AddGLibSource(gboolean* ran) {
    // The priority is given explicitly because g_idle_add would use the lower idle priority. The
    // flag behind ran must outlive the source, since the callback writes through it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            *static_cast<gboolean*>(p) = TRUE;
            // Removes the source after one call, so it does not write to the test's local flag on
            // later turns.
            return G_SOURCE_REMOVE;
        },
        ran, nullptr);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class RunLoopFakeClock : public FakeClockTest {};

} // namespace

// ---------------------------------------------------------------------------------------------
// Blocks: a small callable is kept inside the block, a large one allocated; either way it runs
// once per call and ends exactly once, however often the block is moved.

// Counts the ends of the callables' state.
struct BlockState {
    explicit BlockState(int* ends) : fEnds(ends) {}
    // Empties the source, so a state that was moved from does not count an end. Without this every
    // move of a block would raise the count.
    BlockState(BlockState&& other) noexcept : fEnds(std::exchange(other.fEnds, nullptr)) {}
    // With copying deleted, the test compiles only if QOBlock can hold a callable that can be
    // moved but not copied.
    BlockState(const BlockState&) = delete;
    ~BlockState() {
        if (fEnds) ++*fEnds;
    }
    int* fEnds;
};

TEST(RunLoopBlock, SmallAndLargeCallablesMoveRunAndEndOnce) {
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "small");
        int ends = 0;
        int calls = 0;
        {
            QOBlock block;
            if (large) {
                // Captured by value, the 64 bytes make the closure large. They are zero, so adding
                // padding[0] leaves each call worth exactly 1.
                char padding[64] = {};
                block = QOBlock([state = BlockState(&ends), &calls, padding] { calls += 1 + padding[0]; });
            } else {
                block = QOBlock([state = BlockState(&ends), &calls] { ++calls; });
            }
            // The temporaries used to build the block are gone by now, and their destruction must
            // not have counted as an end.
            EXPECT_EQ(ends, 0);
            QOBlock moved(std::move(block));
            EXPECT_FALSE(block);
            block(); // an empty block does nothing
            QOBlock assigned;
            assigned = std::move(moved);
            assigned();
            assigned();
            // Both calls come from assigned; the call on the emptied block added nothing.
            EXPECT_EQ(calls, 2);
            EXPECT_EQ(ends, 0);
            assigned = QOBlock([] {}); // replacing ends the old callable
            EXPECT_EQ(ends, 1);
        }
        // The count stays at 1 after all three blocks are destroyed: two were left empty by moves,
        // and the third held a callable without a BlockState.
        EXPECT_EQ(ends, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Modes and nested runs

TEST_F(RunLoopFakeClock, ModesNestedModalRunServesCommonItemsOnly) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    std::vector<std::string> ran;
    std::string modeSeen;
    gboolean idleRan = FALSE;

    // Queued first but not served in the modal mode, so it also shows that an item of another mode
    // does not hold up those behind it.
    loop->performInModes([&] { ran.push_back("default-only"); }, kQODefaultRunLoopMode);
    loop->performBlock([&] {
        ran.push_back("common");
        modeSeen = loop->currentMode();
    });
    AddGLibSource(&idleRan);
    auto probe = NewProbe();
    // This timer is what ends the modal run below, which has no time limit and is not asked to
    // return after the first item.
    QOTimer* timer = QOTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
        2.0, probe, QOSel("stopLoop:"), nullptr, false);
    loop->addTimer_forMode(timer, kQORunLoopCommonModes);
    // Advances by exactly the interval, so the timer is already due when the run begins.
    clock().advance(2.0);

    // The timer's action stops the modal run once it has served what is due.
    EXPECT_EQ(loop->runInMode(kQOModalPanelRunLoopMode, kQODistantFuture, false), QORunLoopResult::kStopped);
    EXPECT_EQ(ran, std::vector<std::string>{"common"});
    EXPECT_EQ(modeSeen, kQOModalPanelRunLoopMode);
    EXPECT_TRUE(idleRan) << "GLib sources are served in the common modes";
    ASSERT_EQ(probe->count(), 1u);
    EXPECT_EQ(probe->calls()[0].mode, kQOModalPanelRunLoopMode);
    EXPECT_FALSE(timer->isValid());

    // Back in the default mode, the default-only perform runs.
    DrainMainRunLoop();
    // The common perform appears once: having run in the modal mode, it is not served again in the
    // default mode.
    EXPECT_EQ(ran, (std::vector<std::string>{"common", "default-only"}));
    EXPECT_EQ(loop->currentMode(), nullptr);
}

TEST_F(RunLoopFakeClock, ModesPrivateModeServesOnlyItsOwnItems) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    std::vector<std::string> ran;
    gboolean idleRan = FALSE;
    auto probe = NewProbe();

    loop->performBlock([&] { ran.push_back("common"); });
    loop->performInModes([&] { ran.push_back("private"); }, kPrivateMode);
    AddGLibSource(&idleRan);
    QOTimer* common = QOTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
        1.0, probe, QOSel("pingValue:"), nullptr, false);
    loop->addTimer_forMode(common, kQORunLoopCommonModes);
    // Makes the common-mode timer due before the private run, so its silence there comes from the
    // mode and not from the time.
    clock().advance(1.0);

    // Passing true makes the run return once a source is handled; here that is the private
    // perform, the one queued item this mode serves.
    EXPECT_EQ(loop->runInMode(kPrivateMode, kQODistantFuture, true), QORunLoopResult::kHandledSource);
    EXPECT_EQ(ran, std::vector<std::string>{"private"});
    EXPECT_FALSE(idleRan) << "GLib sources wait outside the common modes";
    EXPECT_EQ(probe->count(), 0u);

    // A nested run in the private mode from inside a common-mode perform, as a modal session of
    // a mode of its own would make it.
    std::string innerMode;
    // Runs inside the drain below. The inner perform is queued for the private mode alone, so
    // innerMode gets a value only if the nested run serves it; the limit of 0 keeps that run from
    // waiting.
    loop->performBlock([&] {
        loop->performInModes([&] { innerMode = loop->currentMode(); }, kPrivateMode);
        loop->runInMode(kPrivateMode, 0, false);
    });
    DrainMainRunLoop();
    EXPECT_EQ(innerMode, kPrivateMode);
    // The common perform held back during the private run was kept, not dropped. The GLib source
    // and the overdue timer are likewise served by this drain.
    EXPECT_EQ(ran, (std::vector<std::string>{"private", "common"}));
    EXPECT_TRUE(idleRan);
    EXPECT_EQ(probe->count(), 1u);
}

TEST(RunLoopModes, CommonSetHoldsTheThreeModes) {
    EXPECT_STREQ(kQODefaultRunLoopMode, "kQODefaultRunLoopMode");
    for (const char* m : {kQODefaultRunLoopMode, kQOEventTrackingRunLoopMode, kQOModalPanelRunLoopMode})
        EXPECT_TRUE(QOIsCommonRunLoopMode(m)) << m;
    EXPECT_FALSE(QOIsCommonRunLoopMode(kPrivateMode));
    QORunLoopModes common = QORunLoopModes::Common();
    EXPECT_TRUE(common.serves(QOSel(kQOEventTrackingRunLoopMode)));
    EXPECT_FALSE(common.serves(QOSel(kPrivateMode)));
}

TEST(RunLoopModes, GioCallbacksArriveDuringTrackingRun) {
    TempDir dir;
    auto path = dir.file("a.txt", "x");
    GFile* file = g_file_new_for_path(path.c_str());
    bool done = false;
    g_file_query_info_async(
        file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer p) {
            GFileInfo* info = g_file_query_info_finish(G_FILE(source), res, nullptr);
            // The information is null when the query fails. The flag is set either way, because
            // the test asks whether the callback arrives and not what it found.
            if (info) g_object_unref(info);
            *static_cast<bool*>(p) = true;
        },
        &done);
    // Spins in the tracking mode, so the reply has to be delivered there; 30 seconds bounds the
    // wait.
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return done; }, 30.0, kQOEventTrackingRunLoopMode));
    g_object_unref(file);
}

// ---------------------------------------------------------------------------------------------
// Performs

TEST(RunLoopPerform, RunsLaterInOrderWithMainQueueItems) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    std::vector<int> order;
    loop->performBlock([&] { order.push_back(1); });
    // Queued between two performs to show that the main queue and the loop's performs share one
    // order.
    QODispatchQueue::mainQueue()->async([&] { order.push_back(2); });
    loop->performBlock([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty()) << "nothing runs inside the call that queued it";
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoopPerform, WakesTheMainLoopFromAnotherThreadTsan) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            loop->performBlock([&] {
                onMain = QOIsMainThread();
                ++ran;
            });
    });
    // A run without a time limit that returns once a perform has been served: only the wake-up
    // of the posting thread can end it.
    while (ran < 50)
        loop->runInMode(kQODefaultRunLoopMode, kQODistantFuture, true);
    poster.join();
    EXPECT_EQ(ran, 50);
    EXPECT_TRUE(onMain);
}

// ---------------------------------------------------------------------------------------------
// Delayed performs

TEST_F(RunLoopFakeClock, DelayedPerformZeroDelayRunsAtALaterTurn) {
    auto probe = NewProbe();
    QOPerformSelector_withObject_afterDelay_inModes(probe, QOSel("pingValue:"), 7, 0.0,
                                                    QORunLoopModes::Common());
    EXPECT_EQ(probe->count(), 0u);
    // Draining without moving the clock is enough: a delay of zero is already due, but it still
    // waits for a turn of the loop.
    DrainMainRunLoop();
    ASSERT_EQ(probe->count(), 1u);
    EXPECT_EQ(probe->calls()[0].argument, 7u);
}

TEST_F(RunLoopFakeClock, DelayedPerformRetainsTargetUntilRunOrCancelled) {
    QOWeak<RunLoopProbe> weakRan, weakCancelled;
    {
        auto ranProbe = NewProbe();
        auto cancelledProbe = NewProbe();
        weakRan = ranProbe.get();
        weakCancelled = cancelledProbe.get();
        // When the scope closes, the test's own references are gone and the pending performs are
        // what keep both probes alive.
        QOPerformSelector_withObject_afterDelay(ranProbe, QOSel("ping:"), nullptr, 3.0);
        QOPerformSelector_withObject_afterDelay(cancelledProbe, QOSel("ping:"), nullptr, 3.0);
    }
    EXPECT_TRUE(weakRan.lock());
    EXPECT_TRUE(weakCancelled.lock());
    // The strong pointer made by lock() lasts until the end of this statement, so the next line
    // can see the target released.
    QOCancelPreviousPerformRequestsWithTarget(weakCancelled.lock());
    EXPECT_FALSE(weakCancelled.lock()) << "cancelling releases the target";
    SpinMainRunLoopFor(3.0);
    EXPECT_FALSE(weakRan.lock()) << "a perform that ran releases its target";
}

TEST_F(RunLoopFakeClock, DelayedPerformCancelMatchesTargetSelectorAndArgument) {
    auto a = NewKey(1);
    // A different object with the same value as a, so a match can come only from isEqual and not
    // from the address.
    auto aEqual = NewKey(1);
    auto b = NewKey(2);
    struct Case {
        const char* name;
        std::function<void(RunLoopProbe*)> cancel;
        // A label is the selector followed by the logged argument, so ping: with the key of value
        // 2 gives "ping:2".
        std::vector<std::string> remaining; // selector/argument labels still run
    };
    // Four performs are queued per case: ping: with 1, 2 and null, and pingValue: with 5.
    // Cancelling ping: with an equal key of value 1 leaves "ping:2", "ping:0" and "pingValue:5".
    const std::vector<Case> cases = {
        {"equal object argument",
         [&](RunLoopProbe* p) {
             QOCancelPreviousPerformRequestsWithTarget_selector_object(p, QOSel("ping:"), aEqual.get());
         },
         {"ping:2", "ping:0", "pingValue:5"}},
        {"no argument matches a null argument",
         [&](RunLoopProbe* p) {
             QOCancelPreviousPerformRequestsWithTarget_selector_object(p, QOSel("ping:"), QOArg());
         },
         {"ping:1", "ping:2", "pingValue:5"}},
        {"scalar argument",
         [&](RunLoopProbe* p) {
             QOCancelPreviousPerformRequestsWithTarget_selector_object(p, QOSel("pingValue:"), 5);
         },
         {"ping:1", "ping:2", "ping:0"}},
        {"other selector cancels nothing",
         [&](RunLoopProbe* p) {
             QOCancelPreviousPerformRequestsWithTarget_selector_object(p, QOSel("stopLoop:"), a.get());
         },
         {"ping:1", "ping:2", "ping:0", "pingValue:5"}},
        {"other target cancels nothing",
         [&](RunLoopProbe*) {
             auto other = NewProbe();
             QOCancelPreviousPerformRequestsWithTarget(other);
         },
         {"ping:1", "ping:2", "ping:0", "pingValue:5"}},
        {"every perform of the target",
         [&](RunLoopProbe* p) { QOCancelPreviousPerformRequestsWithTarget(p); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new probe for each case keeps the calls of one case out of the next one's log.
        auto probe = NewProbe();
        // All four share a delay of one second, so the expected lists also fix that performs due
        // together run in the order they were queued.
        QOPerformSelector_withObject_afterDelay(probe, QOSel("ping:"), a.get(), 1.0);
        QOPerformSelector_withObject_afterDelay(probe, QOSel("ping:"), b.get(), 1.0);
        QOPerformSelector_withObject_afterDelay(probe, QOSel("ping:"), nullptr, 1.0);
        QOPerformSelector_withObject_afterDelay(probe, QOSel("pingValue:"), 5, 1.0);
        c.cancel(probe);
        SpinMainRunLoopFor(1.0);
        std::vector<std::string> ran;
        for (auto& call : probe->calls())
            ran.push_back(call.selector + std::to_string(call.argument));
        EXPECT_EQ(ran, c.remaining);
    }
}

TEST(RunLoopDelayedPerform, RunsOnThePostingThreadsLoopAndCancelsOnlyThereTsan) {
    auto probe = NewProbe();
    // The two semaphores order the threads: the worker posts its performs, the main thread tries
    // to cancel and drains, and only then does the worker go on. Until that point the worker does
    // not run its loop, so a count above zero could come only from the main loop.
    auto posted = QOStrong<QOSemaphore>::Adopt(QOSemaphore::Create(0));
    auto cancelTried = QOStrong<QOSemaphore>::Adopt(QOSemaphore::Create(0));
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        QORunLoop* loop = QORunLoop::currentRunLoop();
        EXPECT_FALSE(loop->isMainRunLoop());
        QOPerformSelector_withObject_afterDelay(probe, QOSel("pingValue:"), 1, 0.0);
        QOPerformSelector_withObject_afterDelay(probe, QOSel("pingValue:"), 2, 0.0);
        posted->signal();
        cancelTried->wait();
        // Cancelling here, on the posting thread, works.
        QOCancelPreviousPerformRequestsWithTarget_selector_object(probe, QOSel("pingValue:"), 2);
        // Runs in slices of 0.01 seconds, at most 200 of them, so a perform that does not arrive
        // ends in a failed check and not in a hang.
        for (int i = 0; i < 200 && probe->count() == 0; ++i)
            loop->runInMode(kQODefaultRunLoopMode, 0.01, false);
    });
    posted->wait();
    // Cancelling on the main thread's loop does not reach the worker's perform.
    QOCancelPreviousPerformRequestsWithTarget(probe);
    DrainMainRunLoop();
    EXPECT_EQ(probe->count(), 0u) << "the main loop never serves another thread's perform";
    cancelTried->signal();
    worker.join();
    auto calls = probe->calls();
    // One call is left of two: the worker cancelled the perform with 2, while the main thread's
    // wider cancel left the one with 1 in place.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argument, 1u);
    EXPECT_EQ(calls[0].thread, workerId);
}

// ---------------------------------------------------------------------------------------------
// Timers on the fake clock

// A fake clock's arithmetic must not depend on when it was made (nor on the machine's uptime):
// every fake clock starts at the same time, so a microsecond step rounds alike everywhere.
TEST(RunLoopClock, FakeClocksStartAtOneFixedTime) {
    QOFakeClock first;
    const QOTimeInterval systemAtFirst = QOClock::System()->now();
    // Waits until the system clock shows a new time, so the second fake clock is made at a
    // different moment and equal readings cannot be chance.
    while (QOClock::System()->now() == systemAtFirst) {
    }
    QOFakeClock second;
    EXPECT_EQ(first.now(), second.now());
    EXPECT_EQ(first.now(), kQOFakeClockOrigin);
    second.advance(1e-6);
    // Exact comparison holds because both sides are the same floating-point sum from the same
    // origin.
    EXPECT_EQ(second.now(), kQOFakeClockOrigin + 1e-6);
}

TEST_F(RunLoopFakeClock, TimersTenSecondTimerFiresWhenClockAdvancesTenSeconds) {
    auto probe = NewProbe();
    QOTimer* timer = QOTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
        10.0, probe, QOSel("ping:"), nullptr, false);
    // The two steps lie on either side of the due time: at 9.999 seconds nothing may fire, and the
    // further 0.001 reaches 10.
    clock().advance(9.999);
    DrainMainRunLoop();
    EXPECT_EQ(probe->count(), 0u);
    clock().advance(0.001);
    DrainMainRunLoop();
    EXPECT_EQ(probe->count(), 1u);
    EXPECT_FALSE(timer->isValid()) << "a non-repeating timer invalidates itself after it fires";
}

TEST_F(RunLoopFakeClock, TimersFireInDueOrderOncePerDueTime) {
    auto probe = NewProbe();
    QORunLoop* loop = QORunLoop::mainRunLoop();
    // Added out of due order; the first-due timer is in several modes at once.
    for (int v : {3, 1, 2}) {
        auto key = NewKey(v);
        QOTimer* t = QOTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
            double(v), probe, QOSel("timerFired:"), key, false);
        loop->addTimer_forMode(t, kQODefaultRunLoopMode);
        // The default mode is also one of the common modes, so this timer is registered for it
        // twice over. It must still fire once, giving 1, 2, 3 and not 1, 1, 2, 3.
        if (v == 1) {
            loop->addTimer_forMode(t, kQORunLoopCommonModes);
            loop->addTimer_forMode(t, kQOModalPanelRunLoopMode);
        }
    }
    clock().advance(5.0); // all three fall due; the next turn fires them in due order
    DrainMainRunLoop();
    std::vector<size_t> order;
    for (auto& c : probe->calls())
        order.push_back(c.argument);
    EXPECT_EQ(order, (std::vector<size_t>{1, 2, 3}));
    // With every one-shot timer fired, the loop has no due time left and reports the distant
    // future.
    EXPECT_EQ(loop->nextDueDate(), kQODistantFuture);
}

TEST_F(RunLoopFakeClock, TimersRepeatSkipMissedIntervalsAndMove) {
    auto probe = NewProbe();
    const QOTimeInterval start = clock().now();
    QOTimer* timer = QOTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
        1.0, probe, QOSel("ping:"), nullptr, true);
    // A reference of the test's own, so the pointer stays usable after the timer is invalidated.
    QOStrong<QOTimer> hold(timer);
    // Passes the due times 1, 2 and 3 at once. One firing covers them, and the next date is start
    // + 4.0, on the original one-second grid, not 3.5 + 1.0 = 4.5.
    clock().advance(3.5);
    DrainMainRunLoop();
    EXPECT_EQ(probe->count(), 1u) << "missed intervals are skipped, not caught up";
    EXPECT_DOUBLE_EQ(timer->fireDate(), start + 4.0);

    timer->setFireDate(start + 10.0);
    // This is beyond the old date of start + 4.0, so no firing here shows that the new date
    // replaced it.
    clock().advanceTo(start + 9.0);
    DrainMainRunLoop();
    EXPECT_EQ(probe->count(), 1u);
    clock().advanceTo(start + 10.0);
    DrainMainRunLoop();
    EXPECT_EQ(probe->count(), 2u);

    timer->fire();
    EXPECT_EQ(probe->count(), 3u);
    EXPECT_TRUE(timer->isValid()) << "firing a repeating timer by hand keeps it";
    // The firing at start + 10.0 had set the next date to start + 11.0, and firing by hand does
    // not push it a further interval on.
    EXPECT_DOUBLE_EQ(timer->fireDate(), start + 11.0);

    QOWeak<RunLoopProbe> weakTarget(probe.get());
    // Drops the test's reference, leaving the timer as the owner that keeps the probe alive.
    probe.reset();
    EXPECT_TRUE(weakTarget.lock()) << "the timer retains its target";
    timer->invalidate();
    EXPECT_FALSE(weakTarget.lock()) << "invalidating releases the target";
    // Moves past start + 11.0, where the timer would have fired, and drains with its target
    // already gone.
    clock().advance(5.0);
    DrainMainRunLoop();
}

TEST_F(RunLoopFakeClock, TimersSpinHelpersAdvanceToShortDelays) {
    // A one-microsecond delayed perform (a run-soon call) and a main-queue `after`: the spin
    // helper moves the fake clock to each due time instead of waiting.
    auto probe = NewProbe();
    QOPerformSelector_withObject_afterDelay_inModes(probe, QOSel("pingValue:"), 1, 1e-6,
                                                    QORunLoopModes::Common());
    bool afterRan = false;
    QODispatchQueue::mainQueue()->after(30.0, [&] { afterRan = true; });
    const QOTimeInterval start = clock().now();
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return probe->count() == 1 && afterRan; }));
    // Reaching start + 30.0 shows that the clock was moved to the later due time; the perform
    // alone needed one microsecond.
    EXPECT_GE(clock().now(), start + 30.0);
}
