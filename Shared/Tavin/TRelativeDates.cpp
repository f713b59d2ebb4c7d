/*
 * Keeps one process-wide set of local midnights behind a mutex and answers date questions from it.
 * The first reader builds the cache and registers three observers, whose callbacks later recompute
 * the midnights in place under the same mutex. Functions that take the lock must not call each
 * other, because the mutex is not recursive. The conversions of legacy records use none of this
 * state.
 */
#include "Shared/Tavin/TRelativeDates.h"

#include "Platform/Object/QODate.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Shared/RV_TMidnightTimer.h"

#include <mutex>

namespace {

std::mutex& CacheMutex() {
    // Allocated and never freed, so a reader or a notification that comes while static objects are
    // being destroyed still finds a live mutex.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

TCachedRelativeDates* gCache = nullptr; // guarded by CacheMutex()

// Fills the cache on first use; the caller holds the mutex.
TCachedRelativeDates& CacheLocked() {
    if (gCache) return *gCache;
    gCache = new TCachedRelativeDates;
    ComputeTodayYesterdayAndTomorrow(*gCache);
    auto observe = [](TNotificationCenterObserver& observer, const char* name) {
        std::vector<TNotificationCenterObserver> made;
        StartObserving(
            made, TString(name), [] { RecomputeCachedRelativeDates(); }, nullptr);
        // Moving the observer out leaves the vector's element idle, so destroying the vector does
        // not end the registration just made.
        observer = std::move(made.front());
    };
    observe(gCache->clockObserver, kQOSystemClockDidChangeNotification);
    observe(gCache->localeObserver, kQOCurrentLocaleDidChangeNotification);
    observe(gCache->dayChangeObserver, RovanDayChangeNotification);
    return *gCache;
}

} // namespace

TDate MidnightJan1st1904() {
    static const TDate midnight(-kQOUTCDateTimeToAbsoluteTimeOffset);
    return midnight;
}

TDate DateWithUTCDateTime(const UTCDateTime& utc) {
    // All three fields must match: a record with zero seconds but fraction 1 is an ordinary
    // instant.
    if (utc.highSeconds == 0 && utc.lowSeconds == 0 && utc.fraction == 0)
        return TDate(QODate::distantPast()->timeIntervalSinceReferenceDate());
    if (utc.highSeconds == 0xFFFF && utc.lowSeconds == 0xFFFFFFFFu && utc.fraction == 0xFFFF)
        return TDate(QODate::distantFuture()->timeIntervalSinceReferenceDate());
    return TDate(utc);
}

TDate Today() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    return CacheLocked().today;
}

TDate Yesterday() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    return CacheLocked().yesterday;
}

TDate Tomorrow() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    return CacheLocked().tomorrow;
}

bool IsToday(const TDate& date) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    // Both limits are read under one lock; separate calls to Today() and Tomorrow() could straddle
    // a recompute and mix two days.
    const TCachedRelativeDates& cache = CacheLocked();
    return !(date < cache.today) && date < cache.tomorrow;
}

bool IsYesterday(const TDate& date) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    const TCachedRelativeDates& cache = CacheLocked();
    return !(date < cache.yesterday) && date < cache.today;
}

TCachedRelativeDates& CachedRelativeDates() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    return CacheLocked();
}

void RecomputeCachedRelativeDates() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    // Without a cache there is nothing to refresh, as the first reader computes current values
    // anyway.
    if (gCache) ComputeTodayYesterdayAndTomorrow(*gCache);
}

void ComputeTodayYesterdayAndTomorrow(TCachedRelativeDates& cache) {
    const QODateComponents day = QODateComponentsForAbsoluteTime(QOCalendarNow());
    const KFAbsoluteTime today = QODateComponentsGetAbsoluteTime(day);
    QOGregorianUnits oneDay;
    oneDay.days = 1;
    cache.today = TDate(today);
    // Both neighbours are counted from today, not from each other, by reusing the unit with its
    // sign changed.
    cache.tomorrow = TDate(QOAbsoluteTimeAddGregorianUnits(today, oneDay, nullptr));
    oneDay.days = -1;
    cache.yesterday = TDate(QOAbsoluteTimeAddGregorianUnits(today, oneDay, nullptr));
}
