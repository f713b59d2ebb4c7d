/*
 * Represents a moment as a double counted from the reference date, and converts other starting
 * points on the way in. The creators funnel into the two init methods, which are the only places
 * that set the time. Dates are otherwise unchanging, which is why a copy is just another reference
 * and why one object can serve all callers of distantPast or distantFuture.
 */
#include "Platform/Object/QODate.h"

#include "Platform/Object/QOString.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

QO_DEFINE_CLASS_META(QODate, QOObject, QOClass, kKFTypeIDDate)
QO_END_CLASS

namespace {
QODate* Pooled(QODate* d) {
    return static_cast<QODate*>(d->autorelease());
}

QODate* Immortal(QOTimeInterval t) {
    QODate* d = (new QODate)->initWithTimeIntervalSinceReferenceDate(t);
    d->makeImmortal();
    return d;
}
} // namespace

// Reads the wall clock, which can jump when the system time is set, so two readings may even go
// backwards.
QOTimeInterval QODate::timeIntervalSinceReferenceDateNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) - kQOTimeIntervalSince1970 + ts.tv_nsec / 1e9;
}

QODate* QODate::date() {
    return Pooled((new QODate)->init());
}

QODate* QODate::dateWithTimeIntervalSinceReferenceDate(QOTimeInterval t) {
    return Pooled((new QODate)->initWithTimeIntervalSinceReferenceDate(t));
}

QODate* QODate::dateWithTimeIntervalSince1970(QOTimeInterval t) {
    return dateWithTimeIntervalSinceReferenceDate(t - kQOTimeIntervalSince1970);
}

QODate* QODate::dateWithTimeIntervalSinceNow(QOTimeInterval t) {
    return dateWithTimeIntervalSinceReferenceDate(timeIntervalSinceReferenceDateNow() + t);
}

// 0001-01-01 00:00:00 UTC and 4001-01-01 00:00:00 UTC (proleptic Gregorian): 730485 days, 2000
// years of the Gregorian cycle, on either side of the reference date.
QODate* QODate::distantPast() {
    // 730485 days of 86400 seconds make 63113904000. The static local is built once, on the first
    // call, even with several threads.
    static QODate* const sPast = Immortal(-63113904000.0);
    return sPast;
}

QODate* QODate::distantFuture() {
    static QODate* const sFuture = Immortal(63113904000.0);
    return sFuture;
}

QODate* QODate::init() {
    fTime = timeIntervalSinceReferenceDateNow();
    return this;
}

QODate* QODate::initWithTimeIntervalSinceReferenceDate(QOTimeInterval t) {
    fTime = t;
    return this;
}

QODate* QODate::dateByAddingTimeInterval(QOTimeInterval t) const {
    return dateWithTimeIntervalSinceReferenceDate(fTime + t);
}

// A null date is treated as the reference date, time 0. Answers -1 when this date is the earlier
// one.
int QODate::compare(const QODate* other) const {
    double o = other ? other->fTime : 0;
    return fTime < o ? -1 : (fTime > o ? 1 : 0);
}

// Ties and a null argument answer this date. The result is not retained for the caller.
QODate* QODate::earlierDate(QODate* other) const {
    return other && other->fTime < fTime ? other : const_cast<QODate*>(this);
}

QODate* QODate::laterDate(QODate* other) const {
    return other && other->fTime > fTime ? other : const_cast<QODate*>(this);
}

bool QODate::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QODate::Class())) return false;
    return isEqualToDate(static_cast<const QODate*>(other));
}

// 0.0 and -0.0 compare equal, so both are hashed as 0.0 to keep equal dates on equal hashes.
size_t QODate::hash() const {
    return std::hash<double>()(fTime == 0 ? 0.0 : fTime);
}

QOString* QODate::description() const {
    // Floor, not truncation, keeps times before 1970 in the right second: half a second before it
    // gives -1, shown as 23:59:59 of the previous day, where a plain cast would give 0.
    time_t secs = static_cast<time_t>(std::floor(fTime + kQOTimeIntervalSince1970));
    tm parts{};
    gmtime_r(&secs, &parts);
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +0000", parts.tm_year + 1900,
                          parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    QOString* s = QOString::newWithUTF8(text, n > 0 ? static_cast<size_t>(n) : 0);
    return s ? static_cast<QOString*>(s->autorelease()) : QOString::emptyString();
}
