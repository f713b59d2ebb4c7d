// The browser's date formatters: the texts of the 17 formatters in two locales, relative forms of
// today and yesterday, the no-date text of the sentinel dates, the file-name forms, copies, and the
// resets on zone, locale, clock and day changes with their one notification each.
#include "ItemInfo/RV_TDateFormatter.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Shared/RV_TMidnightTimer.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TRelativeDates.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// 2026-03-04 12:00:00 UTC, a Wednesday: "now" on the fake wall clock.
constexpr double kNow = 794318400.0;
// Dates in these tests are seconds since 2001-01-01 UTC: kNow is 9193 days of this length plus
// 43200 seconds, which makes it noon.
constexpr double kDay = 86400.0;
// 2025-11-20 14:30:00 UTC, a Thursday, far from now.
constexpr double kThursday = 785341800.0;

// The text is copied out, so the result stays valid after a temporary TString passed in is gone.
std::string S(const TString& s) {
    return s.c_str();
}

// The callers never release the date; each opens an autorelease pool before asking for one.
QODate* Date(double at) {
    return QODate::dateWithTimeIntervalSinceReferenceDate(at);
}

// Sets ICU's default locale for the whole process and tells nobody. Formatters already made learn
// of it only from a signal or notification, which the tests send themselves.
void SetDefaultLocale(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(id, &status);
}

// Counts the formatters-changed notifications.
struct ChangeCounter {
    ChangeCounter() {
        // The null object means the sender does not matter. The block holds `this`, so a counter
        // has to stay where it was built until its destructor removes the observer.
        fToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            QOSTR("kRovanDateTimeFormattersChangedNotification"), nullptr, [this](QONotification* note) {
                ++count;
                // A notification with a sender object or a user-info dictionary counts here too;
                // the tests expect this to stay 0.
                if (note->object() || note->userInfo()) ++withPayload;
            });
    }
    ~ChangeCounter() { QONotificationCenter::defaultCenter()->removeObserver(fToken); }
    std::atomic<int> count{0};
    std::atomic<int> withPayload{0};

private:
    QOObject* fToken = nullptr;
};

// Today is kNow on the fake wall clock, in UTC and en_US; everything is put back afterwards.
class DateFormatterTest : public rovantest::FakeClockTest {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
    void SetUp() override {
        rovantest::FakeClockTest::SetUp();
        // Saved before en_US replaces it, and kept as a string of its own because the pointer
        // returned belongs to ICU.
        fLocale = uloc_getDefault();
        QOCalendarSetFakeWallTime(kNow);
        SetDefaultLocale("en_US");
        QOTimeZoneSetDefaultName("UTC");
        // The browser's set-up makes the formatters' controller, which observes the changes.
        RV_TDateFormatter::initDateFormatter();
        // Stands for the system telling of the new settings: the formatters start afresh.
        QOSystemChangeSignalsLocaleChanged();
    }
    void TearDown() override {
        // Locale and zone go back before the signal, so that formatters made in answer to it do
        // not pick up the test's settings.
        SetDefaultLocale(fLocale.c_str());
        QOTimeZoneSetDefaultName(nullptr);
        QOSystemChangeSignalsLocaleChanged();
        rovantest::FakeClockTest::TearDown();
        // Comes after the base class's tear-down, so the cached relative dates are worked out from
        // the clock as that leaves it and not from kNow.
        RecomputeCachedRelativeDates();
    }
    std::string fLocale;
};

// The text of each of the 17 formatters for a date, in slot order.
std::vector<std::string> AllSlots(double at) {
    // The date and the formatters' temporary objects can go with this pool, since S has copied
    // each text into the returned vector.
    QOAutoreleasePool pool;
    QODate* d = Date(at);
    using F = RV_TDateFormatter;
    // Seven styles come as a pair, plain form first and relative form second, and three have a
    // single form: 7 * 2 + 3 = 17. The expected lists are compared by position, so a change of
    // order here must be made in them too.
    return {
        S(F::shortDateTime_relative(d, false)),
        S(F::shortDateTime_relative(d, true)),
        S(F::shortDateOnly_relative(d, false)),
        S(F::shortDateOnly_relative(d, true)),
        S(F::mediumDateTime_relative(d, false)),
        S(F::mediumDateTime_relative(d, true)),
        S(F::mediumDateOnly_relative(d, false)),
        S(F::mediumDateOnly_relative(d, true)),
        S(F::longDateTime_relative(d, false)),
        S(F::longDateTime_relative(d, true)),
        S(F::fullDateTime_relative(d, false)),
        S(F::fullDateTime_relative(d, true)),
        S(F::fullDateOnly_relative(d, false)),
        S(F::fullDateOnly_relative(d, true)),
        S(F::timeOnly(d)),
        S(F::fileNameTime(d)),
        S(F::fileNameDateTime(d)),
    };
}

TEST_F(DateFormatterTest, TheSeventeenFormattersInEnglishAndGerman) {
    // Both texts of a pair are equal because kThursday lies more than 103 days before kNow, where
    // the relative forms have no word for the day. The character before PM is U+202F, a narrow
    // no-break space; an ordinary space would not compare equal.
    const std::vector<std::string> english = {
        "11/20/25, 2:30\u202FPM",
        "11/20/25, 2:30\u202FPM",
        "11/20/25",
        "11/20/25",
        "Nov 20, 2025, 2:30\u202FPM",
        "Nov 20, 2025, 2:30\u202FPM",
        "Nov 20, 2025",
        "Nov 20, 2025",
        "November 20, 2025 at 2:30\u202FPM",
        "November 20, 2025 at 2:30\u202FPM",
        "Thursday, November 20, 2025 at 2:30\u202FPM",
        "Thursday, November 20, 2025 at 2:30\u202FPM",
        "Thursday, November 20, 2025",
        "Thursday, November 20, 2025",
        "2:30\u202FPM",
        "2.30.00\u202FPM",
        "2025-11-20 14.30.00",
    };
    EXPECT_EQ(AllSlots(kThursday), english);

    // The new default alone would leave the existing formatters with English texts; the signal
    // after it makes them start afresh.
    SetDefaultLocale("de_DE");
    QOSystemChangeSignalsLocaleChanged();
    const std::vector<std::string> german = {
        "20.11.25, 14:30",
        "20.11.25, 14:30",
        "20.11.25",
        "20.11.25",
        "20.11.2025, 14:30",
        "20.11.2025, 14:30",
        "20.11.2025",
        "20.11.2025",
        "20. November 2025 um 14:30",
        "20. November 2025 um 14:30",
        "Donnerstag, 20. November 2025 um 14:30",
        "Donnerstag, 20. November 2025 um 14:30",
        "Donnerstag, 20. November 2025",
        "Donnerstag, 20. November 2025",
        "14:30",
        "14.30.00",
        "2025-11-20 14.30.00",
    };
    // The last slot is the same in both locales, while the file-name time loses its PM and goes to
    // the 24-hour clock.
    EXPECT_EQ(AllSlots(kThursday), german);
}

TEST_F(DateFormatterTest, TodayAndYesterdayInTheRelativeForms) {
    QOAutoreleasePool pool;
    QODate* today = Date(kNow - 3 * 3600);        // 9:00 today
    // Noon less 25 hours is 11:00 on March 3, so the day differs from today's by the calendar and
    // not just by elapsed hours.
    QODate* yesterday = Date(kNow - kDay - 3600); // 11:00 yesterday
    // The short date-only relative form shows only the time for today...
    EXPECT_EQ(S(RV_TDateFormatter::relativeShortDateOnly(today)), "9:00\u202FAM");
    EXPECT_EQ(S(RV_TDateFormatter::relativeShortDateOnly(yesterday)), "Yesterday");
    // ... the other relative forms name the day.
    EXPECT_EQ(S(RV_TDateFormatter::relativeShortDateTime(today)), "Today, 9:00\u202FAM");
    EXPECT_EQ(S(RV_TDateFormatter::relativeMediumDateOnly(today)), "Today");
    EXPECT_EQ(S(RV_TDateFormatter::relativeMediumDateTime(yesterday)), "Yesterday, 11:00\u202FAM");
    // In the relative form the word for the day takes the place of the whole date, weekday
    // included, so the full and medium styles agree here.
    EXPECT_EQ(S(RV_TDateFormatter::relativeFullDateTime(yesterday)), "Yesterday, 11:00\u202FAM");
    // The plain form writes the date out even for today.
    EXPECT_EQ(S(RV_TDateFormatter::shortDateOnly(today)), "3/4/26");
    EXPECT_EQ(S(RV_TDateFormatter::relativeMediumDateOnly(Date(kNow - 2 * kDay))), "Mar 2, 2026");

    SetDefaultLocale("de_DE");
    QOSystemChangeSignalsLocaleChanged();
    EXPECT_EQ(S(RV_TDateFormatter::relativeShortDateOnly(today)), "09:00");
    EXPECT_EQ(S(RV_TDateFormatter::relativeShortDateOnly(yesterday)), "Gestern");
    EXPECT_EQ(S(RV_TDateFormatter::relativeLongDateTime(today)), "Heute, 09:00");

    // The day moves on: what was today is yesterday once the day-change notification is heard.
    QOCalendarSetFakeWallTime(kNow + kDay);
    // Moving the fake clock tells nobody, so the test posts the day change itself. It is now noon
    // on March 5, and 9:00 on the 4th is 27 hours back.
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOString::stringWithUTF8String(RovanDayChangeNotification), nullptr);
    EXPECT_EQ(S(RV_TDateFormatter::relativeShortDateOnly(today)), "Gestern");
}

TEST_F(DateFormatterTest, TheDatesThatStandForNoneGiveTheNoDateTextInEveryForm) {
    QOAutoreleasePool pool;
    // Checked first, because the comparisons below all rest on this text.
    const std::string none = S(NoDateString());
    ASSERT_EQ(none, "--");
    // The 1904 midnight is converted to the same scale as the other two, so one loop can pass all
    // three through Date.
    const double sentinels[] = {QODate::distantPast()->timeIntervalSinceReferenceDate(),
                                QODate::distantFuture()->timeIntervalSinceReferenceDate(),
                                MidnightJan1st1904().AsAbsoluteTime()};
    // Three dates through 17 formatters give 51 texts, the relative and file-name forms among
    // them.
    for (double at : sentinels)
        for (const std::string& text : AllSlots(at))
            EXPECT_EQ(text, none) << at;
    // A second past one is a date like any other.
    EXPECT_NE(S(RV_TDateFormatter::shortDateOnly(Date(MidnightJan1st1904().AsAbsoluteTime() + 1))), none);
}

TEST_F(DateFormatterTest, AnythingButADateFormatsAsTheEmptyText) {
    QOAutoreleasePool pool;
    TQORef<RV_TValidatingDateFormatter> f = RV_TDateFormatter::shortDateOnlyFormatter(true);
    // The number holds the seconds of a valid date and the string reads like one, yet neither is
    // converted: the formatter goes by the object's class.
    for (const QOObject* value : {static_cast<const QOObject*>(nullptr),
                                  static_cast<const QOObject*>(QONumber::numberWithDouble(kNow)),
                                  static_cast<const QOObject*>(QOSTR("2026-03-04"))}) {
        QOString* text = f->stringForObjectValue(value);
        // The answer is an empty string object, not null, so a caller can use it without a check.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->length(), 0u);
    }
    // A null date gives the empty text, unlike the sentinel dates, which give "--".
    EXPECT_EQ(S(RV_TDateFormatter::mediumDateOnly(nullptr)), "");
}

TEST_F(DateFormatterTest, TheFileNameFormsHoldNeitherAColonNorASlash) {
    QOAutoreleasePool pool;
    for (const char* locale : {"en_US", "de_DE", "fr_FR", "ja_JP"}) {
        SetDefaultLocale(locale);
        QOSystemChangeSignalsLocaleChanged();
        // Half a day after kNow is midnight at the start of March 5, so afternoon, noon and
        // midnight are each tried in both forms: 24 texts over the four locales.
        for (double at : {kThursday, kNow, kNow + 0.5 * kDay})
            for (const TString& text :
                 {RV_TDateFormatter::fileNameTime(Date(at)), RV_TDateFormatter::fileNameDateTime(Date(at))}) {
                // An empty text would pass the search below without proving anything.
                EXPECT_GT(text.Length(), 0) << locale;
                EXPECT_EQ(S(text).find_first_of(":/"), std::string::npos) << locale << ": " << S(text);
            }
    }
    // The stored pattern itself has neither.
    KFStringRef pattern = TString::CopyLocalizedString(KFSTR("DATE_FORMATTER1"), LocalizationTable(1));
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->utf8().find_first_of(":/"), std::string::npos);
    // The pattern came from a Copy function, so the test owns it and releases it. The check just
    // above does not leave the test when it fails, so this line is still reached.
    KFRelease(pattern);
}

TEST_F(DateFormatterTest, EachChangeResetsTheFormattersAndPostsOneNotificationAtOnce) {
    QOAutoreleasePool pool;
    RV_TDateFormatterController* controller = RV_TDateFormatterController::dateFormatterController();
    ChangeCounter changes;
    for (const char* name : {kQOSystemTimeZoneDidChangeNotification, kQOCurrentLocaleDidChangeNotification,
                             kQOSystemClockDidChangeNotification, RovanDayChangeNotification}) {
        // Asking for the relative one makes both of the pair.
        RV_TDateFormatter::relativeMediumDateOnly(Date(kThursday));
        // Holding references keeps the old formatters alive through the reset. If they were freed,
        // a new one could land at the same address and the pointer comparison below would fail by
        // chance.
        TQORef<RV_TValidatingDateFormatter> before = controller->mediumDateOnlyFormatter(false);
        TQORef<RV_TValidatingDateFormatter> relativeBefore = controller->mediumDateOnlyFormatter(true);
        const int heard = changes.count;
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            QOString::stringWithUTF8String(name), nullptr);
        // Read straight after the post with no run loop turn between, so the reset and its
        // notification must happen inside the post. Exactly one more is allowed: a second reset
        // for the same change would fail.
        EXPECT_EQ(changes.count, heard + 1) << name;
        EXPECT_NE(controller->mediumDateOnlyFormatter(false), before.get()) << name;
        EXPECT_NE(controller->mediumDateOnlyFormatter(true), relativeBefore.get()) << name;
    }
    EXPECT_EQ(changes.withPayload, 0);
}

TEST_F(DateFormatterTest, AResetDropsTheNumberFormattersSoALocaleChangeReachesThem) {
    // Formats once in English first, so that a number formatter exists for the reset to drop.
    EXPECT_EQ(S(TAsNumber().FormatAsString(1234567LL)), "1,234,567");
    SetDefaultLocale("de_DE");
    // No number-format signal: the day change alone resets the formatters.
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOString::stringWithUTF8String(RovanDayChangeNotification), nullptr);
    EXPECT_EQ(S(TAsNumber().FormatAsString(1234567LL)), "1.234.567");
    SetDefaultLocale("en_US");
    QOSystemChangeSignalsLocaleChanged();
    EXPECT_EQ(S(TAsNumber().FormatAsString(1234567LL)), "1,234,567");
}

TEST_F(DateFormatterTest, AZoneChangeReachesTheNextTexts) {
    QOAutoreleasePool pool;
    ChangeCounter changes;
    EXPECT_EQ(S(RV_TDateFormatter::timeOnly(Date(kThursday))), "2:30\u202FPM");
    TQORef<RV_TValidatingDateFormatter> copy = RV_TDateFormatter::timeOnlyFormatter();
    QOTimeZoneSetDefaultName("Asia/Tokyo");
    QOSystemChangeSignalsTimeZoneChanged();
    // A zone change is a clock change too: each of its two signals resets once.
    EXPECT_EQ(changes.count, 2);
    // Tokyo is nine hours ahead of UTC, so 14:30 becomes 23:30 on the same date.
    EXPECT_EQ(S(RV_TDateFormatter::timeOnly(Date(kThursday))), "11:30\u202FPM");
    // A copy made before follows as well.
    EXPECT_EQ(S(TString(copy->stringForObjectValue(Date(kThursday)))), "11:30\u202FPM");
    // Today is Tokyo's today: 11:00 UTC on the 4th is 20:00 there, still the 4th.
    EXPECT_EQ(S(RV_TDateFormatter::relativeShortDateOnly(Date(kNow - 3600))), "8:00\u202FPM");
}

TEST_F(DateFormatterTest, CopiesAreTheCallersAndOutliveAReset) {
    QOAutoreleasePool pool;
    TQORef<RV_TValidatingDateFormatter> copy = RV_TDateFormatter::mediumDateOnlyFormatter(false);
    RV_TValidatingDateFormatter* shared =
        RV_TDateFormatterController::dateFormatterController()->mediumDateOnlyFormatter(false);
    // The controller hands out its shared formatter, the class operation a separate object, so a
    // caller's changes to the copy do not reach the shared one.
    EXPECT_NE(copy.get(), shared);
    // Asks for the exact class, so a copy made as a plain base formatter, without the no-date
    // check, would fail.
    EXPECT_TRUE(copy->isMemberOfClass(RV_TValidatingDateFormatter::Class()));
    EXPECT_EQ(copy->dateStyle(), QODateFormatterMediumStyle);
    EXPECT_EQ(copy->timeStyle(), QODateFormatterNoStyle);
    EXPECT_EQ(S(TString(copy->stringForObjectValue(QODate::distantPast()))), "--");
    RV_TDateFormatterController::dateFormatterController()->reset();
    EXPECT_EQ(S(TString(copy->stringForObjectValue(Date(kThursday)))), "Nov 20, 2025");
    SetDefaultLocale("de_DE");
    QOSystemChangeSignalsLocaleChanged();
    // The copy keeps its style but not its locale: made in English, it gives German text after the
    // change.
    EXPECT_EQ(S(TString(copy->stringForObjectValue(Date(kThursday)))), "20.11.2025");
}

TEST_F(DateFormatterTest, ClassOperationsAndCopiesOnManyThreadsBesideResetsTsan) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread formats with one copy of its own throughout, while the class operations
            // below go through the formatters all threads share.
            TQORef<RV_TValidatingDateFormatter> mine = RV_TDateFormatter::shortDateOnlyFormatter(false);
            while (!stop) {
                // A pool for each round belongs to the thread and frees that round's dates and
                // strings; one around the loop would let them pile up until the stop.
                QOAutoreleasePool pool;
                const TString shared = t % 2 ? RV_TDateFormatter::mediumDateOnly(Date(kThursday))
                                             : RV_TDateFormatter::relativeShortDateOnly(Date(kThursday));
                const TString own(mine->stringForObjectValue(Date(kThursday)));
                // Only emptiness is checked, as a sign that a text was asked for while a reset had
                // left nothing to format with.
                if (shared.Length() == 0 || own.Length() == 0) ++wrong;
            }
        });
    // Fifty clock changes are posted from the test's thread, each resetting the shared formatters
    // while the four others use them.
    for (int i = 0; i < 50; ++i)
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            QOString::stringWithUTF8String(kQOSystemClockDidChangeNotification), nullptr);
    // Set before the joins, since the threads loop until they see it and a join would otherwise
    // never return.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
