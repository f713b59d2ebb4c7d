// TDate: a point in time (seconds since 2001-01-01 00:00:00 UTC) with conversions to calendar
// fields in a time zone; UTCCompare, the order of legacy UTC date-times.
//
// A time zone is named by its identifier; null names the default zone.
#pragma once

#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QOUTCDateTime.h"

class TDate {
public:
    // The current time (the calendar's wall clock).
    TDate();
    explicit TDate(KFAbsoluteTime absoluteTime) : fAbsoluteTime(absoluteTime) {}
    explicit TDate(const UTCDateTime& utc);
    TDate(const QOGregorianDate& gregorianDate, const char* timeZone);

    KFAbsoluteTime AsAbsoluteTime() const { return fAbsoluteTime; }
    UTCDateTime AsUTCDateTime() const;
    QOGregorianDate AsGregorianDate(const char* timeZone) const;

    TDate NewDateByAddingGregorianUnits(const QOGregorianUnits& units, const char* timeZone) const;
    // Every unit negated, then added.
    TDate NewDateBySubtractingGregorianUnits(const QOGregorianUnits& units, const char* timeZone) const;
    // The start of the date's calendar day in the zone.
    TDate NewDateByTruncatingToDay(const char* timeZone) const;

    friend bool operator==(const TDate& a, const TDate& b) { return a.fAbsoluteTime == b.fAbsoluteTime; }
    friend bool operator<(const TDate& a, const TDate& b) { return a.fAbsoluteTime < b.fAbsoluteTime; }

private:
    KFAbsoluteTime fAbsoluteTime = 0;
};

// 1 when a is later than b, -1 when earlier, 0 when equal: high seconds, then low seconds, then
// fraction, each unsigned.
int UTCCompare(const UTCDateTime& a, const UTCDateTime& b);
