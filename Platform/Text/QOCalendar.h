// Gregorian calendar fields in a time zone, the addition of calendar units, the day components
// of the current calendar, and the wall clock those use. Backed by ICU's proleptic Gregorian
// calendar.
//
// Absolute times are seconds since 2001-01-01 00:00:00 UTC. A zone is named by its identifier
// ("Europe/Paris", "UTC"); a null or empty name is the default zone: the system's zone, or the
// one a caller installed with QOTimeZoneSetDefaultName.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOGeometry.h"

#include <cstdint>
#include <string>

struct QOGregorianDate {
    int32_t year = 2001;
    int8_t month = 1; // 1...12
    int8_t day = 1;   // 1...31
    int8_t hour = 0;
    int8_t minute = 0;
    double second = 0.0;
};

struct QOGregorianUnits {
    int32_t years = 0;
    int32_t months = 0;
    int32_t days = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    double seconds = 0.0;
};

// The era (1 for AD, 0 before), year, month and day of a date in the default zone: the day it
// belongs to.
struct QODateComponents {
    int32_t era = 1;
    int32_t year = 1;
    int32_t month = 1;
    int32_t day = 1;
    bool operator==(const QODateComponents&) const = default;
};

// The calendar fields of `at` in the zone.
QOGregorianDate QOAbsoluteTimeGetGregorianDate(KFAbsoluteTime at, const char* zoneName = nullptr);
// The absolute time of the fields in the zone. Fields out of range are normalised (month 13 is
// January of the next year, minute 60 the next hour). A local time that a daylight-saving change
// skips is read with the offset before the change
// (02:30 on a spring-forward night is 03:30 of summer time); one that occurs twice is its first occurrence.
KFAbsoluteTime QOGregorianDateGetAbsoluteTime(const QOGregorianDate& date, const char* zoneName = nullptr);
// Adds each unit to the date's fields in the zone (years, months, days, hours, minutes, seconds)
// and normalises the result: January 31 plus one month is March 3 (or 2 in a leap year).
KFAbsoluteTime QOAbsoluteTimeAddGregorianUnits(KFAbsoluteTime at, const QOGregorianUnits& units,
                                               const char* zoneName = nullptr);
// The day components of `at` in the default zone.
QODateComponents QODateComponentsForAbsoluteTime(KFAbsoluteTime at);
// The absolute time of the components' day at the time given, in the default zone.
KFAbsoluteTime QODateComponentsGetAbsoluteTime(const QODateComponents& day, int hour = 0, int minute = 0,
                                               double second = 0.0);

// The identifier of the user's calendar: the current locale's ("gregorian", "buddhist", "hebrew",
// ...), its "calendar" keyword when it names one ("th_TH", "en_US@calendar=hebrew").
std::string QOCurrentCalendarIdentifier();

// The widest range a unit's values take in the current locale's calendar, as a location and a
// length: months 1...12 in the Gregorian calendar (1...13 in the Hebrew one), weekdays 1...7
// (Sunday is 1). Months are numbered from 1 as in QOGregorianDate.
enum QOCalendarUnit : int { QOCalendarUnitMonth, QOCalendarUnitWeekday };
QORange QOCalendarMaximumRangeOfUnit(QOCalendarUnit unit);
// The first day of the week in the current locale: 1 for Sunday ... 7 for Saturday.
int QOCalendarFirstWeekday();

// The identifier of the default zone.
std::string QOTimeZoneDefaultName();
// Installs a default zone by identifier (the object layer's QOTimeZone default, which is the
// same setting); null or empty goes back to the system's zone (the TZ variable, else
// /etc/localtime, read anew at each use). An unknown identifier installs UTC. Any thread.
void QOTimeZoneSetDefaultName(const char* zoneName);
// After the system's zone changed: re-reads TZ for the C library and makes the system's zone
// ICU's default, so that ICU formatters made from now on follow it. A default zone installed
// by QOTimeZoneSetDefaultName stays.
void QOTimeZoneSystemZoneChanged();
// Whether ICU knows the zone identifier.
bool QOTimeZoneIsKnown(const char* zoneName);

// The wall clock: seconds since 2001. While the run loops' clock is a fake clock, the wall clock
// moves with it (from the real time at the moment the fake clock was first seen, or from the time
// a test set), so calendar code and timers agree in tests.
KFAbsoluteTime QOCalendarNow();
// Tests: sets the wall time while a fake clock is installed (the offset from the fake clock is
// kept until set again). Without a fake clock it does nothing.
void QOCalendarSetFakeWallTime(KFAbsoluteTime now);
// Converts between the wall clock and the run loops' clock at this moment.
double QOCalendarWallToClockTime(KFAbsoluteTime wall);
