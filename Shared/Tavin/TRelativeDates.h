// Today, yesterday and tomorrow (local midnights) from one process-wide cache, recomputed when
// the clock, the time zone (which also signals a clock change), the locale or the calendar day
// changes; and the dates of legacy UTC date-time records. Any thread.
#pragma once

#include "Platform/Text/QOUTCDateTime.h"
#include "Shared/TDate.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

struct TCachedRelativeDates {
    TDate today{0.0};
    TDate tomorrow{0.0};
    TDate yesterday{0.0};
    TNotificationCenterObserver clockObserver;
    TNotificationCenterObserver localeObserver;
    TNotificationCenterObserver dayChangeObserver;
};

// Midnight, 1 January 1904, UTC.
TDate MidnightJan1st1904();
// The distant past for the all-zero record, the distant future for the all-ones record, else the
// record's instant.
TDate DateWithUTCDateTime(const UTCDateTime& utc);

TDate Today();
TDate Yesterday();
TDate Tomorrow();
// today <= date < tomorrow.
bool IsToday(const TDate& date);
// yesterday <= date < today.
bool IsYesterday(const TDate& date);

// The cache, filled (and its observers started) on the first call. Callers hold no lock; the
// returned cache is read through the functions above.
TCachedRelativeDates& CachedRelativeDates();
void RecomputeCachedRelativeDates();
void ComputeTodayYesterdayAndTomorrow(TCachedRelativeDates& cache);
