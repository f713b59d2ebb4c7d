// Locales and time zones: the current locale's identifier, and time zones by name with the
// system's zone as the default.
#pragma once

#include "Platform/Object/QOObject.h"

#include <atomic>

class QOString;
struct QOCollatorLocaleTable;

class QOLocale : public QOObject {
    QO_CLASS(QOLocale, QOObject)
public:
    // The user's current locale (from the environment's locale settings; "en_US_POSIX" for the
    // C and POSIX locales). Autoreleased.
    static QOLocale* currentLocale();
    // A locale with an identifier such as "de_CH" (autoreleased).
    static QOLocale* localeWithLocaleIdentifier(const QOString* identifier);

    QOLocale* initWithLocaleIdentifier(const QOString* identifier);

    // The canonical identifier: language, optional script and region joined with "_".
    QOString* localeIdentifier() const { return fIdentifier.get(); }
    // Whether the locale measures in metres and grams (ICU's measurement system of the locale is
    // not the US one; the UK's counts as metric).
    bool usesMetricSystem() const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override { return localeIdentifier(); }
    QOObject* copy() const override { return retain(); }

    // The shared collators of this locale (Platform/Text/QOCollator.h), looked up once.
    const QOCollatorLocaleTable* collatorTable() const;

private:
    QOStrong<QOString> fIdentifier;
    mutable std::atomic<const QOCollatorLocaleTable*> fCollatorTable{nullptr};
};

class QOTimeZone : public QOObject {
    QO_CLASS(QOTimeZone, QOObject)
public:
    // The system's zone (from TZ, else /etc/localtime, else UTC), read anew on each call.
    static QOTimeZone* systemTimeZone();
    // The default zone: the one set with setDefaultTimeZone, else the system zone.
    static QOTimeZone* defaultTimeZone();
    // Sets the default zone; null goes back to the system zone.
    static void setDefaultTimeZone(QOTimeZone* zone);
    // A zone by its name ("Europe/Zurich", "UTC"); null when the name is unknown.
    static QOTimeZone* timeZoneWithName(const QOString* name);
    // The zone a possibly null argument stands for: null means the default zone.
    static QOTimeZone* resolve(QOTimeZone* zone) { return zone ? zone : defaultTimeZone(); }

    QOTimeZone* initWithName(const QOString* name);

    QOString* name() const { return fName.get(); }
    // The offset from UTC in seconds at a time (seconds since the reference date).
    long secondsFromGMTForTimeInterval(double timeIntervalSinceReferenceDate) const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override { return name(); }
    QOObject* copy() const override { return retain(); }

private:
    QOStrong<QOString> fName;
};
