// The list view's test harness: a container that answers as a list's container must, an outline
// that records the row operations it is asked for, and a host that shows a list view controller
// on a real folder in an offscreen window, over the real data source.
//
//     rovantest::ListViewHost host(folder);            // not grouped, by name, ascending
//     ASSERT_TRUE(host.OpenAndWait());
//     EXPECT_EQ(host.RowNodes(), host.ExpectedRowNodes());
//
// - ListFixtureContainer: TestBrowserContainerController whose sort answers follow the folder's
//   view settings as a window's container does (the direction from "listViewSortOrderAscending";
//   folders first for 'dnam' with preference 171 on, for 'kipl', and when grouped by kind), and
//   that records setTargetIsPopulated: (in `notices`) and setGroupBy: (`groupBySet`).
// - RecordingListView: an RV_TListView that records each insertion, removal, move, reload and
//   expansion the toolkit is asked for (with the animation options and the duration of the
//   animation group around it), then performs it.
// - RVTestListViewController: the list view controller loading its views with a recording
//   outline ("RovanTestRecordingListView", the real builder with RecordingListView); it can hold
//   the data source's change lists, and the slices of a first population, back for the test to
//   apply.
// - ListViewHost: window, layout manager, browser view box, container, data source and
//   controller, built and torn down as the window container does.
//
// Main thread only. No gtest here.
#pragma once

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "support/TestBrowserContainerController.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rovantest {

class ListFixtureContainer : public TestBrowserContainerController {
    QO_CLASS(ListFixtureContainer, TestBrowserContainerController)
public:
    // Each grouping the list asked for, in order; the answer to groupBy follows the last.
    std::vector<TGroupBy> groupBySet;
    void setGroupBy(TGroupBy groupBy);

    // The test's answer when set, else the rules above.
    bool shouldSortInIncreasingOrderForSortBy(TSortBy sortBy) const override;
    bool shouldSortFoldersFirstForSortBy_groupBy(TSortBy sortBy, TGroupBy groupBy) const override;

protected:
    ~ListFixtureContainer() override = default;
};

TQORef<ListFixtureContainer> MakeListFixtureContainer();

class RecordingListView : public RV_TListView {
    QO_CLASS(RecordingListView, RV_TListView)
public:
    enum class Kind { Insert, Remove, Move, ReloadItem, ReloadData, Expand, Reorder, ReorderInGivenOrder };
    struct Op {
        Kind kind;
        // Insert, remove: the indexes; move: from and to; reload, expand: none.
        std::vector<int64_t> indexes;
        // The parent's node (insert, remove, move) or the item's (reload, expand, reorder); nil: the
        // root.
        TRENode node;
        QOTableViewAnimationOptions options = 0;
        // Reload with children, expand with children.
        bool children = false;
        // The duration of the animation group the call ran in.
        double duration = 0;
    };
    std::vector<Op> ops;
    // The operations of one kind.
    std::vector<Op> OpsOf(Kind kind) const;

    void insertItemsAtIndexes_inParent_withAnimation(QOIndexSet* indexes, QOObject* parent,
                                                     QOTableViewAnimationOptions options) override;
    void removeItemsAtIndexes_inParent_withAnimation(QOIndexSet* indexes, QOObject* parent,
                                                     QOTableViewAnimationOptions options) override;
    void moveItemAtIndex_inParent_toIndex_inParent(QOInteger fromIndex, QOObject* oldParent,
                                                   QOInteger toIndex, QOObject* newParent) override;
    void reloadItem_reloadChildren(QOObject* item, bool reloadChildren) override;
    void reorderChildrenOfItem(QOObject* item) override;
    // Recorded as ReorderInGivenOrder, the indexes being the item's own new order (its children's
    // old indexes; none when the caller gave none).
    void reorderChildrenOfItem_withChildOrders(QOObject* item, const ChildOrders& orders) override;
    void reloadData() override;
    void expandItem_expandChildren(QOObject* item, bool expandChildren) override;

protected:
    ~RecordingListView() override = default;
};

class RVTestListViewController : public RV_TListViewController {
    QO_CLASS(RVTestListViewController, RV_TListViewController)
public:
    const QOString* nibName() const override;
    RecordingListView* recordingOutline() const;

    // While holding, change lists of the data source are kept (in `held`) instead of applied, so
    // that a test applies them itself, as they are or edited.
    bool holdChanges = false;
    std::vector<TDataSourceChangeList> held;
    // Change lists applied so far (held ones not counted until applied).
    int appliedChangeLists = 0;
    // Runs after each applied change list.
    std::function<void()> afterChange;
    // The time spent applying change lists and population slices so far, and the longest single
    // application, in seconds (monotonic clock).
    double applySeconds = 0;
    double longestApplySeconds = 0;
    // The application that started a sliced first population (the rows' snapshot and what the
    // start made) or the first slice's turn after it, whichever took longer, in seconds: the
    // last population's so far.
    double openingApplySeconds = 0;
    // The outline's questions for a child of an item (`outlineView:child:ofItem:`) so far.
    long childQuestions = 0;
    QOObject* outlineView_child_ofItem(QOOutlineView* outline, QOInteger index, QOObject* item) override;
    void dataSourceChanged(const TDataSourceChangeList& changes) override;
    // While holding, a first-population slice whose turn comes is counted (in `dueSlices`) and
    // left for the test to apply (applyNextPopulationSlice).
    bool holdSlices = false;
    int dueSlices = 0;
    void populationSliceIsDue() override;
    // The node type-select's last answer asked to select (the nil node: none), and how many
    // answers came.
    TRENode typeSelectAnswer;
    int typeSelectAnswers = 0;
    void typeSelectNode(const TRENode& node) override;

protected:
    ~RVTestListViewController() override = default;
};

// A window set up as the browsers' test hosts set one up: titled and resizable on a white
// background, with a content view, the container's layout manager and the split view's container
// controller.
struct BrowserHostFrame {
    TQORef<QOWindow> window;
    TQORef<RV_TView> content;
    TQORef<RV_TContainerLayoutManager> manager;
    TQORef<RV_TBrowserViewContainerController> box;
};
BrowserHostFrame MakeBrowserHostFrame(const QORect& content);

class ListViewHost {
public:
    struct Options {
        TSortBy sortBy = 'dnam';
        bool ascending = true;
        TGroupBy groupBy = 0;
        // The window's content rectangle.
        QORect content = QORect{{100, 100}, {640, 400}};
        // The data source is handed over before the controller's view is loaded.
        bool dataSourceBeforeView = false;
    };

    explicit ListViewHost(const TRENode& folder);
    // `editSettings` edits the folder's view settings before the controller is made.
    ListViewHost(const TRENode& folder, const Options& options,
                 const std::function<void(RV_TNodeViewSettings*)>& editSettings = {});
    ~ListViewHost();
    ListViewHost(const ListViewHost&) = delete;
    ListViewHost& operator=(const ListViewHost&) = delete;

    // Opens the target (the data source starts listing it).
    void Open();
    // The data source has listed the target and is idle, and every change notification so far
    // has reached the controller.
    bool WaitPopulated(double seconds = 30.0);
    bool OpenAndWait(double seconds = 30.0) {
        Open();
        return WaitPopulated(seconds);
    }
    // Serves the main loop and the node events until the condition holds.
    static bool SpinUntil(const std::function<bool()>& condition, double seconds = 30.0);
    // Until the data source is idle and the main loop has nothing ready.
    bool WaitIdle(double seconds = 30.0);

    // The node of each outline row (the nil node for a row without one), in row order.
    TRENodeVector RowNodes() const;
    // The first row whose node has the name (-1 when none), and that row's node (nil when none).
    QOInteger RowOf(const std::string& name) const;
    TRENode NodeOf(const std::string& name) const;
    // Lays the window out, tiles the outline, draws and drains the main loop: every visible row
    // is realised.
    void Realise();
    // The rows the data source's state calls for: the header row's item and the sorted children
    // (not grouped), or each group node followed by its members (grouped); expanded subfolders
    // are not followed.
    TRENodeVector ExpectedRowNodes() const;
    // The mirror map's inconsistency with the outline ("" when they agree).
    std::string MirrorMapInconsistency() const;

    // As the window container ends a browser: unbind, close the target, tear down. Idempotent.
    void Close();

    const TRENode& folder() const { return fFolder; }
    QOWindow* window() const { return fWindow.get(); }
    ListFixtureContainer* container() const { return fContainer.get(); }
    RV_TNodeViewSettings* viewSettings() const { return fSettings.get(); }
    RV_TBrowserViewDataSource* dataSource() const { return fDataSource.get(); }
    RVTestListViewController* controller() const { return fController.get(); }
    RecordingListView* outline() const;

private:
    TRENode fFolder;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RV_TBrowserViewContainerController> fBox;
    TQORef<ListFixtureContainer> fContainer;
    TQORef<RV_TNodeViewSettings> fSettings;
    TQORef<RV_TBrowserViewDataSource> fDataSource;
    TQORef<RVTestListViewController> fController;
};

} // namespace rovantest
