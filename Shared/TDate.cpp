/*
 * Holds a point in time as one absolute number and goes through calendar fields only for
 * operations that depend on a time zone. Each such operation answers a new date and leaves its own
 * unchanged.
 */
#include "Shared/TDate.h"

TDate::TDate() : fAbsoluteTime(QOCalendarNow()) {}

TDate::TDate(const UTCDateTime& utc) : fAbsoluteTime(QOUTCDateTimeGetAbsoluteTime(utc)) {}

TDate::TDate(const QOGregorianDate& gregorianDate, const char* timeZone)
    : fAbsoluteTime(QOGregorianDateGetAbsoluteTime(gregorianDate, timeZone)) {}

UTCDateTime TDate::AsUTCDateTime() const {
    return QOAbsoluteTimeGetUTCDateTime(fAbsoluteTime);
}

QOGregorianDate TDate::AsGregorianDate(const char* timeZone) const {
    return QOAbsoluteTimeGetGregorianDate(fAbsoluteTime, timeZone);
}

TDate TDate::NewDateByAddingGregorianUnits(const QOGregorianUnits& units, const char* timeZone) const {
    return TDate(QOAbsoluteTimeAddGregorianUnits(fAbsoluteTime, units, timeZone));
}

TDate TDate::NewDateBySubtractingGregorianUnits(const QOGregorianUnits& units, const char* timeZone) const {
    QOGregorianUnits negated;
    negated.years = -units.years;
    negated.months = -units.months;
    negated.days = -units.days;
    negated.hours = -units.hours;
    negated.minutes = -units.minutes;
    negated.seconds = -units.seconds;
    return NewDateByAddingGregorianUnits(negated, timeZone);
}

// Goes through the zone's calendar fields instead of cutting off multiples of 86400 seconds,
// because midnight depends on the zone and a day with a clock change is not 24 hours long. Both
// conversions must use the same zone.
TDate TDate::NewDateByTruncatingToDay(const char* timeZone) const {
    QOGregorianDate fields = AsGregorianDate(timeZone);
    fields.hour = 0;
    fields.minute = 0;
    fields.second = 0.0;
    return TDate(fields, timeZone);
}

// Compares instead of subtracting, since an unsigned difference would wrap. With equal high
// seconds, low 5 and fraction 0 is later than low 4 and fraction 65535.
int UTCCompare(const UTCDateTime& a, const UTCDateTime& b) {
    if (a.highSeconds != b.highSeconds) return a.highSeconds > b.highSeconds ? 1 : -1;
    if (a.lowSeconds != b.lowSeconds) return a.lowSeconds > b.lowSeconds ? 1 : -1;
    if (a.fraction != b.fraction) return a.fraction > b.fraction ? 1 : -1;
    return 0;
}
