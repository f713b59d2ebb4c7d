#include "Platform/Text/QOCalendar.h"
#include "Shared/TDate.h"
#include "Shared/TTime.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr const char* kZone = "America/New_York";

TEST(MidnightTimerDate, ConvertsCalendarFieldsAndLegacyRecords) {
    const TDate date(QOGregorianDate{2024, 3, 10, 12, 30, 15.5}, kZone);
    const QOGregorianDate back = date.AsGregorianDate(kZone);
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 3);
    EXPECT_EQ(back.day, 10);
    EXPECT_EQ(back.hour, 12);
    EXPECT_EQ(back.minute, 30);
    EXPECT_DOUBLE_EQ(back.second, 15.5);
    EXPECT_EQ(date.AsGregorianDate("UTC").hour, 16); // summer time already

    const TDate fromRecord(date.AsUTCDateTime());
    EXPECT_DOUBLE_EQ(fromRecord.AsAbsoluteTime(), date.AsAbsoluteTime());
}

TEST(MidnightTimerDate, TruncatingAndSubtractingFollowTheZone) {
    // The start of the spring-forward day and of the fall-back day: the day's midnight in the zone.
    const TDate spring(QOGregorianDate{2024, 3, 10, 18, 45, 1.0}, kZone);
    EXPECT_DOUBLE_EQ(spring.NewDateByTruncatingToDay(kZone).AsAbsoluteTime(),
                     TDate(QOGregorianDate{2024, 3, 10, 0, 0, 0.0}, kZone).AsAbsoluteTime());
    EXPECT_DOUBLE_EQ(spring.NewDateByTruncatingToDay(kZone).AsAbsoluteTime(),
                     TDate(QOGregorianDate{2024, 3, 10, 5, 0, 0.0}, "UTC").AsAbsoluteTime());
    // The same moment truncated in UTC is another day's start (2024-03-10 22:45 UTC).
    EXPECT_DOUBLE_EQ(spring.NewDateByTruncatingToDay("UTC").AsAbsoluteTime(),
                     TDate(QOGregorianDate{2024, 3, 10, 0, 0, 0.0}, "UTC").AsAbsoluteTime());

    // Subtracting negates every unit, seconds included, and undoes an addition within a month.
    const QOGregorianUnits units{1, 2, 3, 4, 5, 6.25};
    const TDate later = spring.NewDateByAddingGregorianUnits(units, kZone);
    EXPECT_DOUBLE_EQ(later.NewDateBySubtractingGregorianUnits(units, kZone).AsAbsoluteTime(),
                     spring.AsAbsoluteTime());
    const QOGregorianDate earlier =
        spring.NewDateBySubtractingGregorianUnits(units, kZone).AsGregorianDate(kZone);
    EXPECT_EQ(earlier.year, 2023);
    EXPECT_EQ(earlier.month, 1);
    EXPECT_EQ(earlier.day, 7);
    EXPECT_EQ(earlier.hour, 14);
    EXPECT_EQ(earlier.minute, 39);
    EXPECT_DOUBLE_EQ(earlier.second, 54.75);
}

TEST(MidnightTimerDate, UTCCompareOrdersFieldByFieldUnsigned) {
    struct Case {
        UTCDateTime a, b;
        int expected;
    } cases[] = {
        {{1, 0, 0}, {0, 0xFFFFFFFFu, 0xFFFF}, 1}, // high seconds decide, whatever the low ones
        {{0, 0x80000000u, 0}, {0, 1, 0xFFFF}, 1}, // low seconds are unsigned
        {{0, 5, 0x8000}, {0, 5, 0x7FFF}, 1},      // and so is the fraction
        {{0, 5, 1}, {0, 5, 1}, 0},
        {{0, 4, 0xFFFF}, {0, 5, 0}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTCCompare(c.a, c.b), c.expected);
        EXPECT_EQ(UTCCompare(c.b, c.a), -c.expected);
    }
}

class MidnightTimerClockTest : public rovantest::FakeClockTest {};

TEST_F(MidnightTimerClockTest, LaunchClockAndStopwatchFollowTheMonotonicClock) {
    // The fake clock starts at a fixed time, which may lie before the (real) launch.
    clock().advanceTo(std::max(clock().now(), QOClock::System()->now()));
    const uint64_t startup = TTime::MicrosecondsSinceStartup();
    EXPECT_GE(startup, TTime::kMicrosecondsBetweenStartupAndLaunch);
    const uint64_t launch = TTime::MicrosecondsSinceLaunch();
    EXPECT_EQ(TTime::SecondsSinceLaunch(), launch / 1000000);

    TStopWatchTimer watch;
    EXPECT_EQ(watch.ElapsedTime(), 0u);
    clock().advance(1.5);
    EXPECT_NEAR(static_cast<double>(TTime::MicrosecondsSinceLaunch() - launch), 1.5e6, 1.0);
    EXPECT_NEAR(static_cast<double>(watch.ElapsedTime()), 1.5e6, 1.0);
    clock().advance(0.5);
    EXPECT_NEAR(watch.Elapsed(), 2.0, 1e-6);
    watch.Stop();
    clock().advance(3.0);
    EXPECT_NEAR(watch.Elapsed(), 2.0, 1e-6);
    watch.Reset();
    EXPECT_EQ(watch.ElapsedTime(), 0u);
}

} // namespace
