// The column view with a small delegate of its own (a tree of virtual folders, every start-using
// and stop-using call recorded with the columns the view had at that moment): which columns are
// announced and in which order when columns are added and when the last column is set back, the
// same or further; a setLastColumn: without a delegate; the column tables' lookups; a click while
// clicks are ignored; and the drop feedback's end.
#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Shared/TRef.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct ColumnCall {
    bool start;
    int64_t column;
    std::string item;
    int64_t lastColumnThen;
    bool operator==(const ColumnCall& o) const {
        return start == o.start && column == o.column && item == o.item && lastColumnThen == o.lastColumnThen;
    }
};

std::ostream& operator<<(std::ostream& os, const ColumnCall& c) {
    return os << (c.start ? "start " : "stop ") << c.column << " " << c.item << " (last " << c.lastColumnThen << ")";
}

std::string ItemName(QOObject* item) {
    if (RVNode* node = qo_cast<RVNode>(item)) {
        KFStringRef name = TRENode(node).Name().StringRef();
        return name ? name->utf8() : std::string("?");
    }
    return item ? std::string("other") : std::string("root");
}

} // namespace

// The tree: the root holds "f0"; each "fN" holds "fN+1" (up to "f7") and a file "dN".
class RVColumnTestDelegate : public QOObject, public TColumnViewDelegate {
    QO_CLASS(RVColumnTestDelegate, QOObject)
public:
    std::unordered_map<std::string, std::vector<TQORef<RVNode>>> children; // "root" for the root
    std::vector<ColumnCall> calls;

    void columnView_willStartUsingItem_forColumn(RV_TColumnView* view, QOObject* item, int64_t column) override {
        calls.push_back({true, column, ItemName(item), view->lastColumn()});
    }
    void columnView_willStopUsingItem_forColumn(RV_TColumnView* view, QOObject* item, int64_t column) override {
        calls.push_back({false, column, ItemName(item), view->lastColumn()});
    }
    QOInteger browser_numberOfChildrenOfItem(QOBrowser*, QOObject* item) {
        return static_cast<QOInteger>(children[ItemName(item)].size());
    }
    QOObject* browser_child_ofItem(QOBrowser*, QOInteger index, QOObject* item) {
        auto& list = children[ItemName(item)];
        return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].get() : nullptr;
    }
    bool browser_isLeafItem(QOBrowser*, QOObject* item) {
        return !children.count(ItemName(item)) || children[ItemName(item)].empty();
    }
    QOObject* browser_objectValueForItem(QOBrowser*, QOObject* item) { return item; }

protected:
    ~RVColumnTestDelegate() override = default;
};

QO_DEFINE_CLASS(RVColumnTestDelegate, QOObject)
QO_ADOPTS(TColumnViewDelegate)
QO_METHOD(browser_numberOfChildrenOfItem, "browser:numberOfChildrenOfItem:")
QO_METHOD(browser_child_ofItem, "browser:child:ofItem:")
QO_METHOD(browser_isLeafItem, "browser:isLeafItem:")
QO_METHOD(browser_objectValueForItem, "browser:objectValueForItem:")
QO_END_CLASS

namespace {

struct ColumnFixture {
    nodetest::CustomNodeReleases releases;
    TQORef<RVColumnTestDelegate> delegate =
        AdoptQORef(static_cast<RVColumnTestDelegate*>((new RVColumnTestDelegate)->init()));
    TQORef<RV_TColumnView> view =
        AdoptQORef(static_cast<RV_TColumnView*>((new RV_TColumnView)->initWithFrame({{0, 0}, {1200, 400}})));
    std::vector<TRENode> folders;

    ColumnFixture() {
        std::string parent = "root";
        for (int i = 0; i < 8; ++i) {
            const std::string name = "f" + std::to_string(i);
            TRENode folder = nodetest::VirtualNode(name.c_str(), kNodeIsContainer);
            TRENode file = nodetest::VirtualNode(("d" + std::to_string(i)).c_str());
            folders.push_back(folder);
            delegate->children[parent].push_back(TQORef<RVNode>(folder.GetRVNode()));
            if (parent != "root") delegate->children[parent].push_back(TQORef<RVNode>(file.GetRVNode()));
            parent = name;
        }
        view->setDelegate(delegate.get());
    }
    // Columns 0 (the root's) to `last`, each after the first for the folder of the one before.
    void ShowColumnsUpTo(int64_t last) {
        view->setLastColumn(-1);
        view->loadColumnZero();
        for (int64_t column = 1; column <= last; ++column)
            view->addColumnForItem(folders[static_cast<size_t>(column - 1)].GetRVNode());
        delegate->calls.clear();
    }
};

} // namespace

TEST(ColumnViewColumns, AddingAColumnAnnouncesItsItemOnceItExists) {
    ColumnFixture f;
    f.view->setLastColumn(-1);
    f.view->loadColumnZero();
    f.delegate->calls.clear();
    f.view->addColumnForItem(f.folders[0].GetRVNode());
    f.view->addColumnForItem(f.folders[1].GetRVNode());
    EXPECT_EQ(f.delegate->calls, (std::vector<ColumnCall>{{true, 1, "f0", 1}, {true, 2, "f1", 2}}));
    EXPECT_EQ(f.view->lastColumn(), 2);
}

TEST(ColumnViewColumns, SettingTheLastColumnAnnouncesEachRemovedColumnRightmostFirstWhileItStillExists) {
    struct Case {
        const char* what;
        int64_t from, to;
        std::vector<ColumnCall> calls;
        int64_t lastAfter;
    };
    const std::vector<Case> cases = {
        {"from 5 to 2", 5, 2, {{false, 5, "f4", 5}, {false, 4, "f3", 5}, {false, 3, "f2", 5}}, 2},
        {"to the same column", 3, 3, {}, 3},
        {"to a larger column", 2, 4, {}, 2},
        {"to none", 2, -1, {{false, 2, "f1", 2}, {false, 1, "f0", 2}, {false, 0, "root", 2}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ColumnFixture f;
        f.ShowColumnsUpTo(c.from);
        ASSERT_EQ(f.view->lastColumn(), c.from);
        f.view->setLastColumn(c.to);
        EXPECT_EQ(f.delegate->calls, c.calls);
        EXPECT_EQ(f.view->lastColumn(), c.lastAfter);
    }
}

TEST(ColumnViewColumns, WithoutADelegateSettingTheLastColumnChangesNothing) {
    ColumnFixture f;
    f.ShowColumnsUpTo(3);
    f.view->setDelegate(nullptr);
    f.view->setLastColumn(1);
    EXPECT_EQ(f.view->lastColumn(), 3);
    EXPECT_TRUE(f.delegate->calls.empty());
}

TEST(ColumnViewColumns, TablesAreFoundByColumnAndColumnsByTable) {
    ColumnFixture f;
    f.ShowColumnsUpTo(2);
    for (int64_t column = 0; column <= 2; ++column) {
        RV_TBrowserTableView* table = f.view->browserTableViewAtIndex(column);
        ASSERT_NE(table, nullptr) << column;
        EXPECT_EQ(f.view->indexForBrowserTableView(table), column);
    }
    EXPECT_EQ(f.view->browserTableViewAtIndex(3), nullptr);
    EXPECT_EQ(f.view->browserTableViewAtIndex(-1), nullptr);
    // A table of another view is none of this view's columns.
    ColumnFixture other;
    other.ShowColumnsUpTo(0);
    EXPECT_EQ(f.view->indexForBrowserTableView(other.view->browserTableViewAtIndex(0)), kQONotFound);
    EXPECT_EQ(f.view->indexForBrowserTableView(nullptr), kQONotFound);
}

TEST(ColumnViewColumns, AnEmptyColumnsIdealWidthIsTheMinimumWidth) {
    ColumnFixture f;
    f.delegate->children["f7"]; // an empty folder
    f.ShowColumnsUpTo(0);
    f.view->addColumnForItem(f.folders[7].GetRVNode());
    const int64_t last = f.view->lastColumn();
    ASSERT_NE(f.view->browserTableViewAtIndex(last), nullptr);
    EXPECT_EQ(f.view->idealWidthForColumn(last), static_cast<int64_t>(f.view->minColumnWidth()));
    EXPECT_EQ(f.view->idealWidthForColumn(last + 5), static_cast<int64_t>(f.view->minColumnWidth()));
}

TEST(ColumnViewColumns, DropFeedbackEndsOnceAndKeepsItsTarget) {
    ColumnFixture f;
    f.ShowColumnsUpTo(1);
    f.view->_setDropTargetColumn_targetRow_targetDropOperation_dragOperation(1, 0, QOBrowserDropOn,
                                                                            QODragOperationMove);
    EXPECT_EQ(f.view->dragOperation(), QODragOperationMove);
    f.view->cancelDropFeedback();
    EXPECT_EQ(f.view->dragOperation(), QODragOperationNone);
    EXPECT_EQ(f.view->targetColumn(), 1);
    EXPECT_EQ(f.view->targetRow(), 0);
    f.view->cancelDropFeedback();
    EXPECT_EQ(f.view->dragOperation(), QODragOperationNone);
    EXPECT_EQ(f.view->targetColumn(), 1);
}

// -- With a column view controller: the same tree, answered by a controller that also records
// the inline-rename commits it is asked for, in one log with the announcements.

class RVColumnTestController : public RV_TColumnViewController, public TColumnViewDelegate {
    QO_CLASS(RVColumnTestController, RV_TColumnViewController)
public:
    std::unordered_map<std::string, std::vector<TQORef<RVNode>>> children;
    std::vector<std::string> log;
    RV_TColumnView* shown = nullptr;

    void columnView_willStartUsingItem_forColumn(RV_TColumnView* view, QOObject* item, long column) override {
        log.push_back("start " + std::to_string(column) + " " + ItemName(item) + " last " +
                      std::to_string(view->lastColumn()));
    }
    void columnView_willStopUsingItem_forColumn(RV_TColumnView* view, QOObject* item, long column) override {
        log.push_back("stop " + std::to_string(column) + " " + ItemName(item) + " last " +
                      std::to_string(view->lastColumn()));
    }
    void stopEditing(bool commit) override {
        log.push_back(std::string("stopEditing ") + (commit ? "YES" : "NO") + " last " +
                      std::to_string(shown ? shown->lastColumn() : -2));
    }
    QOInteger testNumberOfChildrenOfItem(QOBrowser*, QOObject* item) {
        return static_cast<QOInteger>(children[ItemName(item)].size());
    }
    QOObject* testChildOfItem(QOBrowser*, QOInteger index, QOObject* item) {
        auto& list = children[ItemName(item)];
        return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].get() : nullptr;
    }
    bool testIsLeafItem(QOBrowser*, QOObject* item) {
        return !children.count(ItemName(item)) || children[ItemName(item)].empty();
    }
    QOObject* testObjectValueForItem(QOBrowser*, QOObject* item) { return item; }

protected:
    ~RVColumnTestController() override = default;
};

QO_DEFINE_CLASS(RVColumnTestController, RV_TColumnViewController)
QO_ADOPTS(TColumnViewDelegate)
QO_METHOD(testNumberOfChildrenOfItem, "browser:numberOfChildrenOfItem:")
QO_METHOD(testChildOfItem, "browser:child:ofItem:")
QO_METHOD(testIsLeafItem, "browser:isLeafItem:")
QO_METHOD(testObjectValueForItem, "browser:objectValueForItem:")
QO_END_CLASS

namespace {

struct ControllerColumnFixture {
    nodetest::CustomNodeReleases releases;
    TQORef<RVColumnTestController> controller;
    TQORef<RV_TColumnView> view =
        AdoptQORef(static_cast<RV_TColumnView*>((new RV_TColumnView)->initWithFrame({{0, 0}, {1200, 400}})));
    std::vector<TRENode> folders;

    ControllerColumnFixture() {
        auto* made = new RVColumnTestController;
        controller = AdoptQORef(static_cast<RVColumnTestController*>(
            made->initWithTargetPath_containerLayoutManager_containerController({}, nullptr, nullptr)));
        std::string parent = "root";
        for (int i = 0; i < 8; ++i) {
            const std::string name = "f" + std::to_string(i);
            TRENode folder = nodetest::VirtualNode(name.c_str(), kNodeIsContainer);
            TRENode file = nodetest::VirtualNode(("d" + std::to_string(i)).c_str());
            folders.push_back(folder);
            controller->children[parent].push_back(TQORef<RVNode>(folder.GetRVNode()));
            if (parent != "root") controller->children[parent].push_back(TQORef<RVNode>(file.GetRVNode()));
            parent = name;
        }
        controller->shown = view.get();
        view->setDelegate(controller.get());
    }
    ~ControllerColumnFixture() { view->setDelegate(nullptr); }
    void ShowColumnsUpTo(int64_t last) {
        view->loadColumnZero();
        for (int64_t column = 1; column <= last; ++column)
            view->addColumnForItem(folders[static_cast<size_t>(column - 1)].GetRVNode());
        controller->log.clear();
    }
};

} // namespace

TEST(ColumnViewColumns, SettingTheLastColumnCommitsARenameAfterTheStopsAndBeforeTheColumnsGo) {
    struct Case {
        const char* what;
        int64_t from, to;
        std::vector<std::string> log;
        int64_t lastAfter;
    };
    const std::vector<Case> cases = {
        {"from 5 to 2", 5, 2,
         {"stop 5 f4 last 5", "stop 4 f3 last 5", "stop 3 f2 last 5", "stopEditing NO last 5"}, 2},
        {"to the same column", 3, 3, {}, 3},
        {"to a larger column", 2, 4, {"stopEditing NO last 2"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerColumnFixture f;
        f.ShowColumnsUpTo(c.from);
        ASSERT_EQ(f.view->lastColumn(), c.from);
        f.view->setLastColumn(c.to);
        EXPECT_EQ(f.controller->log, c.log);
        EXPECT_EQ(f.view->lastColumn(), c.lastAfter);
        EXPECT_EQ(f.controller->optimizer(), nullptr) << "the scope ended with the operation";
    }
}
