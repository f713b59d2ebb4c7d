/*
 * Converts between absolute times, counted in seconds from 2001-01-01 00:00 UTC, and calendar
 * fields in a named or default time zone, and supplies the current wall time. Conversions share
 * one ICU calendar per thread, refilled for each use, and split off fractions of a second because
 * ICU works in milliseconds. Questions about the user's own calendar build a separate one from
 * ICU's default locale. Under a fake clock, wall time is that clock plus an offset kept under a
 * lock.
 */
#include "Platform/Text/QOCalendar.h"

#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Text/QODateFormatter.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// 11323 days of 86400 s: 31 years of 365 days plus 8 leap days.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// The name of the default zone, kept by the object layer's time zone class.
std::string DefaultZoneName() {
    QOAutoreleasePool pool;
    QOTimeZone* zone = QOTimeZone::defaultTimeZone();
    const QOString* name = zone ? zone->name() : nullptr;
    const char* utf8 = name ? name->UTF8String() : nullptr;
    return utf8 && *utf8 ? std::string(utf8) : std::string("UTC");
}

// A lenient proleptic Gregorian calendar in the zone. Each thread keeps the calendar of the
// zone it used last, so a run of conversions in one zone (a folder's dates) builds it once.
icu::GregorianCalendar* CalendarFor(const char* zoneName) {
    struct Cached {
        std::string zone;
        std::unique_ptr<icu::GregorianCalendar> calendar;
    };
    // The pointer handed out belongs to this thread's cache and dies when the thread asks for a
    // different zone, so it must not be kept across another conversion or passed to another
    // thread.
    thread_local Cached cached;
    std::string name = zoneName && *zoneName ? std::string(zoneName) : DefaultZoneName();
    if (cached.calendar && cached.zone == name) return cached.calendar.get();
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)), status);
    // ICU otherwise switches to Julian dates before October 1582; moving the change to the far
    // past keeps Gregorian rules throughout.
    calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    calendar->setLenient(true);
    // Skipped local times read with the offset before the change (02:30 becomes 03:30 of summer
    // time); repeated ones are the first occurrence.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    cached.zone = std::move(name);
    cached.calendar = std::move(calendar);
    return cached.calendar.get();
}

UDate ToICU(KFAbsoluteTime at) {
    return (at + kSecondsFrom1970To2001) * 1000.0;
}
KFAbsoluteTime FromICU(UDate ms) {
    return ms / 1000.0 - kSecondsFrom1970To2001;
}

// Fills the fields from whole seconds, keeping the fraction apart (ICU holds milliseconds only).
void SetFields(icu::GregorianCalendar& cal, int32_t year, int32_t month, int32_t day, int32_t hour,
               int32_t minute, double wholeSeconds) {
    // Fields left by the previous use, milliseconds included, would otherwise leak into this time.
    cal.clear();
    cal.set(UCAL_ERA, icu::GregorianCalendar::AD);
    cal.set(UCAL_YEAR, year);
    cal.set(UCAL_MONTH, month - 1);
    cal.set(UCAL_DATE, day);
    cal.set(UCAL_HOUR_OF_DAY, hour);
    cal.set(UCAL_MINUTE, minute);
    cal.set(UCAL_SECOND, static_cast<int32_t>(wholeSeconds));
}

// A year in ICU's extended form (1 BC is 0) from era and year.
int32_t ExtendedYear(const icu::GregorianCalendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    return cal.get(UCAL_EXTENDED_YEAR, status);
}

// Takes the start of the minute from ICU and adds the seconds afterwards as elapsed time, so
// precision finer than a millisecond is not lost to ICU. For 59.25 the second field holds 0, then
// 59 and 0.25 are added. Months, days or hours out of range roll over, because the calendar is
// lenient. An ICU failure gives 0, the reference instant.
KFAbsoluteTime AbsoluteOf(icu::GregorianCalendar& cal, int32_t year, int32_t month, int32_t day, int32_t hour,
                          int32_t minute, double second) {
    const double whole = std::floor(second);
    SetFields(cal, 1, month, day, hour, minute, 0);
    // Set after SetFields because ICU lets the most recently set year field win; the year 1 passed
    // above is a placeholder.
    cal.set(UCAL_EXTENDED_YEAR, year);
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = cal.getTime(status);
    if (U_FAILURE(status)) return 0;
    return FromICU(ms) + whole + (second - whole);
}

// Guards the two variables below.
std::mutex& WallLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}
const QOClock* gWallClock = nullptr; // the fake clock the offset belongs to
double gWallOffset = 0;              // wall time minus fake clock time

double RealNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9 - kSecondsFrom1970To2001;
}

} // namespace

QOGregorianDate QOAbsoluteTimeGetGregorianDate(KFAbsoluteTime at, const char* zoneName) {
    auto cal = CalendarFor(zoneName);
    // Floor, not truncation, keeps the fraction positive before 2001: -0.25 splits into -1 and
    // 0.75, which reads as second 59.75 of the last minute of 2000 in UTC.
    const double whole = std::floor(at);
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(ToICU(whole), status);
    QOGregorianDate date;
    date.year = ExtendedYear(*cal);
    date.month = static_cast<int8_t>(cal->get(UCAL_MONTH, status) + 1);
    date.day = static_cast<int8_t>(cal->get(UCAL_DATE, status));
    date.hour = static_cast<int8_t>(cal->get(UCAL_HOUR_OF_DAY, status));
    date.minute = static_cast<int8_t>(cal->get(UCAL_MINUTE, status));
    date.second = cal->get(UCAL_SECOND, status) + (at - whole);
    return date;
}

KFAbsoluteTime QOGregorianDateGetAbsoluteTime(const QOGregorianDate& date, const char* zoneName) {
    auto cal = CalendarFor(zoneName);
    return AbsoluteOf(*cal, date.year, date.month, date.day, date.hour, date.minute, date.second);
}

// Adds the units to all fields at once and lets the lenient calendar settle the overflow: 31
// January plus one month is 31 February, which resolves to 3 March in a common year.
KFAbsoluteTime QOAbsoluteTimeAddGregorianUnits(KFAbsoluteTime at, const QOGregorianUnits& units,
                                               const char* zoneName) {
    const QOGregorianDate d = QOAbsoluteTimeGetGregorianDate(at, zoneName);
    auto cal = CalendarFor(zoneName);
    // Whole seconds of the sum go into the fields, so that a day or an hour added across a
    // daylight-saving change keeps the wall time; the fraction is added last.
    const double seconds = d.second + units.seconds;
    const double whole = std::floor(seconds);
    // Floor carries in both directions. Second 50.5 plus 75 is 125.5: two minutes carry and 5.5 s
    // stay. Second 10 minus 15 is -5: minus one minute carries and 55 s stay.
    const double minutes = static_cast<double>(d.minute) + units.minutes + std::floor(whole / 60.0);
    const double secondInMinute = whole - 60.0 * std::floor(whole / 60.0);
    // Converting a double outside the range of int32_t is undefined, so sums are held within 2e9
    // either way.
    auto clampField = [](double v) { return static_cast<int32_t>(std::fmax(-2e9, std::fmin(2e9, v))); };
    return AbsoluteOf(*cal, clampField(static_cast<double>(d.year) + units.years),
                      clampField(static_cast<double>(d.month) + units.months),
                      clampField(static_cast<double>(d.day) + units.days),
                      clampField(static_cast<double>(d.hour) + units.hours), clampField(minutes),
                      secondInMinute + (seconds - whole));
}

// Keeps just the day in the default zone. Unlike in QOGregorianDate, the year counts from 1 within
// its era.
QODateComponents QODateComponentsForAbsoluteTime(KFAbsoluteTime at) {
    auto cal = CalendarFor(nullptr);
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(ToICU(std::floor(at)), status);
    QODateComponents c;
    c.era = cal->get(UCAL_ERA, status);
    c.year = cal->get(UCAL_YEAR, status);
    c.month = cal->get(UCAL_MONTH, status) + 1;
    c.day = cal->get(UCAL_DATE, status);
    return c;
}

KFAbsoluteTime QODateComponentsGetAbsoluteTime(const QODateComponents& day, int hour, int minute,
                                               double second) {
    auto cal = CalendarFor(nullptr);
    // Era 0 is BC: 1 BC becomes year 0 and 2 BC becomes -1.
    const int32_t year = day.era == 0 ? 1 - day.year : day.year;
    return AbsoluteOf(*cal, year, day.month, day.day, hour, minute, second);
}

std::string QOCurrentCalendarIdentifier() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !calendar) return "gregorian";
    return calendar->getType();
}

// Gives the first value and the count. Gregorian months, 0 to 11 in ICU, come out as 1 and 12,
// weekdays as 1 and 7. A unit other than the month is treated as the weekday.
QORange QOCalendarMaximumRangeOfUnit(QOCalendarUnit unit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !calendar) return {};
    const UCalendarDateFields field = unit == QOCalendarUnitMonth ? UCAL_MONTH : UCAL_DAY_OF_WEEK;
    const int32_t low = calendar->getMinimum(field);
    const int32_t high = calendar->getMaximum(field);
    if (high < low) return {};
    // ICU counts months from 0.
    const int32_t first = unit == QOCalendarUnitMonth ? low + 1 : low;
    return {static_cast<QOUInteger>(first), static_cast<QOUInteger>(high - low + 1)};
}

int QOCalendarFirstWeekday() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !calendar) return 1;
    const int first = calendar->getFirstDayOfWeek(status);
    // ICU numbers weekdays from 1 for Sunday to 7 for Saturday, so the fallback is Sunday.
    return U_FAILURE(status) || first < 1 || first > 7 ? 1 : first;
}

std::string QOTimeZoneDefaultName() {
    return DefaultZoneName();
}

void QOTimeZoneSetDefaultName(const char* zoneName) {
    QOAutoreleasePool pool;
    if (!zoneName || !*zoneName) {
        QOTimeZone::setDefaultTimeZone(nullptr);
    } else {
        QOTimeZone* zone = QOTimeZone::timeZoneWithName(QOString::stringWithUTF8String(zoneName));
        QOTimeZone::setDefaultTimeZone(
            zone ? zone : QOTimeZone::timeZoneWithName(QOString::stringWithUTF8String("UTC")));
    }
    // Date formatters that follow the settings pick the new zone up.
    QODateFormatterAdvanceCacheGeneration();
}

void QOTimeZoneSystemZoneChanged() {
    // The C library and ICU each hold a zone of their own: tzset refreshes the first, and
    // setDefault below gives ICU a copy of the system zone.
    tzset();
    QOAutoreleasePool pool;
    QOTimeZone* system = QOTimeZone::systemTimeZone();
    const char* name = system && system->name() ? system->name()->UTF8String() : "UTC";
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    icu::TimeZone::setDefault(*zone);
    QODateFormatterAdvanceCacheGeneration();
}

bool QOTimeZoneIsKnown(const char* zoneName) {
    if (!zoneName || !*zoneName) return false;
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName)));
    // createTimeZone answers a bad name with ICU's unknown zone, not with null, so the result is
    // compared with that.
    return *zone != icu::TimeZone::getUnknown();
}

KFAbsoluteTime QOCalendarNow() {
    const QOClock* clock = QOClock::Current();
    if (!clock->isFake()) return RealNow();
    std::lock_guard<std::mutex> lock(WallLock());
    // The offset is fixed at the first question under a given fake clock; after that, wall time
    // moves with that clock and not with real time. With real time 1000 and fake time 10 the
    // offset is 990, and once the fake clock has advanced by 5 the answer is 1005.
    if (gWallClock != clock) {
        gWallClock = clock;
        gWallOffset = RealNow() - clock->now();
    }
    return gWallOffset + clock->now();
}

void QOCalendarSetFakeWallTime(KFAbsoluteTime now) {
    const QOClock* clock = QOClock::Current();
    if (!clock->isFake()) return;
    std::lock_guard<std::mutex> lock(WallLock());
    gWallClock = clock;
    gWallOffset = now - clock->now();
}

// Carries the distance from now over to the clock: a wall time 60 s ahead, with the clock at 10,
// gives 70.
double QOCalendarWallToClockTime(KFAbsoluteTime wall) {
    const double clockNow = QOClockNow();
    return clockNow + (wall - QOCalendarNow());
}
