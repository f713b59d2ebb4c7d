// A column grouped by kind on a real folder, shown through the real data source: each group
// header has a row of its own followed by its members, with the header's own cell and row views
// and a branch arrow only on folders; a click on a header selects nothing and a header has no
// context menu; a drop on a header highlights the header and its whole group, to the bottom of
// the last row for the last group and to the next header for a group in the middle.
#include "Browser/ColumnView/RV_TBrowserTableColumnViewController.h"
#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/DataSource/RV_TColumnGroupHeaderCellView.h"
#include "Browser/IconView/RV_TIconCollectionGroupHeaderView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Browser/ColumnView/ColumnChangesHost.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using columnchangestest::ColumnChangesHost;

namespace {

// "top/sub" holds text files, pictures and folders: three kinds, so three groups.
struct ColumnGroupsTree {
    rovantest::TempDir dir{"rovan-column-groups"};
    std::filesystem::path top;
    ColumnGroupsTree() {
        dir.tree({"top/", "top/sub/", "top/sub/a.txt", "top/sub/b.txt", "top/sub/c.png", "top/sub/d.png",
                  "top/sub/e/", "top/sub/f/"});
        top = dir / "top";
    }
};

ColumnChangesHost::Options GroupedByKind() {
    ColumnChangesHost::Options options;
    options.groupBy = 'kind';
    return options;
}

// The header rows of a column, in order.
std::vector<int64_t> HeaderRows(ColumnChangesHost& host, int64_t column) {
    std::vector<int64_t> rows;
    RV_TBrowserTableView* table = host.Table(column);
    for (int64_t row = 0; table && row < table->numberOfRows(); ++row)
        if (host.controller()->isGroupRow_inColumn(row, column)) rows.push_back(row);
    return rows;
}

QOEvent* MouseAtRow(RV_TBrowserTableView* table, int64_t row, QOEventType type, QOEventModifierFlags flags = 0) {
    const QORect rect = table->rectOfRow(row);
    const QOPoint at = table->convertPoint_toView({rect.origin.x + 40, rect.origin.y + rect.size.height / 2}, nullptr);
    return toolkittest::Mouse(type, at, table->window(), flags);
}

} // namespace

TEST(ColumnGroups, AGroupedColumnShowsEachHeaderBeforeItsMembersWithItsOwnViews) {
    nodetest::CustomNodeReleases releases;
    ColumnGroupsTree tree;
    ColumnChangesHost host({nodetest::NodeAt(tree.top), nodetest::NodeAt(tree.top / "sub")}, GroupedByKind());
    ASSERT_TRUE(host.OpenAndWait());
    host.Realise();
    RV_TBrowserTableView* table = host.Table(1);
    ASSERT_NE(table, nullptr);
    const std::vector<int64_t> headers = HeaderRows(host, 1);
    ASSERT_EQ(headers.size(), 3u) << host.RowNames(1);
    ASSERT_EQ(headers.front(), 0);
    ASSERT_EQ(table->numberOfRows(), 9) << "three headers and six items";
    RV_TBrowserViewDataSource* dataSource = host.dataSource();
    for (size_t g = 0; g < headers.size(); ++g) {
        const int64_t next = g + 1 < headers.size() ? headers[g + 1] : table->numberOfRows();
        StQOReadLock lock(dataSource);
        EXPECT_EQ(static_cast<int64_t>(dataSource->numberOfSortedChildrenForContainerNode(
                      table->nodeAtRow(headers[g]))),
                  next - headers[g] - 1)
            << "group " << g;
    }
    for (int64_t row = 0; row < table->numberOfRows(); ++row) {
        SCOPED_TRACE(row);
        const bool header = host.controller()->isGroupRow_inColumn(row, 1);
        table->scrollRowToVisible(row);
        QOTableRowView* rowView = table->rowViewAtRow_makeIfNecessary(row, true);
        QOView* cell = table->viewAtColumn_row_makeIfNecessary(0, row, true);
        if (header) {
            EXPECT_NE(qo_cast<RV_TColumnGroupHeaderRowView>(rowView), nullptr);
            EXPECT_NE(qo_cast<RV_TColumnGroupHeaderCellView>(cell), nullptr);
            continue;
        }
        EXPECT_NE(qo_cast<RV_TColumnRowView>(rowView), nullptr);
        EXPECT_NE(qo_cast<RV_TColumnCellView>(cell), nullptr);
        const bool folder = table->nodeAtRow(row).IsContainer();
        EXPECT_EQ(qo_cast<RV_TImageView>(table->viewAtColumn_row_makeIfNecessary(1, row, true)) != nullptr, folder)
            << "a branch arrow only on folders";
    }
}

TEST(ColumnGroups, AGroupHeaderIsNeitherSelectedByAClickNorGivenAContextMenu) {
    nodetest::CustomNodeReleases releases;
    ColumnGroupsTree tree;
    ColumnChangesHost host({nodetest::NodeAt(tree.top), nodetest::NodeAt(tree.top / "sub")}, GroupedByKind());
    ASSERT_TRUE(host.OpenAndWait());
    host.Realise();
    RV_TBrowserTableView* table = host.Table(1);
    ASSERT_NE(table, nullptr);
    const std::vector<int64_t> headers = HeaderRows(host, 1);
    ASSERT_GE(headers.size(), 2u);
    const int64_t item = headers[0] + 1;
    TQORef<QOMenu> menu = AdoptQORef(static_cast<QOMenu*>((new QOMenu)->init()));
    table->setMenu(menu.get());

    QOApp->postEvent_atStart(MouseAtRow(table, headers[1], QOEventTypeLeftMouseDown), false);
    QOApp->postEvent_atStart(MouseAtRow(table, headers[1], QOEventTypeLeftMouseUp), false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(table->selectedRowIndexes()->count(), 0u) << "a click on a header selects nothing";

    EXPECT_EQ(table->menuForEvent(MouseAtRow(table, headers[1], QOEventTypeRightMouseDown)), nullptr);
    EXPECT_NE(table->menuForEvent(MouseAtRow(table, item, QOEventTypeRightMouseDown)), nullptr)
        << "an item's row keeps its menu";
    table->setMenu(nullptr);
}

TEST(ColumnGroups, ADropOnAGroupHeaderHighlightsTheWholeGroup) {
    nodetest::CustomNodeReleases releases;
    ColumnGroupsTree tree;
    ColumnChangesHost host({nodetest::NodeAt(tree.top), nodetest::NodeAt(tree.top / "sub")}, GroupedByKind());
    ASSERT_TRUE(host.OpenAndWait());
    host.Realise();
    RV_TColumnView* view = host.controller()->columnView();
    RV_TBrowserTableView* table = host.Table(1);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(table, nullptr);
    const std::vector<int64_t> headers = HeaderRows(host, 1);
    ASSERT_EQ(headers.size(), 3u);
    struct Case {
        const char* what;
        int64_t header;
        double bottom; // in the table's coordinates
    };
    const QORect last = table->rectOfRow(table->numberOfRows() - 1);
    const std::vector<Case> cases = {
        {"the middle group stops at the next header", headers[1], table->rectOfRow(headers[2]).origin.y},
        {"the last group runs to the bottom of the last row", headers[2], last.origin.y + last.size.height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->_setDropTargetColumn_targetRow_targetDropOperation_dragOperation(1, c.header, QOBrowserDropOn,
                                                                              QODragOperationMove);
        const QORect top = table->rectOfRow(c.header);
        const QORect expected = view->convertRect_fromView({top.origin, {top.size.width, c.bottom - top.origin.y}}, table);
        const QORect highlight = view->groupDropHighlightRect();
        EXPECT_DOUBLE_EQ(highlight.origin.y, expected.origin.y);
        EXPECT_DOUBLE_EQ(highlight.size.height, expected.size.height);
        EXPECT_DOUBLE_EQ(highlight.size.width, expected.size.width);
    }
    // An item's row is no group: no group highlight.
    view->_setDropTargetColumn_targetRow_targetDropOperation_dragOperation(1, headers[0] + 1, QOBrowserDropOn,
                                                                          QODragOperationMove);
    EXPECT_TRUE(QORectIsEmpty(view->groupDropHighlightRect()));
    view->cancelDropFeedback();
}

// Files of new kinds written into a grouped column's folder by another program: each new group's
// header lands before the next group already shown (or after the last row), and the column ends
// with every header followed by its members, in the data source's order.
TEST(ColumnGroups, NewGroupsLandBeforeTheNextGroupShown) {
    nodetest::CustomNodeReleases releases;
    ColumnGroupsTree tree;
    tree.dir.file("top/sub/h.zip", "x"); // a group that comes last in the kinds' order
    const TRENode sub = nodetest::NodeAt(tree.top / "sub");
    ColumnChangesHost host({nodetest::NodeAt(tree.top), sub}, GroupedByKind());
    ASSERT_TRUE(host.OpenAndWait());
    host.Realise();
    RV_TBrowserTableView* table = host.Table(1);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(HeaderRows(host, 1).size(), 4u) << host.RowNames(1);
    std::vector<TRENode> groupsBefore;
    for (int64_t row : HeaderRows(host, 1)) groupsBefore.push_back(table->nodeAtRow(row));

    for (const char* name : {"g.pdf", "i.mp3", "j.html"}) tree.dir.file(std::string("top/sub/") + name, "x");

    RV_TBrowserViewDataSource* source = host.dataSource();
    auto rowsOfTable = [&] {
        std::vector<TRENode> rows;
        for (int64_t row = 0; row < table->numberOfRows(); ++row) rows.push_back(table->nodeAtRow(row));
        return rows;
    };
    auto rowsOfSource = [&] {
        StQOReadLock lock(source);
        TRENodeVector children;
        source->getGroupedChildren_forContainerNode_countGroups(children, sub, true);
        return std::vector<TRENode>(children.begin(), children.end());
    };
    ASSERT_TRUE(host.SpinUntil([&] { return table->numberOfRows() == 7 + 10 && !source->isBusy(); }))
        << host.RowNames(1);
    ASSERT_TRUE(host.WaitIdle());
    EXPECT_EQ(rowsOfTable(), rowsOfSource()) << host.RowNames(1);

    // The case of a group landing before one already shown came up.
    const std::vector<int64_t> headers = HeaderRows(host, 1);
    ASSERT_EQ(headers.size(), 7u);
    bool newBeforeOld = false;
    for (size_t g = 0; g + 1 < headers.size(); ++g) {
        const TRENode group = table->nodeAtRow(headers[g]);
        const TRENode next = table->nodeAtRow(headers[g + 1]);
        const bool isNew = std::find(groupsBefore.begin(), groupsBefore.end(), group) == groupsBefore.end();
        const bool nextOld = std::find(groupsBefore.begin(), groupsBefore.end(), next) != groupsBefore.end();
        newBeforeOld = newBeforeOld || (isNew && nextOld);
    }
    EXPECT_TRUE(newBeforeOld) << host.RowNames(1);
}
