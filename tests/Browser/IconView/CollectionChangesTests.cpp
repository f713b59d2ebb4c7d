// The collection browser base over real folders: each change list of the data source becomes
// exactly one batch of the collection view, after which the view shows what the data source has.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Browser/IconView/RV_TBaseCollectionViewController.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOSet.h"
#include "Shared/TThread.h"
#include "support/CollectionViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Browser/ScopedComparatorLocale.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace collectionchangestest {

namespace fs = std::filesystem;
using collectiontest::CollectionHost;
using collectiontest::NameOf;
using Kind = collectiontest::RecordingCollectionView::Kind;

std::vector<std::string> NamesOf(const TRENodeVector& nodes) {
    std::vector<std::string> names;
    for (const TRENode& node : nodes) names.push_back(NameOf(node));
    return names;
}

std::string Show(const std::vector<TRENodeVector>& sections) {
    std::string text;
    for (const TRENodeVector& section : sections) {
        text += "[";
        for (const TRENode& node : section) text += NameOf(node) + " ";
        text += "] ";
    }
    return text;
}

class CollectionChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        fRoot = fs::canonical(fDir.path());
        NewFolder();
    }
    // A new empty folder to show (each case of a table its own: a folder removed and made again
    // at the same path is another folder).
    void NewFolder() {
        fShown = "shown" + std::to_string(fFolders++);
        fs::create_directory(fRoot / fShown);
        fFolder = nodetest::NodeAt(fRoot / fShown);
        ASSERT_TRUE(fFolder);
    }
    void TearDown() override {
        fHost.reset();
        fFolder = TRENode();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    fs::path Shown(const std::string& name) const { return fRoot / fShown / name; }
    void Make(const std::vector<std::string>& names) {
        for (const std::string& name : names) fDir.file(fShown + "/" + name, name);
    }
    CollectionHost& Host(const CollectionHost::Options& options = {}) {
        fHost = std::make_unique<CollectionHost>(fFolder, options);
        return *fHost;
    }
    collectiontest::FixtureCollectionController* Controller() const { return fHost->controller(); }
    collectiontest::RecordingCollectionView* View() const { return fHost->view(); }
    TRENode Node(const std::string& name) const { return nodetest::NodeAt(Shown(name)); }
    // The view shows what the data source has (in order, or as sets in free arrangement) and
    // the data source is idle.
    bool ViewMatches() const {
        if (fHost->dataSource()->isBusy()) return false;
        if (Controller()->keepArranged) return fHost->ViewSections() == fHost->ExpectedSections();
        return CollectionHost::Unordered(fHost->ViewSections()) == CollectionHost::Unordered(fHost->ExpectedSections());
    }
    // The items the data source lists, over all sections.
    size_t SourceItems() const {
        size_t count = 0;
        for (const TRENodeVector& section : fHost->ExpectedSections()) count += section.size() - 1;
        return count;
    }
    // Until the data source lists `items` items (any number when negative) and the view matches.
    bool WaitMatches(long items = -1) {
        auto matches = [&] { return (items < 0 || SourceItems() == size_t(items)) && ViewMatches(); };
        const bool matched = CollectionHost::SpinUntil(matches);
        fHost->WaitIdle();
        EXPECT_EQ(View()->reloads, 0) << "a batch contradicted the view and ended in a reload";
        // Settled, it matches again: the node layer's later look at the folder (a quiet re-listing
        // that finds nothing new) makes the data source busy for a moment, so it is waited for.
        return matched && CollectionHost::SpinUntil(matches);
    }
    // Opens and waits; then clears the records.
    void OpenShown() {
        ASSERT_TRUE(fHost->OpenAndWait());
        ASSERT_TRUE(WaitMatches()) << Show(fHost->ViewSections()) << " / " << Show(fHost->ExpectedSections());
        Forget();
    }
    void Forget() {
        View()->ops.clear();
        View()->batches = 0;
        Controller()->appliedChangeLists = 0;
        Controller()->completions.clear();
        Controller()->itemsDidChange.clear();
    }
    TRENodeVector Selected() const {
        TRENodeVector nodes;
        Controller()->getSelectedNodes(nodes);
        return nodes;
    }

    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    fs::path fRoot;
    std::string fShown;
    int fFolders = 0;
    TRENode fFolder;
    std::unique_ptr<CollectionHost> fHost;
};

// ---------------------------------------------------------------------------------------------
// The view model and its mapping

// Flat: one section, the target's; grouped: one per group, each section's node its group's, the
// group's index path item 0 of its section, and a path of one index the section's node.
TEST_F(CollectionChangesTest, SectionsAndIndexPathsFollowTheViewModel) {
    Make({"a.txt", "b.txt", "c.png", "d.png", "e.png"});
    struct Case {
        TGroupBy groupBy;
        size_t sections;
    } cases[] = {{0, 1}, {'kind', 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groupBy);
        Host({.groupBy = c.groupBy});
        OpenShown();
        const auto sections = fHost->ViewSections();
        ASSERT_EQ(sections.size(), c.sections) << Show(sections);
        RV_TCollectionView* view = View();
        for (size_t s = 0; s < sections.size(); ++s) {
            const TRENode sectionNode = sections[s][0];
            EXPECT_EQ(sectionNode, c.groupBy ? sectionNode : fFolder);
            EXPECT_EQ(Controller()->nodeForSectionIndex(QOInteger(s)), sectionNode);
            if (c.groupBy) {
                EXPECT_TRUE(bvds_internal::IsGroupNode(sectionNode));
                QOIndexPath* path = view->indexPathForNode(sectionNode);
                ASSERT_TRUE(path);
                EXPECT_EQ(path->indexAtPosition(0), s);
                EXPECT_EQ(path->indexAtPosition(1), 0u);
            }
            EXPECT_EQ(view->nodeForIndexPath(QOIndexPath::indexPathWithIndex(s)), sectionNode);
        }
        EXPECT_EQ(view->indexPathForNode(TRENode()), nullptr);
        EXPECT_EQ(view->nodeForIndexPath(nullptr), TRENode());
        EXPECT_EQ(view->indexPathForSectionIndex(kCollectionViewNotFound), nullptr);
        EXPECT_EQ(view->nodeForSectionIndex(kCollectionViewNotFound), TRENode());
        EXPECT_EQ(Controller()->itemCount(), 5u);
        fHost.reset();
    }
}

// nodeAtIndex walks the sections: the flat index equal to the earlier sections' items is the
// first item of the next section, and indexForNode gives it back; past the end is the nil node.
TEST_F(CollectionChangesTest, FlatIndexesCrossSectionBoundariesBothWays) {
    Make({"a.txt", "b.txt", "c.png", "d.png", "e.png"});
    Host({.groupBy = 'kind'});
    OpenShown();
    const auto sections = fHost->ViewSections();
    ASSERT_EQ(sections.size(), 2u);
    const int64_t first = int64_t(sections[0].size() - 1);
    struct Case {
        int64_t index;
        TRENode node;
    } cases[] = {
        {0, sections[0][1]},
        {first - 1, sections[0][first]},
        {first, sections[1][1]},
        {first + 1, sections[1][2]},
        {5, TRENode()},
        {1000, TRENode()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Controller()->nodeAtIndex(c.index), c.node);
        if (c.node) EXPECT_EQ(Controller()->indexForNode(c.node), c.index);
    }
    EXPECT_EQ(Controller()->indexForNode(TRENode()), kBrowserViewNodeNotFound);
}

// nodesForIndexPaths:upTo: and indexPathsForNodes:upTo: stop at the limit; a node without a path
// is skipped, a path without a node gives a nil node.
TEST_F(CollectionChangesTest, NodesAndIndexPathsUpToALimit) {
    Make({"a.txt", "b.txt", "c.txt"});
    Host();
    OpenShown();
    const TRENode a = Node("a.txt"), b = Node("b.txt"), c = Node("c.txt");
    const TRENode outside = nodetest::NodeAt(fRoot);
    EXPECT_EQ(Controller()->indexPathsForNodes_upTo({outside, a, b, c}, 2)->count(), 2u);
    EXPECT_EQ(Controller()->indexPathsForNodes_upTo({outside, a}, 10)->count(), 1u);
    QOSet* paths = QOSet::setWithObjects({QOIndexPath::indexPathForItem_inSection(0, 0),
                                         QOIndexPath::indexPathForItem_inSection(99, 0)});
    const TRENodeVector nodes = Controller()->nodesForIndexPaths_upTo(paths, 10);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), TRENode()), 1);
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), a), 1);
    EXPECT_EQ(Controller()->nodesForIndexPaths_upTo(paths, 1).size(), 1u);
}

// The fixed answers of the index-based data source and the view style.
TEST_F(CollectionChangesTest, FixedAnswers) {
    Host();
    RV_TCollectionView* view = View();
    EXPECT_EQ(Controller()->numberOfSectionsInCollectionView(view), 1);
    EXPECT_EQ(Controller()->collectionView_numberOfItemsInSection(view, 0), 0);
    EXPECT_EQ(Controller()->collectionView_itemForRepresentedObjectAtIndexPath(view, nullptr), nullptr);
    EXPECT_EQ(Controller()->nibName(), nullptr);
    EXPECT_EQ(Controller()->viewStyle(), TViewStyle('icnv'));
}

// ---------------------------------------------------------------------------------------------
// One batch per change list

// One added file: one batch inserting one item in section 0 at the data source's index plus the
// leading items; the completion asks for the pending selection (the new file, selected).
TEST_F(CollectionChangesTest, OneAddedFileIsOneInsertionAtItsIndexPlusTheOffset) {
    for (const QOInteger leading : {QOInteger(0), QOInteger(2)}) {
        SCOPED_TRACE(leading);
        fHost.reset();
        NewFolder();
        Make({"a.txt", "c.txt", "e.txt"});
        Host({.leadingItems = leading});
        OpenShown();
        fDir.file(fShown + "/d.txt", "d");
        Controller()->setPendingNodesToSelect_startEditing_renameOp({Node("d.txt")}, false, nullptr);
        ASSERT_TRUE(WaitMatches(4 + leading)) << Show(fHost->ViewSections());
        EXPECT_EQ(View()->batches, Controller()->appliedChangeLists);
        const auto inserts = View()->OpsOf(Kind::InsertItems);
        ASSERT_EQ(inserts.size(), 1u);
        ASSERT_EQ(inserts[0].paths.size(), 1u);
        EXPECT_EQ(inserts[0].paths[0].second, 2 + leading);
        EXPECT_EQ(inserts[0].sectionNode, fFolder);
        EXPECT_TRUE(View()->OpsOf(Kind::DeleteItems).empty());
        EXPECT_EQ(Selected(), TRENodeVector{Node("d.txt")});
        fHost.reset();
    }
}

// Deleting the selected file: the batch deletes its old path, the completion sees the selection
// hit and the container hears of a selection change.
TEST_F(CollectionChangesTest, DeletingTheSelectedFileReportsASelectionChange) {
    Make({"a.txt", "b.txt", "c.txt"});
    Host();
    OpenShown();
    Controller()->setSelectedNodes_byExtendingSelection({Node("b.txt")}, false);
    ASSERT_EQ(Selected().size(), 1u);
    const int before = fHost->container()->notices.browserSelectionChanged;
    fs::remove(Shown("b.txt"));
    ASSERT_TRUE(WaitMatches(2)) << Show(fHost->ViewSections());
    const auto deletes = View()->OpsOf(Kind::DeleteItems);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].paths, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}}));
    // The batch's completion comes a turn after the batch.
    ASSERT_TRUE(CollectionHost::SpinUntil([&] { return !Controller()->completions.empty(); }));
    EXPECT_TRUE(Controller()->completions.back().selectionHit);
    EXPECT_GT(fHost->container()->notices.browserSelectionChanged, before);
    EXPECT_TRUE(Selected().empty());

    // Deleting a file that is not selected hits nothing.
    Forget();
    Controller()->setSelectedNodes_byExtendingSelection({Node("a.txt")}, false);
    fs::remove(Shown("c.txt"));
    ASSERT_TRUE(WaitMatches(1));
    ASSERT_TRUE(CollectionHost::SpinUntil([&] { return !Controller()->completions.empty(); }));
    EXPECT_FALSE(Controller()->completions.back().selectionHit);
}

// A re-sort of every child in keep-arranged mode: moves only, the selection kept (and revealed
// when the payload asks); in free arrangement no moves at all. Leading items never move: the
// children's moves go from and to places after them.
TEST_F(CollectionChangesTest, AReSortOfEveryChildMovesOnlyInKeepArrangedMode) {
    struct Case {
        bool keepArranged;
        bool revealFlag;
        QOInteger leading = 0;
    } cases[] = {{true, false}, {true, true}, {false, false}, {true, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keepArranged) + " " + std::to_string(c.revealFlag) + " " +
                     std::to_string(c.leading));
        fHost.reset();
        NewFolder();
        Make({"a.txt", "b.txt", "c.txt", "d.txt"});
        Host({.keepArranged = c.keepArranged, .leadingItems = c.leading});
        OpenShown();
        const TRENode b = Node("b.txt"), d = Node("d.txt");
        Controller()->setSelectedNodes_byExtendingSelection({b, d}, false);
        ASSERT_EQ(Selected().size(), 2u);
        Controller()->holdChanges = true;
        fHost->dataSource()->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', false, false, {});
        ASSERT_TRUE(CollectionHost::SpinUntil(
            [&] { return !Controller()->held.empty() && !fHost->dataSource()->isBusy(); }));
        fHost->WaitIdle();
        std::vector<TDataSourceChangeList> held = std::move(Controller()->held);
        Controller()->held.clear();
        Controller()->holdChanges = false;
        Controller()->revealed.clear();
        for (TDataSourceChangeList& list : held) {
            if (c.revealFlag)
                for (TDataSourceChangeBatch& batch : list)
                    for (auto& [container, payload] : batch) payload.isAttributeSyncResort = true;
            EXPECT_EQ(Controller()->sectionsWillBeReloaded(list), c.keepArranged);
            Controller()->dataSourceChanged(list);
        }
        EXPECT_EQ(View()->batches, int(held.size()));
        EXPECT_TRUE(View()->OpsOf(Kind::DeleteItems).empty());
        EXPECT_TRUE(View()->OpsOf(Kind::InsertItems).empty());
        if (c.keepArranged && c.leading) {
            const auto moves = View()->OpsOf(Kind::MoveItem);
            EXPECT_FALSE(moves.empty());
            for (const auto& move : moves) {
                EXPECT_GE(move.paths[0].second, c.leading);
                EXPECT_GE(move.paths[1].second, c.leading);
            }
            EXPECT_TRUE(ViewMatches()) << Show(fHost->ViewSections()) << " / " << Show(fHost->ExpectedSections());
        } else if (c.keepArranged) {
            EXPECT_FALSE(View()->OpsOf(Kind::MoveItem).empty());
            EXPECT_EQ(NamesOf(fHost->ViewSections()[0]),
                      (std::vector<std::string>{NameOf(fFolder), "d.txt", "c.txt", "b.txt", "a.txt"}));
        } else {
            EXPECT_TRUE(View()->OpsOf(Kind::MoveItem).empty());
            EXPECT_EQ(NamesOf(fHost->ViewSections()[0]),
                      (std::vector<std::string>{NameOf(fFolder), "a.txt", "b.txt", "c.txt", "d.txt"}));
        }
        TRENodeVector selected = Selected();
        std::sort(selected.begin(), selected.end());
        TRENodeVector expected{b, d};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(selected, expected);
        if (c.revealFlag) {
            ASSERT_FALSE(Controller()->revealed.empty());
            TRENodeVector shown = Controller()->revealed.back();
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, expected);
        } else {
            EXPECT_TRUE(Controller()->revealed.empty());
        }
        fHost.reset();
    }
}

// A change list that re-sorts the same container twice (two batches) moves each item once: the
// batch agrees with the view and the data source, no reload.
TEST_F(CollectionChangesTest, AContainerReSortedTwiceInOneListMovesEachItemOnce) {
    NewFolder();
    Make({"a.txt", "b.txt", "c.txt", "d.txt"});
    Host({.keepArranged = true});
    OpenShown();
    Controller()->holdChanges = true;
    fHost->dataSource()->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', false, false, {});
    ASSERT_TRUE(CollectionHost::SpinUntil([&] { return !Controller()->held.empty() && !fHost->dataSource()->isBusy(); }));
    fHost->WaitIdle();
    std::vector<TDataSourceChangeList> held = std::move(Controller()->held);
    Controller()->held.clear();
    Controller()->holdChanges = false;
    TDataSourceChangeList twice;
    for (const TDataSourceChangeList& list : held)
        for (const TDataSourceChangeBatch& batch : list) twice.push_back(batch);
    const size_t once = twice.size();
    for (size_t i = 0; i < once; ++i) twice.push_back(twice[i]);
    const size_t completed = Controller()->completions.size();
    Controller()->dataSourceChanged(twice);
    ASSERT_TRUE(CollectionHost::SpinUntil([&] { return Controller()->completions.size() > completed; }));
    EXPECT_EQ(View()->reloads, 0) << "the batch contradicted the view";
    EXPECT_EQ(NamesOf(fHost->ViewSections()[0]),
              (std::vector<std::string>{NameOf(fFolder), "d.txt", "c.txt", "b.txt", "a.txt"}));
    EXPECT_TRUE(ViewMatches());
}

// Grouped by kind: a file renamed from one kind to another leaves one group and joins another in
// one delivery (it keeps its node). Keep-arranged: one move from its old path to its new one, no
// deletion, no insertion. Free arrangement builds no moves, so the pair stays a deletion and an
// insertion; either way the view shows what the data source has.
TEST_F(CollectionChangesTest, ACrossGroupChangeIsAMoveOnlyWhereMovesAreBuilt) {
    for (const bool keepArranged : {true, false}) {
        SCOPED_TRACE(keepArranged);
        fHost.reset();
        NewFolder();
        Make({"a.txt", "b.txt", "c.png", "d.png"});
        Host({.groupBy = 'kind', .keepArranged = keepArranged});
        OpenShown();
        const TRENode b = Node("b.txt");
        QOIndexPath* old = View()->indexPathForNode(b);
        ASSERT_TRUE(old) << Show(fHost->ViewSections()) << " / " << Show(fHost->ExpectedSections());
        const std::pair<int64_t, int64_t> oldPair{int64_t(old->indexAtPosition(0)), int64_t(old->indexAtPosition(1))};
        fs::rename(Shown("b.txt"), Shown("b.png"));
        ASSERT_TRUE(CollectionHost::SpinUntil([&] { return NameOf(b) == "b.png" && ViewMatches(); }))
            << Show(fHost->ViewSections()) << " / " << Show(fHost->ExpectedSections());
        fHost->WaitIdle();
        EXPECT_EQ(View()->batches, Controller()->appliedChangeLists);
        EXPECT_TRUE(View()->OpsOf(Kind::DeleteSections).empty());
        QOIndexPath* now = View()->indexPathForNode(b);
        ASSERT_TRUE(now);
        EXPECT_NE(now->indexAtPosition(0), old->indexAtPosition(0));
        const auto moves = View()->OpsOf(Kind::MoveItem);
        if (keepArranged) {
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves[0].paths[0], oldPair);
            EXPECT_EQ(moves[0].paths[1],
                      (std::pair<int64_t, int64_t>{int64_t(now->indexAtPosition(0)), int64_t(now->indexAtPosition(1))}));
            EXPECT_TRUE(View()->OpsOf(Kind::DeleteItems).empty());
            EXPECT_TRUE(View()->OpsOf(Kind::InsertItems).empty());
        } else {
            EXPECT_TRUE(moves.empty());
            ASSERT_EQ(View()->OpsOf(Kind::DeleteItems).size(), 1u);
            EXPECT_EQ(View()->OpsOf(Kind::DeleteItems)[0].paths, (std::vector<std::pair<int64_t, int64_t>>{oldPair}));
            EXPECT_EQ(View()->OpsOf(Kind::InsertItems).size(), 1u);
        }
        fHost.reset();
    }
}

// A node removed from and inserted into the same container in one delivery keeps its deletion at
// the old path and its insertion at the new one: the view shows it once, where the data source
// has it.
TEST_F(CollectionChangesTest, ARemovalAndAnInsertionInTheSameContainerKeepBoth) {
    Make({"a.txt", "b.txt", "c.txt"});
    for (const bool keepArranged : {true, false}) {
        SCOPED_TRACE(keepArranged);
        Host({.keepArranged = keepArranged});
        OpenShown();
        const TRENode b = Node("b.txt");
        TDataSourceChangeList list(1);
        list[0][fFolder].removedNodes = {b};
        list[0][fFolder].addedNodes = {b};
        Controller()->dataSourceChanged(list);
        EXPECT_EQ(View()->batches, 1);
        EXPECT_EQ(View()->reloads, 0);
        const auto deletes = View()->OpsOf(Kind::DeleteItems);
        const auto inserts = View()->OpsOf(Kind::InsertItems);
        ASSERT_EQ(deletes.size(), 1u);
        ASSERT_EQ(inserts.size(), 1u);
        EXPECT_EQ(deletes[0].paths, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}}));
        EXPECT_EQ(inserts[0].paths, (std::vector<std::pair<int64_t, int64_t>>{{-1, 1}}));
        EXPECT_TRUE(ViewMatches()) << Show(fHost->ViewSections());
        fHost.reset();
    }
}

// Grouped: a file of a new kind makes a new group, inserted as a section with its represented
// object, whose members come as represented objects, not as item indexes.
TEST_F(CollectionChangesTest, ANewGroupIsInsertedWithItsObjects) {
    Make({"a.txt", "b.txt"});
    Host({.groupBy = 'kind'});
    OpenShown();
    fDir.file(fShown + "/c.png", "png");
    ASSERT_TRUE(WaitMatches(3)) << Show(fHost->ViewSections()) << " / " << Show(fHost->ExpectedSections());
    EXPECT_EQ(View()->batches, Controller()->appliedChangeLists);
    const auto sections = View()->OpsOf(Kind::InsertSections);
    ASSERT_EQ(sections.size(), 1u);
    ASSERT_EQ(sections[0].nodes.size(), 1u);
    EXPECT_TRUE(bvds_internal::IsGroupNode(sections[0].nodes[0]));
    const auto objects = View()->OpsOf(Kind::SetSectionObjects);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].sectionNode, sections[0].nodes[0]);
    EXPECT_EQ(objects[0].nodes, TRENodeVector{Node("c.png")});
    EXPECT_TRUE(View()->OpsOf(Kind::InsertItems).empty());
}

// A node removed in a delivery loses its property changes, those of the same delivery and those
// parked by an earlier batch still waiting for its completion.
TEST_F(CollectionChangesTest, ARemovedNodesPropertyChangesAreDroppedAlsoFromParkedBatches) {
    Make({"a.txt", "b.txt", "c.txt"});
    Host();
    OpenShown();
    const TRENode a = Node("a.txt"), b = Node("b.txt"), c = Node("c.txt");
    // An earlier batch parks changes of a and c; its completion waits for the outer batch of the
    // view it runs in, during which a and b go, b with changes of its own.
    View()->performBatchUpdates_completionHandler(
        [&] {
            TDataSourceChangeList list(1);
            list[0][fFolder].changedProperties[a] = {'dnam'};
            list[0][fFolder].changedProperties[c] = {'modd'};
            Controller()->dataSourceChanged(list);
            ASSERT_EQ(Controller()->pendingNodeToPropertiesToUpdateMaps().size(), 1u);
            TDataSourceChangeList removal(1);
            removal[0][fFolder].removedNodes = {a, b};
            removal[0][fFolder].changedProperties[b] = {'dnam'};
            removal[0][fFolder].changedProperties[c] = {'lsiz'};
            Controller()->dataSourceChanged(removal);
            for (const auto& [number, parked] : Controller()->pendingNodeToPropertiesToUpdateMaps()) {
                EXPECT_FALSE(parked.count(a));
                EXPECT_FALSE(parked.count(b));
            }
            EXPECT_EQ(Controller()->pendingNodeToPropertiesToUpdateMaps().size(), 2u);
        },
        {});
    ASSERT_TRUE(CollectionHost::SpinUntil([&] { return Controller()->pendingNodeToPropertiesToUpdateMaps().empty(); }));
    std::set<uint32_t> cCodes;
    for (const TChangedPropertiesMap& heard : Controller()->itemsDidChange) {
        EXPECT_FALSE(heard.count(a));
        EXPECT_FALSE(heard.count(b));
        if (auto found = heard.find(c); found != heard.end()) cCodes.insert(found->second.begin(), found->second.end());
    }
    EXPECT_EQ(cCodes, (std::set<uint32_t>{'modd', 'lsiz'}));
}

// Containers the controller does not know add nothing; nodes the data source cannot place are
// neither inserted nor moved.
TEST_F(CollectionChangesTest, UnknownContainersAndUnplacedNodesContributeNothing) {
    Make({"a.txt"});
    fDir.file("elsewhere/stray.txt", "x");
    Host();
    OpenShown();
    const TRENode elsewhere = nodetest::NodeAt(fRoot / "elsewhere");
    const TRENode stray = nodetest::NodeAt(fRoot / "elsewhere/stray.txt");
    TDataSourceChangeList list(1);
    list[0][elsewhere].addedNodes = {stray};
    list[0][fFolder].addedNodes = {stray};
    list[0][fFolder].resortedNodes = {stray};
    Controller()->dataSourceChanged(list);
    EXPECT_EQ(View()->batches, 1);
    EXPECT_EQ(View()->reloads, 0);
    EXPECT_TRUE(View()->ops.empty());
    ASSERT_EQ(Controller()->completions.size(), 1u);
    EXPECT_TRUE(Controller()->completions[0].targetChanged);
    EXPECT_FALSE(Controller()->completions[0].inserted);
    EXPECT_TRUE(ViewMatches());
}

// A change that comes after a reload of the view and before the view has read the items the
// reload left to read (they are read over the next turns): the items it removes cannot be found
// in the view, yet the view ends up showing what the data source has, in both arrangements, and
// goes on showing it through the next changes.
TEST_F(CollectionChangesTest, ChangesBeforeTheItemsOfAReloadAreReadStillReachTheView) {
    const struct {
        const char* what;
        bool keepArranged;
        std::vector<std::string> removed, added;
    } cases[] = {
        {"one removed, kept arranged", true, {"d.txt"}, {}},
        {"two removed, free", false, {"b.txt", "e.txt"}, {}},
        {"one removed and one added", true, {"a.txt"}, {"f.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fHost.reset();
        NewFolder();
        Make({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
        Host();
        Controller()->keepArranged = c.keepArranged;
        OpenShown();
        View()->reloadData();
        for (const std::string& name : c.removed) fs::remove(Shown(name));
        Make(c.added);
        // The change list is taken and applied without a turn of the main run loop, so the
        // reload's items are still unread when it comes.
        const long expected = 5 - long(c.removed.size()) + long(c.added.size());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (SourceItems() != size_t(expected) && std::chrono::steady_clock::now() < deadline) {
            TNodeEventHandler::HandleNodeEvents();
            fHost->dataSource()->handlePendingCallBacks(10);
        }
        ASSERT_EQ(SourceItems(), size_t(expected)) << "the data source never heard of the change";
        EXPECT_EQ(View()->numberOfItemsInSection(0), expected) << "at once";
        ASSERT_TRUE(CollectionHost::SpinUntil([&] { return ViewMatches(); }))
            << Show(fHost->ViewSections()) << " / " << Show(fHost->ExpectedSections());
        // Later changes are applied as usual.
        fs::remove(Shown("c.txt"));
        ASSERT_TRUE(CollectionHost::SpinUntil([&] {
            return SourceItems() == size_t(expected - 1) && ViewMatches();
        })) << Show(fHost->ViewSections())
            << " / " << Show(fHost->ExpectedSections());
    }
}

// ---------------------------------------------------------------------------------------------
// A seeded random sequence

// Additions, deletions, renames, re-sorts and regroupings (a file turned into another kind), flat
// and grouped, keep-arranged on and off: after each delivery the view equals the data source, with exactly one batch per delivery.
// The seed is printed; ROVAN_COLLECTION_SEED replays one.
TEST_F(CollectionChangesTest, ASeededRandomSequenceKeepsTheViewEqualToTheDataSource) {
    uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
    if (const char* given = std::getenv("ROVAN_COLLECTION_SEED")) seed = static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
    std::cout << "collection sequence seed " << seed << std::endl;
    std::mt19937 random(seed);
    const char* extensions[] = {".txt", ".png", ".pdf"};
    int counter = 0;
    // The environment's locale, then C.UTF-8's (the Unicode library's en_US_POSIX).
    for (const char* locale : {"", "en_US_POSIX"})
    for (const bool keepArranged : {true, false}) {
        std::unique_ptr<rovantest::ScopedDefaultLocale> scopedLocale;
        if (*locale) scopedLocale = std::make_unique<rovantest::ScopedDefaultLocale>(locale);
        for (const TGroupBy groupBy : {TGroupBy(0), TGroupBy('kind')}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " locale " + locale + " keep " + std::to_string(keepArranged) +
                         " group " + std::to_string(groupBy));
            fHost.reset();
            NewFolder();
            std::vector<std::string> names;
            for (int i = 0; i < 12; ++i) {
                names.push_back("f" + std::to_string(counter++) + extensions[random() % 3]);
                fDir.file(fShown + "/" + names.back(), "x");
            }
            Host({.groupBy = groupBy, .keepArranged = keepArranged});
            OpenShown();
            bool descending = false;
            for (int step = 0; step < 12; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                Forget();
                const int what = int(random() % 5);
                if (what == 0 || names.size() < 3) {
                    for (int n = 1 + int(random() % 3); n > 0; --n) {
                        names.push_back("f" + std::to_string(counter++) + extensions[random() % 3]);
                        fDir.file(fShown + "/" + names.back(), "x");
                    }
                } else if (what == 1) {
                    for (int n = 1 + int(random() % 2); n > 0 && !names.empty(); --n) {
                        const size_t i = random() % names.size();
                        fs::remove(Shown(names[i]));
                        names.erase(names.begin() + long(i));
                    }
                } else if (what == 2) {
                    const size_t i = random() % names.size();
                    const std::string renamed = "f" + std::to_string(counter++) + extensions[random() % 3];
                    fs::rename(Shown(names[i]), Shown(renamed));
                    names[i] = renamed;
                } else if (what == 3) {
                    descending = !descending;
                    fHost->dataSource()->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler(
                        'dnam', !descending, false, {});
                } else {
                    // Regrouping: a file of another kind now (another group when grouped).
                    const size_t i = random() % names.size();
                    std::string renamed = names[i].substr(0, names[i].rfind('.'));
                    renamed += names[i].ends_with(".png") ? ".pdf" : ".png";
                    fs::rename(Shown(names[i]), Shown(renamed));
                    names[i] = renamed;
                }
                ASSERT_TRUE(WaitMatches(long(names.size()))) << "what " << what << ": " << Show(fHost->ViewSections()) << " / "
                                           << Show(fHost->ExpectedSections());
                EXPECT_EQ(View()->batches, Controller()->appliedChangeLists);
            }
            fHost.reset();
        }
    }
}

} // namespace collectionchangestest
