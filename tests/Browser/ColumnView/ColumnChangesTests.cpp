// The column view's data source changes, property refresh, widths, menus and drops, on a real
// path shown in an offscreen window over the real data source: change lists held back from the
// data source and applied as they came or edited; other programs changing the folder while it is
// listed; the snap driven through the browser's own resize tracking.
#include "tests/Browser/ColumnView/ColumnChangesHost.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Commands/RV_TContextMenu.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Operations/TDropOperation.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOInertDevices.h"
#include "Shared/TRef.h"
#include "support/RunLoopSupport.h"
#include "support/TestDraggingInfo.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using columnchangestest::ChangeListFor;
using columnchangestest::ColumnChangesHost;

namespace {

// A folder "top" holding a folder "sub" (a, b, c and the files around it) and a few files.
struct ColumnChangesTree {
    rovantest::TempDir dir{"rovan-column-changes"};
    std::filesystem::path top;
    ColumnChangesTree() {
        dir.tree({"top/", "top/one", "top/sub/", "top/sub/a", "top/sub/b", "top/sub/c", "top/sub/inner/",
                  "top/sub/inner/x", "top/two"});
        top = std::filesystem::canonical(dir.path()) / "top";
    }
    TRENode Node(std::string_view rel) const { return nodetest::NodeAt(top / rel); }
};

// The set-up most tests share: the tree and a host showing "top" and "sub". A test adds what it
// needs to the tree first, then opens.
struct ColumnChangesScene {
    nodetest::CustomNodeReleases releases;
    QOAutoreleasePool pool;
    ColumnChangesTree tree;
    std::optional<ColumnChangesHost> host;

    // Shows the path and waits until its columns are listed; lays out and draws when `realise`.
    bool Open(bool realise = false, const ColumnChangesHost::Options& options = {}) {
        host.emplace(TRENodeVector{tree.Node(""), tree.Node("sub")}, options);
        if (!host->OpenAndWait()) return false;
        if (realise) host->Realise();
        return true;
    }
    // The user selects the folder "inner" in the second column: the third column lists it.
    bool ShowInner() {
        host->controller()->setSelectedItems_inColumn_byExtendingSelection(
            QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(host->RowOf(1, "inner"))), 1, false);
        return host->SpinUntil([&] { return host->RowNames(2) == "x"; });
    }
};

// A view whose mouse-down runs the test's function while the event is the application's current
// one (the snap's bump plays only inside a left mouse press or drag).
class RVSnapProbeView : public QOView {
    QO_CLASS(RVSnapProbeView, QOView)
public:
    std::function<void()> onPress;
    void mouseDown(QOEvent*) override {
        if (onPress) onPress();
    }

protected:
    ~RVSnapProbeView() override = default;
};

// A first responder that runs the test's function when the modifier keys change, while that
// event of its window is the application's current one (as the user presses a key during a
// drag; a mouse event would move or end the drag).
class RVDragProbeView : public QOView {
    QO_CLASS(RVDragProbeView, QOView)
public:
    std::function<void()> onDrag;
    bool acceptsFirstResponder() override { return true; }
    void flagsChanged(QOEvent*) override {
        if (onDrag) onDrag();
    }

protected:
    ~RVDragProbeView() override = default;
};

// A drop whose targets the test names. One that `moves` would move the dragged items onto every
// target it accepts (the drop rules' own answer is not what the column decides).
class TColumnChangesTestDrop final : public TDropOperation {
public:
    TRENodeVector nodes;
    TRENodeVector accepted;
    bool moves = false;
    TRENodeVector AllNodes() const override { return nodes; }
    bool NodeAcceptsDrop(const TRENode& target) const override {
        return std::find(accepted.begin(), accepted.end(), target) != accepted.end();
    }
    uint64_t DropActionsForNode(const TRENode& target, uint64_t allowed) const override {
        if (!moves) return TDropOperation::DropActionsForNode(target, allowed);
        return NodeAcceptsDrop(target) ? QODragOperationMove : QODragOperationNone;
    }
};

TBVDSChangedPayload PopulatedPayload() {
    TBVDSChangedPayload payload;
    payload.isFullyPopulated = true;
    return payload;
}

} // namespace

QO_DEFINE_CLASS(RVSnapProbeView, QOView)
QO_END_CLASS

QO_DEFINE_CLASS(RVDragProbeView, QOView)
QO_END_CLASS

// The change lists of one data source notification, held back and applied by the test: which
// columns they reach, how they animate, and what they do to the selection and the columns after.
TEST(ColumnChanges, ChangeListsChangeOnlyTheRowsTheyNameInTheColumnsShowingTheirContainer) {
    ColumnChangesScene scene;
    ColumnChangesTree& tree = scene.tree;
    ASSERT_TRUE(scene.Open());
    ColumnChangesHost& host = *scene.host;
    auto* controller = host.controller();
    ASSERT_EQ(host.RowNames(1), "a,b,c,inner");
    // The user selects the folder "inner": its column opens.
    ASSERT_TRUE(scene.ShowInner()) << host.RowNames(2);
    ASSERT_EQ(host.RowNames(2), "x");
    ASSERT_EQ(controller->lastContainerColumn(), 2);

    // Each case makes its change on disk, lets the data source take it in with the list held
    // back, then applies the list the way the case says.
    struct Case {
        const char* what;
        std::function<void()> change;
        // Edits the held lists before they are applied (none: as they came).
        std::function<void(std::vector<TDataSourceChangeList>&)> edit;
        const char* column1;
        const char* column2;
        int64_t lastColumn;
        // The durations of the groups the scroll updates ran in (none checked when empty).
        std::vector<double> durations;
    };
    const TRENode sub = tree.Node("sub");
    const std::vector<Case> cases = {
        {"one file added animates for 0.25 s", [&] { tree.dir.file("top/sub/b2"); }, {}, "a,b,b2,c,inner", "x", 2,
         {0.25}},
        {"two files added in one list apply without animation time",
         [&] {
             tree.dir.file("top/sub/a1");
             tree.dir.file("top/sub/c1");
         },
         [&](std::vector<TDataSourceChangeList>& lists) {
             TBVDSChangedPayload both = PopulatedPayload();
             for (auto& list : lists)
                 for (auto& batch : list)
                     for (auto& [key, payload] : batch)
                         both.addedNodes.insert(both.addedNodes.end(), payload.addedNodes.begin(),
                                                payload.addedNodes.end());
             // In the data source's order.
             std::sort(both.addedNodes.begin(), both.addedNodes.end(), [&](const TRENode& l, const TRENode& r) {
                 return host.dataSource()->indexForChild_forContainerNode(l, sub) <
                        host.dataSource()->indexForChild_forContainerNode(r, sub);
             });
             lists = {ChangeListFor(sub, std::move(both))};
         },
         "a,a1,b,b2,c,c1,inner", "x", 2, {0}},
        {"a list for a container no column shows changes no row", [&] { tree.dir.file("top/sub/inner/y"); },
         [&](std::vector<TDataSourceChangeList>& lists) {
             TBVDSChangedPayload payload = PopulatedPayload();
             payload.removedNodes = {host.NodeOf(1, "a")};
             lists = {ChangeListFor(nodetest::NodeAt(tree.dir.path()), std::move(payload))};
         },
         "a,a1,b,b2,c,c1,inner", "x", 2, {}},
        {"nodes without rows or indexes change no row", {},
         [&](std::vector<TDataSourceChangeList>& lists) {
             TBVDSChangedPayload payload = PopulatedPayload();
             payload.removedNodes = {tree.Node("sub/missing")};
             payload.addedNodes = {tree.Node("elsewhere")};
             payload.resortedNodes = {tree.Node("sub/missing"), host.NodeOf(1, "a")};
             lists = {ChangeListFor(sub, std::move(payload))};
         },
         "a,a1,b,b2,c,c1,inner", "x", 2, {}},
        {"another item removed keeps the selection and the columns",
         [&] { std::filesystem::remove(tree.top / "sub/a1"); }, {}, "a,b,b2,c,c1,inner", "x", 2, {}},
        {"the selected item removed closes the columns after its column",
         [&] { std::filesystem::remove_all(tree.top / "sub/inner"); }, {}, "a,b,b2,c,c1", "-", 1, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        controller->holdChanges = true;
        controller->held.clear();
        controller->scrollUpdateDurations.clear();
        if (each.change) {
            each.change();
            EXPECT_TRUE(host.SpinUntil([&] { return !controller->held.empty() && !host.dataSource()->isBusy(); }));
        }
        if (each.edit) each.edit(controller->held);
        controller->holdChanges = false;
        for (const TDataSourceChangeList& list : controller->held) controller->Apply(list);
        controller->held.clear();
        EXPECT_EQ(host.RowNames(1), each.column1);
        EXPECT_EQ(host.RowNames(2), each.column2);
        EXPECT_EQ(controller->lastColumn(), each.lastColumn);
        if (!each.durations.empty()) EXPECT_EQ(controller->scrollUpdateDurations, each.durations);
        // The row mirror of every table still shows node i on row i.
        for (int64_t column = 0; column <= controller->lastContainerColumn(); ++column)
            if (RV_TBrowserTableView* table = host.Table(column))
                for (QOInteger row = 0; row < table->numberOfRows(); ++row)
                    EXPECT_EQ(table->rowForNode(table->nodeAtRow(row)), row);
    }
}

TEST(ColumnChanges, AFullReSortReloadsTheColumnAndReportsTheSelection) {
    ColumnChangesScene scene;
    ColumnChangesTree& tree = scene.tree;
    ASSERT_TRUE(scene.Open());
    ColumnChangesHost& host = *scene.host;
    auto* controller = host.controller();
    TBVDSChangedPayload payload = PopulatedPayload();
    payload.resortedNodes = {host.NodeOf(1, "c"), host.NodeOf(1, "inner"), host.NodeOf(1, "a"), host.NodeOf(1, "b")};
    controller->selectionReports.clear();
    controller->Apply(ChangeListFor(tree.Node("sub"), std::move(payload)));
    EXPECT_EQ(host.RowNames(1), "a,b,c,inner");
    ASSERT_FALSE(controller->selectionReports.empty());
    for (bool byUser : controller->selectionReports) EXPECT_FALSE(byUser);
    EXPECT_EQ(controller->lastContainerColumn(), 1);
}

TEST(ColumnChanges, AContainerStillBeingListedChangesWithoutAnimation) {
    ColumnChangesScene scene;
    ColumnChangesTree& tree = scene.tree;
    ASSERT_TRUE(scene.Open());
    ColumnChangesHost& host = *scene.host;
    auto* controller = host.controller();
    controller->holdChanges = true;
    tree.dir.file("top/sub/bb");
    ASSERT_TRUE(host.SpinUntil([&] { return !controller->held.empty() && !host.dataSource()->isBusy(); }));
    controller->holdChanges = false;
    for (auto& list : controller->held)
        for (auto& batch : list)
            for (auto& [key, payload] : batch) payload.isFullyPopulated = false;
    controller->scrollUpdateDurations.clear();
    for (const auto& list : controller->held) controller->Apply(list);
    EXPECT_EQ(host.RowNames(1), "a,b,bb,c,inner");
    // The outer group keeps the single change's time; the rows of the unlisted container went in
    // inside a group of their own without any: no row view of the table is being animated.
    RV_TBrowserTableView* table = host.Table(1);
    ASSERT_NE(table, nullptr);
    QOTableRowView* rowView = table->rowViewAtRow_makeIfNecessary(host.RowOf(1, "bb"), false);
    if (rowView && rowView->layer()) EXPECT_EQ(rowView->layer()->animationKeys()->count(), 0u);
}

TEST(ColumnChanges, ThumbnailsArePrefetchedOnlyForInsertedRowsInViewAndTheTwentyAbove) {
    ColumnChangesScene scene;
    ColumnChangesTree& tree = scene.tree;
    ColumnChangesHost::Options options;
    options.showIconPreview = true;
    ASSERT_TRUE(scene.Open(false, options));
    ColumnChangesHost& host = *scene.host;
    auto* controller = host.controller();
    host.Realise();
    controller->holdChanges = true;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%03d", i);
        tree.dir.file(std::string("top/sub/") + name);
    }
    ASSERT_TRUE(host.SpinUntil([&] {
        size_t added = 0;
        for (auto& list : controller->held)
            for (auto& batch : list)
                for (auto& [key, payload] : batch) added += payload.addedNodes.size();
        return added == 300 && !host.dataSource()->isBusy();
    }));
    controller->holdChanges = false;
    // The additions may come in several change lists (a loaded machine): what each one fetches.
    std::vector<TRENode> fetched;
    for (const auto& list : controller->held) {
        controller->Apply(list);
        for (const auto& [target, nodes] : controller->lastIconPrefetchSets())
            for (const TRENode& node : nodes.Nodes()) fetched.push_back(node);
    }
    RV_TBrowserTableView* table = host.Table(1);
    ASSERT_NE(table, nullptr);
    const QORect visible = table->visibleRect();
    const double height = table->rowHeight();
    ASSERT_GT(height, 0);
    const int64_t window = static_cast<int64_t>(std::ceil(visible.size.height / height)) + 20;
    size_t prefetched = 0;
    for (const TRENode& node : fetched) {
        const int64_t row = table->rowForNode(node);
        EXPECT_LT(row, window) << "a thumbnail far below the view was fetched";
        ++prefetched;
    }
    EXPECT_GT(prefetched, 0u);
    EXPECT_LE(prefetched, static_cast<size_t>(window));
}

// Other programs rename and create files in the folders the columns show: each column follows.
TEST(ColumnChanges, AFileRenamedAndOneCreatedOutsideChangeTheColumnsShowingTheirFolders) {
    ColumnChangesScene scene;
    ColumnChangesTree& tree = scene.tree;
    ASSERT_TRUE(scene.Open());
    ColumnChangesHost& host = *scene.host;
    ASSERT_TRUE(scene.ShowInner()) << host.RowNames(2);
    std::filesystem::rename(tree.top / "sub/b", tree.top / "sub/bee");
    tree.dir.file("top/sub/zed", "z");
    std::filesystem::rename(tree.top / "sub/inner/x", tree.top / "sub/inner/ex");
    tree.dir.file("top/sub/inner/why", "y");
    EXPECT_TRUE(host.SpinUntil([&] {
        return host.RowNames(1) == "a,bee,c,inner,zed" && host.RowNames(2) == "ex,why";
    })) << host.RowNames(1) << " | " << host.RowNames(2);
    // The selection and the columns stay.
    EXPECT_EQ(host.controller()->lastContainerColumn(), 2);
}

// Another program renames the selected file, deletes one and creates one in the folder a column
// shows: the rows follow, the renamed file stays selected and the column after it keeps showing.
TEST(ColumnChanges, FilesChangedOutsideKeepTheSelectionOnTheRenamedFile) {
    ColumnChangesScene scene;
    ColumnChangesTree& tree = scene.tree;
    ASSERT_TRUE(scene.Open());
    ColumnChangesHost& host = *scene.host;
    auto* controller = host.controller();
    controller->setSelectedItems_inColumn_byExtendingSelection(
        QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(host.RowOf(1, "b"))), 1, false);
    RV_TBrowserTableView* table = host.Table(1);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->selectedRowIndexes()->count(), 1u);
    const TRENode selected = table->nodeAtRow(host.RowOf(1, "b"));

    std::filesystem::rename(tree.top / "sub/b", tree.top / "sub/bee");
    std::filesystem::remove(tree.top / "sub/c");
    tree.dir.file("top/sub/aa", "a");
    ASSERT_TRUE(host.SpinUntil([&] { return host.RowNames(1) == "a,aa,bee,inner"; })) << host.RowNames(1);
    ASSERT_TRUE(host.WaitIdle());
    QOIndexSet* rows = table->selectedRowIndexes();
    ASSERT_EQ(rows->count(), 1u);
    EXPECT_EQ(static_cast<int64_t>(rows->firstIndex()), host.RowOf(1, "bee"));
    EXPECT_EQ(table->nodeAtRow(static_cast<int64_t>(rows->firstIndex())), selected);
    // The file's column stays the last container column.
    EXPECT_EQ(controller->lastContainerColumn(), 1);
}

// Path steps that show no children on their own: a link inside the trash never gets a column of
// children (the same link outside does), and the cloud drive's root gets a column while the path
// is laid out through it but none when the user selects it in a column.
TEST(ColumnChanges, TheTrashAndTheCloudDriveRootAsPathSteps) {
    nodetest::CustomNodeReleases releases;
    QOAutoreleasePool pool;
    ColumnChangesTree tree;
    tree.dir.file("top/Cloud/doc.txt");
    const std::filesystem::path trash = rovantest::TestHome() / ".local/share/Trash/files";
    std::filesystem::create_directories(trash);
    const std::filesystem::path trashedLink = trash / "rovan-column-link";
    std::filesystem::remove(trashedLink);
    std::filesystem::create_directory_symlink(tree.top / "sub", trashedLink);
    tree.dir.symlink("top/link-to-sub", tree.top / "sub");
    const TRENode cloud = tree.Node("Cloud");
    ASSERT_TRUE(cloud);
    SetCloudFoldersForTesting({cloud, TRENode(), TRENode()});

    struct Case {
        const char* what;
        TRENodeVector path;
        const char* select; // the row of the last column the user selects, if any
        int64_t column;     // the column that then shows (or not) the children
        std::string rows;   // "-": no column of children
    };
    const TRENode trashFolder = nodetest::NodeAt(std::filesystem::canonical(trash));
    const TRENode trashParent = nodetest::NodeAt(std::filesystem::canonical(trash.parent_path()));
    const TRENode root = nodetest::NodeAt(std::filesystem::canonical(tree.dir.path()));
    const std::vector<Case> cases = {
        {"a link to a folder, selected", {root, tree.Node("")}, "link-to-sub", 2, "a,b,c,inner"},
        {"the same link inside the trash, selected", {trashParent, trashFolder}, "rovan-column-link", 2, "-"},
        {"the cloud drive root, selected", {root, tree.Node("")}, "Cloud", 2, "-"},
        {"the cloud drive root, laid out as the path's last step", {tree.Node(""), cloud}, nullptr, 1, "doc.txt"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        ColumnChangesHost host(each.path);
        ASSERT_TRUE(host.OpenAndWait());
        if (each.select) {
            const int64_t last = static_cast<int64_t>(each.path.size()) - 1;
            const int64_t row = host.RowOf(last, each.select);
            ASSERT_GE(row, 0) << host.RowNames(last);
            host.controller()->setSelectedItems_inColumn_byExtendingSelection(
                QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row)), last, false);
            if (each.rows != "-")
                EXPECT_TRUE(host.SpinUntil([&] { return host.RowNames(each.column) == each.rows; }));
            ASSERT_TRUE(host.WaitIdle());
        }
        EXPECT_EQ(host.RowNames(each.column), each.rows);
    }
    SetCloudFoldersForTesting({});
    std::filesystem::remove(trashedLink);
}

// The property refresh: which codes refresh a part of the cell, reload branch arrows or both
// table columns, and when the columns after the table are rebuilt.
TEST(ColumnChanges, APropertyChangeRefreshesOnlyWhatItsCodeAffects) {
    ColumnChangesScene scene;
    ColumnChangesTree& tree = scene.tree;
    tree.dir.dir("top/sub/folder");
    ASSERT_TRUE(scene.Open(true));
    ColumnChangesHost& host = *scene.host;
    auto* controller = host.controller();
    RV_TBrowserTableView* table = host.Table(1);
    ASSERT_NE(table, nullptr);

    // 'dnam': the title only; the cell is the same object, its row not reloaded.
    const int64_t row = host.RowOf(1, "a");
    ASSERT_GE(row, 0);
    TQORef<QOView> before(table->viewAtColumn_row_makeIfNecessary(0, row, false));
    ASSERT_TRUE(qo_cast<RV_TColumnCellView>(before.get()));
    TChangedPropertiesMap renamed;
    renamed[host.NodeOf(1, "a")] = {'dnam'};
    const size_t reportsBefore = controller->selectionReports.size();
    controller->handleNodeChangedPropertyMap_forBrowserTableView(renamed, table);
    EXPECT_EQ(table->viewAtColumn_row_makeIfNecessary(0, row, false), before.get());
    EXPECT_EQ(controller->selectionReports.size(), reportsBefore);

    // 'prvs' and 'ispk' on an unselected folder rebuild nothing.
    TChangedPropertiesMap permissions;
    permissions[host.NodeOf(1, "folder")] = {'prvs', 'ispk'};
    controller->handleNodeChangedPropertyMap_forBrowserTableView(permissions, table);
    EXPECT_EQ(controller->selectionReports.size(), reportsBefore);
    EXPECT_EQ(controller->lastContainerColumn(), 1);

    // 'ispk' on the only selected row rebuilds the columns after its table; with two selected rows
    // nothing is rebuilt.
    controller->setSelectedItems_inColumn_byExtendingSelection(
        QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(host.RowOf(1, "folder"))), 1, false);
    ASSERT_TRUE(host.SpinUntil([&] { return controller->lastContainerColumn() == 2; }));
    controller->selectionReports.clear();
    TChangedPropertiesMap package;
    package[host.NodeOf(1, "folder")] = {'ispk'};
    controller->handleNodeChangedPropertyMap_forBrowserTableView(package, table);
    EXPECT_EQ(controller->selectionReports, std::vector<bool>{false});
    EXPECT_EQ(controller->lastContainerColumn(), 2) << "the folder's column is made again";
    QOMutableIndexSet* two = QOMutableIndexSet::indexSet();
    two->addIndex(static_cast<QOUInteger>(host.RowOf(1, "a")));
    two->addIndex(static_cast<QOUInteger>(host.RowOf(1, "folder")));
    controller->setSelectedItems_inColumn_byExtendingSelection(two, 1, false);
    controller->selectionReports.clear();
    controller->handleNodeChangedPropertyMap_forBrowserTableView(package, table);
    EXPECT_TRUE(controller->selectionReports.empty());
}

// The snap of a column edge dragged by the user towards a fitting width of 230 points.
TEST(ColumnChanges, AColumnEdgeSnapsToItsFittingWidthWithOneBumpPerEntry) {
    ColumnChangesScene scene;
    ASSERT_TRUE(scene.Open());
    ColumnChangesHost& host = *scene.host;
    auto* controller = host.controller();
    controller->fittingWidth = 230;
    RV_TColumnView* view = controller->columnView();
    ASSERT_NE(view, nullptr);
    QOHapticFeedbackManager::defaultPerformer()->_clearCalls();
    TQORef<RVSnapProbeView> probe =
        AdoptQORef(static_cast<RVSnapProbeView*>((new RVSnapProbeView)->initWithFrame({{0, 0}, {20, 20}})));
    host.window()->contentView()->addSubview(probe.get());
    const QOPoint inProbe = probe->convertPoint_toView({10, 10}, nullptr);
    struct Step {
        double proposed;
        double answer;
        size_t bumps;
    };
    // The bump needs a left mouse event current: each step is answered inside a press.
    const std::vector<Step> steps = {
        {180, 180, 0}, {220, 220, 0}, {220.5, 230, 1}, {229, 230, 1}, {239, 230, 1},
        {240, 240, 1}, {250, 250, 1}, {235, 230, 2}, {215, 215, 2}, {221, 230, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.proposed);
        double answer = 0;
        probe->onPress = [&] {
            answer = controller->browser_shouldSizeColumn_forUserResize_toWidth(view, 0, true, step.proposed);
        };
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, inProbe, host.window()));
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseUp, inProbe, host.window()));
        EXPECT_EQ(answer, step.answer);
        EXPECT_EQ(QOHapticFeedbackManager::defaultPerformer()->_calls().size(), step.bumps);
    }
    // Below the minimum width nothing snaps.
    controller->fittingWidth = view->minColumnWidth() - 4;
    EXPECT_EQ(controller->browser_shouldSizeColumn_forUserResize_toWidth(view, 0, true, view->minColumnWidth() - 8),
              view->minColumnWidth() - 8);
    // A column the browser adds takes its neighbour's width.
    view->setWidth_ofColumn(300, 0);
    EXPECT_EQ(controller->browser_shouldSizeColumn_forUserResize_toWidth(view, 1, false, 100), 300);
}

// Drops proposed on a column: below the last row and on a refusing file they land on the column's
// folder; between rows they are refused.
TEST(ColumnChanges, DropsFallBackToTheColumnsFolderAndAreRefusedBetweenRows) {
    ColumnChangesScene scene;
    ColumnChangesTree& tree = scene.tree;
    tree.dir.dir("top/sub/folder");
    tree.dir.file("elsewhere/moved");
    ASSERT_TRUE(scene.Open());
    ColumnChangesHost& host = *scene.host;
    auto* controller = host.controller();
    RV_TColumnView* view = controller->columnView();
    auto drop = std::make_shared<TColumnChangesTestDrop>();
    drop->nodes = {nodetest::NodeAt(tree.dir / "elsewhere/moved")};
    drop->accepted = {tree.Node("sub"), host.NodeOf(1, "folder")};
    RV_TDragAndDrop::SetCurrentDropOperationForTesting(drop);
    TQORef<TTestDraggingInfo> info = AdoptQORef(new TTestDraggingInfo);
    info->window = host.window();
    struct Case {
        const char* what;
        QOInteger row;
        QOBrowserDropOperation operation;
        QOInteger rowAfter;
        bool refused;
    };
    const QOInteger folderRow = host.RowOf(1, "folder");
    const QOInteger fileRow = host.RowOf(1, "a");
    const std::vector<Case> cases = {
        {"below the last row", 99, QOBrowserDropOn, -1, false},
        {"on a folder row", folderRow, QOBrowserDropOn, folderRow, false},
        {"on a file that refuses", fileRow, QOBrowserDropOn, -1, false},
        {"between two rows", fileRow, QOBrowserDropAbove, fileRow, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        QOInteger row = each.row, column = 1;
        QOBrowserDropOperation operation = each.operation;
        const QODragOperation answer =
            controller->browser_validateDrop_proposedRow_column_dropOperation(view, info.get(), &row, &column, &operation);
        if (each.refused) EXPECT_EQ(answer, QODragOperationNone);
        EXPECT_EQ(row, each.rowAfter);
    }
    RV_TDragAndDrop::SetCurrentDropOperationForTesting(nullptr);
}

// Items dragged out of a column and dropped back into the folder they came from, in the same
// window: the modifier keys held during the drag decide (none refuses the move, Option alone
// copies, Command alone moves); a drop on another folder of the column, or once the drag ended,
// stays a move.
TEST(ColumnChanges, ADropBackIntoTheSourceFolderIsDecidedByTheModifierKeys) {
    ColumnChangesScene scene;
    ColumnChangesTree& tree = scene.tree;
    tree.dir.dir("top/sub/folder");
    ASSERT_TRUE(scene.Open(true));
    ColumnChangesHost& host = *scene.host;
    auto* controller = host.controller();
    RV_TColumnView* view = controller->columnView();
    ASSERT_NE(view, nullptr);
    const TRENode dragged = host.NodeOf(1, "a");
    ASSERT_TRUE(dragged);
    auto drop = std::make_shared<TColumnChangesTestDrop>();
    drop->moves = true;
    drop->nodes = {dragged};
    drop->accepted = {tree.Node(""), tree.Node("sub"), host.NodeOf(1, "folder")};
    RV_TDragAndDrop::SetCurrentDropOperationForTesting(drop);
    TQORef<TTestDraggingInfo> info = AdoptQORef(new TTestDraggingInfo);
    info->window = host.window();

    // The drag starts from row "a" of column 1 (its folder is "sub").
    controller->browser_writeRowsWithIndexes_inColumn_toPasteboard(
        view, QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(host.RowOf(1, "a"))), 1, nullptr);
    ASSERT_EQ(controller->draggingSourceContainer(), tree.Node("sub"));

    // Each proposal is answered inside a key event of the window, the keys held changing during
    // the drag: the event names the window and carries the keys.
    TQORef<RVDragProbeView> probe =
        AdoptQORef(static_cast<RVDragProbeView*>((new RVDragProbeView)->initWithFrame({{0, 0}, {20, 20}})));
    host.window()->contentView()->addSubview(probe.get());
    ASSERT_TRUE(host.window()->makeFirstResponder(probe.get()));
    auto validate = [&](QOInteger proposedRow, QOInteger proposedColumn, QOEventModifierFlags flags) {
        QODragOperation answer = QODragOperationNone;
        probe->onDrag = [&] {
            QOInteger row = proposedRow, column = proposedColumn;
            QOBrowserDropOperation operation = QOBrowserDropOn;
            answer = controller->browser_validateDrop_proposedRow_column_dropOperation(view, info.get(), &row,
                                                                                       &column, &operation);
        };
        QOApp->sendEvent(toolkittest::Key(0, flags, host.window(), QOEventTypeFlagsChanged));
        probe->onDrag = nullptr;
        return answer;
    };
    // The drop is a move wherever it lands, before the keys are looked at.
    ASSERT_EQ(validate(host.RowOf(1, "folder"), 1, 0), QODragOperationMove);

    struct Case {
        const char* what;
        QOInteger row;
        QOInteger column;
        QOEventModifierFlags flags;
        QODragOperation operation;
    };
    const QOInteger fileRow = host.RowOf(1, "b");
    const std::vector<Case> cases = {
        {"below the last row of the source column, no keys", 99, 1, 0, QODragOperationNone},
        {"on a file of the source column, falling back to its folder", fileRow, 1, 0, QODragOperationNone},
        {"the source folder with Option alone", 99, 1, QOEventModifierFlagOption, QODragOperationCopy},
        {"the source folder with Command alone", 99, 1, QOEventModifierFlagCommand, QODragOperationMove},
        {"a folder row of the source column", host.RowOf(1, "folder"), 1, 0, QODragOperationMove},
        {"the column before, another folder", 99, 0, 0, QODragOperationMove},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(validate(each.row, each.column, each.flags), each.operation);
    }

    // Once the drag ended, its folder is no source any more.
    controller->draggingSession_endedAtPoint_operation(nullptr, {0, 0}, QODragOperationNone);
    EXPECT_FALSE(controller->draggingSourceContainer());
    EXPECT_EQ(validate(99, 1, 0), QODragOperationMove);
    QOApp->sendEvent(toolkittest::Key(0, 0, host.window(), QOEventTypeFlagsChanged));
    RV_TDragAndDrop::SetCurrentDropOperationForTesting(nullptr);
    probe->removeFromSuperview();
}

// Right-clicks: on a selected row the menu is for the selection, on another row for that row's
// item only.
TEST(ColumnChanges, ARightClickOnASelectedRowIsForTheSelectionAndOnAnotherRowForItsItem) {
    ColumnChangesScene scene;
    ASSERT_TRUE(scene.Open(true));
    ColumnChangesHost& host = *scene.host;
    auto* controller = host.controller();
    RV_TBrowserTableView* table = host.Table(1);
    ASSERT_NE(table, nullptr);
    QOMutableIndexSet* both = QOMutableIndexSet::indexSet();
    both->addIndex(static_cast<QOUInteger>(host.RowOf(1, "a")));
    both->addIndex(static_cast<QOUInteger>(host.RowOf(1, "b")));
    controller->setSelectedItems_inColumn_byExtendingSelection(both, 1, false);
    TQORef<RV_TContextMenu> menu = AdoptQORef(static_cast<RV_TContextMenu*>((new RV_TContextMenu)->initWithTitle(QOSTR(""))));
    menu->_setDelegateObject(controller);
    table->setMenu(menu.get());

    struct Case {
        const char* what;
        const char* clicked;
        std::vector<std::string> nodes;
    };
    const std::vector<Case> cases = {
        {"a selected row", "b", {"a", "b"}},
        {"an unselected row", "c", {"c"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const QORect rect = table->rectOfRow(host.RowOf(1, each.clicked));
        const QOPoint at = table->convertPoint_toView({rect.origin.x + 30, rect.origin.y + rect.size.height / 2},
                                                      nullptr);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeRightMouseDown, at, host.window()));
        host.SpinUntil([] { return true; }, 0);
        ASSERT_GT(menu->configurationCount(), 0u);
        std::vector<std::string> names;
        for (const TRENode& node : menu->configuredNodes()) names.push_back(node.Name().StringRef()->utf8());
        EXPECT_EQ(names, each.nodes);
    }
}
