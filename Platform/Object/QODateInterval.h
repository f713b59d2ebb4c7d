// A span of time from a start date to an end date at or after it: a value, equal to another
// with equal ends.
#pragma once

#include "Platform/Object/QODate.h"
#include "Platform/Object/QOObject.h"

// A span of time from a start date to an end date at or after it.
class QODateInterval : public QOObject {
    QO_CLASS(QODateInterval, QOObject)
public:
    // An end before the start is taken as the start.
    QODateInterval* initWithStartDate_endDate(const QODate* start, const QODate* end);

    QODate* startDate() const { return fStart.get(); }
    QODate* endDate() const { return fEnd.get(); }
    double duration() const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOObject* copy() const override { return retain(); }

private:
    QOStrong<QODate> fStart;
    QOStrong<QODate> fEnd;
};
