// The one clock of the run loops, timers, delayed performs, queue `after` and animations.
//
// Times are seconds (double) on a monotonic scale. The system clock reads the steady clock; a
// test replaces it with a QOFakeClock, which moves only when told to. Moving or replacing the
// clock runs nothing by itself: it wakes the run loops and the `after` scheduler, and their next
// turn fires whatever has fallen due, in due order. Waits on semaphores, groups and condition
// variables are not on this clock: they always use real monotonic time.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

using QOTimeInterval = double;

// A date that never comes (a wait without a time limit, a timer that is parked).
inline constexpr QOTimeInterval kQODistantFuture = INFINITY;

class QOClock {
public:
    virtual ~QOClock() = default;
    virtual QOTimeInterval now() const = 0;
    // A fake clock does not move by itself: schedulers wait for it to be advanced instead of
    // sleeping until a due time.
    virtual bool isFake() const { return false; }

    // The clock in use (the system clock unless a test installed another).
    static QOClock* Current();
    // Installs a clock (null restores the system clock). The caller keeps ownership and must keep
    // it alive while installed. Wakes every scheduler.
    static void SetCurrent(QOClock* clock);
    // The steady system clock.
    static QOClock* System();

    // Layer-internal: schedulers register to be woken when the clock moves or is replaced.
    using ObserverID = uint64_t;
    static ObserverID AddObserver(std::function<void()> onChange);
    static void RemoveObserver(ObserverID id);
    static void NotifyObservers();
};

// The current clock's time.
inline QOTimeInterval QOClockNow() {
    return QOClock::Current()->now();
}

// Where every fake clock starts: a fixed time, so that a test's clock arithmetic is the same on
// every machine whatever its uptime (the system clock reads the time since boot).
inline constexpr QOTimeInterval kQOFakeClockOrigin = 1000.0;

// A clock that moves only when advanced. It starts at kQOFakeClockOrigin, not at the system
// clock's time: dates taken on the system clock before it was installed are not comparable with
// its own. Tests compare a reading with the date they advanced to (`start + 0.5`), never the
// difference of two readings with a small step (the difference of two large doubles is rounded).
class QOFakeClock final : public QOClock {
public:
    QOFakeClock();
    QOTimeInterval now() const override { return fNow.load(std::memory_order_acquire); }
    bool isFake() const override { return true; }
    // Moves time forward (a negative step is ignored) and wakes the schedulers.
    void advance(QOTimeInterval seconds);
    // Sets the time, never backwards, and wakes the schedulers.
    void advanceTo(QOTimeInterval date);

private:
    std::atomic<QOTimeInterval> fNow;
};
