/*
 * Checks in which run loop modes a scheduled timer is served, how often it fires, and when it lets
 * go of its function. The timer tests count firings through a captured counter while they spin the
 * main run loop in a chosen mode.
 */
#include "Shared/TTimer.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/TRef.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using rovantest::SpinMainRunLoopFor;
using rovantest::SpinMainRunLoopUntil;

const char* const kTimerTestMode = "TimerTestsPrivateMode";

class Timer : public rovantest::FakeClockTest {};

TEST_F(Timer, WithoutModesServedInTheCommonModesOnly) {
    int fires = 0;
    TQORef<QOTimer> timer(TTimer::ScheduledTimer(
        1.0, [&fires] { ++fires; }, false, nullptr));
    // The timer is due at 1.0, so spinning to 2.0 would show a firing if this mode served it.
    SpinMainRunLoopFor(2.0, kTimerTestMode);
    EXPECT_EQ(fires, 0);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fires == 1; }, 30.0, kQOEventTrackingRunLoopMode));
    EXPECT_FALSE(timer->isValid()); // a one-shot timer ends after firing
}

TEST_F(Timer, WithAModeServedInThatModeAndTheCommonModes) {
    QOArray* modes = QOArray::arrayWithObject(QOString::stringWithUTF8String(kTimerTestMode));
    int fires = 0;
    TQORef<QOTimer> first(TTimer::ScheduledTimer(
        1.0, [&fires] { ++fires; }, false, modes));
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fires == 1; }, 10.0, kTimerTestMode));
    TQORef<QOTimer> second(TTimer::ScheduledTimer(
        1.0, [&fires] { ++fires; }, false, modes));
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fires == 2; }));
}

TEST_F(Timer, RepeatingTimerFiresEachIntervalAndReleasesItsFunctionWhenInvalidated) {
    int fires = 0;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    TQORef<QOTimer> timer;
    {
        // The pool ends before the expiry check, so no autoreleased reference can keep the
        // function alive.
        QOAutoreleasePool pool;
        timer = TTimer::ScheduledTimer(
            0.5, [&fires, captured] { ++fires; }, true, nullptr);
    }
    // From here the function's own copy alone keeps the int alive, so `watch` tells when the
    // function is destroyed.
    captured.reset();
    SpinMainRunLoopFor(1.6);
    // Due at 0.5, 1.0 and 1.5; the next firing, at 2.0, lies past 1.6.
    EXPECT_EQ(fires, 3);
    timer->invalidate();
    SpinMainRunLoopFor(2.0);
    EXPECT_EQ(fires, 3);
    timer = nullptr;
    EXPECT_TRUE(watch.expired()); // the glue went with the timer's hold on its target
}

TEST_F(Timer, GlueActionCallsItsFunctionAndIgnoresAnEmptyOne) {
    QOAutoreleasePool pool;
    int calls = 0;
    rstd::unique_function<void()> function([&calls] { ++calls; });
    RV_TTargetActionFunctor* glue = RV_TTargetActionFunctor::targetActionGlue(&function);
    EXPECT_FALSE(static_cast<bool>(function)); // taken over
    glue->performSelector_withObject(QOSel("action:"), nullptr);
    EXPECT_EQ(calls, 1);
    // An empty function must be tolerated: returning normally is the whole check.
    rstd::unique_function<void()> empty;
    RV_TTargetActionFunctor::targetActionGlue(&empty)->action(nullptr);
}

} // namespace
