// Run-loop helpers for tests: spin the main run loop until a condition or a date, and a fake
// clock for timing-bound behaviour.
//
// With a fake clock installed, the spin helpers advance it to the next due time (of the main
// loop's timers and delayed performs, and of the queues' `after` items) whenever nothing else is
// ready, so a short delay never hangs a test and no test sleeps through a delay. The real-time bound of
// SpinMainRunLoopUntil keeps a broken test from hanging.
#pragma once

#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace rovantest {

// Spins the main run loop in `mode` until `condition` holds or `realTimeoutSeconds` of real time
// have passed. Answers whether the condition held. Main thread only.
bool SpinMainRunLoopUntil(const std::function<bool()>& condition, double realTimeoutSeconds = 30.0,
                          const char* mode = kQODefaultRunLoopMode);

// Spins the main run loop, handling node events each turn, until the condition holds (false at
// the deadline).
bool SpinWithNodeEventsUntil(const std::function<bool()>& condition, double seconds = 30.0);

// Spins the main run loop until the clock reaches `date`. A fake clock is advanced through each due
// time up to `date` (so things fall due in order), then to `date`.
void SpinMainRunLoopUntilDate(QOTimeInterval date, const char* mode = kQODefaultRunLoopMode);
inline void SpinMainRunLoopFor(QOTimeInterval seconds, const char* mode = kQODefaultRunLoopMode) {
    SpinMainRunLoopUntilDate(QOClockNow() + seconds, mode);
}

// Serves what is ready on the main run loop now, without waiting and without moving the clock.
void DrainMainRunLoop(const char* mode = kQODefaultRunLoopMode);

// The next due time of the main loop (in `mode`) and of the queues' `after` items.
QOTimeInterval NextDueDate(const char* mode = kQODefaultRunLoopMode);

// Installs a fake clock for its lifetime, then puts back the clock it replaced.
class ScopedFakeClock {
public:
    ScopedFakeClock();
    ~ScopedFakeClock();
    ScopedFakeClock(const ScopedFakeClock&) = delete;
    ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

    QOFakeClock& clock() { return fClock; }
    QOTimeInterval now() const { return fClock.now(); }
    void advance(QOTimeInterval seconds) { fClock.advance(seconds); }

private:
    QOFakeClock fClock;
    QOClock* fPrevious;
};

// A fixture whose tests run on a fake clock.
class FakeClockTest : public ::testing::Test {
protected:
    void SetUp() override { fFake = std::make_unique<ScopedFakeClock>(); }
    void TearDown() override { fFake.reset(); }
    QOFakeClock& clock() { return fFake->clock(); }

private:
    std::unique_ptr<ScopedFakeClock> fFake;
};

} // namespace rovantest
