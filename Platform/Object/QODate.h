// Points in time: seconds (double) since the reference date 2001-01-01 00:00:00 UTC.
#pragma once

#include "Platform/Object/QOObject.h"

using QOTimeInterval = double;

// Seconds from 1970-01-01 00:00:00 UTC to the reference date.
inline constexpr QOTimeInterval kQOTimeIntervalSince1970 = 978307200.0;

class QODate : public QOObject {
    QO_CLASS(QODate, QOObject)
public:
    // The current time in seconds since the reference date.
    static QOTimeInterval timeIntervalSinceReferenceDateNow();

    // Autoreleased dates.
    static QODate* date(); // now
    static QODate* dateWithTimeIntervalSinceReferenceDate(QOTimeInterval t);
    static QODate* dateWithTimeIntervalSince1970(QOTimeInterval t);
    static QODate* dateWithTimeIntervalSinceNow(QOTimeInterval t);
    // Shared, immortal dates far in the past and the future (the years 1 and 4001).
    static QODate* distantPast();
    static QODate* distantFuture();

    QODate* init(); // now
    QODate* initWithTimeIntervalSinceReferenceDate(QOTimeInterval t);

    QOTimeInterval timeIntervalSinceReferenceDate() const { return fTime; }
    QOTimeInterval timeIntervalSince1970() const { return fTime + kQOTimeIntervalSince1970; }
    QOTimeInterval timeIntervalSinceDate(const QODate* other) const { return fTime - other->fTime; }
    QOTimeInterval timeIntervalSinceNow() const { return fTime - timeIntervalSinceReferenceDateNow(); }
    QODate* dateByAddingTimeInterval(QOTimeInterval t) const;
    int compare(const QODate* other) const;
    QODate* earlierDate(QODate* other) const;
    QODate* laterDate(QODate* other) const;

    bool isEqualToDate(const QODate* other) const { return other && other->fTime == fTime; }
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    // "2001-01-01 00:00:00 +0000" (UTC).
    QOString* description() const override;
    QOObject* copy() const override { return retain(); }

private:
    QOTimeInterval fTime = 0;
};
