/*
 * Checks the calendar functions against values worked out by hand, with absolute times counted in
 * seconds from 2001-01-01 00:00 UTC. Table-driven tests turn such times into wall-clock fields of
 * a zone and back, add units to them and convert them to 1904-based records. Later tests send the
 * system change signals and compare the notifications that registered observers collected. The
 * default zone, ICU's default locale and the TZ variable belong to the whole process, so tests
 * that change them restore them afterwards or run in a child process.
 */
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Platform/Text/QOUTCDateTime.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// A nominal day of 24 hours; a calendar day in a zone with summer time can be shorter, as the
// 23-hour case below shows.
constexpr double kDay = 86400.0;

// Keeps the default zone pinned for a test and puts the system's back afterwards.
class CalendarZoneTest : public ::testing::Test {
protected:
    void SetUp() override { QOTimeZoneSetDefaultName("UTC"); }
    // Null removes the installed zone, so the name comes from the system again.
    void TearDown() override { QOTimeZoneSetDefaultName(nullptr); }
};

// One instant and the wall-clock fields it must show in the zone. The seconds are a double because
// the fraction of the absolute time ends up there: 0.25 in Paris is 01:00:00.25.
struct FieldsCase {
    const char* zone;
    double absolute;
    int year, month, day, hour, minute;
    double second;
};

TEST_F(CalendarZoneTest, FieldsOfAbsoluteTimesInZones) {
    const FieldsCase cases[] = {
        {"UTC", 0.0, 2001, 1, 1, 0, 0, 0.0},
        {"UTC", -978307200.0, 1970, 1, 1, 0, 0, 0.0},
        {"Europe/Paris", 0.25, 2001, 1, 1, 1, 0, 0.25},
        {"America/New_York", 0.0, 2000, 12, 31, 19, 0, 0.0},
        // Summer time: New York is 4 h behind UTC on 2024-07-01.
        {"America/New_York", 741484800.0, 2024, 6, 30, 20, 0, 0.0},
        {"Asia/Kolkata", 59.5, 2001, 1, 1, 5, 30, 59.5},
        // Leap day, and a date long before the Gregorian reform (proleptic: -62135596800 is
        // 0001-01-01 from 1970).
        {"UTC", 730944000.0 - kDay, 2024, 2, 29, 0, 0, 0.0},
        {"UTC", -62135596800.0 - 978307200.0, 1, 1, 1, 0, 0, 0.0},
    };
    for (const FieldsCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.absolute));
        // The fields are checked one by one, then fed back to give the starting instant. The round
        // trip can be exact because no row lies in an hour that a clock change repeats; there the
        // fields alone name two instants.
        const QOGregorianDate d = QOAbsoluteTimeGetGregorianDate(c.absolute, c.zone);
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.hour, c.hour);
        EXPECT_EQ(d.minute, c.minute);
        EXPECT_DOUBLE_EQ(d.second, c.second);
        // And back.
        EXPECT_DOUBLE_EQ(QOGregorianDateGetAbsoluteTime(d, c.zone), c.absolute);
    }
}

TEST_F(CalendarZoneTest, FieldsOutOfRangeAreNormalisedAndWallTimesAcrossChangesAreDefined) {
    // Month 13 is January of the next year; minute 60 the next hour; day 0 the last of the month.
    EXPECT_DOUBLE_EQ(QOGregorianDateGetAbsoluteTime({2000, 13, 1, 0, 0, 0.0}, "UTC"), 0.0);
    // The carry runs through every field: minute 60 makes hour 24, that makes day 32, that makes
    // month 13, which is 2001-01-01 00:00, or 0.
    EXPECT_DOUBLE_EQ(QOGregorianDateGetAbsoluteTime({2000, 12, 31, 23, 60, 0.0}, "UTC"), 0.0);
    EXPECT_DOUBLE_EQ(QOGregorianDateGetAbsoluteTime({2001, 1, 0, 0, 0, 0.0}, "UTC"), -kDay);
    // 02:30 does not exist in New York on 2024-03-10: read with the winter offset (07:30 UTC).
    const double skipped = QOGregorianDateGetAbsoluteTime({2024, 3, 10, 2, 30, 0.0}, "America/New_York");
    // 02:30 plus the five winter hours is 07:30 UTC, half an hour after the change, so a New York
    // clock then shows 03:30.
    EXPECT_DOUBLE_EQ(skipped, QOGregorianDateGetAbsoluteTime({2024, 3, 10, 7, 30, 0.0}, "UTC"));
    // 01:30 occurs twice on 2024-11-03: the first, summer-time occurrence (05:30 UTC).
    const double repeated = QOGregorianDateGetAbsoluteTime({2024, 11, 3, 1, 30, 0.0}, "America/New_York");
    // 01:30 plus the four summer hours is 05:30 UTC; the second occurrence would be 06:30 UTC.
    EXPECT_DOUBLE_EQ(repeated, QOGregorianDateGetAbsoluteTime({2024, 11, 3, 5, 30, 0.0}, "UTC"));
}

// A sum to check: both dates are wall times in the zone, and the units may be negative or larger
// than their field's range.
struct AddCase {
    const char* what;
    const char* zone;
    QOGregorianDate from;
    QOGregorianUnits units;
    QOGregorianDate expected;
};

TEST_F(CalendarZoneTest, AddingUnitsNormalises) {
    // Larger units go first, and the day is not clipped to the month: January 31 plus a month is
    // February 31, which is March 3, or March 2 in a leap year. In the negative row the year is
    // taken off before the day: 2000-03-01, then February 29, then 23:00 on the 28th, then half a
    // second less. The mixed row goes to 2003-02-01 by years and months, to March 13 by days, to
    // 01:00 on the 14th by hours, 02:01 by minutes and 03:02:01 by seconds.
    const AddCase cases[] = {
        {"month past a short month",
         "UTC",
         {2001, 1, 31, 0, 0, 0.0},
         {0, 1, 0, 0, 0, 0.0},
         {2001, 3, 3, 0, 0, 0.0}},
        {"same in a leap year",
         "UTC",
         {2024, 1, 31, 0, 0, 0.0},
         {0, 1, 0, 0, 0, 0.0},
         {2024, 3, 2, 0, 0, 0.0}},
        {"seconds carry", "UTC", {2001, 12, 31, 23, 59, 59.5}, {0, 0, 0, 0, 0, 1.0}, {2002, 1, 1, 0, 0, 0.5}},
        {"negative units",
         "UTC",
         {2001, 3, 1, 0, 0, 0.0},
         {-1, 0, -1, -1, 0, -0.5},
         {2000, 2, 28, 22, 59, 59.5}},
        {"mixed", "UTC", {2001, 1, 1, 0, 0, 0.0}, {1, 13, 40, 25, 61, 3661.0}, {2003, 3, 14, 3, 2, 1.0}},
        // A day across the spring change keeps the wall time (23 h of real time).
        {"day across a change",
         "America/New_York",
         {2024, 3, 9, 12, 0, 0.0},
         {0, 0, 1, 0, 0, 0.0},
         {2024, 3, 10, 12, 0, 0.0}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.what);
        const double from = QOGregorianDateGetAbsoluteTime(c.from, c.zone);
        const double sum = QOAbsoluteTimeAddGregorianUnits(from, c.units, c.zone);
        // The expected date takes the same conversion as the start, so the comparison is between
        // instants, not fields.
        EXPECT_DOUBLE_EQ(sum, QOGregorianDateGetAbsoluteTime(c.expected, c.zone));
    }
    // Saturday noon is 17:00 UTC and Sunday noon 16:00 UTC, hence 23 hours. Adding a flat 86400
    // seconds would land on 13:00.
    const double saturday = QOGregorianDateGetAbsoluteTime({2024, 3, 9, 12, 0, 0.0}, "America/New_York");
    EXPECT_DOUBLE_EQ(QOAbsoluteTimeAddGregorianUnits(saturday, {0, 0, 1, 0, 0, 0.0}, "America/New_York") -
                         saturday,
                     23 * 3600.0);
}

TEST_F(CalendarZoneTest, DefaultZoneDecidesTheDayComponents) {
    // 2001-01-01 02:00 UTC is still New Year's Eve in New York.
    const double at = 2 * 3600.0;
    EXPECT_EQ(QODateComponentsForAbsoluteTime(at), (QODateComponents{1, 2001, 1, 1}));
    QOTimeZoneSetDefaultName("America/New_York");
    EXPECT_EQ(QOTimeZoneDefaultName(), "America/New_York");
    // Five hours behind UTC it is 21:00 on December 31, so the year, month and day all change with
    // the default zone.
    EXPECT_EQ(QODateComponentsForAbsoluteTime(at), (QODateComponents{1, 2000, 12, 31}));
    // The other direction uses the default zone too: 23:00 in New York is 04:00 UTC, four hours
    // after the reference time.
    EXPECT_DOUBLE_EQ(QODateComponentsGetAbsoluteTime({1, 2000, 12, 31}, 23, 0, 0.0), 4 * 3600.0);
    // Null names the default zone everywhere.
    EXPECT_EQ(QOAbsoluteTimeGetGregorianDate(at, nullptr).day, 31);
    // An unknown name falls back to UTC.
    EXPECT_FALSE(QOTimeZoneIsKnown("Nowhere/Atlantis"));
    EXPECT_TRUE(QOTimeZoneIsKnown("Europe/Paris"));
    QOTimeZoneSetDefaultName("Nowhere/Atlantis");
    // The day is January 1 again, so the unknown name replaced New York rather than leaving it in
    // place.
    EXPECT_EQ(QODateComponentsForAbsoluteTime(at), (QODateComponents{1, 2001, 1, 1}));
}

TEST(CalendarUTCDateTime, ConvertsBothWaysAndClampsOutOfRange) {
    // 2001-01-01 in the 1904-based record: 3061152000 s.
    UTCDateTime t = QOAbsoluteTimeGetUTCDateTime(0.5);
    EXPECT_EQ(t.highSeconds, 0);
    EXPECT_EQ(t.lowSeconds, 3061152000u);
    // The fraction counts 65536ths of a second, so half a second is 0x8000.
    EXPECT_EQ(t.fraction, 0x8000);
    EXPECT_DOUBLE_EQ(QOUTCDateTimeGetAbsoluteTime(t), 0.5);
    // Past 2^32 s the high field is used (2040-02-06 06:28:16 UTC is 2^32 s after 1904).
    t = QOAbsoluteTimeGetUTCDateTime(4294967296.0 - 3061152000.0 + 10.0);
    // The two fields form one 48-bit count of seconds: 2^32 + 10 splits into 1 and 10.
    EXPECT_EQ(t.highSeconds, 1);
    EXPECT_EQ(t.lowSeconds, 10u);
    // Before 1904 is the record's zero; beyond 48 bits its largest value.
    t = QOAbsoluteTimeGetUTCDateTime(-3061152000.0 - 1.0);
    EXPECT_EQ(t.highSeconds, 0);
    EXPECT_EQ(t.lowSeconds, 0u);
    EXPECT_EQ(t.fraction, 0);
    // 2^48 is about 2.8e14, so 1e15 seconds cannot fit, and both second fields must be full
    // instead of wrapping round.
    t = QOAbsoluteTimeGetUTCDateTime(1e15);
    EXPECT_EQ(t.highSeconds, 0xFFFF);
    EXPECT_EQ(t.lowSeconds, 0xFFFFFFFFu);
}

class CalendarClockTest : public rovantest::FakeClockTest {};

TEST_F(CalendarClockTest, WallClockMovesWithTheFakeClock) {
    QOCalendarSetFakeWallTime(1000.0);
    EXPECT_DOUBLE_EQ(QOCalendarNow(), 1000.0);
    // Only the fake clock is moved; the wall time must follow it from the 1000 set above.
    clock().advance(90.0);
    EXPECT_DOUBLE_EQ(QOCalendarNow(), 1090.0);
    // Wall time 1100 is ten seconds ahead of the present 1090, so it maps to ten seconds ahead on
    // the clock.
    EXPECT_DOUBLE_EQ(QOCalendarWallToClockTime(1100.0), QOClockNow() + 10.0);
}

// Records the change signals, in order.
class CalendarSignalsTest : public ::testing::Test {
protected:
    // One observer per name writes to one shared list, so the list shows the order across
    // different notifications. Each block holds its own copy of the name.
    void SetUp() override {
        for (const char* name : {kQOSystemTimeZoneDidChangeNotification, kQOSystemClockDidChangeNotification,
                                 kQOCurrentLocaleDidChangeNotification, kQOSystemDidWakeNotification}) {
            std::string copy = name;
            fTokens.push_back(QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
                QOString::stringWithUTF8String(name), nullptr, [this, copy](QONotification* note) {
                    EXPECT_EQ(note->object(), nullptr);
                    fSeen.push_back(copy);
                }));
        }
    }
    // The blocks capture the fixture, so they must be unregistered before it goes away; a later
    // post would otherwise reach a destroyed object.
    void TearDown() override {
        for (QOObject* token : fTokens)
            QONotificationCenter::defaultCenter()->removeObserver(token);
        QOTimeZoneSetDefaultName(nullptr);
    }
    std::vector<QOObject*> fTokens;
    std::vector<std::string> fSeen;
};

TEST_F(CalendarSignalsTest, EachSignalPostsItsNotificationsAndOnlyWakingPosts) {
    QOSystemChangeSignalsTimeZoneChanged();
    QOSystemChangeSignalsClockChanged();
    QOSystemChangeSignalsLocaleChanged();
    QOSystemChangeSignalsPrepareForSleep(true);
    QOSystemChangeSignalsPrepareForSleep(false);
    // The clock notification is expected twice before the locale one, though its signal is sent
    // once. The two sleep calls together add a single wake notification. The list is read with no
    // run loop turn in between, so posting has to finish before each signal returns.
    const std::vector<std::string> expected = {
        kQOSystemTimeZoneDidChangeNotification, kQOSystemClockDidChangeNotification,
        kQOSystemClockDidChangeNotification,    kQOCurrentLocaleDidChangeNotification,
        kQOSystemDidWakeNotification,
    };
    EXPECT_EQ(fSeen, expected);
}

TEST_F(CalendarSignalsTest, TimeZoneSignalMakesTheSystemZoneICUsDefaultAndKeepsAnInstalledOne) {
    // The child may change TZ and ICU's default zone without touching the other tests. Its exit
    // code tells which check failed: 1 for ICU's default, 2 for the platform's name, 3 for a lost
    // installed zone, 4 for the system zone not coming back.
    const int status = rovantest::RunInChild([] {
        setenv("TZ", "Asia/Tokyo", 1);
        QOSystemChangeSignalsTimeZoneChanged();
        // createDefault hands its caller a new object, which the unique_ptr frees.
        std::unique_ptr<icu::TimeZone> icuDefault(icu::TimeZone::createDefault());
        icu::UnicodeString id;
        icuDefault->getID(id);
        if (id != icu::UnicodeString("Asia/Tokyo")) std::exit(1);
        if (QOTimeZoneDefaultName() != "Asia/Tokyo") std::exit(2);
        // A zone installed by the process is kept across a system change.
        QOTimeZoneSetDefaultName("Europe/Paris");
        setenv("TZ", "America/New_York", 1);
        QOSystemChangeSignalsTimeZoneChanged();
        if (QOTimeZoneDefaultName() != "Europe/Paris") std::exit(3);
        // With the installed zone removed, the system zone signalled meanwhile must show, not the
        // earlier Tokyo.
        QOTimeZoneSetDefaultName(nullptr);
        std::exit(QOTimeZoneDefaultName() == "America/New_York" ? 0 : 4);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(CalendarSignalsTest, StartingTheWatchersIsQuietAndOnce) {
    // Without a change nothing is posted, with or without a system bus; a second start is a no-op.
    QOSystemChangeSignalsStart();
    QOSystemChangeSignalsStart();
    // Work queued on the main run loop is carried out first, so a notification posted from there
    // would be seen too.
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(fSeen.empty());
}

} // namespace

// The widest ranges of months and weekdays follow the current locale's calendar.
TEST(CalendarUnitRanges, MonthsAndWeekdaysOfTheCurrentCalendar) {
    // Copied, because ICU owns the returned text and the default changes below.
    const std::string saved = uloc_getDefault();
    struct Case {
        const char* locale;
        QORange months, weekdays;
    };
    // Ranges count from 1. The Hebrew calendar has thirteen months in its leap years, and the
    // widest range must include that month; its week still has seven days.
    for (const Case& c : {Case{"en_US", {1, 12}, {1, 7}}, Case{"de_DE", {1, 12}, {1, 7}},
                          Case{"en_US@calendar=hebrew", {1, 13}, {1, 7}}}) {
        // Fresh for each locale, since ICU functions do nothing when handed a status that already
        // holds an error.
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(c.locale, &status);
        EXPECT_EQ(QOCalendarMaximumRangeOfUnit(QOCalendarUnitMonth), c.months) << c.locale;
        EXPECT_EQ(QOCalendarMaximumRangeOfUnit(QOCalendarUnitWeekday), c.weekdays) << c.locale;
    }
    // The checks above are EXPECTs, so a failed one still gets here and later tests find the old
    // locale.
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(saved.c_str(), &status);
}
