#include "support/RunLoopSupport.h"

#include "Nodes/TNodeEvent.h"
#include "Platform/RunLoop/QODispatch.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace rovantest {

namespace {

QOFakeClock* InstalledFakeClock() {
    QOClock* c = QOClock::Current();
    return c->isFake() ? static_cast<QOFakeClock*>(c) : nullptr;
}

} // namespace

QOTimeInterval NextDueDate(const char* mode) {
    return std::min(QORunLoop::mainRunLoop()->nextDueDate(mode), QODispatchNextAfterDate());
}

void DrainMainRunLoop(const char* mode) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    // Each pass serves what was queued before it; a few passes also catch what those queued.
    for (int i = 0; i < 4; ++i)
        loop->runInMode(mode, 0, false);
}

bool SpinWithNodeEventsUntil(const std::function<bool()>& condition, double seconds) {
    return SpinMainRunLoopUntil(
        [&] {
            TNodeEventHandler::HandleNodeEvents();
            return condition();
        },
        seconds);
}

bool SpinMainRunLoopUntil(const std::function<bool()>& condition, double realTimeoutSeconds,
                          const char* mode) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(realTimeoutSeconds));
    QORunLoop* loop = QORunLoop::mainRunLoop();
    while (!condition()) {
        if (Steady::now() >= deadline) return false;
        if (QOFakeClock* fake = InstalledFakeClock()) {
            if (loop->runInMode(mode, 0, true) == QORunLoopResult::kHandledSource) continue;
            if (condition()) break;
            QOTimeInterval next = NextDueDate(mode);
            if (next != kQODistantFuture && next > fake->now()) {
                fake->advanceTo(next);
                continue;
            }
            // Work of other threads (or an `after` item being handed over) is on its way: give it a
            // moment of real time.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        } else {
            double left = std::chrono::duration<double>(deadline - Steady::now()).count();
            loop->runInMode(mode, std::clamp(left, 0.0, 0.005), true);
        }
    }
    return true;
}

void SpinMainRunLoopUntilDate(QOTimeInterval date, const char* mode) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    if (QOFakeClock* fake = InstalledFakeClock()) {
        // A due item that stays due (its handler blocked elsewhere) must not spin forever.
        for (int stalled = 0; stalled < 2000;) {
            DrainMainRunLoop(mode);
            QOTimeInterval next = NextDueDate(mode);
            if (next > date || next == kQODistantFuture) break;
            if (next > fake->now()) {
                fake->advanceTo(next);
                stalled = 0;
            } else {
                ++stalled;
                std::this_thread::sleep_for(
                    std::chrono::microseconds(500)); // an `after` item is being handed over
            }
        }
        fake->advanceTo(date);
        DrainMainRunLoop(mode);
        return;
    }
    while (QOClockNow() < date)
        loop->runInMode(mode, date - QOClockNow(), false);
}

ScopedFakeClock::ScopedFakeClock() : fPrevious(QOClock::Current()) {
    QOClock::SetCurrent(&fClock);
}

ScopedFakeClock::~ScopedFakeClock() {
    QOClock::SetCurrent(fPrevious == QOClock::System() ? nullptr : fPrevious);
}

} // namespace rovantest
