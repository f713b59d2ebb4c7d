#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Shared/RV_TMidnightTimer.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kZone = "America/New_York";

double Wall(int year, int month, int day, int hour, int minute = 0, double second = 0.0) {
    return QOGregorianDateGetAbsoluteTime({year, static_cast<int8_t>(month), static_cast<int8_t>(day),
                                           static_cast<int8_t>(hour), static_cast<int8_t>(minute), second},
                                          kZone);
}

void Post(const char* name) {
    QOAutoreleasePool pool;
    QONotificationCenter::defaultCenter()->postNotificationName_object(QOString::stringWithUTF8String(name),
                                                                       nullptr);
}

// A fake clock, a pinned default zone, a count of day-change notifications and one timer object.
class MidnightTimerTest : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        QOTimeZoneSetDefaultName(kZone);
        fToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            QOString::stringWithUTF8String(RovanDayChangeNotification), nullptr,
            [this](QONotification* note) {
                EXPECT_EQ(note->object(), nullptr);
                ++fPosts;
            });
    }
    void TearDown() override {
        if (fTimer) {
            fTimer->aboutToTearDown();
            fTimer->release();
        }
        QONotificationCenter::defaultCenter()->removeObserver(fToken);
        rovantest::DrainMainRunLoop();
        QOTimeZoneSetDefaultName(nullptr);
        FakeClockTest::TearDown();
    }
    void StartAt(double wall) {
        QOCalendarSetFakeWallTime(wall);
        fTimer = (new RV_TMidnightTimer)->init();
    }
    // Runs the main loop (the fake clock moving from due time to due time) up to a wall time.
    void SpinToWall(double wall) { rovantest::SpinMainRunLoopUntilDate(QOCalendarWallToClockTime(wall)); }
    double FireDate() const { return fTimer->midnightFireDate().AsAbsoluteTime(); }

    RV_TMidnightTimer* fTimer = nullptr;
    QOObject* fToken = nullptr;
    int fPosts = 0;
};

TEST_F(MidnightTimerTest, PostsOnceJustAfterEachMidnight) {
    StartAt(Wall(2024, 6, 1, 10));
    EXPECT_DOUBLE_EQ(FireDate(), Wall(2024, 6, 2, 0, 0, 5.0));
    ASSERT_NE(fTimer->midnightTimer(), nullptr);
    EXPECT_NEAR(fTimer->midnightTimer()->fireDate(), QOCalendarWallToClockTime(Wall(2024, 6, 2, 0, 0, 5.0)),
                1e-6);

    SpinToWall(Wall(2024, 6, 2, 0, 0, 4.0));
    EXPECT_EQ(fPosts, 0);
    SpinToWall(Wall(2024, 6, 2, 0, 0, 6.0));
    EXPECT_EQ(fPosts, 1);
    EXPECT_DOUBLE_EQ(FireDate(), Wall(2024, 6, 3, 0, 0, 5.0));
    SpinToWall(Wall(2024, 6, 3, 12));
    EXPECT_EQ(fPosts, 2);

    // Asking again on the same day posts nothing.
    fTimer->postNotificationIfDayChanged();
    fTimer->postNotificationIfDayChanged();
    EXPECT_EQ(fPosts, 2);
}

TEST_F(MidnightTimerTest, DaylightSavingDaysStillFireFiveSecondsAfterTheDayStarts) {
    // 2024-03-10 has 23 hours in New York, 2024-11-03 has 25.
    struct Case {
        double start;
        double firstFire, secondFire;
    } cases[] = {
        {Wall(2024, 3, 9, 10), Wall(2024, 3, 10, 0, 0, 5.0), Wall(2024, 3, 11, 0, 0, 5.0)},
        {Wall(2024, 11, 2, 10), Wall(2024, 11, 3, 0, 0, 5.0), Wall(2024, 11, 4, 0, 0, 5.0)},
    };
    EXPECT_DOUBLE_EQ(cases[0].secondFire - cases[0].firstFire, 23 * 3600.0);
    EXPECT_DOUBLE_EQ(cases[1].secondFire - cases[1].firstFire, 25 * 3600.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        if (fTimer) {
            fTimer->aboutToTearDown();
            fTimer->release();
            fTimer = nullptr;
        }
        fPosts = 0;
        StartAt(c.start);
        EXPECT_DOUBLE_EQ(FireDate(), c.firstFire);
        SpinToWall(c.firstFire + 1.0);
        EXPECT_EQ(fPosts, 1);
        EXPECT_DOUBLE_EQ(FireDate(), c.secondFire);
        SpinToWall(c.secondFire - 1.0);
        EXPECT_EQ(fPosts, 1);
        SpinToWall(c.secondFire + 1.0);
        EXPECT_EQ(fPosts, 2);
    }
}

TEST_F(MidnightTimerTest, ClockAndZoneChangesRescheduleAndPostOnlyForANewDay) {
    StartAt(Wall(2024, 6, 1, 10));
    const double before = fTimer->midnightTimer()->fireDate();

    // The clock is set forward within the day: no post, the timer moves to the same wall time.
    QOCalendarSetFakeWallTime(Wall(2024, 6, 1, 15));
    Post(kQOSystemClockDidChangeNotification);
    EXPECT_EQ(fPosts, 0);
    EXPECT_DOUBLE_EQ(FireDate(), Wall(2024, 6, 2, 0, 0, 5.0));
    EXPECT_NEAR(fTimer->midnightTimer()->fireDate(), before - 5 * 3600.0, 1e-6);

    // The clock is set to the next morning: one post, then the next midnight.
    QOCalendarSetFakeWallTime(Wall(2024, 6, 2, 9));
    Post(kQOSystemClockDidChangeNotification);
    EXPECT_EQ(fPosts, 1);
    EXPECT_DOUBLE_EQ(FireDate(), Wall(2024, 6, 3, 0, 0, 5.0));

    // At 21:00 in New York it is already the next day in Tokyo: a zone change posts. The locale
    // signal alone, on the same day, posts nothing.
    QOCalendarSetFakeWallTime(Wall(2024, 6, 2, 21));
    Post(kQOSystemClockDidChangeNotification);
    EXPECT_EQ(fPosts, 1);
    QOTimeZoneSetDefaultName("Asia/Tokyo");
    Post(kQOSystemTimeZoneDidChangeNotification);
    EXPECT_EQ(fPosts, 2);
    Post(kQOCurrentLocaleDidChangeNotification);
    EXPECT_EQ(fPosts, 2);
    EXPECT_DOUBLE_EQ(FireDate(), QOGregorianDateGetAbsoluteTime({2024, 6, 4, 0, 0, 5.0}, "Asia/Tokyo"));
    QOTimeZoneSetDefaultName(kZone);
}

TEST_F(MidnightTimerTest, WakeAfterSleepingOverMidnightFiresTenSecondsLater) {
    StartAt(Wall(2024, 6, 1, 22));
    // Asleep: the wall clock moves on while the run loops' monotonic clock stands still.
    QOCalendarSetFakeWallTime(Wall(2024, 6, 2, 9));
    QOSystemChangeSignalsPrepareForSleep(true);
    QOSystemChangeSignalsPrepareForSleep(false);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(fPosts, 0);
    // A second wake within the delay replaces the pending check: still one post.
    rovantest::SpinMainRunLoopFor(5.0);
    QOSystemChangeSignalsPrepareForSleep(false);
    rovantest::SpinMainRunLoopFor(9.0);
    EXPECT_EQ(fPosts, 0);
    rovantest::SpinMainRunLoopFor(2.0);
    EXPECT_EQ(fPosts, 1);
    EXPECT_DOUBLE_EQ(FireDate(), Wall(2024, 6, 3, 0, 0, 5.0));
    // The old schedule does not fire again at the old monotonic due time.
    SpinToWall(Wall(2024, 6, 2, 23));
    EXPECT_EQ(fPosts, 1);
}

TEST_F(MidnightTimerTest, WakeOnTheSameDayOnlyReschedules) {
    StartAt(Wall(2024, 6, 1, 8));
    QOCalendarSetFakeWallTime(Wall(2024, 6, 1, 20));
    QOSystemChangeSignalsPrepareForSleep(false);
    rovantest::SpinMainRunLoopFor(11.0);
    EXPECT_EQ(fPosts, 0);
    EXPECT_DOUBLE_EQ(FireDate(), Wall(2024, 6, 2, 0, 0, 5.0));
    EXPECT_NEAR(fTimer->midnightTimer()->fireDate(), QOCalendarWallToClockTime(Wall(2024, 6, 2, 0, 0, 5.0)),
                1e-6);
}

TEST_F(MidnightTimerTest, NothingHappensAfterTearDown) {
    StartAt(Wall(2024, 6, 1, 22));
    QOSystemChangeSignalsPrepareForSleep(false); // a check is pending when it stops
    fTimer->aboutToTearDown();
    EXPECT_EQ(fTimer->midnightTimer(), nullptr);

    QOCalendarSetFakeWallTime(Wall(2024, 6, 2, 9));
    QOSystemChangeSignalsPrepareForSleep(false);
    Post(kQOSystemTimeZoneDidChangeNotification);
    Post(kQOSystemClockDidChangeNotification);
    fTimer->_midnightPassed();
    fTimer->_checkTimerAndFireDate();
    rovantest::SpinMainRunLoopFor(30.0);
    SpinToWall(Wall(2024, 6, 3, 9));
    EXPECT_EQ(fPosts, 0);
}

TEST_F(MidnightTimerTest, LateCallsAfterTheObjectIsGoneAreHarmless) {
    StartAt(Wall(2024, 6, 1, 22));
    QOSystemChangeSignalsPrepareForSleep(false);
    // Released without tearing down: the timer's glue and the pending check hold only weak
    // references (the timer itself stays scheduled until invalidated).
    QOTimer* timer = fTimer->midnightTimer();
    timer->retain();
    fTimer->release();
    fTimer = nullptr;
    QOCalendarSetFakeWallTime(Wall(2024, 6, 2, 9));
    Post(kQOSystemClockDidChangeNotification);
    rovantest::SpinMainRunLoopFor(30.0);
    timer->fire();
    EXPECT_EQ(fPosts, 0);
    timer->invalidate();
    timer->release();
}

} // namespace
