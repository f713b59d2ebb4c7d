// Re-sorting, regrouping and tag rechecks of the data source, the bulk configuration that
// collects them, the forced re-sort that follows a child-list update, and the well-known folder
// substitutions of a rebuild.
#include "tests/Browser/DataSource/DataSourceTestSupport.h"

#include "Browser/DataSource/TBVDSChildListing.h"
#include "Nodes/TRENodeIterator.h"

#include <algorithm>

using namespace dstest;

namespace {

class DataSourceResort : public DataSourceTest {
protected:
    // Gives the file a colour label.
    static void Tag(const std::filesystem::path& path, int16_t label) {
        const TRENode node = nodetest::NodeAt(path);
        ASSERT_EQ(NodeSetPropertyAsInt16(node.GetNodeRef(), 'labl', label, nullptr, 0), 0);
        // Read once, so the label is cached as the views' fetches leave it.
        int16_t read = 0;
        ASSERT_EQ(GetNodePropertyAsInt16(node.GetInfoNode().GetNodeRef(), 'labl', &read, nullptr, 0), 0);
        ASSERT_EQ(read, label);
        ASSERT_EQ(node.GetCachedLabelIndex(), label);
    }
    // Changes the sort settings and waits for the work to end; answers how often the handler ran.
    int SetSort(RV_TBrowserViewDataSource* ds, TSortBy key, bool increasing) {
        int calls = 0;
        ds->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler(key, increasing, false,
                                                                           [&] { ++calls; });
        EXPECT_TRUE(WaitIdle(ds));
        return calls;
    }
};

TEST_F(DataSourceResort, ANewSortOrderIsInstalledAnnouncedAndCompleted) {
    fDir.tree({"a", "b", "c"});
    RV_TBrowserViewDataSource* ds = Make();
    const TRENode folder = nodetest::NodeAt(fDir.path());
    Open(ds, folder);
    Recorder recorder(ds);
    std::vector<std::string> atCompletion;
    int calls = 0;
    ds->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', false, false, [&] {
        ++calls;
        atCompletion = Children(ds, folder);
    });
    ASSERT_TRUE(WaitIdle(ds));
    const std::vector<std::string> reversed{"c", "b", "a"};
    EXPECT_EQ(Children(ds, folder), reversed);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(atCompletion, reversed); // after the install
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.Collected(folder, &TBVDSChangedPayload::resortedNodes), reversed);
    {
        StQOReadLock lock(ds);
        EXPECT_EQ(ds->indexForChild_forContainerNode(nodetest::NodeAt(fDir / "a"), folder), 2);
    }

    // The same values again: nothing scheduled, the handler never called.
    recorder.Clear();
    ds->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', false, false,
                                                                       [&] { ++calls; });
    EXPECT_FALSE(ds->isBusy());
    ASSERT_TRUE(WaitIdle(ds));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(recorder.changes.empty());
}

TEST_F(DataSourceResort, ABulkConfigurationRunsTheLeastWorkThatCoversIt) {
    struct Case {
        const char* what;
        bool sortTwice;
        bool regroup;
        bool tags;
        int firstHandlerCalls;
        int secondHandlerCalls;
    };
    const Case cases[] = {
        {"sort twice", true, false, false, 0, 1},
        {"sort and regroup", false, true, false, 0, 0},
        {"sort and tags", false, false, true, 0, 1},
    };
    for (const Case& c : cases) {
        rovantest::TempDir dir;
        const TRENode folder = nodetest::NodeAt(dir.path());
        dir.file("a");
        dir.file("b");
        Tag(dir / "b", 2);
        RV_TBrowserViewDataSource* ds = Make();
        Open(ds, folder);
        Recorder recorder(ds);
        int first = 0;
        int second = 0;
        ds->setBulkConfigInProgress(true);
        ASSERT_TRUE(ds->bulkConfigInProgress());
        ds->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', false, false,
                                                                           [&] { ++first; });
        if (c.sortTwice)
            ds->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', true, true,
                                                                               [&] { ++second; });
        else
            ds->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', false, true,
                                                                               [&] { ++second; });
        if (c.regroup) ds->setGroupBy('kind');
        if (c.tags) ds->setCheckChildrenForTags(true);
        // Stored at once, nothing scheduled.
        EXPECT_TRUE(ds->isSortFoldersFirst()) << c.what;
        EXPECT_FALSE(ds->isBusy()) << c.what;
        ds->setBulkConfigInProgress(false);
        ASSERT_TRUE(WaitIdle(ds)) << c.what;
        EXPECT_EQ(first, c.firstHandlerCalls) << c.what;
        EXPECT_EQ(second, c.secondHandlerCalls) << c.what;
        StQOReadLock lock(ds);
        if (c.regroup) {
            // An entry made while grouping was off is reported removed and not rebuilt: the
            // container controller opens it again.
            EXPECT_FALSE(ds->isContainerNode(folder)) << c.what;
            EXPECT_EQ(recorder.Collected(folder, &TBVDSChangedPayload::removedNodes),
                      (std::vector<std::string>{"a", "b"}))
                << c.what;
        } else {
            EXPECT_EQ(Names(ds->sortedChildrenForContainerNode(folder)),
                      c.sortTwice ? (std::vector<std::string>{"a", "b"})
                                  : (std::vector<std::string>{"b", "a"}))
                << c.what;
        }
        if (c.tags) {
            // The re-sort, then the recheck that found the tagged child.
            ASSERT_EQ(recorder.changes.size(), 2u) << c.what;
            EXPECT_FALSE(recorder.changes[0][0].at(folder).resortedNodes.empty()) << c.what;
            EXPECT_TRUE(recorder.changes[1][0].at(folder).taggedChildrenChanged) << c.what;
            EXPECT_TRUE(ds->atLeastOneTaggedChildInContainerNode(folder)) << c.what;
        }
    }
}

TEST_F(DataSourceResort, TheTagCheckRechecksOnlyWhenTurnedOnAndReportsOnlyFlips) {
    fDir.tree({"plain"});
    fDir.file("red");
    Tag(fDir / "red", 2);
    RV_TBrowserViewDataSource* ds = Make();
    const TRENode folder = nodetest::NodeAt(fDir.path());
    Open(ds, folder);
    Recorder recorder(ds);

    ds->setCheckChildrenForTags(true);
    ASSERT_TRUE(WaitIdle(ds));
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_TRUE(recorder.changes[0][0].at(folder).taggedChildrenChanged);
    {
        StQOReadLock lock(ds);
        EXPECT_TRUE(ds->atLeastOneTaggedChildInContainerNode(folder));
    }
    // Off: nothing scheduled, and the stored set is no longer consulted.
    ds->setCheckChildrenForTags(false);
    EXPECT_FALSE(ds->isBusy());
    {
        StQOReadLock lock(ds);
        EXPECT_FALSE(ds->atLeastOneTaggedChildInContainerNode(folder));
    }
    // On again: rechecked, but nothing flipped, so nothing is posted. (Whether the data source is
    // still busy right after the call depends on how fast the worker is: not checked.)
    ds->setCheckChildrenForTags(true);
    ASSERT_TRUE(WaitIdle(ds));
    EXPECT_EQ(recorder.changes.size(), 1u);
    StQOReadLock lock(ds);
    EXPECT_TRUE(ds->atLeastOneTaggedChildInContainerNode(folder));
}

TEST_F(DataSourceResort, RegroupingRebuildsGroupedContainersAndDropsTheRest) {
    const TRENode folder = nodetest::NodeAt(fDir.path());
    TRENodeVector oldGroups;
    RV_TBrowserViewDataSource* ds = OpenGroupedByKind(folder, oldGroups);
    Recorder recorder(ds);
    ds->setGroupBy('pnam');
    ASSERT_TRUE(WaitIdle(ds));
    ASSERT_FALSE(recorder.changes.empty());
    const TDataSourceChangeList& list = recorder.changes[0];
    // The old group nodes are dropped with their members, then the container reported emptied,
    // then listed anew.
    ASSERT_GE(list.size(), 3u);
    for (const TRENode& group : oldGroups)
        EXPECT_EQ(list[0].count(group), 1u);
    EXPECT_EQ(list[1].at(folder).removedNodes, oldGroups);
    StQOReadLock lock(ds);
    for (const TRENode& group : oldGroups)
        EXPECT_FALSE(ds->isContainerNode(group));
    TRENodeVector members;
    ds->getGroupedChildren_forContainerNode_countGroups(members, folder, false);
    std::vector<std::string> names = Names(members);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b"}));
    EXPECT_GE(ds->numberOfGroupNodesForContainerNode(folder), 1u);
    EXPECT_NE(ds->sortedGroupNodesForContainerNode(folder), oldGroups);
}

TEST_F(DataSourceResort, TheReSortAfterAChildListUpdateIsNotUndoneByTheChangeStepTsan) {
    fDir.tree({"a", "b"});
    RV_TBrowserViewDataSource* ds = Make();
    const TRENode folder = nodetest::NodeAt(fDir.path());
    Open(ds, folder);
    // Events are held, so only the child-list update below reaches the model.
    ds->delayNodeEventHandling(60);
    // New sort settings that no step has applied yet.
    ds->setBulkConfigInProgress(true);
    ds->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', false, false, {});
    // The re-listing finds a new child (so the change step installs), then the forced re-sort
    // orders everything by the new settings.
    fDir.file("c");
    // The library knows of the new child before the re-listing runs.
    ASSERT_TRUE(SpinUntil([&] {
        TRENodeIterator iterator(*ds->nodeObserver(), folder, 0);
        return TRENodeVector(iterator).size() == 3;
    }));
    Recorder recorder(ds);
    ds->coalescingNodeObserver_openChildListUpdated(nullptr, &folder);
    ASSERT_TRUE(WaitIdle(ds));
    EXPECT_EQ(Children(ds, folder), (std::vector<std::string>{"c", "b", "a"}));
    // Announced: the addition, then the re-sort; the model ends as the last notification said.
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.Collected(folder, &TBVDSChangedPayload::addedNodes), std::vector<std::string>{"c"});
    EXPECT_EQ(Names(recorder.changes[1][0].at(folder).resortedNodes),
              (std::vector<std::string>{"c", "b", "a"}));
    ds->cancelDelayedNodeEventHandling();
}

TEST_F(DataSourceResort, ARebuildShowsTheWellKnownFoldersAsTheirSubstitutes) {
    const std::filesystem::path home = rovantest::TestHome();
    std::filesystem::create_directories(home / "Documents");
    const TRENode homeNode = nodetest::NodeAt(home);
    const TRENode rawDocuments = nodetest::NodeAt(home / "Documents");
    const TRENode shown = TransformNode(rawDocuments);
    if (shown == rawDocuments) GTEST_SKIP() << "no well-known folder has a substitute on this system yet";

    RV_TBrowserViewDataSource* ds = Make('dnam', true, 'kind');
    Open(ds, homeNode);
    auto members = [&] {
        StQOReadLock lock(ds);
        TRENodeVector nodes;
        ds->getGroupedChildren_forContainerNode_countGroups(nodes, homeNode, false);
        return nodes;
    };
    TRENodeVector before = members();
    EXPECT_NE(std::find(before.begin(), before.end(), shown), before.end());
    // A group-definition change rebuilds every entry.
    ds->coalescingNodeObserver_groupDefinitionChanged(nullptr, &homeNode);
    ASSERT_TRUE(WaitIdle(ds));
    TRENodeVector after = members();
    EXPECT_NE(std::find(after.begin(), after.end(), shown), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), rawDocuments), after.end());
}

} // namespace
