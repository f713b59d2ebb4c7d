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
#include "Browser/ColumnView/RV_TBrowserTableColumnViewController.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "support/RunLoopSupport.h"
#include "support/TestBrowserContainerController.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// One announcement as the delegate saw it. lastColumnThen is view->lastColumn() read inside the
// callback, so comparing two lists checks order and also whether the column existed at that
// moment: {false, 5, "f4", 5} is a stop for column 5 while column 5 is still the last one.
struct ColumnCall {
    bool start;
    int64_t column;
    std::string item;
    int64_t lastColumnThen;
    bool operator==(const ColumnCall& o) const {
        return start == o.start && column == o.column && item == o.item && lastColumnThen == o.lastColumnThen;
    }
};

// Lets gtest print a mismatch in words, such as "stop 5 f4 (last 5)", where it would otherwise
// show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ColumnCall& c) {
    return os << (c.start ? "start " : "stop ") << c.column << " " << c.item << " (last " << c.lastColumnThen << ")";
}

// Turns an item into the text used both in the recorded calls and as the key of the children maps.
// A null item is the root and gives "root", so node names must be unique within a tree and none
// may be called "root".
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
    // The map holds references to the nodes, because browser_child_ofItem hands out bare pointers
    // taken from these lists.
    std::unordered_map<std::string, std::vector<TQORef<RVNode>>> children; // "root" for the root
    std::vector<ColumnCall> calls;

    // Reads lastColumn() during the call and not afterwards; the tests depend on that to tell
    // whether a column is announced before or after it is added or removed.
    void columnView_willStartUsingItem_forColumn(RV_TColumnView* view, QOObject* item, int64_t column) override {
        calls.push_back({true, column, ItemName(item), view->lastColumn()});
    }
    void columnView_willStopUsingItem_forColumn(RV_TColumnView* view, QOObject* item, int64_t column) override {
        calls.push_back({false, column, ItemName(item), view->lastColumn()});
    }
    // operator[] adds an empty list for an unknown name. That changes no answer, since
    // browser_isLeafItem treats an empty list like a missing one.
    QOInteger browser_numberOfChildrenOfItem(QOBrowser*, QOObject* item) {
        return static_cast<QOInteger>(children[ItemName(item)].size());
    }
    QOObject* browser_child_ofItem(QOBrowser*, QOInteger index, QOObject* item) {
        auto& list = children[ItemName(item)];
        // A negative index or one past the end gives null, so a view that asks with an outdated
        // row count gets no child instead of reading outside the list.
        return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].get() : nullptr;
    }
    // Decided by the map and not by the node: a folder without entries counts as a leaf here, for
    // instance f7, although its node is a container. RVColumnTestController answers the same
    // question from the node.
    bool browser_isLeafItem(QOBrowser*, QOObject* item) {
        return !children.count(ItemName(item)) || children[ItemName(item)].empty();
    }
    QOObject* browser_objectValueForItem(QOBrowser*, QOObject* item) { return item; }

protected:
    ~RVColumnTestDelegate() override = default;
};

// The four browser methods are not declared as overrides, unlike the two columnView ones, so they
// are registered here under their selector names. A method added to the class without such a line
// would have no selector entry in this table.
QO_DEFINE_CLASS(RVColumnTestDelegate, QOObject)
QO_ADOPTS(TColumnViewDelegate)
QO_METHOD(browser_numberOfChildrenOfItem, "browser:numberOfChildrenOfItem:")
QO_METHOD(browser_child_ofItem, "browser:child:ofItem:")
QO_METHOD(browser_isLeafItem, "browser:isLeafItem:")
QO_METHOD(browser_objectValueForItem, "browser:objectValueForItem:")
QO_END_CLASS

namespace {

// Members are destroyed in reverse order: the folders and the view go first, then the delegate the
// view points to, and the node releases last. Keep this order when adding members.
struct ColumnFixture {
    nodetest::CustomNodeReleases releases;
    TQORef<RVColumnTestDelegate> delegate =
        AdoptQORef(static_cast<RVColumnTestDelegate*>((new RVColumnTestDelegate)->init()));
    TQORef<RV_TColumnView> view =
        AdoptQORef(static_cast<RV_TColumnView*>((new RV_TColumnView)->initWithFrame({{0, 0}, {1200, 400}})));
    // folders[N] is the node named fN, so column N, for N of 1 or more, shows folders[N - 1].
    std::vector<TRENode> folders;

    // Builds the chain from the top. At i = 0 the root receives f0 alone; at i = 1 f0 receives f1
    // and d1; at i = 7 f6 receives f7 and d7. Nothing is put into f7, so it has no entry in the
    // map.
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
        // Clears away columns left from an earlier call, so the first addColumnForItem below
        // creates column 1. `last` may be at most 8, as column 8 takes folders[7]; 0 leaves just
        // the root's column.
        view->setLastColumn(-1);
        view->loadColumnZero();
        for (int64_t column = 1; column <= last; ++column)
            view->addColumnForItem(folders[static_cast<size_t>(column - 1)].GetRVNode());
        // The announcements made while building the columns are dropped, so a test compares
        // nothing but what its own step causes.
        delegate->calls.clear();
    }
};

} // namespace

// Both expected starts carry their own column as the last one (1 with 1, 2 with 2): the column has
// already been added when the delegate hears of it. An announcement made before the addition would
// record 0 and 1.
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

// Going from 5 to 2 stops columns 5, 4 and 3, whose items are f4, f3 and f2. The recorded last
// column stays 5 through all three, which shows that no column is removed until the whole series
// is announced. A larger target adds nothing: 2 to 4 stays at 2.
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
        // A new fixture for each case, so that columns and recorded calls do not carry over.
        ColumnFixture f;
        f.ShowColumnsUpTo(c.from);
        ASSERT_EQ(f.view->lastColumn(), c.from);
        f.view->setLastColumn(c.to);
        EXPECT_EQ(f.delegate->calls, c.calls);
        EXPECT_EQ(f.view->lastColumn(), c.lastAfter);
    }
}

// Detaching the delegate must leave the columns frozen at 3, not shrink them to 1 silently. The
// empty call list also shows that the detached delegate is no longer told anything.
TEST(ColumnViewColumns, WithoutADelegateSettingTheLastColumnChangesNothing) {
    ColumnFixture f;
    f.ShowColumnsUpTo(3);
    f.view->setDelegate(nullptr);
    f.view->setLastColumn(1);
    EXPECT_EQ(f.view->lastColumn(), 3);
    EXPECT_TRUE(f.delegate->calls.empty());
}

// Checks the two lookups against each other for columns 0 to 2. Outside that range the table
// lookup gives null, and the reverse lookup gives kQONotFound for null or for a table that belongs
// to a different view.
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
    // f7 is not a row of the root's column, which lists just f0; addColumnForItem takes the item
    // as given and appends it as the next column. The new last column is therefore 1.
    f.view->addColumnForItem(f.folders[7].GetRVNode());
    const int64_t last = f.view->lastColumn();
    ASSERT_NE(f.view->browserTableViewAtIndex(last), nullptr);
    EXPECT_EQ(f.view->idealWidthForColumn(last), static_cast<int64_t>(f.view->minColumnWidth()));
    // A column that does not exist, here 1 + 5 = 6, is answered with the minimum width as well, so
    // callers get a usable width for an index past the end.
    EXPECT_EQ(f.view->idealWidthForColumn(last + 5), static_cast<int64_t>(f.view->minColumnWidth()));
}

// Cancelling resets the drag operation to none but leaves column 1 and row 0 in place, so
// targetColumn() and targetRow() alone do not tell whether a drop is in progress. A second cancel
// changes nothing further.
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

class RVColumnTestController : public RV_TColumnViewController {
    QO_CLASS(RVColumnTestController, RV_TColumnViewController)
public:
    std::unordered_map<std::string, std::vector<TQORef<RVNode>>> children;
    std::vector<std::string> log;
    // Not owned; the fixture sets it to its view. While it is null, stopEditing logs -2, which
    // cannot be confused with -1, the value of a view without columns.
    RV_TColumnView* shown = nullptr;

    void columnView_willStartUsingItem_forColumn(RV_TColumnView* view, QOObject* item, long column) override {
        log.push_back("start " + std::to_string(column) + " " + ItemName(item) + " last " +
                      std::to_string(view->lastColumn()));
    }
    void columnView_willStopUsingItem_forColumn(RV_TColumnView* view, QOObject* item, long column) override {
        log.push_back("stop " + std::to_string(column) + " " + ItemName(item) + " last " +
                      std::to_string(view->lastColumn()));
    }
    // Records the request without calling the base class, so no real editing is ended. It shares
    // the log with the stops, which is what makes their relative order testable.
    void stopEditing(bool commit) override {
        log.push_back(std::string("stopEditing ") + (commit ? "YES" : "NO") + " last " +
                      std::to_string(shown ? shown->lastColumn() : -2));
    }
    int64_t browser_numberOfChildrenOfItem(QOBrowser*, QOObject* item) override {
        return static_cast<QOInteger>(children[ItemName(item)].size());
    }
    QOObject* browser_child_ofItem(QOBrowser*, int64_t index, QOObject* item) override {
        auto& list = children[ItemName(item)];
        return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].get() : nullptr;
    }
    // Asks the node itself, so a folder stays a folder even while its child list is empty;
    // FilterFixture empties f0 before showing it. The root is a null item and is not a leaf.
    bool browser_isLeafItem(QOBrowser*, QOObject* item) override {
        RVNode* node = qo_cast<RVNode>(item);
        return node && !TRENode(node).IsContainer();
    }
    QOObject* browser_objectValueForItem(QOBrowser*, QOObject* item) override { return item; }

protected:
    ~RVColumnTestController() override = default;
};

QO_DEFINE_CLASS(RVColumnTestController, RV_TColumnViewController)
QO_END_CLASS

namespace {

struct ControllerColumnFixture {
    nodetest::CustomNodeReleases releases;
    // Declared before the controller, which is initialised with a bare pointer to it, and so
    // destroyed after it.
    TQORef<rovantest::TestBrowserContainerController> container = rovantest::MakeTestContainer();
    TQORef<RVColumnTestController> controller;
    TQORef<RV_TColumnView> view =
        AdoptQORef(static_cast<RV_TColumnView*>((new RV_TColumnView)->initWithFrame({{0, 0}, {1200, 400}})));
    std::vector<TRENode> folders;

    ControllerColumnFixture() {
        auto* made = new RVColumnTestController;
        controller = AdoptQORef(static_cast<RVColumnTestController*>(
            made->initWithTargetPath_containerLayoutManager_containerController({}, nullptr, container.get())));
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
        // Set before the controller becomes the delegate, so a stopEditing that arrives from then
        // on can already read the view's last column.
        controller->shown = view.get();
        view->setDelegate(controller.get());
    }
    // Runs before the members are destroyed, so the view lets go of its delegate while both
    // objects still exist and the teardown does not reach the controller through it.
    ~ControllerColumnFixture() { view->setDelegate(nullptr); }
    // Unlike ColumnFixture's version this does not set the last column back first, so it expects a
    // view that has no columns yet.
    void ShowColumnsUpTo(int64_t last) {
        view->loadColumnZero();
        for (int64_t column = 1; column <= last; ++column)
            view->addColumnForItem(folders[static_cast<size_t>(column - 1)].GetRVNode());
        controller->log.clear();
    }
};

} // namespace

// The rename is ended once, after the last stop and while the last column is still 5, so the
// edited row's column still exists. It is passed NO. The request also comes for a larger target,
// where no column goes, but not when the column stays the same.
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

namespace {

QOIndexSet* RowSet(std::initializer_list<QOUInteger> rows) {
    QOMutableIndexSet* set = QOMutableIndexSet::indexSet();
    for (QOUInteger r : rows) set->addIndex(r);
    return set;
}

// A null set gives an empty list, so the comparisons below treat null and an empty selection as
// equal.
std::vector<QOUInteger> RowsOf(QOIndexSet* set) {
    std::vector<QOUInteger> out;
    if (set)
        for (QOUInteger r : *set) out.push_back(r);
    return out;
}

// Column 1 shows a, b (dimmed), c (not selectable) and d, in the table's mirror and its rows.
struct FilterFixture : ControllerColumnFixture {
    TRENode a = nodetest::VirtualNode("a"), b = nodetest::VirtualNode("b"), c = nodetest::VirtualNode("c"),
            d = nodetest::VirtualNode("d");
    RV_TBrowserTableView* table = nullptr;
    RV_TViewBasedBrowserTableColumnViewController* columnController = nullptr;

    // Order matters. f0 is emptied first so that column 1 opens without f1 and d1; the four nodes
    // then enter the controller's list just before they are inserted in the table, so that the
    // controller's count and the table's rows both come to 4.
    FilterFixture() {
        container->answers.nodeIsDimmed = [this](const TRENode& n) { return n == b; };
        container->answers.canSelectNode = [this](const TRENode& n) { return n != c; };
        controller->children["f0"].clear();
        ShowColumnsUpTo(1);
        table = view->browserTableViewAtIndex(1);
        // Leaves columnController null too; the tests check both pointers before using the
        // fixture.
        if (!table) return;
        columnController = qo_cast<RV_TViewBasedBrowserTableColumnViewController>(table->delegate());
        for (const TRENode& n : {a, b, c, d}) controller->children["f0"].push_back(TQORef<RVNode>(n.GetRVNode()));
        table->insertSortedNodes_atIndexes_withAnimation({a, b, c, d}, RowSet({0, 1, 2, 3}), 0);
    }
};

} // namespace

// Rows 0 to 3 are a, b, c and d. For {1, 2, 3} without multiple selection, b is dropped as dimmed
// and c as not selectable, which leaves {3}. canSelectNode counts when several rows are proposed;
// c proposed alone is accepted. If no row survives, the answer is the column's present selection.
TEST(ColumnViewSelectionFilter, KeepsOnlyRowsThatMayBeSelectedAndOtherwiseTheColumnsSelection) {
    struct Case {
        const char* what;
        bool multiple;
        std::vector<QOUInteger> proposed;
        std::vector<QOUInteger> kept; // empty: the column's current selection
    };
    const std::vector<Case> cases = {
        {"a dimmed row alone is refused", true, {1}, {}},
        {"a dimmed row among others is dropped", true, {0, 1, 3}, {0, 3}},
        {"a row that may not be selected is dropped from several", true, {2, 3}, {3}},
        {"alone, only dimming refuses a row", true, {2}, {2}},
        {"rows past the end are refused", true, {4, 9}, {}},
        {"without multiple selection the lowest acceptable row stays", false, {1, 2, 3}, {3}},
        {"without multiple selection, of two acceptable rows the first", false, {0, 3}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilterFixture f;
        ASSERT_NE(f.table, nullptr);
        ASSERT_NE(f.columnController, nullptr);
        // The case with rows 4 and 9 counts as past the end just because the table has exactly
        // four rows.
        ASSERT_EQ(f.table->numberOfRows(), 4);
        f.container->answers.allowsMultipleSelection = c.multiple;
        QOMutableIndexSet* proposed = QOMutableIndexSet::indexSet();
        for (QOUInteger r : c.proposed) proposed->addIndex(r);
        QOIndexSet* answer = f.columnController->tableView_selectionIndexesForProposedSelection(f.table, proposed);
        if (c.kept.empty())
            EXPECT_EQ(RowsOf(answer), RowsOf(f.controller->selectedItemsForColumn(1)));
        else
            EXPECT_EQ(RowsOf(answer), c.kept);
    }
    FilterFixture f;
    ASSERT_NE(f.columnController, nullptr);
    QOIndexSet* none = QOIndexSet::indexSet();
    // Compares pointers: the same set object must come back, not an equal copy.
    EXPECT_EQ(f.columnController->tableView_selectionIndexesForProposedSelection(f.table, none), none)
        << "an empty proposal is answered unchanged";
}

TEST(ColumnViewSelectionFilter, ACommandDoubleClickOnASelectedRowRefusesTheNextSelectionChangeOnce) {
    toolkittest::ResetApplication();
    FilterFixture f;
    ASSERT_NE(f.table, nullptr);
    f.container->answers.allowsMultipleSelection = true;
    // MakeWindow's result is a temporary that ends with this statement, so the window needs a
    // reference of its own here.
    TQORef<QOWindow> window(toolkittest::MakeWindow({{100, 100}, {1200, 400}}).get());
    window->setContentView(f.view.get());
    window->makeKeyAndOrderFront(nullptr);
    f.table->selectRowIndexes_byExtendingSelection(RowSet({0}), false);
    ASSERT_EQ(RowsOf(f.table->selectedRowIndexes()), (std::vector<QOUInteger>{0}));

    const QORect row0 = f.table->rectOfRow(0);
    // A point 30 from the row's left edge and halfway down it, converted to window coordinates
    // because the mouse events are made for the window. Row 0 is a, which is neither dimmed nor
    // barred from selection.
    const QOPoint at = f.table->convertPoint_toView({row0.origin.x + 30, row0.origin.y + row0.size.height / 2}, nullptr);
    // Queues the press and the release before the run loop turns, so a handler that waits for the
    // release during the press finds it. Then it waits for the queue to empty and drains the loop,
    // so that work the click put off is done before the checks.
    auto click = [&](long count) {
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDown, at, window.get(), 0x100000, count), false);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, at, window.get(), 0x100000, count), false);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
        rovantest::DrainMainRunLoop();
    };
    // The Command click of a double click on the selected row would toggle it off: refused.
    click(2);
    EXPECT_EQ(RowsOf(f.table->selectedRowIndexes()), (std::vector<QOUInteger>{0}));
    // The refusal must not outlast the change it stopped; the single click that follows relies on
    // this to clear the selection.
    EXPECT_FALSE(f.controller->selectionHasBeenHandled());
    // The next Command click toggles it as usual.
    click(1);
    EXPECT_EQ(RowsOf(f.table->selectedRowIndexes()), (std::vector<QOUInteger>{}));
    // Takes the view out of the window before the window is ordered out and the fixture tears the
    // view down.
    window->setContentView(nullptr);
    window->orderOut(nullptr);
    toolkittest::ResetApplication();
}
