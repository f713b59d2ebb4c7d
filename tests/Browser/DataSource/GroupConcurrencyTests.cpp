// Group managers under concurrency (also run under ThreadSanitizer): comparing managers from
// several threads while they rebuild, rebuilding the registry while an observer asks for a
// manager again, group lookups racing insertions and rebuilds, and comparators that never take
// the mutex a running sort holds.
#include "Browser/DataSource/TDatePropertyGroupManager.h"
#include "Browser/DataSource/TKindGroupManager.h"
#include "Browser/DataSource/TSizeGroupManager.h"
#include "Browser/DataSource/TStringPropertyGroupManager.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QONotificationCenter.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class GroupConcurrency : public nodetest::NodeEventsTest {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
    void SetUp() override {
        NodeEventsTest::SetUp();
        QOTimeZoneSetDefaultName("Europe/Berlin");
    }
    void TearDown() override {
        NodeEventsTest::TearDown();
        QOTimeZoneSetDefaultName(nullptr);
    }
    // Runs the function on `count` threads at once and waits for all of them (bounded: a
    // deadlock fails the test instead of hanging it).
    static void OnThreads(int count, const std::function<void(int)>& work) {
        std::vector<std::future<void>> done;
        for (int i = 0; i < count; ++i)
            done.push_back(std::async(std::launch::async, work, i));
        for (auto& f : done)
            ASSERT_EQ(f.wait_for(60s), std::future_status::ready) << "threads did not finish";
    }
};

TEST_F(GroupConcurrency, DateManagersComparedFromSeveralThreadsNeverDeadlockTsan) {
    TDatePropertyGroupManager a('modd'), b('modd');
    OnThreads(4, [&](int i) {
        for (int n = 0; n < 200; ++n) {
            if (i == 0 && n % 20 == 0) a.DayChanged();
            if (i == 1 && n % 20 == 0) b.DayChanged();
            // Opposite orders on different threads: holding both locks at once could deadlock.
            const bool equal = i % 2 ? (a == b) : (b == a);
            (void)equal;
            EXPECT_TRUE(a.GroupForDate(QOCalendarNow()));
        }
    });
    EXPECT_TRUE(a == b);
}

TEST_F(GroupConcurrency, ReinitializingLetsAnObserverAskForAManagerAgainTsan) {
    TDatePropertyGroupManager* before = TDatePropertyGroupManager::Singleton('ludt');
    std::atomic<TDatePropertyGroupManager*> askedDuringRebuild{nullptr};
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOSTR("kGroupDefinitionChangedNotification"), nullptr, [&](QONotification*) {
            // The registry lock is no longer held while managers rebuild.
            askedDuringRebuild = TDatePropertyGroupManager::Singleton('ludt');
        });
    auto done = std::async(std::launch::async, [] { TDatePropertyGroupManager::ReinitializeManagers(); });
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
    QONotificationCenter::defaultCenter()->removeObserver(token);
    ASSERT_NE(askedDuringRebuild.load(), nullptr);
    EXPECT_NE(askedDuringRebuild.load(), before); // the registry was emptied first
    EXPECT_EQ(TDatePropertyGroupManager::Singleton('ludt'), askedDuringRebuild.load());
    EXPECT_TRUE(before->GroupForDate(QOCalendarNow())); // the old manager still works
}

TEST_F(GroupConcurrency, ComparatorsNeverTakeTheMutexASortHoldsTsan) {
    TDatePropertyGroupManager dates('pAdd');
    TKindGroupManager kinds(false);
    TStringPropertyGroupManager strings('tst3');
    TAppCategoryGroupManager categories;
    const TSizeGroupManager sizes('logs', false, nullptr);
    const auto dateGroups = dates.Groups();
    const auto kindGroups = kinds.DisplayGroups();
    const auto s1 = strings.GroupForString("one", TString()), s2 = strings.GroupForString("two", TString());
    const auto c1 = categories.GroupForString("public.app-category.music", TString());
    const auto c2 = categories.GroupForString("", TString());
    const auto& sizeGroups = sizes.Groups();

    // The "sort" holds every manager's mutex on this thread while worker threads compare.
    std::lock_guard<std::recursive_mutex> l1(dates.Mutex()), l2(kinds.Mutex()), l3(strings.Mutex()),
        l4(categories.Mutex()), l5(sizes.Mutex());
    OnThreads(4, [&](int) {
        for (int n = 0; n < 200; ++n) {
            EXPECT_TRUE(dates.CompareGroups(dateGroups[1].get(), dateGroups[0].get(), false));
            EXPECT_TRUE(kinds.CompareGroups(kindGroups[0].get(), kindGroups[1].get(), false));
            EXPECT_TRUE(kinds.CompareGroups(kindGroups[3].get(), kindGroups[0].get(), true));
            EXPECT_TRUE(strings.CompareGroups(s1.get(), s2.get(), false));
            EXPECT_TRUE(categories.CompareGroups(c1.get(), c2.get(), false));
            EXPECT_TRUE(sizes.CompareGroups(sizeGroups[0].get(), sizeGroups[1].get(), false));
        }
    });
}

TEST_F(GroupConcurrency, GroupLookupsRaceInsertionsAndRenumberingTsan) {
    TStringPropertyGroupManager strings('tst4');
    TKindGroupManager kinds(false);
    const auto first = strings.GroupForString("m", TString());
    OnThreads(4, [&](int i) {
        for (int n = 0; n < 100; ++n) {
            const auto group = strings.GroupForString(std::to_string(i * 1000 + n).c_str(), TString());
            // Orders are renumbered under the mutex while comparators read them.
            (void)strings.CompareGroups(group.get(), first.get(), false);
            EXPECT_TRUE(kinds.GroupForUTI(n % 2 ? "public.png" : "public.plain-text"));
        }
    });
    EXPECT_EQ(first->Order(), 400); // every digit key sorts before "m"
}

} // namespace
