/*
 * Settles both ends in the init method so that the end is never before the start; the other
 * methods use the two dates without null checks, so it must run first.
 */
#include "Platform/Object/QODateInterval.h"

QO_DEFINE_CLASS(QODateInterval, QOObject)
QO_END_CLASS

QODateInterval* QODateInterval::initWithStartDate_endDate(const QODate* start, const QODate* end) {
    fStart = const_cast<QODate*>(start ? start : QODate::dateWithTimeIntervalSinceReferenceDate(0));
    // Start 100 with end 40, or with no end, gives 100 for both and a duration of 0.
    fEnd = const_cast<QODate*>(end && end->compare(fStart.get()) >= 0 ? end : fStart.get());
    return this;
}

double QODateInterval::duration() const {
    return fEnd->timeIntervalSinceDate(fStart.get());
}

bool QODateInterval::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QODateInterval::Class())) return false;
    const auto* interval = static_cast<const QODateInterval*>(other);
    return fStart->isEqual(interval->fStart.get()) && fEnd->isEqual(interval->fEnd.get());
}

size_t QODateInterval::hash() const {
    // Without the shift, equal ends would cancel out and every empty interval would hash to 0.
    return fStart->hash() ^ (fEnd->hash() << 1);
}
