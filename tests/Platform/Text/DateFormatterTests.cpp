// The date formatter: styles in two locales, patterns read back and set, relative day names on the
// fake wall clock, copies, the cache generation (zone and locale changes reach the formatters that
// follow it, and only those), and date intervals.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QODateFormatter.h"
#include "Platform/Text/QOSystemChangeSignals.h"

#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <string>
#include <vector>

// A formatter that follows the cache generation, as the library's own formatters do.
class TestTrackingDateFormatter : public QODateFormatter {
    QO_CLASS(TestTrackingDateFormatter, QODateFormatter)
public:
    bool _tracksCacheGenerationCount() const override { return true; }
};

QO_DEFINE_CLASS(TestTrackingDateFormatter, QODateFormatter)
QO_END_CLASS

namespace {

// 2026-03-04 09:05:06 UTC, a Wednesday.
constexpr double kWednesday = 794307906.0;

std::string S(const QOString* s) {
    return s ? s->utf8() : std::string("(null)");
}

QODate* Date(double at) {
    return QODate::dateWithTimeIntervalSinceReferenceDate(at);
}

QOStrong<QODateFormatter> MakeFormatter(QODateFormatterStyle date, QODateFormatterStyle time,
                                        const char* locale, const char* zone = "UTC") {
    QOStrong<QODateFormatter> f = QOStrong<QODateFormatter>::Adopt((new QODateFormatter)->init());
    f->setDateStyle(date);
    f->setTimeStyle(time);
    if (locale) f->setLocale(QOLocale::localeWithLocaleIdentifier(QOString::stringWithUTF8String(locale)));
    if (zone) f->setTimeZone(QOTimeZone::timeZoneWithName(QOString::stringWithUTF8String(zone)));
    return f;
}

// Puts the default zone and locale back after a test that changes them.
class DateFormatterSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { fLocale = uloc_getDefault(); }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(fLocale.c_str(), &status);
        QOTimeZoneSetDefaultName(nullptr);
    }
    static void SetDefaultLocale(const char* id) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(id, &status);
    }
    std::string fLocale;
};

TEST(DateFormatter, StylesInTwoLocales) {
    QOAutoreleasePool pool;
    const struct {
        const char* locale;
        QODateFormatterStyle date, time;
        const char* text;
    } cases[] = {
        {"en_US", QODateFormatterShortStyle, QODateFormatterNoStyle, "3/4/26"},
        {"en_US", QODateFormatterMediumStyle, QODateFormatterNoStyle, "Mar 4, 2026"},
        {"en_US", QODateFormatterLongStyle, QODateFormatterNoStyle, "March 4, 2026"},
        {"en_US", QODateFormatterFullStyle, QODateFormatterNoStyle, "Wednesday, March 4, 2026"},
        {"en_US", QODateFormatterNoStyle, QODateFormatterShortStyle, "9:05\u202FAM"},
        {"en_US", QODateFormatterNoStyle, QODateFormatterMediumStyle, "9:05:06\u202FAM"},
        {"en_US", QODateFormatterShortStyle, QODateFormatterShortStyle, "3/4/26, 9:05\u202FAM"},
        {"de_DE", QODateFormatterShortStyle, QODateFormatterNoStyle, "04.03.26"},
        {"de_DE", QODateFormatterMediumStyle, QODateFormatterNoStyle, "04.03.2026"},
        {"de_DE", QODateFormatterFullStyle, QODateFormatterNoStyle, "Mittwoch, 4. März 2026"},
        {"de_DE", QODateFormatterNoStyle, QODateFormatterMediumStyle, "09:05:06"},
        {"de_DE", QODateFormatterMediumStyle, QODateFormatterShortStyle, "04.03.2026, 09:05"},
    };
    for (const auto& c : cases) {
        QOStrong<QODateFormatter> f = MakeFormatter(c.date, c.time, c.locale);
        EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), c.text)
            << c.locale << " " << c.date << "/" << c.time;
    }
    // Neither a date nor a time style: no text.
    EXPECT_EQ(
        S(MakeFormatter(QODateFormatterNoStyle, QODateFormatterNoStyle, "en_US")->stringFromDate(Date(0))),
        "");
}

TEST(DateFormatter, PatternsAreReadBackAndSetAndAStyleReplacesThem) {
    QOAutoreleasePool pool;
    QOStrong<QODateFormatter> f = MakeFormatter(QODateFormatterNoStyle, QODateFormatterMediumStyle, "en_US");
    EXPECT_EQ(S(f->dateFormat()), "h:mm:ss\u202Fa");
    f->setDateFormat(QOSTR("yyyy-MM-dd HH.mm"));
    EXPECT_EQ(S(f->dateFormat()), "yyyy-MM-dd HH.mm");
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "2026-03-04 09.05");
    // The pattern is the formatter's own copy.
    QOStrong<QOString> edited = QOStrong<QOString>::Adopt(QOMutableString::newWithString(QOSTR("HH")));
    f->setDateFormat(edited.get());
    static_cast<QOMutableString*>(edited.get())->appendString(QOSTR(":mm"));
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "09");
    f->setDateStyle(QODateFormatterShortStyle);
    EXPECT_EQ(S(f->dateFormat()), "M/d/yy, h:mm:ss\u202Fa");
    EXPECT_EQ(S(MakeFormatter(QODateFormatterNoStyle, QODateFormatterNoStyle, "en_US")->dateFormat()), "");
}

TEST(DateFormatter, OnlyDatesHaveTexts) {
    QOAutoreleasePool pool;
    QOStrong<QODateFormatter> f = MakeFormatter(QODateFormatterShortStyle, QODateFormatterNoStyle, "en_US");
    EXPECT_EQ(f->stringForObjectValue(nullptr), nullptr);
    EXPECT_EQ(f->stringForObjectValue(QONumber::numberWithDouble(kWednesday)), nullptr);
    EXPECT_EQ(f->stringForObjectValue(QOSTR("2026-03-04")), nullptr);
    EXPECT_EQ(S(f->stringForObjectValue(Date(kWednesday))), "3/4/26");
    // A date that is no point in time has the empty text.
    EXPECT_EQ(S(f->stringFromDate(Date(std::numeric_limits<double>::quiet_NaN()))), "");
}

// Relative names are told from the wall clock, so a fake clock fixes today.
class RelativeDateFormatterTest : public rovantest::FakeClockTest {};

TEST_F(RelativeDateFormatterTest, NamesTheNearDaysAndDatesTheOthers) {
    QOAutoreleasePool pool;
    QOCalendarSetFakeWallTime(kWednesday);
    const double day = 86400;
    const struct {
        const char* locale;
        QODateFormatterStyle date, time;
        double at;
        const char* text;
    } cases[] = {
        {"en_US", QODateFormatterMediumStyle, QODateFormatterNoStyle, kWednesday + 3600, "Today"},
        {"en_US", QODateFormatterMediumStyle, QODateFormatterNoStyle, kWednesday - day, "Yesterday"},
        {"en_US", QODateFormatterMediumStyle, QODateFormatterNoStyle, kWednesday + day, "Tomorrow"},
        // English names no day further off.
        {"en_US", QODateFormatterMediumStyle, QODateFormatterNoStyle, kWednesday - 2 * day, "Mar 2, 2026"},
        {"en_US", QODateFormatterShortStyle, QODateFormatterShortStyle, kWednesday - day,
         "Yesterday, 9:05\u202FAM"},
        {"en_US", QODateFormatterFullStyle, QODateFormatterShortStyle, kWednesday, "Today, 9:05\u202FAM"},
        {"en_US", QODateFormatterFullStyle, QODateFormatterShortStyle, kWednesday - 3 * day,
         "Sunday, March 1, 2026 at 9:05\u202FAM"},
        {"de_DE", QODateFormatterMediumStyle, QODateFormatterShortStyle, kWednesday - day, "Gestern, 09:05"},
        {"de_DE", QODateFormatterMediumStyle, QODateFormatterNoStyle, kWednesday - 2 * day, "Vorgestern"},
    };
    for (const auto& c : cases) {
        QOStrong<QODateFormatter> f = MakeFormatter(c.date, c.time, c.locale);
        f->setDoesRelativeDateFormatting(true);
        EXPECT_EQ(S(f->stringFromDate(Date(c.at))), c.text) << c.locale << " " << c.at;
    }

    // The day is the formatter's zone's: 23:30 in New York on the 3rd is the 4th in UTC.
    QOStrong<QODateFormatter> inNewYork =
        MakeFormatter(QODateFormatterMediumStyle, QODateFormatterNoStyle, "en_US", "America/New_York");
    inNewYork->setDoesRelativeDateFormatting(true);
    QOCalendarSetFakeWallTime(kWednesday - 9 * 3600 - 5 * 60 + 4 * 3600 +
                              30 * 60); // 04:30 UTC, 23:30 in New York
    EXPECT_EQ(S(inNewYork->stringFromDate(Date(kWednesday - day))), "Today");

    // A pattern wins over relative naming.
    QOStrong<QODateFormatter> patterned =
        MakeFormatter(QODateFormatterMediumStyle, QODateFormatterNoStyle, "en_US");
    patterned->setDoesRelativeDateFormatting(true);
    patterned->setDateFormat(QOSTR("d MMM"));
    EXPECT_EQ(S(patterned->stringFromDate(Date(kWednesday))), "4 Mar");
}

TEST(DateFormatter, ATextAskedAgainIsTheTextOfThatDateAlone) {
    // Texts are kept by date: dates a second, a minute or a day apart keep their own texts when
    // asked again in another order, and a fresh formatter writes the same.
    QOAutoreleasePool pool;
    const double dates[] = {kWednesday, kWednesday + 1, kWednesday + 60, kWednesday + 86400, kWednesday - 1e9};
    QOStrong<QODateFormatter> f = MakeFormatter(QODateFormatterMediumStyle, QODateFormatterMediumStyle, "en_US");
    std::vector<std::string> first;
    for (double at : dates)
        first.push_back(S(f->stringFromDate(Date(at))));
    EXPECT_EQ(first[0], "Mar 4, 2026, 9:05:06\u202FAM");
    EXPECT_EQ(first[1], "Mar 4, 2026, 9:05:07\u202FAM");
    EXPECT_EQ(first[2], "Mar 4, 2026, 9:06:06\u202FAM");
    for (size_t i = std::size(dates); i-- > 0;) {
        SCOPED_TRACE(dates[i]);
        EXPECT_EQ(S(f->stringFromDate(Date(dates[i]))), first[i]);
        QOStrong<QODateFormatter> fresh =
            MakeFormatter(QODateFormatterMediumStyle, QODateFormatterMediumStyle, "en_US");
        EXPECT_EQ(S(fresh->stringFromDate(Date(dates[i]))), first[i]);
    }
    // New settings write new texts.
    f->setTimeStyle(QODateFormatterNoStyle);
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "Mar 4, 2026");
}

TEST_F(RelativeDateFormatterTest, AKeptRelativeTextHoldsForItsDayOnly) {
    // "Today" kept on Wednesday is still today's text a second before midnight and yesterday's
    // a second after, in the formatter's zone.
    QOAutoreleasePool pool;
    const double midnight = kWednesday - (9 * 3600 + 5 * 60 + 6) + 86400; // Thursday 00:00 UTC
    QOStrong<QODateFormatter> f = MakeFormatter(QODateFormatterMediumStyle, QODateFormatterShortStyle, "en_US");
    f->setDoesRelativeDateFormatting(true);
    QOCalendarSetFakeWallTime(kWednesday);
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "Today, 9:05\u202FAM");
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday + 60))), "Today, 9:06\u202FAM");
    QOCalendarSetFakeWallTime(midnight - 1);
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "Today, 9:05\u202FAM");
    QOCalendarSetFakeWallTime(midnight + 1);
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "Yesterday, 9:05\u202FAM");
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday + 60))), "Yesterday, 9:06\u202FAM");
    // And back: a clock set back names the day again from the new today.
    QOCalendarSetFakeWallTime(kWednesday);
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "Today, 9:05\u202FAM");
    QOCalendarSetFakeWallTime(kWednesday + 5 * 86400);
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "Mar 4, 2026, 9:05\u202FAM");
}

TEST(DateFormatter, AKeptTextIsTheTextOfEveryTimeThatShowsAlike) {
    // A text kept for one time is answered for another that shows alike (the same minute for the
    // short time, the same second for the medium one, the same day without a time), and only
    // then: each answer is the text a fresh formatter writes for that exact time. The cases hold
    // the edges: fractions of a second, times before 1970, the hour a clock change repeats (its
    // zone names differ) and a zone whose offset was not whole minutes.
    QOAutoreleasePool pool;
    // 2023-10-29 01:00 UTC, the end of summer time in Berlin (03:00 CEST is 02:00 CET), and
    // 2023-11-05 06:00 UTC, its end in New York (02:00 EDT is 01:00 EST).
    const double kFallBack = 720234000.0;
    const double kNewYorkBack = 720856800.0;
    const struct {
        const char* locale;
        const char* zone;
        QODateFormatterStyle date, time;
        std::vector<double> times; // asked in this order of one formatter
    } cases[] = {
        {"en_US",
         "UTC",
         QODateFormatterMediumStyle,
         QODateFormatterShortStyle,
         {kWednesday, kWednesday + 0.5, kWednesday + 53.999, kWednesday + 54, kWednesday - 6,
          kWednesday - 6.001}},
        {"de_DE",
         "UTC",
         QODateFormatterMediumStyle,
         QODateFormatterMediumStyle,
         {kWednesday, kWednesday + 0.999, kWednesday + 1, kWednesday - 0.001}},
        {"sv_SE",
         "UTC",
         QODateFormatterMediumStyle,
         QODateFormatterNoStyle,
         {kWednesday, kWednesday + 14 * 3600 + 53 * 60 + 53.9, kWednesday + 14 * 3600 + 54 * 60 + 54}},
        {"en_US",
         "UTC",
         QODateFormatterShortStyle,
         QODateFormatterShortStyle,
         {-1e9, -1e9 + 20, -1e9 - 41, -1e9 - 40.5, -978307200.0 - 30, -978307200.0 + 29}},
        {"en_US",
         "America/New_York",
         QODateFormatterLongStyle,
         QODateFormatterLongStyle,
         {kNewYorkBack - 1800, kNewYorkBack + 1800, kNewYorkBack - 3600, kNewYorkBack}},
        {"de_DE",
         "Europe/Berlin",
         QODateFormatterMediumStyle,
         QODateFormatterShortStyle,
         {kFallBack - 3600 - 60, kFallBack - 60, kFallBack - 3601, kFallBack + 3600}},
        {"en_US",
         "Africa/Monrovia",
         QODateFormatterMediumStyle,
         QODateFormatterShortStyle,
         {-1300000000.0, -1300000000.0 + 25, -1300000000.0 + 31, -1300000000.0 - 5}},
        {"ja_JP",
         "Asia/Tokyo",
         QODateFormatterMediumStyle,
         QODateFormatterShortStyle,
         {kWednesday, kWednesday + 15 * 3600 - 306, kWednesday + 15 * 3600 - 307}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone);
        QOStrong<QODateFormatter> kept = MakeFormatter(c.date, c.time, c.locale, c.zone);
        for (double at : c.times) {
            SCOPED_TRACE(at);
            QOStrong<QODateFormatter> fresh = MakeFormatter(c.date, c.time, c.locale, c.zone);
            EXPECT_EQ(S(kept->stringFromDate(Date(at))), S(fresh->stringFromDate(Date(at))));
        }
    }

    // The short time's texts are kept by the minute: a time later in the same minute is answered
    // with the text kept, one in the next minute is not.
    QOStrong<QODateFormatter> f =
        MakeFormatter(QODateFormatterMediumStyle, QODateFormatterShortStyle, "en_US");
    const QOString* first = f->stringFromDate(Date(kWednesday - 6));
    EXPECT_EQ(f->stringFromDate(Date(kWednesday + 53.5)), first);
    EXPECT_NE(f->stringFromDate(Date(kWednesday + 54)), first);
}

TEST(DateFormatter, TheTextsKeptAreTheOnesLastUsed) {
    // More minutes than are kept: the one used all along stays kept (the least recently used go
    // first, not all at once), and one not used since the first is written anew.
    QOAutoreleasePool pool;
    QOStrong<QODateFormatter> f =
        MakeFormatter(QODateFormatterMediumStyle, QODateFormatterShortStyle, "en_US");
    const QOString* used = f->stringFromDate(Date(kWednesday));
    const QOString* once = f->stringFromDate(Date(kWednesday - 60));
    used->retain()->autorelease();
    once->retain()->autorelease();
    for (int minute = 1; minute <= 10000; ++minute) {
        QOAutoreleasePool inner;
        f->stringFromDate(Date(kWednesday + 60.0 * minute));
        if (minute % 100 == 0) {
            ASSERT_EQ(f->stringFromDate(Date(kWednesday + 1)), used) << minute;
        }
    }
    EXPECT_EQ(f->stringFromDate(Date(kWednesday)), used);
    const QOString* again = f->stringFromDate(Date(kWednesday - 60));
    EXPECT_NE(again, once);
    EXPECT_EQ(S(again), S(once));
}

TEST_F(RelativeDateFormatterTest, AtMidnightOnlyTheNamedDaysAreWrittenAnew) {
    // The day changes: the texts of the days named before or after ("Yesterday", "Today") are
    // written anew, and a text of a date no day name reaches stays kept.
    QOAutoreleasePool pool;
    const double midnight = kWednesday - (9 * 3600 + 5 * 60 + 6) + 86400; // Thursday 00:00 UTC
    QOStrong<QODateFormatter> f =
        MakeFormatter(QODateFormatterMediumStyle, QODateFormatterShortStyle, "en_US");
    f->setDoesRelativeDateFormatting(true);
    QOCalendarSetFakeWallTime(kWednesday);
    const QOString* old = f->stringFromDate(Date(kWednesday - 30 * 86400));
    old->retain()->autorelease();
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "Today, 9:05\u202FAM");
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday + 2 * 86400))), "Mar 6, 2026, 9:05\u202FAM");
    QOCalendarSetFakeWallTime(midnight + 1);
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "Yesterday, 9:05\u202FAM");
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday + 2 * 86400))), "Tomorrow, 9:05\u202FAM");
    EXPECT_EQ(f->stringFromDate(Date(kWednesday - 30 * 86400)), old);
}

TEST(DateFormatter, CopiesKeepTheClassAndSettingsAndGoTheirOwnWay) {
    QOAutoreleasePool pool;
    QOStrong<QODateFormatter> original =
        QOStrong<QODateFormatter>::Adopt((new TestTrackingDateFormatter)->init());
    original->setDateStyle(QODateFormatterMediumStyle);
    original->setDoesRelativeDateFormatting(true);
    original->setLocale(QOLocale::localeWithLocaleIdentifier(QOSTR("de_DE")));
    original->setTimeZone(QOTimeZone::timeZoneWithName(QOSTR("UTC")));
    QOStrong<QODateFormatter> copy =
        QOStrong<QODateFormatter>::Adopt(static_cast<QODateFormatter*>(original->copy()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), original.get());
    EXPECT_TRUE(copy->isMemberOfClass(TestTrackingDateFormatter::Class()));
    EXPECT_EQ(copy->dateStyle(), QODateFormatterMediumStyle);
    EXPECT_TRUE(copy->doesRelativeDateFormatting());
    EXPECT_EQ(S(copy->locale()->localeIdentifier()), "de_DE");
    EXPECT_EQ(S(copy->stringFromDate(Date(kWednesday - 30 * 86400))), "02.02.2026");
    copy->setDateStyle(QODateFormatterFullStyle);
    EXPECT_EQ(original->dateStyle(), QODateFormatterMediumStyle);
    EXPECT_EQ(S(original->stringFromDate(Date(kWednesday - 30 * 86400))), "02.02.2026");
}

TEST_F(DateFormatterSettingsTest,
       AZoneChangeReachesTheFormattersThatFollowTheGenerationWithoutMakingThemAgain) {
    QOAutoreleasePool pool;
    QOTimeZoneSetDefaultName("UTC");
    QOStrong<QODateFormatter> tracking =
        QOStrong<QODateFormatter>::Adopt((new TestTrackingDateFormatter)->init());
    QOStrong<QODateFormatter> plain = QOStrong<QODateFormatter>::Adopt((new QODateFormatter)->init());
    for (QODateFormatter* f : {tracking.get(), plain.get()}) {
        f->setTimeStyle(QODateFormatterShortStyle);
        f->setLocale(QOLocale::localeWithLocaleIdentifier(QOSTR("de_DE")));
        EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "09:05");
    }
    QOStrong<QODateFormatter> trackingCopy =
        QOStrong<QODateFormatter>::Adopt(static_cast<QODateFormatter*>(tracking->copy()));
    EXPECT_EQ(S(trackingCopy->stringFromDate(Date(kWednesday))), "09:05");

    const uint64_t before = QODateFormatterCacheGeneration();
    QOTimeZoneSetDefaultName("Asia/Tokyo");
    EXPECT_GT(QODateFormatterCacheGeneration(), before);
    EXPECT_EQ(S(tracking->stringFromDate(Date(kWednesday))), "18:05");
    EXPECT_EQ(S(trackingCopy->stringFromDate(Date(kWednesday))), "18:05");
    // One that does not follow keeps the zone it was built with.
    EXPECT_EQ(S(plain->stringFromDate(Date(kWednesday))), "09:05");
    // A zone set on the formatter stays whatever the default.
    tracking->setTimeZone(QOTimeZone::timeZoneWithName(QOSTR("America/New_York")));
    EXPECT_EQ(S(tracking->stringFromDate(Date(kWednesday))), "04:05");
}

TEST_F(DateFormatterSettingsTest, ALocaleChangeSignalReachesTheFormattersOfTheCurrentLocale) {
    QOAutoreleasePool pool;
    SetDefaultLocale("en_US");
    QOStrong<QODateFormatter> tracking =
        QOStrong<QODateFormatter>::Adopt((new TestTrackingDateFormatter)->init());
    tracking->setDateStyle(QODateFormatterLongStyle);
    tracking->setTimeZone(QOTimeZone::timeZoneWithName(QOSTR("UTC")));
    EXPECT_EQ(S(tracking->stringFromDate(Date(kWednesday))), "March 4, 2026");
    EXPECT_EQ(S(tracking->locale()->localeIdentifier()), "en_US");

    SetDefaultLocale("de_DE");
    // Until the change is signalled, the formatter keeps what it built.
    EXPECT_EQ(S(tracking->stringFromDate(Date(kWednesday))), "March 4, 2026");
    QOSystemChangeSignalsLocaleChanged();
    EXPECT_EQ(S(tracking->stringFromDate(Date(kWednesday))), "4. März 2026");
    EXPECT_EQ(S(tracking->dateFormat()), "d. MMMM y");
    EXPECT_EQ(S(tracking->locale()->localeIdentifier()), "de_DE");
}

// The system's own zone (the TZ variable here) changing under a formatter, as the zone watcher
// reports it, and a locale whose clock has the other number of hours: a formatter that follows the
// generation and a copy of it, both used before the change, give the new texts at the next call.
TEST_F(DateFormatterSettingsTest, TheSystemZoneAndTheLocalesClockReachAFormatterAndItsCopyAtTheNextCall) {
    QOAutoreleasePool pool;
    const char* savedTZ = getenv("TZ");
    const std::string tz = savedTZ ? savedTZ : "";
    const bool hadTZ = savedTZ != nullptr;
    SetDefaultLocale("en_US");
    setenv("TZ", "UTC", 1);
    QOSystemChangeSignalsTimeZoneChanged();

    QOStrong<QODateFormatter> formatter =
        QOStrong<QODateFormatter>::Adopt((new TestTrackingDateFormatter)->init());
    formatter->setDateStyle(QODateFormatterShortStyle);
    formatter->setTimeStyle(QODateFormatterShortStyle);
    QOStrong<QODateFormatter> copy =
        QOStrong<QODateFormatter>::Adopt(static_cast<QODateFormatter*>(formatter->copy()));
    const struct {
        const char* tz;     // null: unchanged
        const char* locale; // null: unchanged
        const char* text;
    } steps[] = {
        {nullptr, nullptr, "3/4/26, 9:05\u202FAM"},
        {"Asia/Tokyo", nullptr, "3/4/26, 6:05\u202FPM"},
        {"America/Los_Angeles", nullptr, "3/4/26, 1:05\u202FAM"},
        {nullptr, "en_GB", "04/03/2026, 01:05"}, // a 24-hour clock
        {"Asia/Tokyo", nullptr, "04/03/2026, 18:05"},
        {nullptr, "en_US", "3/4/26, 6:05\u202FPM"}, // and back to 12 hours
    };
    for (const auto& step : steps) {
        if (step.tz) {
            setenv("TZ", step.tz, 1);
            QOSystemChangeSignalsTimeZoneChanged();
        }
        if (step.locale) {
            SetDefaultLocale(step.locale);
            QOSystemChangeSignalsLocaleChanged();
        }
        EXPECT_EQ(S(formatter->stringFromDate(Date(kWednesday))), step.text)
            << (step.tz ? step.tz : "") << (step.locale ? step.locale : "");
        EXPECT_EQ(S(copy->stringFromDate(Date(kWednesday))), step.text)
            << "the copy, " << (step.tz ? step.tz : "") << (step.locale ? step.locale : "");
    }

    if (hadTZ)
        setenv("TZ", tz.c_str(), 1);
    else
        unsetenv("TZ");
    QOSystemChangeSignalsTimeZoneChanged();
}

// Month names for lists, localized templates, and the user's calendar from the locale.
TEST_F(DateFormatterSettingsTest, ListItemMonthNamesTemplatesAndTheUsersCalendar) {
    QOAutoreleasePool pool;
    const auto months = [](const char* locale, QOFormattingContext context) {
        QOStrong<QODateFormatter> f = MakeFormatter(QODateFormatterNoStyle, QODateFormatterNoStyle, locale);
        f->setFormattingContext(context);
        std::vector<std::string> names;
        QOArray* symbols = f->standaloneMonthSymbols();
        for (QOUInteger i = 0; i < symbols->count(); ++i)
            names.push_back(S(static_cast<QOString*>(symbols->objectAtIndex(i))));
        return names;
    };
    const auto czech = months("cs_CZ", QOFormattingContextUnknown);
    ASSERT_EQ(czech.size(), 12u);
    EXPECT_EQ(czech[0], "leden");
    EXPECT_EQ(czech[11], "prosinec");
    const auto listed = months("cs_CZ", QOFormattingContextListItem);
    ASSERT_EQ(listed.size(), 12u);
    EXPECT_EQ(listed[0], "Leden");
    EXPECT_EQ(months("en_US", QOFormattingContextListItem)[1], "February");

    // The context also reaches the texts a pattern writes.
    QOStrong<QODateFormatter> f = MakeFormatter(QODateFormatterNoStyle, QODateFormatterNoStyle, "cs_CZ");
    f->setDateFormat(QOSTR("LLLL"));
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "březen");
    f->setFormattingContext(QOFormattingContextListItem);
    EXPECT_EQ(S(f->stringFromDate(Date(kWednesday))), "Březen");
    QOStrong<QODateFormatter> copy =
        QOStrong<QODateFormatter>::Adopt(static_cast<QODateFormatter*>(f->copy()));
    EXPECT_EQ(copy->formattingContext(), QOFormattingContextListItem);

    EXPECT_EQ(QODateFormatter::dateFormatFromTemplate(QOSTR(""), nullptr), nullptr);
    struct Case {
        const char* locale;
        const char* calendar;
        const char* yearPattern;
    };
    for (const Case& k : {Case{"en_US", "gregorian", "yyyy"}, Case{"th_TH", "buddhist", "G y"},
                          Case{"en_US@calendar=hebrew", "hebrew", "y G"}}) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(k.locale, &status);
        EXPECT_EQ(QOCurrentCalendarIdentifier(), k.calendar) << k.locale;
        EXPECT_EQ(S(QODateFormatter::dateFormatFromTemplate(QOSTR("yyyy"), nullptr)), k.yearPattern)
            << k.locale;
    }
}

TEST_F(DateFormatterSettingsTest, IntervalsShareWhatTheirEndsHaveInCommon) {
    QOAutoreleasePool pool;
    SetDefaultLocale("en_US");
    QOTimeZoneSetDefaultName("UTC");
    QOStrong<QODateIntervalFormatter> f =
        QOStrong<QODateIntervalFormatter>::Adopt((new QODateIntervalFormatter)->init());
    EXPECT_EQ(S(f->dateTemplate()), "yMMMd");
    const double day = 86400;
    EXPECT_EQ(S(f->stringFromDate_toDate(Date(kWednesday), Date(kWednesday + 9 * day))),
              "Mar 4\u2009–\u200913, 2026");
    EXPECT_EQ(S(f->stringFromDate_toDate(Date(kWednesday), Date(kWednesday + 40 * day))),
              "Mar 4\u2009–\u2009Apr 13, 2026");
    EXPECT_EQ(S(f->stringFromDate_toDate(Date(kWednesday), Date(kWednesday + 3600))), "Mar 4, 2026");
    QOStrong<QODateInterval> interval = QOStrong<QODateInterval>::Adopt(
        (new QODateInterval)->initWithStartDate_endDate(Date(kWednesday), Date(kWednesday + 2 * day)));
    EXPECT_DOUBLE_EQ(interval->duration(), 2 * day);
    EXPECT_EQ(S(f->stringFromDateInterval(interval.get())), "Mar 4\u2009–\u20096, 2026");
    EXPECT_EQ(f->stringFromDateInterval(nullptr), nullptr);

    // It follows a locale change.
    SetDefaultLocale("de_DE");
    QOSystemChangeSignalsLocaleChanged();
    EXPECT_EQ(S(f->stringFromDateInterval(interval.get())), "4.–6. März 2026");

    // An end before the start is the start.
    QOStrong<QODateInterval> backwards = QOStrong<QODateInterval>::Adopt(
        (new QODateInterval)->initWithStartDate_endDate(Date(kWednesday), Date(kWednesday - day)));
    EXPECT_EQ(backwards->duration(), 0);
}

} // namespace
