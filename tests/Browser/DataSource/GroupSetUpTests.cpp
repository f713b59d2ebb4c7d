// The counted set-up and the date groups: the set-up makes the midnight timer and then rebuilds
// the date managers once; the tear-down stops the timer.
#include "Browser/DataSource/TDatePropertyGroupManager.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Text/QOCalendar.h"
#include "Shared/RV_TMidnightTimer.h"
#include "Shared/TRunAfter.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kZone = "Asia/Tokyo";

double Wall(int year, int month, int day, int hour) {
    return QOGregorianDateGetAbsoluteTime(
        {year, static_cast<int8_t>(month), static_cast<int8_t>(day), static_cast<int8_t>(hour), 0, 0.0},
        kZone);
}

class GroupSetUp : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        QOTimeZoneSetDefaultName(kZone);
        fToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            QOSTR("kGroupDefinitionChangedNotification"), nullptr, [this](QONotification*) { ++fPosts; });
        fDayToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            QOString::stringWithUTF8String(RovanDayChangeNotification), nullptr,
            [this](QONotification*) { ++fDayChanges; });
    }
    void TearDown() override {
        QONotificationCenter::defaultCenter()->removeObserver(fToken);
        QONotificationCenter::defaultCenter()->removeObserver(fDayToken);
        TRunAfter::CancelAll();
        rovantest::DrainMainRunLoop();
        QOTimeZoneSetDefaultName(nullptr);
        FakeClockTest::TearDown();
    }
    void SpinToWall(double wall) { rovantest::SpinMainRunLoopUntilDate(QOCalendarWallToClockTime(wall)); }

    QOObject* fToken = nullptr;
    QOObject* fDayToken = nullptr;
    int fPosts = 0;
    int fDayChanges = 0;
};

TEST_F(GroupSetUp, SetUpRebuildsTheDateGroupsOnceAndTheTimerRegroupsAtMidnight) {
    QOCalendarSetFakeWallTime(Wall(2024, 6, 1, 22));
    TDatePropertyGroupManager::ReinitializeManagers(); // no manager from an earlier test
    TDatePropertyGroupManager* before = TDatePropertyGroupManager::Singleton('modd');
    fPosts = 0;

    RVRovanViewGutsController::initializeCounted();
    EXPECT_EQ(fPosts, 1); // the one registered manager rebuilt once
    TDatePropertyGroupManager* after = TDatePropertyGroupManager::Singleton('modd');
    EXPECT_NE(after, before);

    // The timer made by the set-up posts the day change: the managers, the one handed out
    // before included, rebuild for the new day.
    SpinToWall(Wall(2024, 6, 2, 0) + 10);
    EXPECT_EQ(fDayChanges, 1);
    EXPECT_DOUBLE_EQ(after->Groups()[1]->Start(), Wall(2024, 6, 2, 0));
    EXPECT_DOUBLE_EQ(before->Groups()[1]->Start(), Wall(2024, 6, 2, 0));

    // After the tear-down the timer is gone: nothing posts at the next midnight.
    RVRovanViewGutsController::finalizeCounted();
    SpinToWall(Wall(2024, 6, 3, 0) + 10);
    EXPECT_EQ(fDayChanges, 1);
}

} // namespace
