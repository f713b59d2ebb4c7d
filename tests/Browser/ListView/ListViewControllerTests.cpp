// The list view controller over real folders: the rows follow the data source, and each change
// list becomes outline operations on the affected rows only.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Shared/TThread.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::string NameOf(const TRENode& node) {
    KFStringRef name = node ? node.Name().StringRef() : nullptr;
    return name ? name->utf8() : std::string("<nil>");
}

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
    TDataSourceChangeBatch batch;
    std::vector<TRENode> order;
    for (const TDataSourceChangeList& list : lists)
        for (const TDataSourceChangeBatch& each : list)
            for (const auto& [container, payload] : each) {
                if (!batch.count(container)) order.push_back(container);
                TBVDSChangedPayload& into = batch[container];
                auto append = [](TRENodeVector& to, const TRENodeVector& from) {
                    for (const TRENode& node : from)
                        if (std::find(to.begin(), to.end(), node) == to.end()) to.push_back(node);
                };
                append(into.addedNodes, payload.addedNodes);
                append(into.removedNodes, payload.removedNodes);
                append(into.resortedNodes, payload.resortedNodes);
                for (const auto& [node, codes] : payload.changedProperties)
                    into.changedProperties[node].insert(codes.begin(), codes.end());
                into.isFullyPopulated = payload.isFullyPopulated;
            }
    if (populated)
        for (auto& [container, payload] : batch)
            payload.isFullyPopulated = *populated;
    return batch.empty() ? TDataSourceChangeList{} : TDataSourceChangeList{batch};
}

class ListViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        fRoot = fs::canonical(fDir.path());
        fs::create_directory(fRoot / "shown");
        fFolder = nodetest::NodeAt(fRoot / "shown");
        ASSERT_TRUE(fFolder);
    }
    void TearDown() override {
        fHost.reset();
        fFolder = TRENode();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    fs::path Shown(const std::string& name) const { return fRoot / "shown" / name; }
    void Make(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            fDir.file("shown/" + name, name);
    }
    ListViewHost& Host(const ListViewHost::Options& options = {}) {
        fHost = std::make_unique<ListViewHost>(fFolder, options);
        return *fHost;
    }
    rovantest::RVTestListViewController* Controller() const { return fHost->controller(); }
    rovantest::RecordingListView* Outline() const { return fHost->outline(); }
    TRENode Node(const std::string& name) const { return nodetest::NodeAt(Shown(name)); }
    size_t DataSourceCount() const {
        StQOReadLock lock(fHost->dataSource());
        return fHost->dataSource()->numberOfSortedChildrenForContainerNode(fFolder);
    }
    // Opens the folder holding its first change lists back; answers them as one list.
    TDataSourceChangeList HeldFirstPopulation(std::optional<bool> populated = {}) {
        Controller()->holdChanges = true;
        EXPECT_TRUE(fHost->OpenAndWait());
        TDataSourceChangeList list = Merged(Controller()->held, populated);
        Controller()->held.clear();
        return list;
    }
    // Runs `change` while holding the change lists back, until the data source lists `count`
    // children and is idle; answers what it announced, as one list.
    TDataSourceChangeList HeldChanges(const std::function<void()>& change, size_t count) {
        Controller()->holdChanges = true;
        change();
        EXPECT_TRUE(ListViewHost::SpinUntil([&] {
            return !Controller()->held.empty() && DataSourceCount() == count &&
                   !fHost->dataSource()->isBusy();
        }));
        fHost->WaitIdle();
        TDataSourceChangeList list = Merged(Controller()->held);
        Controller()->held.clear();
        Controller()->holdChanges = false;
        return list;
    }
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

TEST_F(ListViewControllerTest, PopulatesRowsInTheDataSourcesOrderUnderTheHeaderRow) {
    Make({"b.txt", "a.txt", "c.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    const TRENodeVector rows = host.RowNodes();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], host.controller()->fakeHeaderRowNode());
    EXPECT_EQ(Names({rows.begin() + 1, rows.end()}), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(rows, host.ExpectedRowNodes());
    EXPECT_EQ(host.MirrorMapInconsistency(), "");
}

TEST_F(ListViewControllerTest, OneAddedFileAnimatesAndIsSelectedWhenTheGroupCompletes) {
    Make({"a.txt", "b.txt"});
    ListViewHost& host = Host();
    ASSERT_TRUE(host.OpenAndWait());
    const TDataSourceChangeList added = HeldChanges([&] { Make({"c.txt"}); }, 3);
    const TRENode c = Node("c.txt");
    Controller()->selectNodesNowOrLater({c});
    ASSERT_TRUE(Selected().empty());

    Apply(added);
    const auto inserts = Outline()->OpsOf(Kind::Insert);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_DOUBLE_EQ(inserts[0].duration, 0.25);
    EXPECT_EQ(inserts[0].options, QOTableViewAnimationSlideDown);
    EXPECT_EQ(inserts[0].indexes, std::vector<int64_t>{2});
    // When the group's animations have ended (at once when no row view slides).
    EXPECT_TRUE(ListViewHost::SpinUntil([&] { return Selected() == TRENodeVector{c}; }, 10));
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
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_DOUBLE_EQ(inserts[0].duration, 0);
    EXPECT_EQ(inserts[0].indexes, (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(Selected(), (TRENodeVector{c, d}));
    EXPECT_EQ(host.RowNodes(), host.ExpectedRowNodes());
}

TEST_F(ListViewControllerTest, ALoadingTargetsRowsAppearWithoutEffectALaterAdditionSlidesIn) {
    Make({"a.txt", "b.txt", "c.txt"});
    ListViewHost& host = Host();
    Apply(HeldFirstPopulation(false));
    auto inserts = Outline()->OpsOf(Kind::Insert);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].options, QOTableViewAnimationEffectNone);
    EXPECT_EQ(inserts[0].node, Controller()->fakeHeaderRowNode());
    EXPECT_EQ(inserts[0].indexes, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(host.container()->notices.setTargetIsPopulated, std::vector<bool>{true});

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
    Controller()->setSelectedNodes_byExtendingSelection({b, d}, false);
    ASSERT_EQ(Selected().size(), 2u);
    Outline()->ops.clear();

    host.dataSource()->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', false, false,
                                                                                      {});
    ASSERT_TRUE(ListViewHost::SpinUntil([&] { return host.RowNodes() == host.ExpectedRowNodes(); }));
    host.WaitIdle();
    const TRENodeVector rows = host.RowNodes();
    EXPECT_EQ(Names({rows.begin() + 1, rows.end()}),
              (std::vector<std::string>{"d.txt", "c.txt", "b.txt", "a.txt"}));
    const auto reloads = Outline()->OpsOf(Kind::ReloadItem);
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ(reloads[0].node, Controller()->fakeHeaderRowNode());
    EXPECT_TRUE(reloads[0].children);
    EXPECT_TRUE(Outline()->OpsOf(Kind::Move).empty());
    TRENodeVector selected = Selected();
    std::sort(selected.begin(), selected.end());
    TRENodeVector expected{b, d};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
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
    if (const char* fixed = std::getenv("ROVAN_LIST_RESORT_SEED"))
        seed = unsigned(std::strtoul(fixed, nullptr, 10));
    random.seed(seed);
    std::cout << "[ seed     ] ROVAN_LIST_RESORT_SEED=" << seed << std::endl;
    SCOPED_TRACE("seed " + std::to_string(seed));

    // Unique stems; the extension (the kind, when grouped) stays with the file.
    std::set<std::string> used;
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
        files.emplace_back(freshStem(), grouped ? extensions[i % 3] : ".txt");
        fDir.file("shown/" + files.back().first + files.back().second, "x");
    }
    ListViewHost::Options options;
    if (grouped) options.groupBy = 'kind';
    ListViewHost& host = Host(options);
    std::vector<std::string> failures;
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
        std::set<std::string> names;
        auto inOrder = [&](const TRENodeVector& nodes) {
            long last = -1;
            for (const TRENode& node : nodes) {
                const std::string name = NameOf(node);
                names.insert(name);
                const long number = std::strtol(name.c_str() + 5, nullptr, 10);
                if (number < last) return false;
                last = number;
            }
            return true;
        };
        StQOReadLock lock(host.dataSource());
        const TRENodeVector& children = host.dataSource()->sortedChildrenForContainerNode(fFolder);
        if (!grouped) return inOrder(children) && names == expected;
        for (const TRENode& group : children)
            if (!inOrder(host.dataSource()->sortedChildrenForContainerNode(group))) return false;
        return names == expected;
    };
    size_t moves = 0;
    for (int step = 0; step < 10; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::shuffle(files.begin(), files.end(), random);
        const int count = std::uniform_int_distribution<int>(1, 4)(random);
        for (int i = 0; i < count; ++i) {
            auto& [stem, extension] = files[size_t(i)];
            const std::string renamed = freshStem();
            fs::rename(Shown(stem + extension), Shown(renamed + extension));
            stem = renamed;
        }
        std::set<std::string> expected;
        for (const auto& [stem, extension] : files)
            expected.insert(stem + extension);
        ASSERT_TRUE(ListViewHost::SpinUntil([&] {
            return !host.dataSource()->isBusy() && caughtUp(expected) &&
                   host.RowNodes() == host.ExpectedRowNodes();
        }));
        host.WaitIdle();
        moves += Outline()->OpsOf(Kind::Move).size();
        Outline()->ops.clear();
        EXPECT_EQ(host.RowNodes(), host.ExpectedRowNodes());
    }
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_GT(Controller()->appliedChangeLists, 2);
    // Rows were moved one by one (a change of every child reloads instead).
    EXPECT_GT(moves, 0u);
}

INSTANTIATE_TEST_SUITE_P(FlatAndGrouped, ListViewResortTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Grouped" : "Flat"; });

} // namespace
