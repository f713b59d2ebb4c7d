// The list's outline items: one object per node for the controller's life, the one the outline
// shows and the one every lookup hands it, kept across reloads; a removed row's item goes with it
// and a node that comes back gets a row again.
#include "Browser/ListView/RV_TListViewController.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using rovantest::ListViewHost;

namespace {

class ListItemModel : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        fFolder = fs::canonical(fDir.path()) / "folder";
        fs::create_directory(fFolder);
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            Touch(name);
        fHost = std::make_unique<ListViewHost>(nodetest::NodeAt(fFolder));
        ASSERT_TRUE(fHost->OpenAndWait());
        fHost->Realise();
    }
    void TearDown() override {
        fHost.reset();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    void Touch(const std::string& name) const {
        const int fd = open((fFolder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    RV_TListViewController* Controller() const { return fHost->controller(); }
    RV_TListView* Outline() const { return fHost->outline(); }
    std::vector<QOObject*> RowItems() const {
        std::vector<QOObject*> items;
        for (QOInteger row = 0; row < Outline()->numberOfRows(); ++row)
            items.push_back(Outline()->itemAtRow(row));
        return items;
    }
    // Every row's item is the controller's item of its node.
    void ExpectRowsShowTheControllersItems() const {
        for (QOInteger row = 0; row < Outline()->numberOfRows(); ++row) {
            QOObject* item = Outline()->itemAtRow(row);
            EXPECT_EQ(item, Controller()->itemForNode(ListViewItemNode(item))) << "row " << row;
            EXPECT_EQ(Outline()->rowForItem(item), row);
        }
    }

    rovantest::TempDir fDir;
    fs::path fFolder;
    std::unique_ptr<ListViewHost> fHost;
};

TEST_F(ListItemModel, EachNodeHasOneItemAcrossLookupsAndReloads) {
    ASSERT_EQ(Outline()->numberOfRows(), 5);
    ExpectRowsShowTheControllersItems();
    const std::vector<QOObject*> before = RowItems();
    const size_t count = Controller()->itemObjectCountForTesting();
    EXPECT_EQ(count, 5u) << "the header row's item and one per file";

    // A reload and a reload of the header row's children ask for every item again: the same
    // objects come back and none is added.
    Outline()->reloadData();
    EXPECT_EQ(RowItems(), before);
    Outline()->reloadItem_reloadChildren(Controller()->itemForNode(Controller()->fakeHeaderRowNode()), true);
    EXPECT_EQ(RowItems(), before);
    EXPECT_EQ(Controller()->itemObjectCountForTesting(), count);
    EXPECT_EQ(fHost->MirrorMapInconsistency(), "");
    EXPECT_EQ(Controller()->itemForNode(TRENode()), nullptr);
}

TEST_F(ListItemModel, ARemovedNodeLosesItsItemAndGetsARowAgainWhenItComesBack) {
    const size_t count = Controller()->itemObjectCountForTesting();
    fs::remove(fFolder / "b.txt");
    ASSERT_TRUE(ListViewHost::SpinUntil([&] { return Outline()->numberOfRows() == 4; }));
    EXPECT_LT(fHost->RowOf("b.txt"), 0);
    EXPECT_EQ(Controller()->itemObjectCountForTesting(), count - 1);
    EXPECT_EQ(fHost->RowNodes(), fHost->ExpectedRowNodes());
    EXPECT_EQ(fHost->MirrorMapInconsistency(), "");

    Touch("b.txt");
    ASSERT_TRUE(ListViewHost::SpinUntil([&] { return fHost->RowOf("b.txt") >= 0; }));
    EXPECT_EQ(fHost->RowOf("b.txt"), 2);
    EXPECT_EQ(fHost->RowNodes(), fHost->ExpectedRowNodes());
    EXPECT_EQ(fHost->MirrorMapInconsistency(), "");
    ExpectRowsShowTheControllersItems();
    EXPECT_EQ(Controller()->itemObjectCountForTesting(), count);

    // The row that came back is drawn like the others.
    fHost->Realise();
    EXPECT_NE(Outline()->rowViewAtRow_makeIfNecessary(2, false), nullptr);
}

// The outline asks the heights and group rows of many rows a run at a time; the list answers a
// run as its controller answers each row (ungrouped: row 0, the header row, alone differs;
// grouped: the group rows), whichever row the run starts at.
TEST_F(ListItemModel, RunsOfHeightsAndGroupRowsAnswerAsEachRowAlone) {
    Touch("e.pdf");
    fs::create_directory(fFolder / "sub");
    ASSERT_TRUE(ListViewHost::SpinUntil([&] { return Outline()->numberOfRows() == 7; }));
    rovantest::ListViewHost::Options options;
    options.groupBy = 'kind';
    rovantest::ListViewHost grouped(nodetest::NodeAt(fFolder), options);
    ASSERT_TRUE(grouped.OpenAndWait());
    ASSERT_TRUE(grouped.controller()->isGrouping());
    for (ListViewHost* host : {fHost.get(), &grouped}) {
        SCOPED_TRACE(host == &grouped ? "grouped" : "not grouped");
        RV_TListViewController* list = host->controller();
        RV_TListView* outline = host->outline();
        const auto rows = static_cast<QOUInteger>(outline->numberOfRows());
        ASSERT_GE(rows, 3u);
        std::vector<double> expectedHeights;
        std::vector<QOInteger> expectedGroups;
        for (QOUInteger row = 0; row < rows; ++row) {
            QOObject* item = outline->itemAtRow(QOInteger(row));
            expectedHeights.push_back(list->outlineView_heightOfRowByItem(outline, item));
            if (list->outlineView_isGroupItem(outline, item)) expectedGroups.push_back(QOInteger(row));
        }
        ASSERT_FALSE(expectedGroups.empty());
        for (QOUInteger from : {QOUInteger(0), QOUInteger(1), QOUInteger(2)}) {
            SCOPED_TRACE("from row " + std::to_string(from));
            std::vector<double> heights(rows - from, -1);
            outline->_heightsOfRowsFromDelegate({from, rows - from}, heights.data());
            EXPECT_EQ(heights, std::vector<double>(expectedHeights.begin() + long(from), expectedHeights.end()));
            std::vector<QOInteger> groups;
            outline->_groupRowsFromDelegate({from, rows - from}, groups);
            std::vector<QOInteger> expected;
            for (QOInteger row : expectedGroups)
                if (row >= QOInteger(from)) expected.push_back(row);
            EXPECT_EQ(groups, expected);
        }
    }
}

// The items' store itself: removal moves the last item into the hole, so every order of
// removals must leave each node that stays with its own item, found, and the removed ones with
// none (also when put in again).
TEST(ListItemMap, RemovalsInAnyOrderLeaveEachStayingNodeItsOwnItem) {
    rovantest::TempDir dir;
    const fs::path folder = fs::canonical(dir.path());
    TRENodeVector nodes;
    for (int i = 0; i < 6; ++i) {
        const fs::path path = folder / ("f" + std::to_string(i));
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
        nodes.push_back(nodetest::NodeAt(path));
        ASSERT_TRUE(nodes.back());
    }
    const TRENode absent = nodetest::NodeAt(folder);
    const struct {
        const char* what;
        std::vector<size_t> removed;
    } cases[] = {
        {"none", {}},
        {"the last put in", {5}},
        {"the first put in", {0}},
        {"a middle one, then the last", {2, 5}},
        {"the last, then the one moved into the first hole", {1, 5, 4}},
        {"all, first to last", {0, 1, 2, 3, 4, 5}},
        {"all, last to first", {5, 4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TListItemMap map;
        std::vector<RVNode*> items;
        for (const TRENode& node : nodes) {
            auto [item, fresh] = map.tryEmplace(node);
            ASSERT_TRUE(fresh);
            item = node.CopyRVNode();
            items.push_back(item.get());
        }
        EXPECT_FALSE(map.tryEmplace(nodes[3]).second) << "a node put in twice keeps its item";
        EXPECT_EQ(map.find(nodes[3].GetNodeRef()), items[3]);
        EXPECT_FALSE(map.erase(absent));
        std::vector<bool> gone(nodes.size(), false);
        for (size_t i : c.removed) {
            EXPECT_TRUE(map.erase(nodes[i]));
            EXPECT_FALSE(map.erase(nodes[i]));
            gone[i] = true;
        }
        EXPECT_EQ(map.size(), nodes.size() - c.removed.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(map.find(nodes[i].GetNodeRef()), gone[i] ? nullptr : items[i]) << "node " << i;
        for (size_t i : c.removed)
            EXPECT_TRUE(map.tryEmplace(nodes[i]).second) << "a node put in again gets a new item";
    }
}

} // namespace
