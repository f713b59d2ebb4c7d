// Date groups: the periods for fixed "now" values across day, week, month and year boundaries
// and a daylight-saving change (fake clock, pinned zone), the placement of dates, the order of
// the groups, and the regrouping a day change causes.
#include "Browser/DataSource/TDatePropertyGroupManager.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Nodes/TNodeObserver.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Text/QOCalendar.h"
#include "Shared/RV_TMidnightTimer.h"
#include "Shared/MakeShared.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cmath>
#include <string>

namespace {

constexpr const char* kZone = "America/New_York";

double Wall(int year, int month, int day, int hour = 0) {
    return QOGregorianDateGetAbsoluteTime(
        {year, static_cast<int8_t>(month), static_cast<int8_t>(day), static_cast<int8_t>(hour), 0, 0.0},
        kZone);
}

std::string Text(const TString& s) {
    QOAutoreleasePool pool;
    const QOString* string = s;
    return string ? string->UTF8String() : "";
}

// The node event fixture (group nodes are custom nodes), a fake clock and a pinned zone.
class DateGroupTest : public nodetest::NodeEventsTest {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
    void SetUp() override {
        NodeEventsTest::SetUp();
        fClock = std::make_unique<rovantest::ScopedFakeClock>();
        QOTimeZoneSetDefaultName(kZone);
    }
    void TearDown() override {
        NodeEventsTest::TearDown();
        QOTimeZoneSetDefaultName(nullptr);
        fClock.reset();
    }
    std::unique_ptr<rovantest::ScopedFakeClock> fClock;
    // A manager made while the wall clock shows `now`.
    static std::unique_ptr<TDatePropertyGroupManager> ManagerAt(double now, TGroupBy code = 'modd') {
        QOCalendarSetFakeWallTime(now);
        return std::make_unique<TDatePropertyGroupManager>(code);
    }
    static void ExpectGroup(const std::shared_ptr<TDateGroup>& group, double start, double end,
                            const char* name) {
        EXPECT_DOUBLE_EQ(group->Start(), start) << name;
        EXPECT_DOUBLE_EQ(group->End(), end) << name;
        EXPECT_EQ(Text(group->Name()), name);
    }
};

TEST_F(DateGroupTest, PeriodsAcrossDayWeekMonthAndYearBoundaries) {
    struct Case {
        const char* what;
        double now;
        // Yesterday's start; the two "previous" periods; the first group after them and its name.
        double yesterday, previous7, previous30, nextStart, nextEnd;
        const char* nextName;
        size_t groupCount;
    };
    const Case cases[] = {
        // Non-leap 1 March: the seven days before yesterday are 21 to 27 February, the thirty
        // before those 22 January to 20 February; then the rest of January; then 2022 ... 1984.
        {"1 March", Wall(2023, 3, 1, 10), Wall(2023, 2, 28), Wall(2023, 2, 21), Wall(2023, 1, 22),
         Wall(2023, 1, 1), Wall(2023, 1, 22), "January", 5 + 1 + 39 + 1},
        // 15 January: the start of the thirty days (8 December) lies in the previous year.
        {"15 January", Wall(2024, 1, 15, 8), Wall(2024, 1, 14), Wall(2024, 1, 7), Wall(2023, 12, 8),
         Wall(2023, 1, 1), Wall(2023, 12, 8), "2023", 5 + 1 + 39 + 1},
        // New Year's Day: yesterday is in the previous year.
        {"1 January", Wall(2024, 1, 1, 23), Wall(2023, 12, 31), Wall(2023, 12, 24), Wall(2023, 11, 24),
         Wall(2023, 1, 1), Wall(2023, 11, 24), "2023", 5 + 1 + 39 + 1},
        // 1 July: the rest of May, then April back to January by month name.
        {"1 July", Wall(2023, 7, 1, 0), Wall(2023, 6, 30), Wall(2023, 6, 23), Wall(2023, 5, 24),
         Wall(2023, 5, 1), Wall(2023, 5, 24), "May", 5 + 5 + 39 + 1},
        // A clock in 1984: no year groups.
        {"1984", Wall(1984, 2, 10, 12), Wall(1984, 2, 9), Wall(1984, 2, 2), Wall(1984, 1, 3),
         Wall(1984, 1, 1), Wall(1984, 1, 3), "January", 5 + 1 + 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto manager = ManagerAt(k.now);
        const auto groups = manager->Groups();
        ASSERT_EQ(groups.size(), k.groupCount);
        const QOGregorianDate t = QOAbsoluteTimeGetGregorianDate(k.now, kZone);
        const double today = Wall(t.year, t.month, t.day);
        ExpectGroup(groups[1], today, today + 86400, "Today");
        ExpectGroup(groups[2], k.yesterday, today, "Yesterday");
        ExpectGroup(groups[3], k.previous7, k.yesterday, "Previous 7 Days");
        ExpectGroup(groups[4], k.previous30, k.previous7, "Previous 30 Days");
        EXPECT_DOUBLE_EQ(groups[0]->Start(), today + 86400);
        ExpectGroup(groups[5], k.nextStart, k.nextEnd, k.nextName);
        // Every group after Previous 30 Days ends where the one before it starts.
        for (size_t i = 5; i < groups.size(); ++i)
            EXPECT_DOUBLE_EQ(groups[i]->End(), groups[i - 1]->Start()) << i;
        const auto& earlier = groups.back();
        EXPECT_EQ(Text(earlier->Name()), "Earlier");
        EXPECT_DOUBLE_EQ(earlier->End(), Wall(1984, 1, 1));
    }
}

TEST_F(DateGroupTest, DaylightSavingDaysHaveTheirRealLength) {
    // New York springs forward on 10 March 2024 and falls back on 3 November 2024.
    auto spring = ManagerAt(Wall(2024, 3, 10, 12));
    EXPECT_DOUBLE_EQ(spring->Groups()[1]->End() - spring->Groups()[1]->Start(), 23 * 3600.0);
    EXPECT_DOUBLE_EQ(spring->Groups()[2]->End() - spring->Groups()[2]->Start(), 24 * 3600.0);
    auto after = ManagerAt(Wall(2024, 3, 11, 1));
    EXPECT_DOUBLE_EQ(after->Groups()[2]->End() - after->Groups()[2]->Start(), 23 * 3600.0);
    EXPECT_DOUBLE_EQ(after->Groups()[1]->Start(), Wall(2024, 3, 11));
    auto autumn = ManagerAt(Wall(2024, 11, 3, 20));
    EXPECT_DOUBLE_EQ(autumn->Groups()[1]->End() - autumn->Groups()[1]->Start(), 25 * 3600.0);
}

// Month and year groups in the user's locale and calendar: in the Gregorian calendar a month is
// named as a list item shows it (capitalized where the locale says so) and a year by its digits; in
// another calendar the month and year are those of that calendar on the period's first day.
TEST_F(DateGroupTest, MonthAndYearNamesFollowTheLocaleAndItsCalendar) {
    const std::string saved = uloc_getDefault();
    struct Case {
        const char* locale;
        // 1 March 2023: the rest of January, then 2022. 1 July 2023: the rest of May, then April.
        const char* january;
        const char* year2022;
        const char* may;
        const char* april;
    };
    const Case cases[] = {
        {"en_US", "January", "2022", "May", "April"},
        // Stand-alone Czech month names are lower case; a list item capitalizes them.
        {"cs_CZ", "Leden", "2022", "Květen", "Duben"},
        {"en_US@calendar=buddhist", "January", "2565 BE", "May", "April"},
        // 1 January 2023 is in Tevet, 1 January 2022 in the year 5782; 1 May 2023 in Iyar and
        // 1 April 2023 in Nisan.
        {"en_US@calendar=hebrew", "Tevet", "5782 AM", "Iyar", "Nisan"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.locale);
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(k.locale, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        const auto march = ManagerAt(Wall(2023, 3, 1, 10));
        EXPECT_EQ(Text(march->Groups()[5]->Name()), k.january);
        EXPECT_EQ(Text(march->Groups()[6]->Name()), k.year2022);
        const auto july = ManagerAt(Wall(2023, 7, 1, 10));
        EXPECT_EQ(Text(july->Groups()[5]->Name()), k.may);
        EXPECT_EQ(Text(july->Groups()[6]->Name()), k.april);
        // The relative periods keep their names.
        EXPECT_EQ(Text(july->Groups()[1]->Name()), "Today");
    }
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(saved.c_str(), &status);
}

TEST_F(DateGroupTest, DatesFallIntoTheirPeriodsAndFutureSortsLast) {
    const auto manager = ManagerAt(Wall(2023, 3, 1, 10));
    struct Case {
        double date;
        const char* group;
    };
    const Case cases[] = {
        {Wall(2023, 3, 1, 0), "Today"},
        {Wall(2023, 3, 1) - 1, "Yesterday"},
        {Wall(2023, 2, 21), "Previous 7 Days"},
        {Wall(2023, 2, 21) - 1, "Previous 30 Days"},
        {Wall(2023, 1, 5), "January"},
        {Wall(2022, 12, 31, 23), "2022"},
        {Wall(1984, 1, 1), "1984"},
        {Wall(1983, 12, 31), "Earlier"},
        {Wall(2023, 3, 2), "Future"},
        {Wall(-5000, 1, 1), "Future"}, // before the earliest bound
        {std::nan(""), "Future"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Text(manager->GroupForDate(k.date)->Name()), k.group) << k.group;

    const auto groups = manager->Groups();
    const TGroup* future = groups[0].get();
    for (size_t i = 1; i < groups.size(); ++i) {
        EXPECT_TRUE(manager->CompareGroups(groups[i].get(), future, false)) << i;
        EXPECT_FALSE(manager->CompareGroups(future, groups[i].get(), false)) << i;
        if (i > 1) {
            EXPECT_TRUE(manager->CompareGroups(groups[i - 1].get(), groups[i].get(), false)) << i;
        }
    }
    EXPECT_TRUE(manager->IsInitiallyExpandedAsDesktopStack(groups[1].get()));
    EXPECT_FALSE(manager->IsInitiallyExpandedAsDesktopStack(groups[2].get()));
}

// The bulk read of a folder's dates puts each item where the single-node path puts it, also for a
// date no item here has (no file system keeps when an item was added: such an item is Earlier).
TEST_F(DateGroupTest, GroupsNodesWhereEachNodeAloneGoes) {
    rovantest::TempDir dir;
    const TRENode file = nodetest::NodeAt(dir.file("new.txt", "x"));
    const TRENode folder = nodetest::NodeAt(dir.dir("folder"));
    const struct {
        TGroupBy code;
        const char* group;
    } cases[] = {{'modd', "Today"}, {'pAdd', "Earlier"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        const auto manager = ManagerAt(QOCalendarNow(), c.code);
        TGroupNodeMap result;
        manager->GroupNodes({file, folder}, result);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(Text(result.begin()->first->Name()), c.group);
        EXPECT_EQ(result.begin()->second.size(), 2u);
        for (const TRENode& node : {file, folder})
            EXPECT_EQ(manager->GroupForNode(node), result.begin()->first);
    }
}

TEST_F(DateGroupTest, ManagersCompareByCodeAndGroups) {
    const auto a = ManagerAt(Wall(2023, 3, 1, 10));
    const auto b = ManagerAt(Wall(2023, 3, 1, 20));
    const auto c = ManagerAt(Wall(2023, 3, 2, 10));
    const auto created = ManagerAt(Wall(2023, 3, 1, 10), 'ascd');
    EXPECT_TRUE(*a == *a);
    EXPECT_TRUE(*a == *b);  // same day
    EXPECT_FALSE(*a == *c); // another day
    EXPECT_FALSE(*a == *created);
    QOCalendarSetFakeWallTime(Wall(2023, 3, 2, 11));
    a->DayChanged();
    c->DayChanged();
    EXPECT_TRUE(*a == *c);
    EXPECT_FALSE(*a == *b);
    EXPECT_EQ(TDatePropertyGroupManager::Singleton('kind'), nullptr);
    EXPECT_EQ(TDatePropertyGroupManager::Singleton('modd'), TDatePropertyGroupManager::Singleton('modd'));
}

TEST_F(DateGroupTest, ADayChangeRegroupsExactlyTheObservedContainersOnce) {
    const auto manager = ManagerAt(Wall(2023, 3, 1, 23));
    rovantest::TempDir dir;
    const TRENode shown = nodetest::NodeAt(dir.dir("shown"));
    const TRENode other = nodetest::NodeAt(dir.dir("other"));
    fLabels.Set(shown, "shown");
    fLabels.Set(other, "other");
    auto shownObserver = MakeShared<nodetest::RecordingObserver>(fLabels);
    auto otherObserver = MakeShared<nodetest::RecordingObserver>(fLabels);
    ASSERT_EQ(shownObserver->StartObservingNode(shown, 0x1), kNodeNoErr);
    ASSERT_EQ(otherObserver->StartObservingNode(other, 0x1), kNodeNoErr);
    int posts = 0;
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOSTR("kGroupDefinitionChangedNotification"), nullptr, [&posts](QONotification* note) {
            EXPECT_EQ(note->object(), nullptr);
            ++posts;
        });
    {
        // Two group nodes in one container count it once; the container leaves when both go.
        auto today = manager->CreateCustomNodeForGroupAndContainer(manager->Groups()[1], shown);
        auto yesterday = manager->CreateCustomNodeForGroupAndContainer(manager->Groups()[2], shown);
        EXPECT_EQ(manager->ObservedContainers().at(shown), 2);

        QOCalendarSetFakeWallTime(Wall(2023, 3, 2, 0) + 5);
        QOAutoreleasePool pool;
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            QOString::stringWithUTF8String(RovanDayChangeNotification), nullptr);
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(shownObserver->Calls(), std::vector<std::string>{"GroupDefinitionChanged(shown)"});
        EXPECT_TRUE(otherObserver->Calls().empty());
        // One post per manager that rebuilt (shared managers of other tests, when they run in
        // this process, rebuild too).
        EXPECT_GE(posts, 1);
        EXPECT_DOUBLE_EQ(manager->Groups()[1]->Start(), Wall(2023, 3, 2));
        // A group handed out before stays a valid object.
        EXPECT_EQ(Text(today.second->Name()), "Today");
    }
    rovantest::SpinMainRunLoopUntil([&] { return manager->ObservedContainers().empty(); });
    EXPECT_TRUE(manager->ObservedContainers().empty());
    QONotificationCenter::defaultCenter()->removeObserver(token);
    shownObserver->StopObservingNode(shown, 0x1);
    otherObserver->StopObservingNode(other, 0x1);
}

} // namespace
