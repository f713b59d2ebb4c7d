// The list view controller over real folders: the rows follow the data source, and each change
// list becomes outline operations on the affected rows only.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "ItemInfo/RV_TDateFormatter.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/TRelativeDates.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <random>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using rovantest::ListViewHost;
using Kind = rovantest::RecordingListView::Kind;

namespace {

// A nil node and a node whose name has no string both come out as "<nil>", so failure messages and
// comparisons can be built from any row without a check first.
std::string NameOf(const TRENode& node) {
    KFStringRef name = node ? node.Name().StringRef() : nullptr;
    return name ? name->utf8() : std::string("<nil>");
}

// The order of the nodes is kept, so the result can be compared with an expected row order and
// printed when a wait fails.
std::vector<std::string> Names(const TRENodeVector& nodes) {
    std::vector<std::string> names;
    for (const TRENode& node : nodes)
        names.push_back(NameOf(node));
    return names;
}

// The change lists as one batch with one payload per container: a hand-made list of real nodes
// that the data source's current state accounts for. The fully-populated flag is the last one
// seen, or `populated` when given.
TDataSourceChangeList Merged(const std::vector<TDataSourceChangeList>& lists,
                             std::optional<bool> populated = {}) {
    // The maps below are filled through operator[], which makes an empty payload the first time a
    // container is met; later lists then add to the same payload.
    TDataSourceChangeBatch batch;
    std::vector<TRENode> order;
    for (const TDataSourceChangeList& list : lists)
        for (const TDataSourceChangeBatch& each : list)
            for (const auto& [container, payload] : each) {
                if (!batch.count(container)) order.push_back(container);
                TBVDSChangedPayload& into = batch[container];
                // Nodes keep the order in which they were first seen, and a node announced twice
                // lands in the list once. The linear search is fine for the handful of files these
                // tests make.
                auto append = [](TRENodeVector& to, const TRENodeVector& from) {
                    for (const TRENode& node : from)
                        if (std::find(to.begin(), to.end(), node) == to.end()) to.push_back(node);
                };
                // The three lists are merged apart from each other: a node added in one list and
                // removed in a later one stays in both, nothing is cancelled out. The changes held
                // back must therefore be plain ones, such as files that are added and stay.
                append(into.addedNodes, payload.addedNodes);
                append(into.removedNodes, payload.removedNodes);
                append(into.resortedNodes, payload.resortedNodes);
                // Codes are joined as a set per node: {'dnam'} and then {'modd', 'dnam'} for one
                // node leave two codes.
                for (const auto& [node, codes] : payload.changedProperties)
                    into.changedProperties[node].insert(codes.begin(), codes.end());
                into.isFullyPopulated = payload.isFullyPopulated;
            }
    // A given value replaces the flag in all the containers, after the merge, so that a test can
    // pose a folder that has loaded as one still loading.
    if (populated)
        for (auto& [container, payload] : batch)
            payload.isFullyPopulated = *populated;
    // No changes give an empty list, not a list holding one empty batch.
    return batch.empty() ? TDataSourceChangeList{} : TDataSourceChangeList{batch};
}

// Fixture around one folder, "shown", inside a temporary one. Tests make files, open a host on the
// folder and compare its rows with the data source. To look at a single change, HeldChanges
// collects what the data source announces without the outline seeing it, and Apply then hands it
// to the controller and leaves just that change's operations in the recorder.
class ListViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        // The canonical path has no symbolic links left in it, so paths built from it do not
        // depend on how the temporary directory was reached.
        fRoot = fs::canonical(fDir.path());
        // The list shows a subfolder, not the temporary folder itself, which leaves room beside it
        // for files the list must not know.
        fs::create_directory(fRoot / "shown");
        fFolder = nodetest::NodeAt(fRoot / "shown");
        // A fatal failure during set-up makes the framework skip the test's body, so the tests may
        // rely on the folder's node.
        ASSERT_TRUE(fFolder);
    }
    void TearDown() override {
        // The host goes first, while the application it was made under is still there. The queue
        // is drained after that, so that work the host left behind runs before the application is
        // reset and does not reach the next test.
        fHost.reset();
        fFolder = TRENode();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    fs::path Shown(const std::string& name) const { return fRoot / "shown" / name; }
    // Writes straight to the disk, each file holding its own name. Before the host opens this sets
    // the scene; with an open host it is a change the data source has to notice by itself.
    void Make(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            fDir.file("shown/" + name, name);
    }
    // A second call builds the new host before the assignment destroys the old one, so both exist
    // for a moment; loops that want them apart reset fHost first. The returned reference ends with
    // the next call or reset.
    ListViewHost& Host(const ListViewHost::Options& options = {}) {
        fHost = std::make_unique<ListViewHost>(fFolder, options);
        return *fHost;
    }
    rovantest::RVTestListViewController* Controller() const { return fHost->controller(); }
    rovantest::RecordingListView* Outline() const { return fHost->outline(); }
    TRENode Node(const std::string& name) const { return nodetest::NodeAt(Shown(name)); }
    size_t DataSourceCount() const {
        // The lock is held until the count has been returned. Just the folder's direct children
        // are counted: in a grouped list these are the groups, not the files.
        StQOReadLock lock(fHost->dataSource());
        return fHost->dataSource()->numberOfSortedChildrenForContainerNode(fFolder);
    }
    // Opens the folder holding its first change lists back; answers them as one list.
    TDataSourceChangeList HeldFirstPopulation(std::optional<bool> populated = {}) {
        // Holding starts before the folder opens, or the first lists would already have been
        // applied. It is still on when this returns; Apply switches it off.
        Controller()->holdChanges = true;
        EXPECT_TRUE(fHost->OpenAndWait());
        TDataSourceChangeList list = Merged(Controller()->held, populated);
        Controller()->held.clear();
        return list;
    }
    // Runs `change` while holding the change lists back, until the data source lists `count`
    // children and is idle; answers what it announced, as one list.
    TDataSourceChangeList HeldChanges(const std::function<void()>& change, size_t count) {
        // `count` is the number of children after the change, not the number that changed: adding
        // one file to a folder of two takes 3.
        Controller()->holdChanges = true;
        change();
        // All three conditions are needed. The count can be reached while the data source is still
        // working, and the list must have come as far as the controller, not just have been taken
        // into the data source.
        EXPECT_TRUE(ListViewHost::SpinUntil([&] {
            return !Controller()->held.empty() && DataSourceCount() == count &&
                   !fHost->dataSource()->isBusy();
        }));
        // Lists that arrive while the host settles are still held, so they are part of the merge
        // that follows.
        fHost->WaitIdle();
        TDataSourceChangeList list = Merged(Controller()->held);
        Controller()->held.clear();
        Controller()->holdChanges = false;
        return list;
    }
    // The recorder is emptied just before the list is handed over, so OpsOf afterwards answers for
    // this list alone. The data source must already be in the state the list describes, since the
    // controller looks up positions there.
    void Apply(const TDataSourceChangeList& list) {
        Controller()->holdChanges = false;
        Outline()->ops.clear();
        Controller()->dataSourceChanged(list);
    }
    TRENodeVector Selected() const {
        TRENodeVector nodes;
        Controller()->getSelectedNodes(nodes);
        return nodes;
    }

    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder;
    std::unique_ptr<ListViewHost> fHost;
};

// The files are made out of order, so rows listed in the order of creation would fail.
TEST_F(ListViewControllerTest, PopulatesRowsInTheDataSourcesOrderUnderTheHeaderRow) {
    Make({"b.txt", "a.txt", "c.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    const TRENodeVector rows = host.RowNodes();
    // Three files and the header row in front of them.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], host.controller()->fakeHeaderRowNode());
    EXPECT_EQ(Names({rows.begin() + 1, rows.end()}), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(rows, host.ExpectedRowNodes());
    EXPECT_EQ(host.MirrorMapInconsistency(), "");
}

// Tear-down lets go of the outline's data source before its delegate: the outline then shows no
// row, and its map of shown children, rebuilt on each reload, mirrors none either.
TEST_F(ListViewControllerTest, TearDownLeavesTheOutlineAndItsMapEmpty) {
    Make({"b.txt", "a.txt", "c.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    // The map has to hold something first, or finding it empty after the tear-down would prove
    // nothing.
    ASSERT_FALSE(Outline()->parentToChildrenInTableMap().empty());
    // The outline is fetched before the tear-down and used through this pointer afterwards, so the
    // checks do not ask the host for it again.
    rovantest::RecordingListView* outline = Outline();
    Controller()->aboutToTearDown();
    EXPECT_EQ(outline->numberOfRows(), 0);
    EXPECT_TRUE(outline->parentToChildrenInTableMap().empty());
    EXPECT_EQ(outline->mirrorMapInconsistency(), "");
}

TEST_F(ListViewControllerTest, ADataSourceHandedOverBeforeTheViewReachesTheOutline) {
    Make({"b.txt", "a.txt"});
    ListViewHost::Options options;
    options.dataSourceBeforeView = true;
    ListViewHost& host = Host(options);
    ASSERT_TRUE(host.OpenAndWait());
    // The header row and two files. An outline that never got the data source would stay without
    // them.
    EXPECT_EQ(host.RowNodes().size(), 3u);
    EXPECT_EQ(host.RowNodes(), host.ExpectedRowNodes());
}

TEST_F(ListViewControllerTest, OneAddedFileAnimatesAndIsSelectedWhenTheGroupCompletes) {
    Make({"a.txt", "b.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    // From here the data source lists three files while the outline still shows two, which is the
    // moment just before a change is applied.
    const TDataSourceChangeList added = HeldChanges([&] { Make({"c.txt"}); }, 3);
    const TRENode c = Node("c.txt");
    // c.txt has no row yet, so the request has to wait; the selection stays empty until the
    // insertion below is complete.
    Controller()->selectNodesNowOrLater({c});
    ASSERT_TRUE(Selected().empty());

    Apply(added);
    const auto inserts = Outline()->OpsOf(Kind::Insert);
    ASSERT_EQ(inserts.size(), 1u);
    // A single new file gets a quarter of a second, where two at once get no time at all, as the
    // next test shows.
    EXPECT_DOUBLE_EQ(inserts[0].duration, 0.25);
    EXPECT_EQ(inserts[0].options, QOTableViewAnimationSlideDown);
    // The index counts among the header row's children, not the outline's rows: a.txt is 0, b.txt
    // is 1 and c.txt is 2, although its row is 3.
    EXPECT_EQ(inserts[0].indexes, std::vector<int64_t>{2});
    // When the group's animations have ended (at once when no row view slides).
    EXPECT_TRUE(ListViewHost::SpinUntil([&] { return Selected() == TRENodeVector{c}; }, 30));
    EXPECT_EQ(host.RowNodes(), host.ExpectedRowNodes());
}

TEST_F(ListViewControllerTest, TwoAddedFilesAnimateForNothingAndAreSelectedAtOnce) {
    Make({"a.txt", "b.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    const TDataSourceChangeList added = HeldChanges([&] { Make({"c.txt", "d.txt"}); }, 4);
    const TRENode c = Node("c.txt"), d = Node("d.txt");
    Controller()->selectNodesNowOrLater({c, d});

    Apply(added);
    const auto inserts = Outline()->OpsOf(Kind::Insert);
    // Neighbouring additions go in as one operation with both indexes, not as one insertion per
    // file.
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_DOUBLE_EQ(inserts[0].duration, 0);
    EXPECT_EQ(inserts[0].indexes, (std::vector<int64_t>{2, 3}));
    // With no duration there is nothing to wait for: the selection is checked straight after
    // Apply, without running the loop.
    EXPECT_EQ(Selected(), (TRENodeVector{c, d}));
    EXPECT_EQ(host.RowNodes(), host.ExpectedRowNodes());
}

TEST_F(ListViewControllerTest, ALoadingTargetsRowsAppearWithoutEffectALaterAdditionSlidesIn) {
    Make({"a.txt", "b.txt", "c.txt"});
    ListViewHost& host = Host();
    // The folder has in fact loaded, but the list is made to say that it is not fully populated,
    // which is how rows arrive while a target is still loading.
    Apply(HeldFirstPopulation(false));
    auto inserts = Outline()->OpsOf(Kind::Insert);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].options, QOTableViewAnimationEffectNone);
    EXPECT_EQ(inserts[0].node, Controller()->fakeHeaderRowNode());
    // The three files go in together, as children of the header row, so their indexes start at 0
    // although the first file's row is 1.
    EXPECT_EQ(inserts[0].indexes, (std::vector<int64_t>{0, 1, 2}));
    // The container hears once that its target is populated, in spite of the flag in the list.
    EXPECT_EQ(host.container()->notices.setTargetIsPopulated, std::vector<bool>{true});

    // This list keeps the flag the data source announced. The slide is asked for even with two
    // files; what keeps two files from being seen to slide is the zero duration checked in the
    // test before.
    Apply(HeldChanges([&] { Make({"d.txt", "e.txt"}); }, 5));
    inserts = Outline()->OpsOf(Kind::Insert);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].options, QOTableViewAnimationSlideDown);
    EXPECT_EQ(host.RowNodes(), host.ExpectedRowNodes());
    EXPECT_EQ(host.MirrorMapInconsistency(), "");
}

TEST_F(ListViewControllerTest, AFolderWhoseEveryChildWasResortedIsReloadedOnceKeepingTheSelection) {
    Make({"a.txt", "b.txt", "c.txt", "d.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    const TRENode b = Node("b.txt"), d = Node("d.txt");
    // The false replaces the selection instead of adding to it.
    Controller()->setSelectedNodes_byExtendingSelection({b, d}, false);
    ASSERT_EQ(Selected().size(), 2u);
    // Opening the folder recorded operations of its own; they are dropped so that the counts below
    // belong to the re-sort.
    Outline()->ops.clear();

    // The arguments ask for 'dnam' in decreasing order, with folders not put first and no
    // completion handler. Turning the order round touches all four children at once, which is the
    // case this test is about.
    host.dataSource()->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', false, false,
                                                                                      {});
    ASSERT_TRUE(ListViewHost::SpinUntil([&] { return host.RowNodes() == host.ExpectedRowNodes(); }));
    host.WaitIdle();
    const TRENodeVector rows = host.RowNodes();
    EXPECT_EQ(Names({rows.begin() + 1, rows.end()}),
              (std::vector<std::string>{"d.txt", "c.txt", "b.txt", "a.txt"}));
    // Once, in place: the same items in their new order, nothing fetched or made again.
    const auto reorders = Outline()->OpsOf(Kind::Reorder);
    ASSERT_EQ(reorders.size(), 1u);
    EXPECT_EQ(reorders[0].node, Controller()->fakeHeaderRowNode());
    EXPECT_TRUE(Outline()->OpsOf(Kind::ReloadItem).empty());
    EXPECT_TRUE(Outline()->OpsOf(Kind::Move).empty());
    // Both sides are sorted by node before they are compared, because the selection may be listed
    // in its new row order. What matters is which nodes are selected.
    TRENodeVector selected = Selected();
    std::sort(selected.begin(), selected.end());
    TRENodeVector expected{b, d};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(host.MirrorMapInconsistency(), "");
}

// A re-sort with a disclosed subfolder: the outline is handed the mirror map's new orders of the
// folder's and the subfolder's children and asks for no child; the rows follow the data source's
// order, the subfolder stays disclosed, the selection (one item inside it) stays, the mirror map
// matches the rows.
TEST_F(ListViewControllerTest, AReSortWithADisclosedSubfolderHandsTheOutlineTheNewOrders) {
    Make({"a.txt", "b.txt", "c.txt"});
    for (const char* name : {"x.txt", "y.txt", "z.txt"})
        fDir.file(std::string("shown/sub/") + name, name);
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    const TRENode sub = Node("sub");
    // Works out the rows from the data source anew on every call: the header row, then the
    // folder's children, with the subfolder's own children put in right after it. The wait
    // conditions and the re-sort below thus compare with the current order.
    auto expected = [&] {
        TRENodeVector rows{Controller()->fakeHeaderRowNode()};
        RV_TBrowserViewDataSource* source = host.dataSource();
        StQOReadLock lock(source);
        for (const TRENode& child : source->sortedChildrenForContainerNode(fFolder)) {
            rows.push_back(child);
            if (child == sub)
                for (const TRENode& inner : source->sortedChildrenForContainerNode(sub))
                    rows.push_back(inner);
        }
        return rows;
    };
    Outline()->expandItem(ListViewItemForNode(sub));
    // Eight rows are the header, a, b, c and sub, and the three files inside sub. The number is
    // needed because rows and data source also agree, at five rows, before the subfolder's
    // children have been loaded.
    ASSERT_TRUE(ListViewHost::SpinUntil([&] {
        return !host.dataSource()->isBusy() && host.RowNodes().size() == 8 && host.RowNodes() == expected();
    }));
    host.WaitIdle();
    const TRENode b = Node("b.txt"), y = nodetest::NodeAt(Shown("sub/y.txt"));
    Controller()->setSelectedNodes_byExtendingSelection({b, y}, false);
    ASSERT_EQ(Selected().size(), 2u);
    Outline()->ops.clear();
    // The counter starts again here, since opening the folder and expanding sub may have asked for
    // children.
    Controller()->childQuestions = 0;

    host.dataSource()->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', false, false,
                                                                                      {});
    // Rows that match the data source are not enough: they also match before the sort has begun.
    // With the old order a.txt is in the first row below the header, so finding "sub" there shows
    // that the new order has arrived.
    ASSERT_TRUE(ListViewHost::SpinUntil([&] {
        const TRENodeVector rows = host.RowNodes();
        return !host.dataSource()->isBusy() && rows == expected() && NameOf(rows[1]) == "sub";
    })) << ::testing::PrintToString(Names(host.RowNodes()));
    host.WaitIdle();
    const TRENodeVector rows = host.RowNodes();
    EXPECT_EQ(Names({rows.begin() + 1, rows.end()}),
              (std::vector<std::string>{"sub", "z.txt", "y.txt", "x.txt", "c.txt", "b.txt", "a.txt"}));
    EXPECT_EQ(Controller()->childQuestions, 0) << "the new orders come from the mirror map";
    // Each parent's own order, as old indexes per new position, the first time it is reordered.
    std::map<TRENode, std::vector<int64_t>> firstOrders;
    // try_emplace keeps the first entry for a parent and ignores later ones, so a second reorder
    // of the same parent does not overwrite the order compared below.
    for (const auto& op : Outline()->OpsOf(Kind::ReorderInGivenOrder))
        firstOrders.try_emplace(op.node, op.indexes);
    // The old order was a, b, c, sub at 0 to 3. The new one is sub, c, b, a, so position 0 takes
    // old index 3, position 1 takes old index 2, and so on. In the subfolder x, y, z turn into z,
    // y, x, which gives 2, 1, 0.
    EXPECT_EQ(firstOrders[Controller()->fakeHeaderRowNode()], (std::vector<int64_t>{3, 2, 1, 0}));
    EXPECT_EQ(firstOrders[sub], (std::vector<int64_t>{2, 1, 0}));
    EXPECT_TRUE(Outline()->OpsOf(Kind::ReloadItem).empty());
    EXPECT_TRUE(Outline()->OpsOf(Kind::Move).empty());
    EXPECT_TRUE(Outline()->isItemExpanded(ListViewItemForNode(sub)));
    // The header row is level 0, the folder's children are level 1 and the contents of sub are
    // level 2.
    EXPECT_EQ(Outline()->levelForItem(ListViewItemForNode(y)), 2);
    TRENodeVector selected = Selected();
    std::sort(selected.begin(), selected.end());
    TRENodeVector expectedSelection{b, y};
    std::sort(expectedSelection.begin(), expectedSelection.end());
    EXPECT_EQ(selected, expectedSelection);
    EXPECT_EQ(host.MirrorMapInconsistency(), "");
}

} // namespace

namespace {

// Re-sorts by name: each step renames a few random files, which moves their rows; every change
// list the controller applies must leave the rows in the data source's order and the mirror map
// equal to the outline.
class ListViewResortTest : public ListViewControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ListViewResortTest, RandomResortsKeepTheRowsInTheDataSourcesOrder) {
    const bool grouped = GetParam();
    std::mt19937 random;
    unsigned seed = std::random_device{}();
    // A failing run can be repeated by putting the printed seed in this variable. Text that does
    // not start with a number counts as seed 0.
    if (const char* fixed = std::getenv("ROVAN_LIST_RESORT_SEED"))
        seed = unsigned(std::strtoul(fixed, nullptr, 10));
    random.seed(seed);
    std::cout << "[ seed     ] ROVAN_LIST_RESORT_SEED=" << seed << std::endl;
    SCOPED_TRACE("seed " + std::to_string(seed));

    // Unique stems; the extension (the kind, when grouped) stays with the file.
    std::set<std::string> used;
    // Stems given out earlier stay in the set even after their file has been renamed again, so an
    // old name never comes back and cannot hide a missed change. At most 14 + 10 * 4 = 54 of the
    // 100000 numbers are used, so the loop ends quickly.
    auto freshStem = [&] {
        std::uniform_int_distribution<int> digits(0, 99999);
        for (;;) {
            std::string stem = "item " + std::to_string(digits(random));
            if (used.insert(stem).second) return stem;
        }
    };
    const char* const extensions[] = {".txt", ".png", ".pdf"};
    std::vector<std::pair<std::string, std::string>> files; // stem, extension
    for (int i = 0; i < 14; ++i) {
        // When grouped, the 14 files fall into kinds of 5, 5 and 4, which gives each group several
        // rows to re-sort.
        files.emplace_back(freshStem(), grouped ? extensions[i % 3] : ".txt");
        fDir.file("shown/" + files.back().first + files.back().second, "x");
    }
    ListViewHost::Options options;
    if (grouped) options.groupBy = 'kind';
    ListViewHost& host = Host(options);
    std::vector<std::string> failures;
    // Called by the controller after a change list has been applied, so states between two lists
    // are looked at too, not just the final one. Problems are collected here and reported together
    // at the end. It is set before the folder opens, so the first population is checked as well.
    Controller()->afterChange = [&] {
        if (host.RowNodes() != host.ExpectedRowNodes())
            failures.push_back("rows " + ::testing::PrintToString(Names(host.RowNodes())) + " after list " +
                               std::to_string(Controller()->appliedChangeLists));
        if (std::string problem = host.MirrorMapInconsistency(); !problem.empty())
            failures.push_back(problem);
    };
    ASSERT_TRUE(host.OpenAndWait());
    ASSERT_EQ(host.RowNodes(), host.ExpectedRowNodes());
    ASSERT_EQ(Controller()->isGrouping(), grouped);

    // Whether the data source has caught up: it lists these names, each container's items in the
    // order of their numbers (names with numbers sort by value).
    auto caughtUp = [&](const std::set<std::string>& expected) {
        // The names are gathered as a side effect of checking the order. The set is complete only
        // once inOrder has run over all the containers, so it must not be compared before that.
        std::set<std::string> names;
        auto inOrder = [&](const TRENodeVector& nodes) {
            long last = -1;
            for (const TRENode& node : nodes) {
                const std::string name = NameOf(node);
                names.insert(name);
                // Skips the five characters of "item " and stops at the dot: "item 742.txt" gives
                // 742. Numbers are compared by value, so 99 comes before 742 although its text
                // sorts after it.
                const long number = std::strtol(name.c_str() + 5, nullptr, 10);
                if (number < last) return false;
                last = number;
            }
            return true;
        };
        // `children` refers to the data source's own list, so the lock has to last until the
        // function returns.
        StQOReadLock lock(host.dataSource());
        const TRENodeVector& children = host.dataSource()->sortedChildrenForContainerNode(fFolder);
        // The order of the two operands matters: inOrder fills `names`, and && compares them
        // afterwards.
        if (!grouped) return inOrder(children) && names == expected;
        for (const TRENode& group : children)
            if (!inOrder(host.dataSource()->sortedChildrenForContainerNode(group))) return false;
        return names == expected;
    };
    size_t moves = 0;
    for (int step = 0; step < 10; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // The first `count` files of a shuffled list are all different, so no file is renamed
        // twice in one step.
        std::shuffle(files.begin(), files.end(), random);
        const int count = std::uniform_int_distribution<int>(1, 4)(random);
        for (int i = 0; i < count; ++i) {
            // The binding refers to the entry in the vector. Assigning the stem after the rename
            // on disk keeps the vector equal to the folder, and the expected names are built from
            // it.
            auto& [stem, extension] = files[size_t(i)];
            const std::string renamed = freshStem();
            fs::rename(Shown(stem + extension), Shown(renamed + extension));
            stem = renamed;
        }
        std::set<std::string> expected;
        for (const auto& [stem, extension] : files)
            expected.insert(stem + extension);
        // Right after a rename the data source may be idle and agree with the rows simply because
        // it has not noticed yet. caughtUp compares with the names on disk and rules that out.
        ASSERT_TRUE(ListViewHost::SpinUntil([&] {
            return !host.dataSource()->isBusy() && caughtUp(expected) &&
                   host.RowNodes() == host.ExpectedRowNodes();
        }));
        host.WaitIdle();
        // Moves are added up over the steps, since a single step may need none: a renamed file can
        // keep its place.
        moves += Outline()->OpsOf(Kind::Move).size();
        Outline()->ops.clear();
        EXPECT_EQ(host.RowNodes(), host.ExpectedRowNodes());
    }
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_GT(Controller()->appliedChangeLists, 2);
    // Rows were moved one by one (a change of every child reloads instead).
    EXPECT_GT(moves, 0u);
}

// Runs the test flat (false) and grouped (true), and names the runs by word instead of by index.
INSTANTIATE_TEST_SUITE_P(FlatAndGrouped, ListViewResortTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Grouped" : "Flat"; });

} // namespace

namespace {

// The rows are realised as the window lays out and draws.
void Realise(ListViewHost& host) {
    // Layout comes first, so that drawing finds the rows in their places; work queued by either
    // runs at the end. Tests that look at row or cell views call this before they ask for them.
    host.window()->layoutIfNeeded();
    host.window()->displayIfNeeded();
    rovantest::DrainMainRunLoop();
}

TEST_F(ListViewControllerTest, TheItemModelHasAHeaderRowOnlyWhenNotGrouped) {
    {
        // The block ends this host's reference before the grouped host further down replaces it
        // and destroys the first one.
        ListViewHost& host = Host();
        ASSERT_TRUE(host.OpenAndWait());
        // An empty folder still shows the header row, 28 points high; the scroller starts below it.
        ASSERT_TRUE(host.controller()->fakeHeaderRowNode());
        EXPECT_EQ(host.RowNodes(), TRENodeVector{host.controller()->fakeHeaderRowNode()});
        EXPECT_DOUBLE_EQ(Outline()->rectOfRow(0).size.height, 28);
        QOScrollView* scroll = Outline()->enclosingScrollView();
        ASSERT_NE(scroll, nullptr);
        // The inset equals the height of the header row checked above; the two have to change
        // together.
        EXPECT_DOUBLE_EQ(scroll->scrollerInsets().top, 28);
        EXPECT_EQ(Outline()->doubleAction(), QOSel("handleDoubleClick:"));
    }
    Make({"a.txt", "b.png", "c.txt"});
    ListViewHost::Options grouped;
    grouped.groupBy = 'kind';
    ListViewHost& host = Host(grouped);
    ASSERT_TRUE(host.OpenAndWait());
    EXPECT_FALSE(host.controller()->fakeHeaderRowNode());
    const TRENodeVector rows = host.RowNodes();
    ASSERT_EQ(rows, host.ExpectedRowNodes());
    // Three files of two kinds make at least two group rows and three file rows.
    ASSERT_GE(rows.size(), 5u);
    // The first row is a group row: level 0, 28 points, expanded at hook-up.
    QOObject* first = Outline()->itemAtRow(0);
    EXPECT_EQ(Outline()->levelForItem(first), 0);
    EXPECT_TRUE(host.controller()->isGroupNode(rows[0]));
    EXPECT_TRUE(Outline()->isItemExpanded(first));
    EXPECT_DOUBLE_EQ(Outline()->rectOfRow(0).size.height, 28);
    // Row 1 is a file in the expanded first group and has the ordinary row height, unlike the
    // group row above it.
    EXPECT_DOUBLE_EQ(Outline()->rectOfRow(1).size.height, Outline()->rowHeight());
    EXPECT_EQ(host.MirrorMapInconsistency(), "");
}

// Entries the controller cannot place are skipped: no row is touched.
TEST_F(ListViewControllerTest, BadChangeListsAreSkippedWithoutTouchingARow) {
    Make({"a.txt", "b.txt", "c.txt"});
    fs::create_directory(fRoot / "elsewhere");
    fDir.file("elsewhere/stray.txt", "x");
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    // A real folder and file beside the shown one: the nodes are valid, the list just has no place
    // for them.
    const TRENode elsewhere = nodetest::NodeAt(fRoot / "elsewhere");
    const TRENode stray = nodetest::NodeAt(fRoot / "elsewhere" / "stray.txt");
    const TRENodeVector before = host.RowNodes();

    // The member pointer chooses which list of the payload receives the node, so one loop serves
    // additions, removals and moves.
    struct Case {
        const char* what;
        TRENode container;
        TRENodeVector TBVDSChangedPayload::*list;
        TRENode node;
    };
    // In the first case the node does have a row and it is the container that is unknown; in the
    // others the node itself cannot be placed. The last has a nil container as well.
    const Case cases[] = {
        {"a container the list does not show", elsewhere, &TBVDSChangedPayload::addedNodes, Node("a.txt")},
        {"a removed node without a row", fFolder, &TBVDSChangedPayload::removedNodes, stray},
        {"an added node without an index", fFolder, &TBVDSChangedPayload::addedNodes, stray},
        {"a moved node without an index", fFolder, &TBVDSChangedPayload::resortedNodes, stray},
        {"no container at all", TRENode(), &TBVDSChangedPayload::addedNodes, stray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBVDSChangedPayload payload;
        payload.isFullyPopulated = true;
        (payload.*c.list).push_back(c.node);
        TDataSourceChangeList list;
        AppendSinglePayloadBatch(list, c.container, std::move(payload));
        // Apply empties the recorder, so each case is judged by its own operations.
        Apply(list);
        for (Kind kind : {Kind::Insert, Kind::Remove, Kind::Move, Kind::ReloadItem, Kind::ReloadData, Kind::Reorder})
            EXPECT_TRUE(Outline()->OpsOf(kind).empty()) << int(kind);
        EXPECT_EQ(host.RowNodes(), before);
        EXPECT_EQ(host.MirrorMapInconsistency(), "");
    }
}

// The property refresh, code by code: which codes dim a row, which reload it.
TEST_F(ListViewControllerTest, ChangedPropertiesRouteToTheirRefreshes) {
    Make({"a.txt", "b.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    Realise(host);
    const TRENode a = Node("a.txt");
    const QOInteger row = Outline()->rowForItem(ListViewItemForNode(a));
    ASSERT_EQ(row, 1);
    // The false asks for an existing row view without making one, which is why the rows had to be
    // realised above.
    RV_TListRowView* rowView = Outline()->listRowViewAtRow_makeIfNecessary(row, false);
    ASSERT_NE(rowView, nullptr);
    bool dimmed = false;
    // The answer reads `dimmed` when it is asked, so the loop can change the container's answer
    // without installing a new one. Nodes other than a.txt are never dimmed.
    host.container()->answers.nodeIsDimmed = [&](const TRENode& node) { return dimmed && node == a; };

    struct Case {
        uint32_t code;
        bool dims;    // refreshes the row's dimming
        bool reloads; // reloads the row
    };
    // Three codes both dim and reload, five dim without reloading, and the rest do neither, among
    // them 'zzzz', a code that is not one of the known ones here.
    const Case cases[] = {
        {'aumt', true, false},  {'dmpy', true, false},  {'ubqt', true, false},  {'isap', true, true},
        {'isfl', true, true},   {'ispk', true, true},   {'EnSt', true, false},  {'pFrm', true, false},
        {'dnam', false, false}, {'icon', false, false}, {'kipl', false, false}, {'logs', false, false},
        {'modd', false, false}, {'ftat', false, false}, {'zzzz', false, false},
    };
    for (const Case& c : cases) {
        // Takes the code apart from the high byte down, so the trace shows it as the four letters
        // written in the table.
        SCOPED_TRACE(std::string(1, char(c.code >> 24)) + char(c.code >> 16) + char(c.code >> 8) +
                     char(c.code));
        // The row is first brought to the undimmed state, then the answer is changed without
        // telling it. From there on, just the refresh for the code can make the row dimmed, so one
        // case does not carry over into the next.
        dimmed = false;
        Controller()->updateCellViewsDisabledStateAtRow_node(rowView, a);
        ASSERT_FALSE(rowView->isTextDimmed());
        dimmed = true;
        Outline()->ops.clear();
        Controller()->dataSourceItemsDidChange({{a, {c.code}}});
        EXPECT_EQ(rowView->isTextDimmed(), c.dims);
        EXPECT_EQ(rowView->isIconDimmed(), c.dims);
        const auto reloads = Outline()->OpsOf(Kind::ReloadItem);
        EXPECT_EQ(reloads.size(), c.reloads ? 1u : 0u);
        if (c.reloads && !reloads.empty()) {
            EXPECT_EQ(reloads[0].node, a);
            // The reload is for the row alone, not for the item's children.
            EXPECT_FALSE(reloads[0].children);
        }
    }
    dimmed = false;
    Controller()->updateCellViewsDisabledStateAtRow_node(rowView, a);

    // 'modd' gives the date cell the node's modification date as a date object; 'dnam' the name
    // cell the node's name.
    RV_TListCellView* dateCell = Outline()->cellViewForColumnProperty_row('modd', row);
    ASSERT_NE(dateCell, nullptr);
    ASSERT_NE(dateCell->titleTextField(), nullptr);
    // A wrong value is put in first, so the check cannot pass on what the cell already showed.
    dateCell->titleTextField()->setObjectValue(QOSTR("stale"));
    Controller()->dataSourceItemsDidChange({{a, {'modd'}}});
    auto* date = qo_cast<QODate>(dateCell->titleTextField()->objectValue());
    ASSERT_NE(date, nullptr);
    EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(),
                     DateWithUTCDateTime(a.GetModificationDate()).AsAbsoluteTime());
    RV_TListNameCellView* nameCell = Outline()->nameCellViewAtRow(row);
    ASSERT_TRUE(nameCell && nameCell->nameTextField());
    nameCell->nameTextField()->setStringValue(QOSTR("stale"));
    Controller()->dataSourceItemsDidChange({{a, {'dnam'}}});
    EXPECT_EQ(nameCell->nameTextField()->stringValue()->utf8(), "a.txt");
}

TEST_F(ListViewControllerTest, ARefreshNeverMakesARowViewAndSkipsItemsWithoutRows) {
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i)
        names.push_back("file " + std::to_string(100 + i) + ".txt");
    Make(names);
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    Realise(host);
    const TRENode last = Node(names.back());
    const QOInteger row = Outline()->rowForItem(ListViewItemForNode(last));
    // The header is row 0, so the last of the 60 files is row 60. The numbers in the names all
    // have three digits, so the last name made is also the last in order.
    ASSERT_EQ(row, 60);
    ASSERT_EQ(Outline()->rowViewAtRow_makeIfNecessary(row, false), nullptr) << "the last row is out of sight";
    host.container()->answers.nodeIsDimmed = [](const TRENode&) { return true; };
    Outline()->ops.clear();
    fDir.file("outside.txt", "x");
    const TRENode outside = nodetest::NodeAt(fRoot / "outside.txt");
    // Two ways of having nothing to refresh: a node with a row but no row view, and a node with no
    // row at all. The codes for the first would otherwise dim, reload and retitle.
    Controller()->dataSourceItemsDidChange({{last, {'isfl', 'aumt', 'ubqt', 'dnam'}}, {outside, {'isfl'}}});
    EXPECT_EQ(Outline()->rowViewAtRow_makeIfNecessary(row, false), nullptr);
    EXPECT_TRUE(Outline()->OpsOf(Kind::ReloadItem).empty());
}

// A refresh of many nodes reaches the same rows as one node at a time: every realised row among
// them (its cells refreshed, its row reloaded when the code asks), no row out of sight, no node
// the list does not show.
TEST_F(ListViewControllerTest, ARefreshOfManyNodesReachesEveryRealisedRowAmongThemAndNoOther) {
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i)
        names.push_back("file " + std::to_string(100 + i) + ".txt");
    Make(names);
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    Realise(host);
    fDir.file("outside.txt", "x");
    // The map starts with a node the list does not show, so the refresh has to pass over it among
    // the others.
    TChangedPropertiesMap changes{{nodetest::NodeAt(fRoot / "outside.txt"), {'dnam', 'isfl'}}};
    std::set<std::string> realised;
    std::map<NodeRef, std::string> nameOf;
    for (const std::string& name : names) {
        const TRENode node = Node(name);
        nameOf[node.GetNodeRef()] = name;
        changes[node] = {'dnam', 'isfl'};
        const QOInteger row = Outline()->rowForItem(ListViewItemForNode(node));
        ASSERT_GT(row, 0) << name;
        // No name cell is returned for a row out of sight, so `realised` collects exactly the rows
        // that had one before the refresh.
        if (RV_TListNameCellView* cell = Outline()->nameCellViewAtRow(row)) {
            ASSERT_TRUE(cell->nameTextField());
            cell->nameTextField()->setStringValue(QOSTR("stale"));
            realised.insert(name);
        }
    }
    // Both bounds are needed: with no realised rows, or with all of them realised, the comparison
    // below could not tell the two kinds apart.
    ASSERT_GT(realised.size(), 5u);
    ASSERT_LT(realised.size(), names.size()) << "some rows are out of sight";
    const std::vector<QOInteger> rowsBefore = Outline()->_realisedRows();
    Outline()->ops.clear();
    Controller()->dataSourceItemsDidChange(changes);

    std::set<std::string> reloaded;
    for (const auto& op : Outline()->OpsOf(Kind::ReloadItem))
        reloaded.insert(nameOf.count(op.node.GetNodeRef()) ? nameOf[op.node.GetNodeRef()] : "another node");
    EXPECT_EQ(reloaded, realised);
    // The same rows are realised as before: the refresh has neither made a row view nor dropped
    // one.
    EXPECT_EQ(Outline()->_realisedRows(), rowsBefore);
    for (const std::string& name : realised) {
        const QOInteger row = Outline()->rowForItem(ListViewItemForNode(Node(name)));
        RV_TListNameCellView* cell = Outline()->nameCellViewAtRow(row);
        ASSERT_TRUE(cell && cell->nameTextField()) << name;
        EXPECT_EQ(cell->nameTextField()->stringValue()->utf8(), name);
    }
}

// Icons are prefetched for the added items near the visible rows: from 20 rows above the first
// visible row (not below row 0) over the visible rows plus 20.
TEST_F(ListViewControllerTest, ThePrefetchWindowFollowsScrollPositionRowHeightAndGroups) {
    std::vector<std::string> names;
    for (int i = 0; i < 90; ++i)
        names.push_back("file " + std::to_string(100 + i) + (i % 2 ? ".txt" : ".png"));
    Make(names);
    struct Case {
        double scroll, rowHeight;
        bool grouped, previews;
    };
    const Case cases[] = {{0, 20, false, true},   {300, 20, false, true}, {1000, 24, false, false},
                          {410, 17, false, true}, {0, 20, true, true},    {900, 20, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scroll " << c.scroll << " row " << c.rowHeight << " grouped "
                                          << c.grouped << " previews " << c.previews);
        ListViewHost::Options options;
        if (c.grouped) options.groupBy = 'kind';
        ListViewHost& host = Host(options);
        // The first list is held back so that scroll position, previews and row height are in
        // place before it is applied; the prefetch window is worked out from them.
        const TDataSourceChangeList first = HeldFirstPopulation();
        Controller()->setScrollPosition(QOMakePoint(0, c.scroll));
        Controller()->setShowIconPreview(c.previews);
        Outline()->setRowHeight(c.rowHeight);
        const double visible = Outline()->visibleRect().size.height;
        ASSERT_GT(visible, 0);
        // Scrolled by 1000 at height 24, the first visible row is floor(41.67) = 41 and the window
        // starts at 21. Scrolled by 300 at height 20 it would start at 15 - 20 = -5, so it starts
        // at 0.
        const int64_t firstRow = std::max<int64_t>(0, int64_t(std::floor(c.scroll / c.rowHeight)) - 20);
        // The count runs from the window's first row. With 480 points visible at height 24 it is
        // 20 + 20 = 40, so a window starting at 21 ends with row 60. The extra rows lie below the
        // visible ones only when the list is near its top.
        const int64_t rowCount = int64_t(std::ceil(visible / c.rowHeight)) + 20;
        Apply(first);
        ASSERT_EQ(host.RowNodes(), host.ExpectedRowNodes());

        // Each added item's flat row in the list, counting group rows when grouped.
        std::set<TRENode> expected;
        {
            StQOReadLock lock(host.dataSource());
            RV_TBrowserViewDataSource* ds = host.dataSource();
            for (const TDataSourceChangeBatch& batch : first)
                for (const auto& [container, payload] : batch) {
                    // When grouped, the folder's own added nodes are the groups, and they are not
                    // expected among the prefetched items.
                    if (c.grouped && container == fFolder) continue;
                    // A file's flat row is its index in the group plus the row after the group's
                    // own: in a group at flat row 46, the file with index 0 is at 47. Ungrouped,
                    // the index is used as it is, without counting the header row.
                    const int64_t offset = c.grouped ? ds->indexForGroupedChild_forContainerNode_countGroups(
                                                           container, fFolder, true) +
                                                           1
                                                     : 0;
                    for (const TRENode& node : payload.addedNodes) {
                        const int64_t at = ds->indexForChild_forContainerNode(node, container) + offset;
                        if (at >= firstRow && at < firstRow + rowCount) expected.insert(node);
                    }
                }
        }
        const TListIconPrefetchMap& sets = Controller()->lastIconPrefetchSets();
        ASSERT_EQ(sets.size(), 1u);
        // With icon previews under the folder's thumbnail target; without, icons only under the
        // nil target.
        ASSERT_EQ(sets.begin()->first, c.previews ? fFolder : TRENode());
        const TRENodeVector& got = sets.begin()->second.Nodes();
        EXPECT_EQ(std::set<TRENode>(got.begin(), got.end()), expected);
        // The set above would hide duplicates; equal sizes show that no node is asked for twice.
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_LE(int64_t(got.size()), rowCount);
        ASSERT_FALSE(host.container()->notices.prefetchEnableStates.empty());
        EXPECT_EQ(host.container()->notices.prefetchEnableStates.back(), got);
        // Destroys this host before the next round makes its own, as Host alone would have the two
        // overlap.
        fHost.reset();
    }
}

TEST_F(ListViewControllerTest, CompletionsAndObserversAfterTearDownDoNothing) {
    Make({"a.txt", "b.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    Realise(host);
    const TDataSourceChangeList added = HeldChanges([&] { Make({"c.txt"}); }, 3);
    const TRENode c = Node("c.txt");
    Controller()->selectNodesNowOrLater({c});
    Apply(added);
    ASSERT_DOUBLE_EQ(Outline()->OpsOf(Kind::Insert).at(0).duration, 0.25);
    // The new row slides in, so the group's completion waits for it.
    ASSERT_TRUE(Selected().empty());
    // Keeps the controller alive past its tear-down, so that a late completion finds an object and
    // its effect, if there were one, could be seen.
    TQORef<rovantest::RVTestListViewController> controller(Controller());
    controller->aboutToTearDown();
    // Twice the length of the slide, so the animation's end falls well inside the wait.
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_TRUE(Selected().empty()) << "the completion ran after tear-down";
    // The date formatters' notice reaches no torn-down controller.
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOString::stringWithUTF8String(kRovanDateTimeFormattersChangedNotification), nullptr);
    host.Close();
    // The notice is posted once while the test still holds the torn-down controller and once after
    // it has let go. An observer left registered would show in one of the two.
    controller = nullptr;
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOString::stringWithUTF8String(kRovanDateTimeFormattersChangedNotification), nullptr);
    rovantest::DrainMainRunLoop();
}

} // namespace

namespace {

// A real folder of awkward names through the real data source: the rows hold the data source's
// sorted children in order (numbers by value), the hidden file has none, and each realised name
// cell shows its item's name (U+FFFD where a name's bytes are not UTF-8).
TEST_F(ListViewControllerTest, AFolderOfAwkwardNamesPopulatesInTheDataSourcesOrder) {
    const std::string long200(200, 'n');
    const std::string long255 = "b" + std::string(250, 'y') + ".txt";
    // One letter, 250 letters and four for the extension: 255 bytes, the longest file name that
    // common Linux file systems take.
    ASSERT_EQ(long255.size(), 255u);
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so this name can be stored on disk but
    // not shown as it is.
    const std::string invalid = std::string("bad \xff\xfe name.txt");
    Make({"\xC3\x89t\xC3\xA9.txt", "\xC3\x85ngstr\xC3\xB6m", "caf\xC3\xA9", "Track 2", "Track 10", "Track 1",
          ".hidden", long200, long255, invalid, "Report.txt"});
    fDir.file("shown/empty.txt", "");
    fDir.file("shown/big.bin", std::string(3 * 1024 * 1024, 'z'));
    fs::create_directory(Shown("folder"));
    ListViewHost::Options options;
    // A large window, so that enough rows are realised for the count of checked cells at the end.
    options.content = QORect{{100, 100}, {900, 700}};
    ListViewHost& host = Host(options);
    ASSERT_TRUE(host.OpenAndWait());
    Realise(host);

    const TRENodeVector rows = host.RowNodes();
    ASSERT_EQ(rows, host.ExpectedRowNodes());
    const std::vector<std::string> names = Names({rows.begin() + 1, rows.end()});
    // Eleven names less the hidden one, and then empty.txt, big.bin and the folder: 10 + 3 = 13.
    EXPECT_EQ(names.size(), 13u);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".hidden"), 0);
    const auto at = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    // Compared as plain text, "Track 10" would come before "Track 2".
    EXPECT_LT(at("Track 1"), at("Track 2"));
    EXPECT_LT(at("Track 2"), at("Track 10"));
    // A name that is not found gets the position past the end. This check shows that "Track 10" is
    // present, and with the two comparisons above the other two are as well.
    EXPECT_LT(at("Track 10"), int64_t(names.size()));

    int checkedCells = 0;
    for (QOInteger row = 1; row < Outline()->numberOfRows(); ++row) {
        RV_TListNameCellView* cell = Outline()->nameCellViewAtRow(row);
        if (!cell || !cell->nameTextField()) continue;
        QOString* shown = cell->nameTextField()->stringValue();
        const std::string text = shown ? shown->utf8() : std::string();
        const std::string name = NameOf(rows[size_t(row)]);
        SCOPED_TRACE(name);
        EXPECT_EQ(text, name);
        // The cell and the node go through the same conversion, so equal texts alone would also
        // pass if both had dropped the bad bytes. This looks for the replacement character itself.
        if (name.find("bad ") == 0) {
            EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos);
        }
        ++checkedCells;
    }
    EXPECT_GE(checkedCells, 10);
}

} // namespace

namespace {

// The row height from the configured icon and text sizes: the taller of the name font's line
// (ascender and descender, rounded up) and the icon, plus 4.
TEST_F(ListViewControllerTest, TheRowHeightFitsTheIconAndTheNameFont) {
    Make({"a.txt"});
    for (double iconSize : {16.0, 32.0, 64.0}) {
        for (double textSize : {11.0, 13.0, 16.0}) {
            SCOPED_TRACE(::testing::Message() << "icon " << iconSize << " text " << textSize);
            // The old host is gone before the new one is built. The host is made here and not
            // through Host, which has no way to pass a function that changes the settings.
            fHost.reset();
            ListViewHost::Options options;
            fHost = std::make_unique<ListViewHost>(fFolder, options, [&](RV_TNodeViewSettings* s) {
                s->setListViewIconSize(iconSize);
                s->setListViewTextSize(textSize);
            });
            ASSERT_TRUE(fHost->OpenAndWait());
            QOFont* font = Controller()->nameCellViewFont();
            ASSERT_NE(font, nullptr);
            // The descender counts by its size, whatever its sign. With an ascender of 12.4 and a
            // descender of -3.2 the line is ceil(15.6) = 16: a 16 point icon then gives a row of
            // 20, a 32 point icon a row of 36.
            const double line = std::ceil(font->ascender() + std::fabs(font->descender()));
            // The icon size as the list clamps it.
            const double icon = std::trunc(Controller()->iconSize());
            EXPECT_LE(icon, iconSize);
            EXPECT_DOUBLE_EQ(Outline()->rowHeight(), std::max(line, icon) + 4);
            EXPECT_DOUBLE_EQ(Outline()->rectOfRow(1).size.height, Outline()->rowHeight());
        }
    }
}

// A row view that leaves the outline lets go of the controller, and its name cell of its name
// field delegate.
TEST_F(ListViewControllerTest, ARemovedRowViewLetsGoOfTheController) {
    Make({"a.txt", "b.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    Realise(host);
    // The references keep the row view and its name cell alive after the outline has dropped them,
    // so that their pointers back can still be read. Row 1 is a.txt, the file removed below.
    TQORef<RV_TListRowView> rowView(Outline()->listRowViewAtRow_makeIfNecessary(1, false));
    ASSERT_TRUE(rowView);
    EXPECT_EQ(rowView->delegate(), static_cast<TListRowViewDelegate*>(Controller()));
    TQORef<RV_TListNameCellView> nameCell(qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0)));
    fs::remove(Shown("a.txt"));
    // The row is gone from the outline's count here, but its view may still be sliding out, hence
    // the second wait.
    ASSERT_TRUE(ListViewHost::SpinUntil([&] { return host.RowNodes().size() == 2; }));
    EXPECT_EQ(host.RowNodes(), host.ExpectedRowNodes());
    // Once its slide out has ended.
    EXPECT_TRUE(ListViewHost::SpinUntil(
        [&] {
            // Each turn lays out and draws the window, so the outline gets the chance to finish
            // with the view that is leaving.
            Realise(host);
            return rowView->delegate() == nullptr;
        },
        10));
    EXPECT_EQ(Outline()->rowForView(rowView.get()), -1);
    if (nameCell) {
        EXPECT_EQ(nameCell->lnfDelegate(), nullptr);
    }
}

} // namespace

namespace {

// The set-up copies each option of the folder's view settings into its own switch: every flag is
// flipped from its default in turn and must arrive where it belongs, and nowhere else.
TEST_F(ListViewControllerTest, TheSetUpCopiesEachViewSettingsOption) {
    using Settings = RV_TNodeViewSettings;
    using Controller_ = rovantest::RVTestListViewController;
    // Ties one option's getter and setter in the settings to the controller's switch for it. A new
    // option needs a line in the table below to be covered.
    struct Flag {
        const char* name;
        bool (Settings::*read)() const;
        void (Settings::*write)(bool);
        bool (Controller_::*shown)() const;
    };
    const Flag flags[] = {
        {"date modified", &Settings::listViewShowDateModified, &Settings::setListViewShowDateModified,
         &Controller_::showDateModified},
        {"date created", &Settings::listViewShowDateCreated, &Settings::setListViewShowDateCreated,
         &Controller_::showDateCreated},
        {"date last opened", &Settings::listViewShowDateLastOpened, &Settings::setListViewShowDateLastOpened,
         &Controller_::showDateLastOpened},
        {"date added", &Settings::listViewShowDateAdded, &Settings::setListViewShowDateAdded,
         &Controller_::showDateAdded},
        {"size", &Settings::listViewShowSize, &Settings::setListViewShowSize, &Controller_::showSize},
        {"kind", &Settings::listViewShowKind, &Settings::setListViewShowKind, &Controller_::showKind},
        {"version", &Settings::listViewShowVersion, &Settings::setListViewShowVersion,
         &Controller_::showVersion},
        {"comments", &Settings::listViewShowComments, &Settings::setListViewShowComments,
         &Controller_::showComments},
        {"label", &Settings::listViewShowLabel, &Settings::setListViewShowLabel, &Controller_::showLabel},
        {"cloud status", &Settings::listViewShowNimbraStatus, &Settings::setListViewShowNimbraStatus,
         &Controller_::showNimbraStatus},
        {"share owner", &Settings::listViewShowShareOwner, &Settings::setListViewShowShareOwner,
         &Controller_::showShareOwner},
        {"share last modified by", &Settings::listViewShowShareLastModifiedBy,
         &Settings::setListViewShowShareLastModifiedBy, &Controller_::showShareLastModifiedBy},
        {"share invitation status", &Settings::listViewShowShareInvitationStatus,
         &Settings::setListViewShowShareInvitationStatus, &Controller_::showShareInvitationStatus},
        {"relative dates", &Settings::listViewUseRelativeDates, &Settings::setListViewUseRelativeDates,
         &Controller_::useRelativeDates},
        {"calculate all sizes", &Settings::listViewCalculateAllSizes, &Settings::setListViewCalculateAllSizes,
         &Controller_::calculateAllSizes},
    };
    // Each round starts from fresh settings, flips one option and then compares all the switches.
    // Two options wired crosswise fail in both of their rounds, once for the switch that did not
    // follow and once for the one that moved instead.
    for (const Flag& flipped : flags) {
        SCOPED_TRACE(flipped.name);
        fHost.reset();
        std::vector<bool> stored;
        fHost = std::make_unique<ListViewHost>(fFolder, ListViewHost::Options{}, [&](Settings* settings) {
            (settings->*flipped.write)(!(settings->*flipped.read)());
            // The expected values are read back from the settings after the flip, so the test does
            // not have to know the defaults.
            for (const Flag& flag : flags)
                stored.push_back((settings->*flag.read)());
        });
        // Asking for the view makes the controller load it, and the settings are copied on the
        // way. The folder need not be opened for this.
        Controller()->view();
        for (size_t i = 0; i < std::size(flags); ++i)
            EXPECT_EQ((Controller()->*flags[i].shown)(), bool(stored[i])) << flags[i].name;
    }
    // The icon preview and the sort column.
    fHost.reset();
    fHost = std::make_unique<ListViewHost>(fFolder, ListViewHost::Options{}, [](Settings* settings) {
        // Flipped from whatever the default is, so a switch left at the same default would not
        // match.
        settings->setListViewShowIconPreview(!settings->listViewShowIconPreview());
        settings->setListViewSortColumn('logs');
    });
    EXPECT_EQ(Controller()->showIconPreview(), fHost->viewSettings()->listViewShowIconPreview());
    EXPECT_EQ(Controller()->sortColumn(), TSortBy('logs'));
}

} // namespace
