// Group managers: which manager a grouping code picks, the base's defaults, string-property
// groups in collation order with the default group last, application categories by precedence,
// the single and volume groupings, and what a group node answers.
#include "Browser/DataSource/TDatePropertyGroupManager.h"
#include "Browser/DataSource/TKindGroupManager.h"
#include "Browser/DataSource/TSingleGroupManager.h"
#include "Browser/DataSource/TSizeGroupManager.h"
#include "Browser/DataSource/TStringPropertyGroupManager.h"
#include "Nodes/TComputerNode.h"
#include "Nodes/TRENodeFactory.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null string gives "". The std::string is built from the UTF-8 text before the local pool ends,
// so the result does not depend on the pool.
std::string Text(const TString& s) {
    QOAutoreleasePool pool;
    const QOString* string = s;
    return string ? string->UTF8String() : "";
}

// A string-property manager of a code no other test uses, made afresh for each test.
class TestStringManager : public TStringPropertyGroupManager {
public:
    // 'tst1' is the code of the grouping's own property, which the tests below pass back to
    // NodeMayHaveChangedGroup.
    TestStringManager() : TStringPropertyGroupManager('tst1') {}
    // The names of the groups in display order.
    std::vector<std::string> DisplayOrder() {
        std::vector<std::shared_ptr<TGroup>> groups;
        {
            // The lock covers only the copy out of the map. The sort then works on shared
            // pointers, which keep the groups alive without the lock.
            std::lock_guard<std::recursive_mutex> lock(fMutex);
            for (const auto& entry : fGroupMap)
                groups.push_back(entry.second);
        }
        // The last argument asks for folders first; it is false so that only the manager's own
        // order counts.
        std::sort(groups.begin(), groups.end(),
                  [this](const auto& a, const auto& b) { return CompareGroups(a.get(), b.get(), false); });
        std::vector<std::string> names;
        for (const auto& group : groups)
            names.push_back(Text(group->Name()));
        return names;
    }
};

using GroupManagers = nodetest::NodeFactoryTest;

// The pick depends on the code and, for 'kind', on the container as well: a plain folder, the
// computer and a shared network each get a different manager.
TEST_F(GroupManagers, EachCodePicksItsManager) {
    rovantest::TempDir dir;
    const TRENode folder = nodetest::NodeAt(dir.dir("folder"));
    EXPECT_EQ(TGroupManager::GroupManagerForGroupBy('apcp', folder, false),
              TAppCategoryGroupManager::Singleton());
    for (TGroupBy code : {'ascd', 'ludt', 'modd', 'pAdd'})
        EXPECT_EQ(TGroupManager::GroupManagerForGroupBy(code, folder, false),
                  TDatePropertyGroupManager::Singleton(code));
    EXPECT_EQ(TGroupManager::GroupManagerForGroupBy('kind', folder, false), TKindGroupManager::Singleton());
    EXPECT_EQ(TGroupManager::GroupManagerForGroupBy('kind', TRENodeFactory::Computer(), false),
              TVolumeGroupManager::Singleton());
    const TRENode network = nodetest::VirtualNode("network", kNodeIsContainer | kNodeIsSharedNetwork);
    EXPECT_EQ(TGroupManager::GroupManagerForGroupBy('kind', network, false),
              TStringPropertyGroupManager::Singleton('kind'));
    // The last argument is handed on to the size manager, where it is part of the key: true and
    // false give two separate singletons.
    EXPECT_EQ(TGroupManager::GroupManagerForGroupBy('logs', folder, true),
              TSizeGroupManager::Singleton('logs', true));
    EXPECT_NE(TSizeGroupManager::Singleton('logs', true), TSizeGroupManager::Singleton('logs', false));
    EXPECT_EQ(TGroupManager::GroupManagerForGroupBy('pnam', folder, false),
              TSingleGroupManager::SingleGroupManagerForGroupBy('pnam'));
    // A code without a manager, zero included, gives null rather than a default manager, so
    // callers must be ready for null.
    for (TGroupBy code :
         {TGroupBy('sinv'), TGroupBy('ishp'), TGroupBy('lsed'), TGroupBy('zzzz'), TGroupBy(0)})
        EXPECT_EQ(TGroupManager::GroupManagerForGroupBy(code, folder, false), nullptr);
}

// One group holds everything, so no property change can move a node to another group, not even a
// new name under the name grouping.
TEST_F(GroupManagers, SingleGroupingPutsEveryNodeInOneGroup) {
    TSingleGroupManager* byName = TSingleGroupManager::SingleGroupManagerForGroupBy('pnam');
    // These two date codes get the same answer here, although GroupManagerForGroupBy picks a date
    // manager for each of them.
    EXPECT_EQ(TSingleGroupManager::SingleGroupManagerForGroupBy('pAdd'),
              TSingleGroupManager::SingleGroupManagerForGroupBy('modd'));
    EXPECT_EQ(TSingleGroupManager::SingleGroupManagerForGroupBy('kind'), nullptr);
    const TRENode a = nodetest::VirtualNode("a"), b = nodetest::VirtualNode("b");
    TGroupNodeMap result;
    // The nodes go in as b, a, so a result sorted by name would differ from one that keeps the
    // input order.
    byName->GroupNodes({b, a}, result);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(Text(result.begin()->first->Name()), "Name");
    EXPECT_EQ(result.begin()->second, (TRENodeVector{b, a})); // input order kept
    EXPECT_FALSE(byName->NodeMayHaveChangedGroup(a, 'pnam'));
}

// Equality looks at the class and the code, not at the object: one and two are separate instances
// yet equal, while another code or another class makes them unequal.
TEST_F(GroupManagers, ManagersOfOneClassAndCodeCompareEqual) {
    TestStringManager one, two;
    TStringPropertyGroupManager other('tst2');
    TAppCategoryGroupManager categories;
    EXPECT_TRUE(one == two);
    EXPECT_FALSE(one == other);
    // The cast makes both sides the common base type, so the base's comparison is the one tested.
    EXPECT_FALSE(static_cast<TStringPropertyGroupManager&>(categories) == one);
    // The base regroups on a change of the grouping's own property only.
    EXPECT_TRUE(one.NodeMayHaveChangedGroup(TRENode(), 'tst1'));
    EXPECT_FALSE(one.NodeMayHaveChangedGroup(TRENode(), 'pnam'));
    // The kind manager answers true here, because its order follows a stored preference.
    EXPECT_FALSE(one.GroupOrderMayChange());
}

TEST_F(GroupManagers, StringGroupsFollowCollationWithTheDefaultGroupLast) {
    TestStringManager manager;
    // An empty second argument means that the value itself serves as the group's name, as the
    // names in the display order below show.
    const auto beta = manager.GroupForString("beta", TString());
    manager.GroupForString("", TString());
    // The default group was added after beta and sorts last, so beta keeps order 0.
    EXPECT_EQ(beta->Order(), 0);
    const auto alpha = manager.GroupForString("Alpha", TString());
    EXPECT_EQ(beta->Order(), 1); // a value that sorts first raises the others
    manager.GroupForString("item 10", TString());
    manager.GroupForString("item 9", TString());
    manager.GroupForString("Éclair", TString());
    // Digits compare as numbers, so 9 comes before 10, and the accented capital sorts among the
    // e's, between "beta" and "item". The value "" appears as "Other".
    EXPECT_EQ(manager.DisplayOrder(),
              (std::vector<std::string>{"Alpha", "beta", "Éclair", "item 9", "item 10", "Other"}));
    // A key already present answers its group whatever the value.
    EXPECT_EQ(manager.GroupForString("beta", "another name"), beta);
    // Collation ignores case: the same key.
    EXPECT_EQ(manager.GroupForString("ALPHA", TString()), alpha);
    // The first argument is the key and the second the name to show; the name counts only when the
    // key is new.
    const auto named = manager.GroupForString("key", "Shown Name");
    EXPECT_EQ(Text(named->Name()), "Shown Name");
}

TEST_F(GroupManagers, ApplicationCategoriesByPrecedenceThenCollation) {
    TAppCategoryGroupManager manager;
    // The categories go in out of order, so the sorted result below can come only from
    // CompareGroups.
    for (const char* category :
         {"public.app-category.utilities", "public.app-category.weather", "public.app-category.music",
          "public.app-category.board-games", "", "public.app-category.video", "public.app-category.business",
          "public.app-category.productivity"})
        manager.GroupForString(category, TString());
    std::vector<std::shared_ptr<TGroup>> groups;
    // The second pass uses the same keys and so gets the groups the first pass made, still in
    // insertion order.
    for (const char* category :
         {"public.app-category.utilities", "public.app-category.weather", "public.app-category.music",
          "public.app-category.board-games", "", "public.app-category.video", "public.app-category.business",
          "public.app-category.productivity"})
        groups.push_back(manager.GroupForString(category, TString()));
    std::sort(groups.begin(), groups.end(),
              [&](const auto& a, const auto& b) { return manager.CompareGroups(a.get(), b.get(), false); });
    std::vector<std::string> names;
    for (const auto& group : groups)
        names.push_back(Text(group->Name()));
    // Productivity, music, video, board games and utilities follow a fixed precedence, which is
    // not alphabetical. Business and weather come after them by collation, and the default group
    // is last. Name() is still the raw category here.
    EXPECT_EQ(names,
              (std::vector<std::string>{"public.app-category.productivity", "public.app-category.music",
                                        "public.app-category.video", "public.app-category.board-games",
                                        "public.app-category.utilities", "public.app-category.business",
                                        "public.app-category.weather", "Other"}));
    // The group nodes show the categories' names from the string tables; a category without a
    // name there, and the default group, show the default group's name.
    std::vector<std::string> shown;
    for (const auto& group : groups)
        shown.push_back(Text(manager.CreateCustomNodeForGroupAndContainer(group, TRENode()).second->Name()));
    EXPECT_EQ(shown, (std::vector<std::string>{"Productivity", "Music", "Video", "Board Games", "Utilities",
                                               "Other", "Other", "Other"}));
}

TEST_F(GroupManagers, AGroupNodeIsAVisibleEmptyContainerInItsFolder) {
    rovantest::TempDir dir;
    const TRENode folder = nodetest::NodeAt(dir.dir("folder"));
    TestStringManager manager;
    const auto group = manager.GroupForString("Reports", TString());
    {
        // The pair holds the node and the custom node behind it, and Find leads from the first to
        // the second. The inner block releases both before Drain runs, while the manager and the
        // folder still exist.
        const auto made = manager.CreateCustomNodeForGroupAndContainer(group, folder);
        const TRENode& node = made.first;
        EXPECT_EQ(TCustomNode::Find(node), made.second);
        EXPECT_EQ(Text(node.Name()), "Reports");
        EXPECT_TRUE(node.IsContainer());
        EXPECT_TRUE(node.IsFullyFormed());
        // NodeIs returns the bits of the mask that are set: the first check needs its bit present,
        // the second needs both of its bits absent.
        EXPECT_EQ(node.NodeIs(kNodeIsVisible), kNodeIsVisible);
        EXPECT_EQ(node.NodeIs(kNodeIsAlias | kNodeIsApplication), 0u);
        EXPECT_EQ(node.GetParent(), folder);
        // The node has the folder as its parent but does not take over a volume from it.
        EXPECT_FALSE(node.GetVolume());
        EXPECT_FALSE(made.second->FindChild("anything"));
        EXPECT_EQ(made.second->ViewSettingsDictionary(), nullptr);
        EXPECT_TRUE(made.second->IconIsFetched());
        EXPECT_TRUE(made.second->Icon(32, 0, nullptr, false));
        // The request has all 32 bits set, so the whole permission value is compared and a single
        // changed bit fails the test.
        EXPECT_EQ(made.second->GetPermissions(0xFFFFFFFF), 0x7FED1780u);
        // Setting the property reports success but changes nothing: it still reads true
        // afterwards. With value_or(false), a missing value would fail too.
        EXPECT_EQ(made.second->SetPropertyAsBool('fdsc', false), 0);
        EXPECT_EQ(made.second->PropertyAsBool('fdsc').value_or(false), true);
        const auto iterator = made.second->NewIterator(nullptr, 0, 1, nullptr);
        ASSERT_TRUE(iterator);
        // The count is exact, so one more copy of the shared pointer kept anywhere above would
        // break it.
        EXPECT_EQ(group.use_count(), 3); // the map, this test and the node
    }
    Drain();
}

TEST_F(GroupManagers, VolumesOfTheComputerFallIntoFourGroups) {
    TVolumeGroupManager* manager = TVolumeGroupManager::Singleton();
    const TRENode startup = TRENodeFactory::StartupDisk();
    ASSERT_TRUE(startup);
    EXPECT_EQ(TVolumeGroupManager::GroupForVolume(startup), 0);
    // The group's name and the volume's kind are two texts that differ in the capital D.
    EXPECT_EQ(Text(manager->GroupForNode(startup)->Name()), "Startup Disk");
    EXPECT_EQ(Text(TVolumeGroupManager::VolumeKind(startup)), "Startup disk");
    // A virtual node with the volume flag stands for a second disk, so the test needs no other
    // disk attached.
    const TRENode other = nodetest::VirtualNode("disk", kNodeIsContainer | kNodeIsVolume);
    EXPECT_EQ(TVolumeGroupManager::GroupForVolume(other), 1);
    // On the computer 'kind' selects this grouping, yet a change of 'kind' does not move the
    // startup disk to another group.
    EXPECT_FALSE(manager->NodeMayHaveChangedGroup(startup, 'kind'));
    std::vector<int32_t> orders;
    for (const TRENode& node : {startup, other})
        orders.push_back(manager->GroupForNode(node)->Order());
    // The groups' display order matches the numbers GroupForVolume gave above, 0 and 1.
    EXPECT_EQ(orders, (std::vector<int32_t>{0, 1}));
}

} // namespace
