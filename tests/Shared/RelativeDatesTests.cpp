/*
 * Checks the conversion of legacy date records, the cached midnights behind today, yesterday and
 * tomorrow, and the deep copying of collections. The midnights are computed once and kept for the
 * whole process until a change signal arrives, so the fixture sets a fake clock and then posts a
 * signal to make the cache follow. The fixture also pins the time zone, which keeps the expected
 * values independent of the machine. The copy tests stand apart from the clock and look at object
 * identity and mutability at each level of nesting.
 */
#include "Platform/Object/QODate.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Shared/RV_TMidnightTimer.h"
#include "Shared/Tavin/TCopyDeep.h"
#include "Shared/Tavin/TRelativeDates.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>
#include <ctime>

namespace {

constexpr const char* kZone = "America/New_York";

// Gives the absolute time, in seconds from the reference date, of a wall-clock reading in a zone.
// The same reading in another zone is another instant, so a test that changes zones has to pass
// the zone.
double Wall(int year, int month, int day, int hour, int minute = 0, const char* zone = kZone) {
    return QOGregorianDateGetAbsoluteTime({year, static_cast<int8_t>(month), static_cast<int8_t>(day),
                                           static_cast<int8_t>(hour), static_cast<int8_t>(minute), 0.0},
                                          zone);
}

void Post(const char* name) {
    // The pool frees the temporary name on each call, which matters for the test that posts in a
    // loop.
    QOAutoreleasePool pool;
    QONotificationCenter::defaultCenter()->postNotificationName_object(QOString::stringWithUTF8String(name),
                                                                       nullptr);
}

TEST(RelativeDatesUTC, LegacyRecordsBecomeDates) {
    // 1904 to 2001 is 97 years with 25 leap days: 35430 days of 86400 seconds, or 3061152000
    // seconds before the reference date.
    EXPECT_DOUBLE_EQ(MidnightJan1st1904().AsAbsoluteTime(), -3061152000.0);
    // The fields are the high 16 bits of the seconds, the low 32 bits, and a fraction in 1/65536
    // second, so 32768 is half a second. The largest seconds value is 2^48 - 1 = 281474976710655.
    // A record of all zeros or all ones is not taken as a time but stands for the distant past or
    // the distant future.
    struct Case {
        UTCDateTime record;
        double expected;
    } cases[] = {
        {{0, 0, 0}, QODate::distantPast()->timeIntervalSinceReferenceDate()},
        {{0xFFFF, 0xFFFFFFFFu, 0xFFFF}, QODate::distantFuture()->timeIntervalSinceReferenceDate()},
        {{0, 0, 32768}, -3061152000.0 + 0.5},
        // Not every field at its maximum: an ordinary instant.
        {{0xFFFF, 0xFFFFFFFFu, 0}, 281474976710655.0 - 3061152000.0},
        {{0, 3061152000u, 0}, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DateWithUTCDateTime(c.record).AsAbsoluteTime(), c.expected);
}

// A fake wall clock and a pinned zone; the process-wide cache is brought up to date by a clock
// signal, since another test may have filled it already.
class RelativeDatesTest : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        QOTimeZoneSetDefaultName(kZone);
    }
    void TearDown() override {
        QOTimeZoneSetDefaultName(nullptr);
        // Recomputed only after the zone is unpinned, or the cache would keep New York midnights
        // for later tests.
        RecomputeCachedRelativeDates();
        FakeClockTest::TearDown();
    }
    void SetWall(double wall) {
        // The fake time has to be in place before the signal is posted, because the recomputation
        // it causes reads the clock.
        QOCalendarSetFakeWallTime(wall);
        (void)Today();
        Post(kQOSystemClockDidChangeNotification);
    }
};

TEST_F(RelativeDatesTest, MidnightsAreCalendarDaysAcrossADaylightSavingChange) {
    SetWall(Wall(2024, 3, 10, 15)); // the 23-hour day
    EXPECT_DOUBLE_EQ(Today().AsAbsoluteTime(), Wall(2024, 3, 10, 0));
    EXPECT_DOUBLE_EQ(Tomorrow().AsAbsoluteTime(), Wall(2024, 3, 11, 0));
    EXPECT_DOUBLE_EQ(Yesterday().AsAbsoluteTime(), Wall(2024, 3, 9, 0));
    // Clocks jump from 2:00 to 3:00 on this day, so the two midnights are 82800 seconds apart.
    // Adding a fixed 86400 seconds to today's midnight would land on 1:00 of March 11.
    EXPECT_DOUBLE_EQ(Tomorrow().AsAbsoluteTime() - Today().AsAbsoluteTime(), 23 * 3600.0);

    // A day includes its own midnight and excludes the next one: 0:00 on March 10 is today, and
    // 0:00 on March 11 is not.
    EXPECT_TRUE(IsToday(TDate(Wall(2024, 3, 10, 0))));
    EXPECT_TRUE(IsToday(TDate(Wall(2024, 3, 10, 23, 59))));
    EXPECT_FALSE(IsToday(TDate(Wall(2024, 3, 11, 0))));
    EXPECT_FALSE(IsToday(TDate(Wall(2024, 3, 9, 23, 59))));
    EXPECT_TRUE(IsYesterday(TDate(Wall(2024, 3, 9, 23, 59))));
    EXPECT_TRUE(IsYesterday(TDate(Wall(2024, 3, 9, 0))));
    EXPECT_FALSE(IsYesterday(TDate(Wall(2024, 3, 10, 0))));
    EXPECT_FALSE(IsYesterday(TDate(Wall(2024, 3, 8, 23, 59))));
}

TEST_F(RelativeDatesTest, EachChangeSignalMovesToTheNewDay) {
    const char* names[] = {kQOSystemClockDidChangeNotification, kQOCurrentLocaleDidChangeNotification,
                           RovanDayChangeNotification};
    SetWall(Wall(2024, 6, 1, 12));
    int day = 1;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ++day;
        // Moving the clock alone must change nothing. Each round starts one day behind, so the
        // three signals take the cache from June 1 to June 2, 3 and 4, and a signal that did
        // nothing would fail in its own round.
        QOCalendarSetFakeWallTime(Wall(2024, 6, day, 12));
        // Until a signal, the cache keeps the day it computed.
        EXPECT_DOUBLE_EQ(Today().AsAbsoluteTime(), Wall(2024, 6, day - 1, 0));
        Post(name);
        EXPECT_DOUBLE_EQ(Today().AsAbsoluteTime(), Wall(2024, 6, day, 0));
    }
}

TEST_F(RelativeDatesTest, FollowsASystemTimeZoneChange) {
    // TZ and the system zone belong to the whole process, so they are changed in a child. Its exit
    // status names the check that failed: 1 for New York, 2 for Tokyo.
    const int status = rovantest::RunInChild([] {
        // The child starts with the fixture's pinned zone, which would hide any change of TZ.
        QOTimeZoneSetDefaultName(nullptr); // the system's zone, from TZ
        setenv("TZ", "America/New_York", 1);
        QOSystemChangeSignalsTimeZoneChanged();
        rovantest::ScopedFakeClock fake;
        QOCalendarSetFakeWallTime(Wall(2024, 6, 2, 21)); // 10:00 on June 3 in Tokyo
        Post(kQOSystemClockDidChangeNotification);
        if (Today().AsAbsoluteTime() != Wall(2024, 6, 2, 0)) std::exit(1);
        setenv("TZ", "Asia/Tokyo", 1);
        // No clock signal follows, so the zone change alone has to refresh the cache. The instant
        // stays the same while the date moves from June 2 to June 3.
        QOSystemChangeSignalsTimeZoneChanged();
        if (Today().AsAbsoluteTime() != Wall(2024, 6, 3, 0, 0, "Asia/Tokyo")) std::exit(2);
        std::exit(0);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(RelativeDatesTest, TsanReadersAndRecomputationsShareTheCache) {
    SetWall(Wall(2024, 6, 1, 12));
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&stop] {
            while (!stop.load()) {
                // The clock stands still, so each recomputation stores the same day again. The
                // readers' checks therefore hold however the threads interleave, and a failure
                // points to a torn or half-updated cache.
                const TDate today = Today();
                EXPECT_TRUE(IsToday(today));
                EXPECT_FALSE(IsYesterday(Tomorrow()));
            }
        });
    for (int i = 0; i < 200; ++i)
        Post(kQOSystemClockDidChangeNotification);
    stop = true;
    // The readers hold a reference to the local stop flag, so they have to end before it goes out
    // of scope.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_DOUBLE_EQ(Today().AsAbsoluteTime(), Wall(2024, 6, 1, 0));
}

QOMutableString* NewMutableString(const char* text) {
    // A mutable copy is owned by the caller, who has to release it.
    QOMutableString* s = static_cast<QOMutableString*>(QOString::stringWithUTF8String(text)->mutableCopy());
    return s;
}

TEST(RelativeDatesDeepCopy, MutableCopiesAtEveryLevelLeaveTheSourceAlone) {
    QOAutoreleasePool pool;
    QODictionary* inner = QODictionary::dictionaryWithObject_forKey(QOString::stringWithUTF8String("v"),
                                                                    QOString::stringWithUTF8String("k"));
    // The nesting is dictionary, array, dictionary, string, so the copy has to recurse through
    // both kinds of collection and down to the leaf value.
    QOArray* list = QOArray::arrayWithObjects({inner});
    QODictionary* source =
        QODictionary::dictionaryWithObject_forKey(list, QOString::stringWithUTF8String("list"));

    TQORef<QOMutableDictionary> copy = MutableCopyDeep(source);
    ASSERT_TRUE(copy);
    auto* copiedList = qo_cast<QOMutableArray>(copy->objectForKey(QOString::stringWithUTF8String("list")));
    ASSERT_NE(copiedList, nullptr);
    EXPECT_NE(copiedList, list);
    auto* copiedInner = qo_cast<QOMutableDictionary>(copiedList->objectAtIndex(0));
    ASSERT_NE(copiedInner, nullptr);
    auto* copiedValue =
        qo_cast<QOMutableString>(copiedInner->objectForKey(QOString::stringWithUTF8String("k")));
    ASSERT_NE(copiedValue, nullptr);

    // Each copied level is changed in turn; a level still shared with the source would show up
    // below as a count of 2 or as the text "v!".
    copiedValue->appendString(QOString::stringWithUTF8String("!"));
    copiedInner->setObject_forKey(QOString::stringWithUTF8String("new"),
                                  QOString::stringWithUTF8String("k2"));
    copiedList->addObject(QOString::stringWithUTF8String("more"));
    EXPECT_EQ(list->count(), 1u);
    EXPECT_EQ(inner->count(), 1u);
    EXPECT_TRUE(qo_cast<QOString>(inner->objectForKey(QOString::stringWithUTF8String("k")))
                    ->isEqualToString(QOString::stringWithUTF8String("v")));
    EXPECT_TRUE(ContainsKey(source, QOString::stringWithUTF8String("list")));
    // The key "k" exists only in the nested dictionary: the lookup covers the top level alone, and
    // a null dictionary contains nothing.
    EXPECT_FALSE(ContainsKey(source, QOString::stringWithUTF8String("k")));
    EXPECT_FALSE(ContainsKey(nullptr, QOString::stringWithUTF8String("k")));
}

TEST(RelativeDatesDeepCopy, ImmutableCopiesFreezeValuesAndShareWhatCannotBeCopied) {
    QOAutoreleasePool pool;
    QOMutableString* text = NewMutableString("name");
    QOObject* plain = (new QOObject)->init();
    QOMutableArray* nested = QOMutableArray::arrayWithCapacity(1);
    nested->addObject(text);
    QOSet* source = QOSet::setWithObjects({text, plain, nested});

    TQORef<QOSet> copy = CopyDeep(source);
    ASSERT_TRUE(copy);
    // The cast gives null when the object is not of the asked class, so null here means that the
    // copy is immutable.
    EXPECT_EQ(qo_cast<QOMutableSet>(copy.get()), nullptr);
    EXPECT_EQ(copy->count(), 3u);
    EXPECT_TRUE(copy->containsObject(plain)); // shared
    // A set has no fixed order, so members are recognised by class. The flags prove that both
    // branches ran, since a missing member would otherwise skip its checks unnoticed.
    bool sawString = false, sawArray = false;
    QOArray* members = copy->allObjects();
    for (QOUInteger i = 0; i < members->count(); ++i) {
        QOObject* member = members->objectAtIndex(i);
        if (qo_cast<QOString>(member)) {
            sawString = true;
            EXPECT_NE(member, text);
            EXPECT_EQ(qo_cast<QOMutableString>(member), nullptr);
        } else if (auto* array = qo_cast<QOArray>(member)) {
            sawArray = true;
            EXPECT_EQ(qo_cast<QOMutableArray>(array), nullptr);
            // The same mutable string also sits inside the nested array, so freezing only the
            // direct members of the set would fail here.
            EXPECT_EQ(qo_cast<QOMutableString>(array->objectAtIndex(0)), nullptr);
        }
    }
    EXPECT_TRUE(sawString);
    EXPECT_TRUE(sawArray);
    EXPECT_FALSE(CopyDeep(static_cast<const QOSet*>(nullptr)));
    EXPECT_FALSE(MutableCopyDeep(static_cast<const QOArray*>(nullptr)));
    // These two were created as owned objects, unlike the collections, which the pool takes care
    // of.
    text->release();
    plain->release();
}

} // namespace
