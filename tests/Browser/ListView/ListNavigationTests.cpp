// The list view controller's disclosure questions, lookups, selection requests, selection filter
// and view state, on an outline whose tree the test sets (a header row over the folder's items,
// or group rows over their members), hosted by a controller whose other set-up is left out.

#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/ListView/TListDisclosure.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TCustomNode.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TThread.h"
#include "Shared/TOpenContainerManager.h"
#include "support/ListViewTestSupport.h"
#include "tests/Browser/BrowserViewControllerTestSupport.h"

#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using bvctest::MakeContainer;
using bvctest::TestContainer;
using nodetest::NodeAt;
using nodetest::VirtualNode;

// The outline gets this height for each row, so the 41 rows of the scrolling tests need at least
// 820 points against a view 300 high, and the last row starts out of sight.
constexpr double kRowHeight = 20;

// The controller under test. Its outline is a plain outline in a 400 × 300 scroll view whose
// tree is `tree` (the nil node's entry holds the root's children); the list's own set-up,
// change application and cells are left out, so only this file's members act on the rows.
class NavListController : public RV_TListViewController {
    QO_CLASS(NavListController, RV_TListViewController)
public:
    // An entry makes a node expandable, even with an empty vector; a node without one is a leaf.
    // The outline reads the map when it loads, so a change after Show needs another Show before
    // the rows follow.
    std::unordered_map<TRENode, TRENodeVector> tree;

    // Runs when view() is first asked for and builds the column, outline and scroll view by hand.
    // The members keep the outline and scroll view alive, and setBrowserView and setView hand the
    // finished views to the base classes.
    void loadView() override {
        TQORef<QOView> root = rvtabletest::MakeView(QORect{{0, 0}, {400, 300}});
        fScroll = rvtabletest::MakeView<QOScrollView>(QORect{{0, 0}, {400, 300}});
        fOutline = rvtabletest::MakeView<QOOutlineView>(QORect{{0, 0}, {400, 300}});
        TQORef<QOTableColumn> column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        column->setWidth(380);
        fOutline->addTableColumn(column.get());
        fOutline->setOutlineTableColumn(column.get());
        fOutline->setAllowsMultipleSelection(true);
        // The controller is both data source and delegate: the rows come from the overrides below,
        // while the questions about triangles and selection reach the list view controller's own
        // methods, which are what is tested.
        fOutline->setDataSource(this);
        fOutline->setDelegate(this);
        fScroll->setDocumentView(fOutline.get());
        root->addSubview(fScroll.get());
        setBrowserView(fOutline.get());
        setView(root.get());
    }
    // Names the class two levels up, so the list view controller's own version is bypassed while
    // the shared browser set-up still runs. A call to the direct base would bring the list's
    // set-up back.
    void configureView() override { RV_TBrowserViewController::configureView(); }
    void setDataSource(RV_TBrowserViewDataSource* dataSource) override {
        RV_TBrowserViewController::setDataSource(dataSource);
    }
    // Changes in the data source don't reach the rows, which come from the tree alone. Tests that
    // open folders therefore wait on the data source's child counts, not on new rows.
    void dataSourceChanged(const TDataSourceChangeList&) override {}

    // -- The outline's tree.
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        // Uses find and not the subscript: a subscript would insert an empty entry for a leaf, and
        // outlineView_isItemExpandable would then call that leaf expandable.
        auto found = tree.find(NodeOf(item));
        return found == tree.end() ? 0 : static_cast<QOInteger>(found->second.size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject* item) override {
        // A bad index throws from at() instead of reading past the vector. An item that has no
        // entry gets an empty vector here, so any index throws for it as well.
        return tree[NodeOf(item)].at(static_cast<size_t>(index)).GetRVNode();
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject* item) override {
        return tree.contains(NodeOf(item));
    }
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                           QOObject* item) override {
        // The item is its own value, so there is no separate model object to keep in step with the
        // tree.
        return item;
    }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView*, QOTableColumn*, QOObject*) override {
        return static_cast<QOTableCellView*>(
            (new QOTableCellView)->initWithFrame({{0, 0}, {100, kRowHeight}})->autorelease());
    }
    QOTableRowView* outlineView_rowViewForItem(QOOutlineView*, QOObject*) override { return nullptr; }
    double outlineView_heightOfRowByItem(QOOutlineView*, QOObject*) override { return kRowHeight; }
    void outlineView_didRemoveRowView_forRow(QOOutlineView*, QOTableRowView*, QOInteger) override {}
    bool outlineView_isGroupItem(QOOutlineView* outline, QOObject* item) override {
        // Asks the live grouping flag, so setGrouping alone changes the answer without a reload.
        // In an ungrouped list the level 0 row is the header row, which must not count as a group.
        return isGrouping() && outline->levelForItem(item) == 0;
    }

    // Shows the tree: grouped (no header row), or under the header row's item.
    void Show(bool grouped, const TRENode& header) {
        // The flag and the header item are set before the reload, so whatever the outline asks
        // while it rebuilds its rows is answered for the new mode.
        setGrouping(grouped);
        _fakeHeaderRowNode = header;
        fOutline->reloadData();
        Settle();
    }
    // The node needs a row of its own already, so parents are expanded before children: fHeader
    // first, then b. With a data source set, the expansion also opens the folder there.
    void Expand(const TRENode& node) {
        fOutline->expandItem(node.GetRVNode());
        Settle();
    }
    // Queued main loop work runs first because it may still change rows; the layout is then
    // brought up to date at once, so that rectOfRow and the triangle frames can be read straight
    // afterwards.
    void Settle() {
        rovantest::DrainMainRunLoop();
        fOutline->_tileIfNeeded();
    }

    QOOutlineView* Outline() const { return fOutline.get(); }
    QOScrollView* Scroll() const { return fScroll.get(); }
    // Gives out a reference so that a test can both read and seed the cached value. A value of -1
    // means the depth has to be worked out again on the next maximumDisclosedDepth.
    int64_t& CachedDepth() { return _cachedMaximumDepth; }
    const std::vector<std::pair<TRENode, TRENode>>& AliasPairs() const { return _disclosedAliasNodes; }

private:
    // A null item, or one that is not a node, becomes the nil node. The outline passes null for
    // its root, so the root finds its children under the tree's nil key.
    static TRENode NodeOf(QOObject* item) {
        RVNode* node = qo_cast<RVNode>(item);
        return node ? TRENode(node) : TRENode();
    }

    TQORef<QOScrollView> fScroll;
    TQORef<QOOutlineView> fOutline;
};

// Registers the cell view override under its toolkit selector name, so that a call made by
// selector reaches this class's method.
QO_DEFINE_CLASS(NavListController, RV_TListViewController)
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_END_CLASS

TRENode EmptyCustomNode() {
    return TCustomNode::MakeInstance<TEmptyCustomNode>().first;
}

// The point is in the view's own coordinates and is converted to the window's, which is what a
// mouse event carries. The view must already be in a window, since the window number is read from
// it.
QOEvent* MouseUpIn(QOView* view, QOPoint point) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeLeftMouseUp, view->convertPoint_toView(point, nullptr), 0, 0,
            view->window()->windowNumber(), nullptr, 0, 1, 0);
}

// A null set gives an empty vector, so the comparisons treat null and empty alike. Indexes come
// out in ascending order, whatever order they were added in.
std::vector<QOUInteger> Indexes(QOIndexSet* set) {
    std::vector<QOUInteger> out;
    if (set)
        for (QOUInteger i : *set)
            out.push_back(i);
    return out;
}

// The set is not owned by the caller and lives until the pool drains. Order and duplicates are
// lost: {3, 1, 1} reads back as {1, 3}.
QOIndexSet* IndexSet(const std::vector<QOUInteger>& indexes) {
    QOMutableIndexSet* set = QOMutableIndexSet::indexSet();
    for (QOUInteger i : indexes)
        set->addIndex(i);
    return set;
}

// Supplies nodes for real files in a temporary folder, a custom node to serve as the header row,
// and controllers that share one container, whose answers each test can replace.
class ListNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // b holds just bb, and bb just x.txt, so a test can tell that each folder has been read by
        // waiting for a child count of 1.
        fDir.tree({"a.txt", "b/", "b/bb/", "b/bb/x.txt", "c.txt"});
        fFolder = NodeAt(fDir.path());
        a = NodeAt(fDir / "a.txt");
        b = NodeAt(fDir / "b");
        bb = NodeAt(fDir / "b/bb");
        c = NodeAt(fDir / "c.txt");
        // Custom nodes are freed through the layer's release callback, which the node layer's
        // start installs; these tests do not start it.
        NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1);
        fHeader = EmptyCustomNode();
        fContainer = MakeContainer(fFolder);
    }
    // Controllers go first, while the data source they may still have folders open in is alive. A
    // test may have torn down its controller already, so aboutToTearDown can run twice on the same
    // one.
    void TearDown() override {
        for (auto& controller : fControllers)
            controller->aboutToTearDown();
        if (fDataSource) fDataSource->aboutToTearDown();
    }

    // The target and container are fixed at creation, and the call to view() forces loadView, so
    // the outline exists when this returns. The raw pointer stays good for the whole test because
    // fControllers keeps a reference.
    NavListController* Controller(const TRENode& target) {
        auto* made = new NavListController;
        TQORef<NavListController> controller = AdoptQORef(static_cast<NavListController*>(
            made->initWithTargetPath_containerLayoutManager_containerController({target}, nullptr,
                                                                                fContainer.get())));
        (void)controller->view();
        fControllers.push_back(controller);
        return controller.get();
    }
    // Row 0 the header row, then a, b (holding bb), c.
    NavListController* Flat() {
        // Only the header row shows at first. After Expand(fHeader) a, b and c are on rows 1, 2
        // and 3; after Expand(b) as well, bb takes row 3 and c moves to row 4.
        NavListController* controller = Controller(fFolder);
        controller->tree[TRENode()] = {fHeader};
        controller->tree[fHeader] = {a, b, c};
        controller->tree[b] = {bb};
        controller->Show(false, fHeader);
        return controller;
    }
    // Group rows g1 (a, b) and g2 (c).
    NavListController* Grouped() {
        NavListController* controller = Controller(fFolder);
        // Each call makes new group nodes and overwrites g1 and g2, so these names mean the groups
        // of the latest grouped list. With both expanded the rows are g1 0, a 1, b 2, g2 3, c 4; b
        // has no entry here and is a leaf.
        g1 = EmptyCustomNode();
        g2 = EmptyCustomNode();
        controller->tree[TRENode()] = {g1, g2};
        controller->tree[g1] = {a, b};
        controller->tree[g2] = {c};
        controller->Show(true, TRENode());
        return controller;
    }
    // Made on first use and then shared, so a test that never asks runs its controllers without a
    // data source.
    RV_TBrowserViewDataSource* DataSource() {
        if (!fDataSource) fDataSource = bvctest::MakeDataSource();
        return fDataSource.get();
    }

    // Declared first and so destroyed last: autoreleased events, sets and views outlive the
    // controllers and nodes below.
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    TRENode fFolder, a, b, bb, c, fHeader, g1, g2;
    TQORef<TestContainer> fContainer;
    TQORef<RV_TBrowserViewDataSource> fDataSource;
    // Declared last and so released first, before the data source, container and nodes that the
    // controllers refer to.
    std::vector<TQORef<NavListController>> fControllers;
};

// -- Disclosure

TEST_F(ListNavigationTest, DisclosureNeedsAnUngroupedNonSearchListAndSetsTheIndentation) {
    // Carries the container flag as well as the query flag, so it can be a list's target, and a
    // refusal comes from its being a search.
    const TRENode search = VirtualNode("search", kNodeIsQuery | kNodeIsContainer);
    struct Case {
        const char* what;
        bool grouped;
        TGroupBy groupBy;
        bool searchTarget;
        bool discloses;
    };
    // The third case has the grouping flag off but a group-by setting in the container: either one
    // alone is enough to rule disclosure out.
    const Case cases[] = {
        {"a plain list", false, 0, false, true},
        {"grouped", true, 'kipl', false, false},
        {"grouped by name", false, 'pnam', false, false},
        {"a search", false, 0, true, false},
    };
    for (const Case& k : cases) {
        // Set before the controller is made, so nothing it asks during creation or Show sees the
        // previous case's grouping.
        fContainer->answers.groupBy = k.groupBy;
        NavListController* controller = Controller(k.searchTarget ? search : fFolder);
        controller->tree[TRENode()] = {fHeader};
        controller->tree[fHeader] = {a, b};
        controller->tree[b] = {bb};
        controller->Show(k.grouped, k.grouped ? TRENode() : fHeader);
        controller->Expand(fHeader);
        // Comes after Show, because the indentation follows shouldDiscloseSubFolderContents, and
        // that depends on the grouping flag set there.
        controller->configureIndentation();
        EXPECT_EQ(controller->shouldDiscloseSubFolderContents(), k.discloses) << k.what;
        EXPECT_EQ(controller->Outline()->indentationPerLevel(), k.discloses ? 15 : 1) << k.what;
        // The toolkit asks the controller: a folder row shows its triangle only where folders
        // can be disclosed, the header row never.
        QOOutlineView* outline = controller->Outline();
        const QOInteger folderRow = outline->rowForItem(b.GetRVNode());
        // b is expected on row 2, after the first row and a. A missing item would give a negative
        // row, which must not be passed on to the frame question below.
        ASSERT_GE(folderRow, 0) << k.what;
        // An empty rectangle means no triangle. b has an entry in the tree and is expandable in
        // all four cases, so what removes the triangle is the controller's answer, not the data.
        EXPECT_EQ(QORectIsEmpty(outline->frameOfOutlineCellAtRow(folderRow)), !k.discloses) << k.what;
        EXPECT_TRUE(QORectIsEmpty(outline->frameOfOutlineCellAtRow(0))) << k.what;
        EXPECT_FALSE(controller->outlineView_shouldShowOutlineCellForItem(outline, fHeader.GetRVNode()))
            << k.what;
    }
}

TEST_F(ListNavigationTest, WhichRowsCanBeDisclosed) {
    fDir.symlink("link", fDir / "b");
    fDir.symlink("file-link", fDir / "a.txt");
    const TRENode link = NodeAt(fDir / "link");
    const TRENode fileLink = NodeAt(fDir / "file-link");
    const TRENode query = VirtualNode("query", kNodeIsQuery);
    const TRENode cloudLibrary = VirtualNode("library", kNodeIsCloudLibrary | kNodeIsContainer);
    const TRENode virtualAlias = VirtualNode("alias", kNodeIsAlias | kNodeIsContainer);

    // Both lists share fContainer, so an answer changed below applies to the two of them.
    NavListController* flat = Flat();
    NavListController* grouped = Grouped();
    struct Case {
        const char* what;
        NavListController* controller;
        TRENode node;
        bool disclosable;
    };
    // The alias is refused although it carries the container flag, while the symbolic link is
    // judged by what it points to: the link to b passes and the one to a.txt does not. The same
    // query node passes or fails by the list's grouping alone.
    const std::vector<Case> cases = {
        {"the header row's item", flat, fHeader, true},
        {"the target", flat, fFolder, true},
        {"a group row", grouped, g1, true},
        {"a folder", flat, b, true},
        {"a file", flat, a, false},
        {"a link to a folder (it discloses the folder)", flat, link, true},
        {"a link to a file", flat, fileLink, false},
        {"an alias", flat, virtualAlias, false},
        {"a search query in a plain list", flat, query, true},
        {"a search query in a grouped list", grouped, query, false},
        {"the nil node", flat, TRENode(), false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.controller->nodeCanBeDisclosed(k.node), k.disclosable) << k.what;

    // The container decides for folders and cloud libraries.
    fContainer->answers.canBrowseNode = [&](const TRENode& node) {
        return node != b && node != cloudLibrary;
    };
    EXPECT_FALSE(flat->nodeCanBeDisclosed(b));
    EXPECT_FALSE(flat->nodeCanBeDisclosed(cloudLibrary));
    // bb is still allowed while b, its parent, is refused: the container is asked about each node
    // by itself.
    EXPECT_TRUE(flat->nodeCanBeDisclosed(bb));
    fContainer->answers.canBrowseNode = [](const TRENode&) { return true; };
    EXPECT_TRUE(flat->nodeCanBeDisclosed(cloudLibrary));

    // Nothing inside a search result list is disclosed but the target and queries.
    NavListController* search = Controller(VirtualNode("search", kNodeIsQuery | kNodeIsContainer));
    // The container now says yes to every node, so this refusal comes from the list being a search
    // and not from the container.
    EXPECT_FALSE(search->nodeCanBeDisclosed(b));
    EXPECT_TRUE(search->nodeCanBeDisclosed(query));
}

TEST_F(ListNavigationTest, TheStoredDisclosedStateIsReadOnlyFromFolders) {
    fDir.symlink("link", fDir / "b");
    const TRENode link = NodeAt(fDir / "link");
    EXPECT_FALSE(IsNodeDisclosed(b)) << "never stored";
    // A result of 0 means the property was written; without that check a failed write would look
    // like a state that is not read.
    ASSERT_EQ(b.SetPropertyAsBool(kListDisclosedPropertyCode, true), 0);
    EXPECT_TRUE(IsNodeDisclosed(b));
    // The link leads to a folder whose state is now stored as true, so following it would answer
    // true. The question is answered for the link itself.
    EXPECT_FALSE(IsNodeDisclosed(link)) << "a link to a disclosed folder";
    ASSERT_EQ(b.SetPropertyAsBool(kListDisclosedPropertyCode, false), 0);
    EXPECT_FALSE(IsNodeDisclosed(b));
    (void)a.SetPropertyAsBool(kListDisclosedPropertyCode, true);
    // The result of the write is dropped on purpose: whether or not a file accepts the property,
    // the answer has to be false.
    EXPECT_FALSE(IsNodeDisclosed(a)) << "a file";
    EXPECT_FALSE(IsNodeDisclosed(TRENode()));
}

TEST_F(ListNavigationTest, OpeningAndClosingDisclosedFoldersFollowTheDataSource) {
    NavListController* controller = Flat();
    RV_TBrowserViewDataSource* dataSource = DataSource();
    // Set before the expansions, so that the folders they open are opened in this data source and
    // their children get read.
    controller->setDataSource(dataSource);
    controller->Expand(fHeader);
    controller->Expand(b);

    // Each expansion opened its row: the header row's item as the target, b as itself; the
    // depth follows each newly opened row.
    EXPECT_TRUE(controller->isContainerOpen(fFolder));
    EXPECT_FALSE(controller->isContainerOpen(fHeader));
    EXPECT_TRUE(controller->isContainerOpen(b));
    // The depth is the outline level of the deepest open folder. The header row is level 0, b
    // level 1 and bb level 2, which gives 1 here and 2 once bb is open.
    EXPECT_EQ(controller->maximumDisclosedDepth(), 1);
    // openContainers returns just the nodes this call opened, so a folder that is open already is
    // left out of the answer.
    EXPECT_TRUE(controller->openContainers({fHeader}).empty()) << "the target, open already";
    EXPECT_EQ(controller->openContainers({bb}), (TRENodeVector{bb}));
    EXPECT_EQ(controller->maximumDisclosedDepth(), 2);
    // The children are read in the background, so the test runs the main loop until both counts
    // arrive. The read lock must be held while the counts are read.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        StQOReadLock lock(dataSource);
        return dataSource->numberOfSortedChildrenForContainerNode(b) == 1 &&
               dataSource->numberOfSortedChildrenForContainerNode(bb) == 1;
    }));

    // Closing b closes its open subfolder too, deepest first, and leaves the target open; the
    // depth is worked out again from what stays open.
    EXPECT_EQ(controller->closeContainers({b}), (TRENodeVector{bb, b}));
    EXPECT_FALSE(controller->isContainerOpen(bb));
    EXPECT_FALSE(controller->isContainerOpen(b));
    EXPECT_TRUE(controller->isContainerOpen(fFolder));
    // Read before the next line, since maximumDisclosedDepth fills the cache again. It then finds
    // only the target open, at level 0, and answers 0.
    EXPECT_EQ(controller->CachedDepth(), -1);
    EXPECT_EQ(controller->maximumDisclosedDepth(), 0);
    EXPECT_TRUE(controller->closeContainers({}).empty());

    // A folder the outline does not show does not raise the depth.
    const TRENode hidden = NodeAt(fDir.dir("b/bb/hidden"));
    // Seeds a valid depth of 0. Left at -1, the next question would work the depth out afresh and
    // would not show whether opening the folder had raised it.
    controller->CachedDepth() = 0;
    controller->openContainers({hidden});
    EXPECT_EQ(controller->maximumDisclosedDepth(), 0);
    controller->closeContainers({hidden});
    // The answer follows what is open now: false for the folder closed just above, and true for
    // the target, also when it is named by the header row's item.
    EXPECT_FALSE(controller->shouldCloseContainer(hidden)) << "no longer open";
    EXPECT_TRUE(controller->shouldCloseContainer(fFolder));
    EXPECT_TRUE(controller->shouldCloseContainer(fHeader));

    // Closing the target closes every folder open below it, deepest first, however few of its
    // rows are open folders (the target itself has two uses here: the data source's and the
    // header row's); with none open below it, the target alone.
    controller->openContainers({b});
    controller->openContainers({bb});
    EXPECT_EQ(controller->closeContainers({fFolder}), (TRENodeVector{bb, b}));
    EXPECT_FALSE(controller->isContainerOpen(b));
    EXPECT_FALSE(controller->isContainerOpen(bb));
    EXPECT_TRUE(controller->isContainerOpen(fFolder));
    EXPECT_EQ(controller->closeContainers({fFolder}), (TRENodeVector{fFolder}));
}

TEST_F(ListNavigationTest, CloudLibraryFoldersMapToTheFolderTheDataSourceOpened) {
    NavListController* controller = Flat();
    // A cloud-library node resolves to itself here (no alias behind it): it is opened as it
    // stands, and no pair is kept.
    const TRENode library = VirtualNode("library", kNodeIsCloudLibrary | kNodeIsContainer);
    EXPECT_EQ(controller->openContainers({library}), (TRENodeVector{library}));
    EXPECT_TRUE(controller->AliasPairs().empty());
    EXPECT_EQ(controller->splitNodeGetDatasourceIdentity(library), library);
    EXPECT_EQ(controller->closeContainers({library}), (TRENodeVector{library}));

    // The identity mapping of the outline's items.
    EXPECT_EQ(controller->outlineNodeFromRVNode(nullptr), fFolder);
    EXPECT_EQ(controller->outlineNodeFromRVNode(fHeader.GetRVNode()), fFolder);
    EXPECT_EQ(controller->outlineNodeFromRVNode(b.GetRVNode()), b);
    EXPECT_EQ(controller->splitNodeGetBrowserIdentity(b), b);
}

// -- Lookups

TEST_F(ListNavigationTest, LookupsFollowTheOutlinesRows) {
    NavListController* controller = Flat();
    controller->Expand(fHeader);
    // The header row and its three children; bb has no row while b is closed.
    ASSERT_EQ(controller->Outline()->numberOfRows(), 4);
    struct Case {
        const char* what;
        TRENode node;
        int64_t row;
    };
    // The target is not found although the header row stands for it: indexForNode looks for the
    // node as given and does not map it to the header's item.
    const Case cases[] = {
        {"header", fHeader, 0},
        {"a", a, 1},
        {"b", b, 2},
        {"c", c, 3},
        {"inside a closed folder", bb, kBrowserViewNodeNotFound},
        {"not listed", fFolder, kBrowserViewNodeNotFound},
        {"nil", TRENode(), kBrowserViewNodeNotFound},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(controller->indexForNode(k.node), k.row) << k.what;
        EXPECT_EQ(controller->containsNode(k.node), k.row != kBrowserViewNodeNotFound) << k.what;
        if (k.row != kBrowserViewNodeNotFound) {
            EXPECT_EQ(controller->nodeAtIndex(k.row), k.node) << k.what;
        }
    }
    // Rows run from 0 to 3, so -1 and 4 lie just outside at either end and give the nil node.
    EXPECT_EQ(controller->nodeAtIndex(-1), TRENode());
    EXPECT_EQ(controller->nodeAtIndex(4), TRENode());
    EXPECT_TRUE(controller->isFakeHeaderNode(fHeader));
    // The nil node must not pass for the header, or code that asks about an empty spot would take
    // it for row 0.
    EXPECT_FALSE(controller->isFakeHeaderNode(TRENode()));
    EXPECT_EQ(controller->itemCount(), 3u);

    controller->Expand(b);
    // bb comes in right below b and pushes c from row 3 to row 4. Five rows less the header row
    // give the count of 4.
    EXPECT_EQ(controller->indexForNode(bb), 3);
    EXPECT_EQ(controller->indexForNode(c), 4);
    EXPECT_EQ(controller->itemCount(), 4u);

    // A point on a row finds its node; below the last row, the target only when asked for.
    const QORect row2 = controller->Outline()->rectOfRow(2);
    EXPECT_EQ(controller->nodeAtPoint_includeTarget({10, QORectGetMidY(row2)}, false), b);
    // Thirty points under the last of five rows is still well inside the 300 point view, so the
    // point falls on the outline's empty part.
    const QOPoint below{10, QORectGetMaxY(controller->Outline()->rectOfRow(4)) + 30};
    EXPECT_EQ(controller->nodeAtPoint_includeTarget(below, true), fFolder);
    EXPECT_EQ(controller->nodeAtPoint_includeTarget(below, false), TRENode());
}

TEST_F(ListNavigationTest, ItemCountLeavesOutTheHeaderRowAndIsNeverNegative) {
    NavListController* empty = Controller(fFolder);
    // There is no header row to subtract yet. Taking one from zero rows would wrap round in the
    // unsigned count to a huge number.
    EXPECT_EQ(empty->itemCount(), 0u) << "nothing shown yet";
    empty->tree[TRENode()] = {fHeader};
    empty->Show(false, fHeader);
    ASSERT_EQ(empty->Outline()->numberOfRows(), 1);
    EXPECT_EQ(empty->itemCount(), 0u) << "the header row alone";
}

TEST_F(ListNavigationTest, GroupedListsLookUpTheHeaderItemLikeAnyNode) {
    NavListController* controller = Grouped();
    controller->Expand(g1);
    controller->Expand(g2);
    // Made while the list was not grouped, the header row's item is no longer row 0.
    controller->setGrouping(false);
    // This header item never enters the tree, so it has no row at all. In an ungrouped list the
    // header is known to be row 0; here that shortcut would give a wrong answer.
    const TRENode header = EmptyCustomNode();
    controller->Show(false, header);
    // The reload in Show rebuilt the rows, so both groups are expanded again before their members
    // are looked up.
    controller->Expand(g1);
    controller->Expand(g2);
    // Changes the flag alone. The rows and the header item set by Show stay, which leaves a
    // grouped list that still has a header item.
    controller->setGrouping(true);
    EXPECT_EQ(controller->indexForNode(header), kBrowserViewNodeNotFound);
    EXPECT_EQ(controller->indexForNode(g1), 0);
    // The expected rows are g1 0, a 1, b 2, g2 3 and c 4.
    EXPECT_EQ(controller->indexForNode(a), 1);
    EXPECT_EQ(controller->indexForNode(g2), 3);
    EXPECT_EQ(controller->indexForNode(c), 4);
}

// -- Selection requests

TEST_F(ListNavigationTest, SelectionRequests) {
    NavListController* controller = Flat();
    controller->Expand(fHeader);
    // A real file inside the folder, but absent from the tree, so the outline has no row for it.
    const TRENode stranger = NodeAt(fDir.file("elsewhere.txt"));
    struct Step {
        const char* what;
        TRENodeVector nodes;
        bool extend;
        std::vector<QOUInteger> rows;
    };
    // The steps build on each other, so their order matters: {1, 3} extended by b on row 2 gives
    // {1, 2, 3}. Nodes without a row are dropped, and a request in which none has a row clears the
    // selection even when extending.
    const Step steps[] = {
        {"select two", {a, c}, false, {1, 3}},  {"extend by one", {b}, true, {1, 2, 3}},
        {"replace", {b, stranger}, false, {2}}, {"none has a row, extending", {stranger}, true, {}},
        {"again", {a, b}, false, {1, 2}},       {"nothing at all", {}, false, {}},
    };
    for (const Step& step : steps) {
        controller->setSelectedNodes_byExtendingSelection(step.nodes, step.extend);
        EXPECT_EQ(Indexes(controller->Outline()->selectedRowIndexes()), step.rows) << step.what;
        EXPECT_EQ(controller->selectedNodesCount(), step.rows.size()) << step.what;
    }

    controller->setSelectedNodes_byExtendingSelection({a, b, c}, false);
    EXPECT_TRUE(controller->nodeIsSelected(b));
    EXPECT_FALSE(controller->nodeIsSelected(fHeader));
    EXPECT_FALSE(controller->nodeIsSelected(stranger));
    TRENodeVector nodes;
    // The limit applies to the nodes handed out, not to the count: three rows are selected, so the
    // answer is 3, while the vector gets the first two in row order.
    EXPECT_EQ(controller->getSelectedNodesFromView_upTo(nodes, 2), 3u);
    EXPECT_EQ(nodes, (TRENodeVector{a, b}));
    // Nodes without a row are skipped, and the order asked for does not matter: c and a give rows
    // 1 and 3.
    EXPECT_EQ(Indexes(controller->indexSetForNodes({c, stranger, a})), (std::vector<QOUInteger>{1, 3}));

    controller->deselectAllNodes();
    EXPECT_EQ(controller->selectedNodesCount(), 0u);
    EXPECT_FALSE(controller->nodeIsSelected(b));
}

TEST_F(ListNavigationTest, RevealingSelectsWhatTheFilterAllowsAndScrollsToIt) {
    NavListController* controller = Controller(fFolder);
    // files[i] is on row i + 1, after the header row, so files[39] is row 40 and files[2] is row
    // 3.
    TRENodeVector files;
    for (int i = 0; i < 40; ++i)
        files.push_back(NodeAt(fDir.file("f" + std::to_string(100 + i))));
    controller->tree[TRENode()] = {fHeader};
    controller->tree[fHeader] = files;
    controller->Show(false, fHeader);
    controller->Expand(fHeader);
    QOOutlineView* outline = controller->Outline();
    ASSERT_EQ(outline->numberOfRows(), 41);
    // The clip view's bounds are the outline's visible part (the outline is the document view).
    auto visible = [&](QOInteger row) {
        return QORectContainsRect(controller->Scroll()->contentView()->bounds(), outline->rectOfRow(row));
    };
    // Checked first, because finding row 40 visible later proves nothing unless it was out of view
    // before.
    ASSERT_FALSE(visible(40));

    // One node: selected and scrolled to.
    controller->revealNodes_select({files[39]}, true);
    EXPECT_EQ(Indexes(outline->selectedRowIndexes()), (std::vector<QOUInteger>{40}));
    EXPECT_TRUE(visible(40));
    // Revealing a node counts as the user having interacted with the view, even though the request
    // came from code.
    EXPECT_TRUE(controller->userHasInteractedWithView());

    // A dimmed node is not selected; the selection stays as it was.
    fContainer->answers.nodeIsDimmed = [&](const TRENode& node) { return node == files[2]; };
    controller->revealNodes_select({files[2]}, true);
    EXPECT_EQ(Indexes(outline->selectedRowIndexes()), (std::vector<QOUInteger>{40}));

    // Several nodes without selecting: the selection is left, the rows are brought into view.
    controller->revealNodes_select({files[0], files[4]}, false);
    EXPECT_EQ(Indexes(outline->selectedRowIndexes()), (std::vector<QOUInteger>{40}));
    // The list was scrolled to its end, so both rows were out of view. Rows 1 to 5 take up about
    // 100 points and fit in the view together.
    EXPECT_TRUE(visible(1));
    EXPECT_TRUE(visible(5));

    // Selecting several: the dimmed one is left out.
    controller->revealNodes_select({files[1], files[2], files[3]}, true);
    // The nodes are on rows 2, 3 and 4, and files[2] on row 3 is still dimmed.
    EXPECT_EQ(Indexes(outline->selectedRowIndexes()), (std::vector<QOUInteger>{2, 4}));
}

// -- The selection filter

TEST_F(ListNavigationTest, TheSelectionFilterRefusesTheHeaderRowDimmedRowsAndGroupRows) {
    NavListController* flat = Flat();
    flat->Expand(fHeader);
    NavListController* grouped = Grouped();
    grouped->Expand(g1);
    grouped->Expand(g2);
    ASSERT_EQ(grouped->Outline()->numberOfRows(), 5); // g1 a b g2 c

    // The rows in current are selected first, then the filter is asked about proposed. A nil
    // dimmed or unselectable node means that the case has none.
    struct Case {
        const char* what;
        NavListController* controller;
        std::vector<QOUInteger> current, proposed;
        bool multiple;
        TRENode dimmed, unselectable;
        std::vector<QOUInteger> answer;
    };
    // Two kinds of refusal differ. The header row alone answers with an empty set, as an empty
    // proposal does, which clears the selection. A dimmed row, a group row or a row past the end
    // answers with the current selection: with row 3 selected and a dimmed, proposing row 1 gives
    // {3}.
    const std::vector<Case> cases = {
        {"a click on the header row selects nothing", flat, {2}, {0}, true, {}, {}, {}},
        {"a drag from the header row keeps its other rows", flat, {}, {0, 1, 2}, true, {}, {}, {1, 2}},
        {"one dimmed row leaves the selection", flat, {3}, {1}, true, a, {}, {3}},
        {"dimmed rows are skipped", flat, {}, {1, 2, 3}, true, b, {}, {1, 3}},
        {"a proposal with a gap keeps it", flat, {}, {1, 3}, true, {}, {}, {1, 3}},
        {"several: a row that may not be selected is skipped", flat, {}, {1, 2}, true, {}, a, {2}},
        {"one row is not asked whether it may be selected", flat, {}, {1}, true, {}, a, {1}},
        {"single selection takes the first selectable", flat, {}, {1, 2, 3}, false, a, {}, {2}},
        {"rows past the end are skipped", flat, {1}, {9}, true, {}, {}, {1}},
        {"an empty proposal", flat, {1}, {}, true, {}, {}, {}},
        {"grouped: across a group row", grouped, {}, {2, 3, 4}, true, {}, {}, {2, 4}},
        {"grouped: row 0 is a group row", grouped, {4}, {0}, true, {}, {}, {4}},
        {"grouped: a member at row 1", grouped, {}, {1}, true, {}, {}, {1}},
    };
    for (const Case& k : cases) {
        fContainer->answers.allowsMultipleSelection = k.multiple;
        // The test for a nil node matters: in cases without a dimmed node k.dimmed is nil, and a
        // nil node would otherwise compare equal and count as dimmed.
        fContainer->answers.nodeIsDimmed = [&](const TRENode& node) { return node && node == k.dimmed; };
        fContainer->answers.canSelectNode = [&](const TRENode& node) {
            return !node || node != k.unselectable;
        };
        QOOutlineView* outline = k.controller->Outline();
        outline->selectRowIndexes_byExtendingSelection(IndexSet(k.current), false);
        // The filter is called directly, so its answer is compared before any selection is changed
        // by it.
        EXPECT_EQ(Indexes(k.controller->outlineView_selectionIndexesForProposedSelection(
                      outline, IndexSet(k.proposed))),
                  k.answer)
            << k.what;
    }

    // The header row passes this question although the filter above refuses it; of these four
    // rows, just the group row is turned down. The container's answers are those of the last case,
    // with nothing dimmed or barred.
    EXPECT_TRUE(flat->outlineView_shouldSelectItem(flat->Outline(), fHeader.GetRVNode()));
    EXPECT_TRUE(flat->outlineView_shouldSelectItem(flat->Outline(), a.GetRVNode()));
    EXPECT_FALSE(grouped->outlineView_shouldSelectItem(grouped->Outline(), g1.GetRVNode()));
    EXPECT_TRUE(grouped->outlineView_shouldSelectItem(grouped->Outline(), c.GetRVNode()));
}

TEST_F(ListNavigationTest, ClicksGoThroughTheFilter) {
    fContainer->answers.nodeIsDimmed = [&](const TRENode& node) { return node == c; };
    NavListController* controller = Flat();
    controller->Expand(fHeader);
    // The clicks need a real window: each event carries a window number, and the point is
    // converted to that window's coordinates.
    TQORef<QOWindow> window = rvtabletest::MakeWindow({{100, 100}, {400, 300}});
    window->contentView()->addSubview(controller->view());
    window->makeKeyAndOrderFront(nullptr);
    controller->Settle();
    QOOutlineView* outline = controller->Outline();
    auto click = [&](QOInteger row) {
        const QOPoint at{30, QORectGetMidY(outline->rectOfRow(row))};
        // Through the application's dispatch, as a click comes.
        QOApp->postEvent_atStart(rvtabletest::MouseDownIn(outline, at), false);
        // Queued behind the mouse down before the loop runs, so tracking that starts on the press
        // and waits for the release finds it and ends.
        QOApp->postEvent_atStart(MouseUpIn(outline, at), false);
        // An empty queue means both events have been taken out; Settle then lets the work they
        // caused finish before the selection is read.
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
        controller->Settle();
    };
    click(1);
    EXPECT_EQ(Indexes(outline->selectedRowIndexes()), (std::vector<QOUInteger>{1}));
    click(3); // dimmed
    EXPECT_EQ(Indexes(outline->selectedRowIndexes()), (std::vector<QOUInteger>{1}));
    // Row 1 is still selected from the first click, so the empty result shows that this click
    // cleared it, unlike the dimmed row, which left it alone.
    click(0); // the header row
    EXPECT_EQ(Indexes(outline->selectedRowIndexes()), (std::vector<QOUInteger>{}));
    window->orderOut(nullptr);
}

// -- View state

TEST_F(ListNavigationTest, TheScrollOriginMakesTheRoundTrip) {
    NavListController* controller = Controller(fFolder);
    TRENodeVector files;
    for (int i = 0; i < 40; ++i)
        files.push_back(NodeAt(fDir.file("f" + std::to_string(100 + i))));
    controller->tree[TRENode()] = {fHeader};
    controller->tree[fHeader] = files;
    controller->Show(false, fHeader);
    controller->Expand(fHeader);
    // The 41 rows are at least 820 points tall in a 300 point view, so 200 is within the range
    // that can be scrolled to and is not cut back.
    controller->Scroll()->contentView()->scrollToPoint({0, 200});
    controller->Scroll()->reflectScrolledClipView(controller->Scroll()->contentView());

    QODictionary* state = controller->browserViewState();
    ASSERT_EQ(state->count(), 1u);
    const QOString* text = qo_cast<QOString>(state->objectForKey(QOSTR("ListViewScrollOrigin")));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf8(), "{0, 200}");

    NavListController* restored = Controller(fFolder);
    restored->restoreBrowserViewState(state);
    // This list has shown no rows yet, so the restored origin is remembered as given and not
    // limited by the height of its content.
    EXPECT_EQ(restored->scrollPosition().x, 0);
    EXPECT_EQ(restored->scrollPosition().y, 200);

    // The view settings keep it too, but not for a search.
    controller->saveScrollPosition();
    EXPECT_EQ(controller->viewSettings()->listViewScrollPosition().y, 200);
    // Clears the saved value, so that a 200 read further down could come only from the search's
    // own save.
    controller->viewSettings()->setListViewScrollPosition({0, 0});
    // The last controller at this point is the restored one; the search list is made on the next
    // line.
    fControllers.back()->setScrollPosition({0, 0});
    NavListController* search = Controller(VirtualNode("search", kNodeIsQuery | kNodeIsContainer));
    search->saveScrollPosition();
    EXPECT_EQ(search->viewSettings()->listViewScrollPosition().y, 0);
}

TEST_F(ListNavigationTest, MalformedScrollOriginsAreIgnored) {
    NavListController* controller = Controller(fFolder);
    // Neither coordinate is zero, and the point is put back before each case, so an ignored entry
    // can be told from one that was read as {0, 0}.
    const QOPoint kept{5, 7};
    struct Case {
        const char* what;
        QOObject* value; // null: no entry
        bool applies;
        QOPoint point;
    };
    // An entry applies only if the whole text is one pair of finite numbers. Extra spaces, signs
    // and fractions are fine, but a third number or trailing text spoils it. Text such as nan and
    // inf can parse as a number and is still refused.
    const Case cases[] = {
        {"no entry", nullptr, false, {}},
        {"a number", QONumber::numberWithInt(3), false, {}},
        {"garbage", QOSTR("garbage"), false, {}},
        {"empty", QOSTR(""), false, {}},
        {"one number", QOSTR("{12}"), false, {}},
        {"three numbers", QOSTR("{1, 2, 3}"), false, {}},
        {"not a number", QOSTR("{1, nan}"), false, {}},
        {"infinite", QOSTR("{inf, 0}"), false, {}},
        {"trailing text", QOSTR("{1, 2} and more"), false, {}},
        {"spaced", QOSTR("{ 10 ,  20 }"), true, {10, 20}},
        {"negative and fractional", QOSTR("{-3, 4.5}"), true, {-3, 4.5}},
    };
    for (const Case& k : cases) {
        controller->setScrollPosition(kept);
        QOMutableDictionary* state = QOMutableDictionary::dictionary();
        if (k.value) state->setObject_forKey(k.value, QOSTR("ListViewScrollOrigin"));
        controller->restoreBrowserViewState(state);
        const QOPoint expected = k.applies ? k.point : kept;
        EXPECT_EQ(controller->scrollPosition().x, expected.x) << k.what;
        EXPECT_EQ(controller->scrollPosition().y, expected.y) << k.what;
    }
    controller->setScrollPosition(kept);
    // A null state is handled like a dictionary without the entry: the position stays.
    controller->restoreBrowserViewState(nullptr);
    EXPECT_EQ(controller->scrollPosition().y, kept.y);
}

// -- Tear-down

TEST_F(ListNavigationTest, TearDownLetsGoOfTheOutlineAndClosesTheTargetWithItsOpenFolders) {
    NavListController* controller = Flat();
    RV_TBrowserViewDataSource* dataSource = DataSource();
    controller->setDataSource(dataSource);
    // Opens the folders without expanding any rows. The header's item is mapped to the target,
    // which is why the wait below asks for the three children of fFolder.
    controller->openContainers({fHeader, b});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        StQOReadLock lock(dataSource);
        return dataSource->numberOfSortedChildrenForContainerNode(fFolder) == 3 &&
               dataSource->numberOfSortedChildrenForContainerNode(b) == 1;
    }));
    // The manager keeps a use count for each open folder, and a folder it does not list counts as
    // 0.
    auto managerCount = [](const TRENode& node) {
        const TOpenContainerManager::OpenContainers open =
            TOpenContainerManager::Instance()->GetOpenContainers();
        auto found = open.find(node);
        return found == open.end() ? 0 : found->second;
    };
    // Checked before the tear-down, so the zeros afterwards show that the tear-down gave these
    // uses back.
    ASSERT_EQ(managerCount(fFolder), 1);
    ASSERT_EQ(managerCount(b), 1);
    QOOutlineView* outline = controller->Outline();
    controller->aboutToTearDown();
    // The outline is still held by the test's controller class and could ask again, so it must not
    // keep pointing at a controller that is being taken apart.
    EXPECT_EQ(outline->delegate(), nullptr);
    EXPECT_EQ(outline->dataSource(), nullptr);
    EXPECT_EQ(managerCount(fFolder), 0);
    EXPECT_EQ(managerCount(b), 0);
    EXPECT_TRUE(controller->isTornDown());

    // Grouped, the target is the container's to close.
    NavListController* grouped = Grouped();
    grouped->openContainers({fFolder});
    grouped->aboutToTearDown();
    EXPECT_EQ(managerCount(fFolder), 1);
    // The manager is shared by the whole process, so the test gives back the use that the grouped
    // list left; otherwise the count would carry over into later tests.
    TOpenContainerManager::Instance()->CloseContainer(fFolder);
}

// -- On a real list over a folder

class HostedListNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        fDir.tree({"a.txt", "b/", "b/x.txt", "c.txt", "d.txt"});
        fFolder = NodeAt(fDir.path());
        b = NodeAt(fDir / "b");
    }
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    TRENode fFolder, b;
};

TEST_F(HostedListNavigationTest, LookupsSelectionAndTrianglesOfAPopulatedList) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    QOOutlineView* outline = host.outline();
    const TRENodeVector rows = host.RowNodes();
    // The header row and the folder's four items; b is closed, so x.txt has no row.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(controller->indexForNode(controller->fakeHeaderRowNode()), 0);
    for (size_t row = 1; row < rows.size(); ++row) {
        EXPECT_EQ(controller->indexForNode(rows[row]), int64_t(row));
        EXPECT_EQ(controller->nodeAtIndex(int64_t(row)), rows[row]);
    }
    EXPECT_EQ(controller->itemCount(), 4u);
    EXPECT_TRUE(QORectIsEmpty(outline->frameOfOutlineCellAtRow(0))) << "the header row";
    // The row of b is looked up rather than assumed.
    EXPECT_FALSE(QORectIsEmpty(outline->frameOfOutlineCellAtRow(controller->indexForNode(b)))) << "a folder";
    EXPECT_TRUE(QORectIsEmpty(outline->frameOfOutlineCellAtRow(1))) << "a file";

    // The base controller's selection requests land on the rows; the selection counts follow.
    controller->selectNodesNowOrLater({rows[4], rows[1]});
    ASSERT_TRUE(host.SpinUntil([&] { return controller->selectedNodesCount() == 2; }));
    EXPECT_TRUE(controller->nodeIsSelected(rows[1]));
    EXPECT_FALSE(controller->nodeIsSelected(rows[2]));
    TRENodeVector selected;
    EXPECT_EQ(controller->getSelectedNodes(selected), 2u);
    // Observers read the count by its key.
    QONumber* count = qo_cast<QONumber>(controller->valueForKey(QOSTR("selectedNodesCount")));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->longLongValue(), 2);
    controller->deselectAllNodes();
    EXPECT_EQ(controller->selectedNodesCount(), 0u);
}

TEST_F(HostedListNavigationTest, GroupedListsCountItemsWithoutTheirGroupRowsAndNeverSelectThem) {
    rovantest::ListViewHost::Options options;
    options.groupBy = 'kind';
    rovantest::ListViewHost host(fFolder, options);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    QOOutlineView* outline = host.outline();
    ASSERT_TRUE(controller->isGrouping());
    const QOInteger rowCount = outline->numberOfRows();
    QOInteger groupRows = 0;
    // Group rows are the rows at level 0; their members are at level 1.
    for (QOInteger row = 0; row < rowCount; ++row)
        if (outline->levelForRow(row) == 0) ++groupRows;
    // Without at least one group row, the comparisons below would hold for a list that does not
    // leave group rows out.
    ASSERT_GT(groupRows, 0);
    EXPECT_EQ(controller->itemCount(), uint64_t(rowCount - groupRows));
    EXPECT_FALSE(controller->shouldDiscloseSubFolderContents());

    // The range is a start and a length, so it covers row 0 up to rowCount - 1: a proposal to
    // select every row, group rows included.
    QOIndexSet* everything = QOIndexSet::indexSetWithIndexesInRange({0, QOUInteger(rowCount)});
    QOIndexSet* allowed = controller->outlineView_selectionIndexesForProposedSelection(outline, everything);
    EXPECT_EQ(allowed->count(), QOUInteger(rowCount - groupRows));
    for (QOUInteger row : *allowed)
        EXPECT_NE(outline->levelForRow(QOInteger(row)), 0) << "row " << row;
}

TEST_F(HostedListNavigationTest, AnOpenedDisclosedFolderShowsItsRowsAndClosesWithTheList) {
    // Stored before the list is opened, because the state is read when the list is hooked up.
    ASSERT_EQ(b.SetPropertyAsBool(kListDisclosedPropertyCode, true), 0);
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    QOOutlineView* outline = host.outline();
    // The hook-up expanded the stored disclosed folder, and the expansion opened it: its rows
    // come in one level deeper.
    ASSERT_TRUE(outline->isItemExpanded(b.GetRVNode()));
    EXPECT_TRUE(controller->isContainerOpen(b));
    const TRENode x = NodeAt(fDir / "b/x.txt");
    // The row for x.txt exists only once the contents of b have been read, which happens after the
    // expansion, so the test waits for it.
    ASSERT_TRUE(host.SpinUntil([&] { return controller->indexForNode(x) != kBrowserViewNodeNotFound; }));
    // The header row is level 0, b is level 1 and its child level 2. The depth below is 1, since
    // it counts open folders and b is the deepest of them.
    EXPECT_EQ(outline->levelForItem(x.GetRVNode()), 2);
    EXPECT_EQ(controller->maximumDisclosedDepth(), 1);
    // Six rows, a, b, x, c and d under the header row, less the header row itself.
    EXPECT_EQ(controller->itemCount(), 5u);

    auto managerCount = [](const TRENode& node) {
        const TOpenContainerManager::OpenContainers open =
            TOpenContainerManager::Instance()->GetOpenContainers();
        auto found = open.find(node);
        return found == open.end() ? 0 : found->second;
    };
    EXPECT_EQ(managerCount(b), 1);
    host.Close();
    // Closing the list must give back the subfolder's use as well as the target's, or the manager
    // would keep both folders open after the list is gone.
    EXPECT_EQ(managerCount(b), 0);
    EXPECT_EQ(managerCount(fFolder), 0);
    EXPECT_TRUE(IsNodeDisclosed(b)) << "closing the list stores nothing";
}

} // namespace
