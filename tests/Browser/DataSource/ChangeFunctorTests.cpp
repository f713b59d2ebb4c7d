// The change functors of the data source's node events, called on a change step's copies as the
// worker does: which property changes move a child, list or unlist it, or only refresh it, and
// that a data source that is gone or torn down gets no change at all.
#include "Browser/DataSource/TBVDSChangeProcessing.h"
#include "Shared/RV_TUserDefaults.h"
#include "tests/Browser/DataSource/ChangeListTestSupport.h"
#include "tests/Browser/DataSource/DataSourceTestSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace dstest;

namespace {

class ChangeFunctors : public DataSourceTest {
protected:
    void TearDown() override {
        fEntries.clear();
        RV_TUserDefaults::setShowAllFiles(false);
        DataSourceTest::TearDown();
    }

    // The entries of a flat container as a change step copies them.
    void Copy(const TRENode& container, const TRENodeVector& children, TSortBy sortBy) {
        fEntries.clear();
        fEntries[container].sortedChildren =
            TRENodeSortedMap(children, std::make_shared<TRENodeComparator>(TRENodeComparatorParameters(
                                           sortBy, true, false, container, false)));
    }
    // Runs the functor on another thread, as the worker does, and answers the batches.
    std::string Run(const TBVDSChangeFunctor& functor, const TAlwaysVisibleNodeSet& alwaysVisible = {}) {
        TDataSourceChangeList changes;
        TGroupModeData groupData;
        std::thread([&] { functor(alwaysVisible, fEntries, groupData, changes, false, false); }).join();
        return changetest::ChangeListText(changes, [](const TRENode& node) {
            return node.IsContainer() ? std::string("C") : NameOf(node);
        });
    }
    std::vector<std::string> Model(const TRENode& container) {
        return Names(fEntries.at(container).sortedChildren.Order());
    }

    TNodeToChildrenDataMap fEntries;
};

TEST_F(ChangeFunctors, OnlyTheSortPropertyAndTheNamesMoveAChild) {
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(10);
    auto touch = [&](const char* name, int hours) {
        std::filesystem::last_write_time(fDir / name, base + std::chrono::hours(hours));
        // Read back once, so that the node layer holds the new date as it does before it reports it.
        (void)nodetest::NodeAt(fDir / name).GetModificationDate();
    };
    fDir.tree({"a", "b", "c"});
    touch("a", 1);
    touch("b", 2);
    touch("c", 3);
    RV_TBrowserViewDataSource* ds = Make('modd');
    const TRENode folder = nodetest::NodeAt(fDir.path());
    const TRENode a = nodetest::NodeAt(fDir / "a"), b = nodetest::NodeAt(fDir / "b");
    const TQOWeakPtr<RV_TBrowserViewDataSource> weak(ds);
    Copy(folder, {a, b, nodetest::NodeAt(fDir / "c")}, 'modd');
    ASSERT_EQ(Model(folder), (std::vector<std::string>{"a", "b", "c"}));

    touch("a", 4);
    EXPECT_EQ(Run(MakeChangedChildrenFunctor(weak, folder, {{a, 'modd'}})), "C:~[a]; C:props{a='modd'}");
    EXPECT_EQ(Model(folder), (std::vector<std::string>{"b", "c", "a"}));
    touch("b", 5);
    EXPECT_EQ(Run(MakeChangedChildrenFunctor(weak, folder, {{b, 'logs'}, {b, 'labl'}})),
              "C:props{b='labl''logs'}")
        << "not the sort property: refreshed, not moved";
    EXPECT_EQ(Run(MakeChangedChildrenFunctor(weak, folder, {{b, 'pnam'}})), "C:~[b]; C:props{b='pnam'}")
        << "a name change re-reads the sorting data";
    EXPECT_EQ(Run(MakeChangedChildrenFunctor(weak, folder, {{a, 'fdsc'}, {folder, 'modd'}})), "")
        << "the folder settings store and the container itself are skipped";
}

TEST_F(ChangeFunctors, AChildTheModelDoesNotHoldIsNeitherMovedNorRefreshed) {
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(10);
    auto touch = [&](const char* name, int hours) {
        std::filesystem::last_write_time(fDir / name, base + std::chrono::hours(hours));
        (void)nodetest::NodeAt(fDir / name).GetModificationDate();
    };
    fDir.tree({"a", "b", "c"});
    touch("a", 1);
    touch("b", 2);
    touch("c", 3);
    RV_TBrowserViewDataSource* ds = Make('modd');
    const TRENode folder = nodetest::NodeAt(fDir.path());
    const TRENode a = nodetest::NodeAt(fDir / "a"), b = nodetest::NodeAt(fDir / "b");
    const TQOWeakPtr<RV_TBrowserViewDataSource> weak(ds);
    // "b" is visible but not listed: its addition is still on its way, or its removal was applied.
    Copy(folder, {a, nodetest::NodeAt(fDir / "c")}, 'modd');
    touch("a", 4);
    touch("b", 5);
    EXPECT_EQ(Run(MakeChangedChildrenFunctor(weak, folder, {{a, 'modd'}, {b, 'modd'}})),
              "C:~[a]; C:props{a='modd'}");
    EXPECT_EQ(Run(MakeChangedChildrenFunctor(weak, folder, {{b, 'pnam'}, {b, 'labl'}})), "");
    EXPECT_EQ(Model(folder), (std::vector<std::string>{"c", "a"}));
}

TEST_F(ChangeFunctors, VisibilityChangesListAndUnlistChildren) {
    fDir.tree({"a", ".shown", ".revealed"});
    const TRENode folder = nodetest::NodeAt(fDir.path());
    const TRENode a = nodetest::NodeAt(fDir / "a");
    const TRENode shown = nodetest::NodeAt(fDir / ".shown"), revealed = nodetest::NodeAt(fDir / ".revealed");
    RV_TBrowserViewDataSource* ds = Make();
    const TQOWeakPtr<RV_TBrowserViewDataSource> weak(ds);
    // Listed while hidden files are shown: ".shown" is.
    RV_TUserDefaults::setShowAllFiles(true);
    Open(ds, folder);
    ASSERT_EQ(Children(ds, folder), (std::vector<std::string>{".revealed", ".shown", "a"}));
    RV_TUserDefaults::setShowAllFiles(false);
    Copy(folder, {shown, a}, 'dnam');
    // ".shown" is listed and now hidden: it goes, and is not reported as changed.
    EXPECT_EQ(Run(MakeChangedChildrenFunctor(weak, folder, {{shown, 'vsbl'}})), "C:-[.shown]");
    // An always-visible node stays whatever its flag says.
    Copy(folder, {shown, a}, 'dnam');
    EXPECT_EQ(Run(MakeChangedChildrenFunctor(weak, folder, {{shown, 'vsbl'}}), {shown}),
              "C:props{.shown='vsbl'}");

    // A hidden child that is not listed appears once hidden files are shown.
    ds->closeContainerNodes({{folder, 0x3}});
    ASSERT_TRUE(WaitIdle(ds));
    Open(ds, folder);
    ASSERT_EQ(Children(ds, folder), (std::vector<std::string>{"a"}));
    RV_TUserDefaults::setShowAllFiles(true);
    Copy(folder, {a}, 'dnam');
    EXPECT_EQ(Run(MakeChangedChildrenFunctor(weak, folder, {{revealed, 'vsbl'}})),
              "C:+[.revealed]; C:props{.revealed='vsbl'}");
    EXPECT_EQ(Model(folder), (std::vector<std::string>{".revealed", "a"}));
}

TEST_F(ChangeFunctors, AddedAndDeletedChildrenAreFilteredAndNothingReachesAGoneDataSource) {
    fDir.tree({"a", "b", ".hidden"});
    const TRENode folder = nodetest::NodeAt(fDir.path());
    const TRENode a = nodetest::NodeAt(fDir / "a"), b = nodetest::NodeAt(fDir / "b");
    const TRENode hidden = nodetest::NodeAt(fDir / ".hidden");
    RV_TBrowserViewDataSource* ds = Make();
    const TQOWeakPtr<RV_TBrowserViewDataSource> weak(ds);
    Copy(folder, {a}, 'dnam');
    EXPECT_EQ(Run(MakeAddedChildrenFunctor(weak, folder, {hidden, b, folder})), "C:+[b]");
    EXPECT_EQ(Run(MakeAddedChildrenFunctor(weak, folder, {hidden})), "") << "nothing visible is left";
    EXPECT_EQ(Run(MakeDeletedChildrenFunctor(weak, folder, {a, hidden})), "C:-[a]");
    EXPECT_EQ(Model(folder), (std::vector<std::string>{"b"}));

    // The metadata sync names every listed child; only a sort by date last opened moves them.
    EXPECT_EQ(Run(MakeMetadataSyncFunctor(weak, folder)), "C:props{b='ludt'}");

    ds->aboutToTearDown();
    for (const TBVDSChangeFunctor& functor :
         {MakeAddedChildrenFunctor(weak, folder, {a}), MakeDeletedChildrenFunctor(weak, folder, {b}),
          MakeChangedChildrenFunctor(weak, folder, {{b, 'modd'}}), MakeMetadataSyncFunctor(weak, folder)})
        EXPECT_EQ(Run(functor), "") << "a torn-down data source gets no change";
    EXPECT_EQ(Model(folder), (std::vector<std::string>{"b"}));
}

} // namespace
