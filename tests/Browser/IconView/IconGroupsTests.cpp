// The icon controller's sections, selection, context menu and drags, on real folders shown by the
// icon controller offscreen: which items the filters let be selected or highlighted, what a right
// click configures the menu for, the three sort commands, the drag formation, the dragged types
// of the made item views, the group headers and which sections start collapsed.
#include "IconControllerSupport.h"

#include "Browser/IconView/RV_TIconCollectionGroupHeaderView.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/IconView/RV_TIconCollectionViewKeepArrangedLayout.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Commands/RV_TContextMenu.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "support/RunLoopSupport.h"
#include "support/TestDraggingInfo.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rovantest::IconControllerHost;
using Names = std::vector<std::string>;

// A drag over the view that records the formation it is given.
class RVIconFormationInfo : public TTestDraggingInfo {
    QO_CLASS(RVIconFormationInfo, TTestDraggingInfo)
public:
    // Starts at the default so that a row of the formation test fails when the controller leaves
    // the formation alone: that table expects none, pile or list, never the default.
    QODraggingFormation formation = QODraggingFormationDefault;
    // Nothing in these tests assigns it, so the controller sees a drag without a source object.
    QOObject* source = nullptr;
    QODraggingFormation draggingFormation() override { return formation; }
    void setDraggingFormation(QODraggingFormation f) override { formation = f; }
    QOObject* draggingSource() override { return source; }

protected:
    // Protected, so an instance cannot live on the stack or be deleted directly; the tests hold it
    // through an adopted reference.
    ~RVIconFormationInfo() override = default;
};

QO_DEFINE_CLASS(RVIconFormationInfo, TTestDraggingInfo)
QO_END_CLASS

class IconGroups : public ::testing::Test {
protected:
    // The application is process-wide state, so it is reset before the test as well as after it in
    // TearDown.
    void SetUp() override { toolkittest::ResetApplication(); }
    // Fills the temporary folder first and opens the host on it afterwards, so the first
    // population already finds the items. A name that ends in a slash becomes a directory without
    // the slash: "sub/" is later looked up as "sub". Other names become files that contain their
    // own name. A name must not be empty, because its last character is read.
    void Show(const std::vector<std::string>& names, const IconControllerHost::Options& options = {}) {
        fRoot = fs::canonical(fDir.path());
        for (const std::string& name : names) {
            if (name.back() == '/')
                fs::create_directory(fRoot / name.substr(0, name.size() - 1));
            else
                fDir.file(name, name);
        }
        // The tests that come here more than once close and reset the previous host first, so that
        // two hosts are not open on the same folder.
        fHost = std::make_unique<IconControllerHost>(nodetest::NodeAt(fRoot), options);
        ASSERT_TRUE(fHost->OpenAndWait());
        // The window becomes key and the view first responder before a test sends any input, so
        // that clicks go to a view that has the focus.
        fHost->window()->makeKeyAndOrderFront(nullptr);
        fHost->window()->makeFirstResponder(fHost->view());
        // Comes after the population because it paints the items made so far; an item made later
        // is not covered by this call.
        fHost->PaintIcons();
    }
    // Closes the host before destroying it, then drains the run loop for work that was still
    // queued. The null check covers tests that have already reset the host themselves. The
    // modifier flags are cleared here too, so a test that stops early does not leave Command held
    // for the next one.
    void TearDown() override {
        if (fHost) fHost->Close();
        fHost.reset();
        rovantest::DrainMainRunLoop();
        QOEventSetCurrentModifierFlags(0);
        toolkittest::ResetApplication();
    }
    RV_TIconCollectionViewController* Controller() const { return fHost->controller(); }
    TRENode Node(const std::string& name) const { return fHost->NodeOf(name); }
    // Turns names into the index paths the delegate methods take. The limit is the number of nodes
    // asked for, so it cuts nothing off.
    QOSet* Paths(const std::vector<std::string>& names) const {
        TRENodeVector nodes;
        for (const std::string& name : names) nodes.push_back(Node(name));
        return Controller()->indexPathsForNodes_upTo(nodes, nodes.size());
    }
    // The way back from index paths to names, with no practical limit. A set has no order, so the
    // names are sorted, and expected lists must be written in sorted order. An empty node becomes
    // "<nil>", which shows up as a mismatch instead of vanishing.
    std::vector<std::string> NamesOf(QOSet* paths) const {
        std::vector<std::string> names;
        for (const TRENode& node : Controller()->nodesForIndexPaths_upTo(paths, UINT64_MAX))
            names.push_back(node ? node.Name().StringRef()->utf8() : "<nil>");
        std::sort(names.begin(), names.end());
        return names;
    }
    // Replaces the selection instead of extending it, so a test may call it repeatedly without
    // clearing in between. The change is reported as not made by the user.
    void Select(const std::vector<std::string>& names) {
        TRENodeVector nodes;
        for (const std::string& name : names) nodes.push_back(Node(name));
        // As the callers of a selection made in code do, the change is reported.
        Controller()->setSelectedNodes_byExtendingSelection(nodes, false);
        Controller()->selectionChangedByUserAction(false);
        // Lays out and draws the new selection before the next click is aimed at an item.
        fHost->Realise();
    }
    // Sorts names for comparing node lists whose order is not what the test is about.
    static Names Sorted(const TRENodeVector& nodes) {
        Names names;
        for (const TRENode& node : nodes) names.push_back(node ? node.Name().StringRef()->utf8() : "<nil>");
        std::sort(names.begin(), names.end());
        return names;
    }
    // Null when the view has no menu or one of another class, so the caller asserts on the result
    // before using it.
    RV_TContextMenu* Menu() const { return qo_cast<RV_TContextMenu>(fHost->view()->menu()); }

    // Members are destroyed in reverse order: the host goes first, then the temporary folder, and
    // this pool last, so objects autoreleased during the test outlive both.
    QOAutoreleasePool fPool;
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    fs::path fRoot;
    std::unique_ptr<IconControllerHost> fHost;
};



// Hands proposed sets straight to the delegate method, without clicks, so that each row controls
// exactly what is proposed and what is already selected. A refused item passes when it is proposed
// alone with nothing selected, and is dropped beside others or beside a selection. A dimmed item
// is dropped even alone.
TEST_F(IconGroups, TheSelectionFilterRefusesDimmedItemsASecondSingleSelectionAndRefusedItemsAmongSeveral) {
    struct Case {
        const char* what;
        bool multiple;
        Names selected;
        Names proposed;
        Names answer;
    };
    // The rows for r.txt differ in their surroundings only: alone it comes back as proposed, with
    // a.txt proposed too just a.txt comes back, and with a.txt already selected the answer is
    // empty. In single selection, two proposed items shrink to the first, and one proposed item is
    // refused while another is selected.
    const Case cases[] = {
        {"one proposed, nothing selected", true, {}, {"a.txt"}, {"a.txt"}},
        {"a refused item alone with nothing selected", true, {}, {"r.txt"}, {"r.txt"}},
        {"a refused item among several", true, {}, {"a.txt", "r.txt"}, {"a.txt"}},
        {"a refused item beside a selection", true, {"a.txt"}, {"r.txt"}, {}},
        {"a dimmed item", true, {}, {"d.txt"}, {}},
        {"single selection with one selected", false, {"a.txt"}, {"b.txt"}, {}},
        {"single selection with nothing selected takes one", false, {}, {"a.txt", "b.txt"}, {"a.txt"}},
    };
    // Each row opens a new host, because whether several items may be selected is an option given
    // when the host is made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show({"a.txt", "b.txt", "d.txt", "r.txt"}, {.allowsMultipleSelection = c.multiple});
        // Set after the population, so the filter has to ask the container when it is called; an
        // answer remembered from opening the folder would be out of date.
        fHost->container()->answers.nodeIsDimmed = [](const TRENode& n) { return n.Name().StringRef()->utf8() == "d.txt"; };
        fHost->container()->answers.canSelectNode = [](const TRENode& n) { return n.Name().StringRef()->utf8() != "r.txt"; };
        Select(c.selected);
        QOSet* answer = Controller()->collectionView_shouldSelectItemsAtIndexPaths(fHost->view(), Paths(c.proposed));
        EXPECT_EQ(NamesOf(answer), c.answer);
        // The host closes before its folder is emptied, so the removal is not shown as a change of
        // a live view.
        fHost->Close();
        fHost.reset();
        fs::remove_all(fRoot);
        // The folder itself must exist again for the next row: Show resolves it with
        // fs::canonical, which fails on a missing path.
        fs::create_directory(fRoot);
    }
}

// Highlighting for selection and as a drop target leaves out the dimmed item, while deselection
// and no highlight let it through. Those two take a highlight away, and filtering them could leave
// an item highlighted with no way to clear it.
TEST_F(IconGroups, DimmedItemsAreNeitherHighlightedForSelectionNorAsDropTarget) {
    Show({"a.txt", "d.txt"});
    fHost->container()->answers.nodeIsDimmed = [](const TRENode& n) { return n.Name().StringRef()->utf8() == "d.txt"; };
    struct Case {
        QOCollectionViewItemHighlightState state;
        Names answer;
    };
    for (const Case& c : {Case{QOCollectionViewItemHighlightForSelection, {"a.txt"}},
                          Case{QOCollectionViewItemHighlightAsDropTarget, {"a.txt"}},
                          Case{QOCollectionViewItemHighlightForDeselection, {"a.txt", "d.txt"}},
                          Case{QOCollectionViewItemHighlightNone, {"a.txt", "d.txt"}}}) {
        SCOPED_TRACE(c.state);
        // Both items are proposed for each state, so a filtered state must keep a.txt and drop
        // d.txt in the same answer.
        EXPECT_EQ(NamesOf(Controller()->collectionView_shouldChangeItemsAtIndexPaths_toHighlightState(
                      fHost->view(), Paths({"a.txt", "d.txt"}), c.state)),
                  c.answer);
    }
    // A click on the dimmed item selects nothing; one on the other selects it.
    fHost->ClickAt(fHost->IconPointOf(Node("d.txt")));
    // The same rule seen through real input: the press hits the painted icon of d.txt, so the
    // empty selection comes from the refusal and not from a miss.
    EXPECT_EQ(fHost->SelectedNames(), Names{});
    fHost->ClickAt(fHost->IconPointOf(Node("a.txt")));
    EXPECT_EQ(fHost->SelectedNames(), Names{"a.txt"});
}

TEST_F(IconGroups, ARightClickConfiguresTheMenuForTheSelectionTheFolderOrNothing) {
    Show({"a.txt", "b.txt", "d.txt"});
    fHost->container()->answers.nodeIsDimmed = [](const TRENode& n) { return n.Name().StringRef()->utf8() == "d.txt"; };
    // Fetched once and used for the whole test. Its configuration count grows with each right
    // click that configures it, which is why the expected counts below run 1, 2, 3.
    RV_TContextMenu* menu = Menu();
    ASSERT_NE(menu, nullptr);

    // On an unselected item: it becomes the selection, and the menu is the selection's.
    Select({"a.txt"});
    // Starts with a.txt selected, so the result tells replacing from extending: the menu and the
    // selection must hold b.txt alone.
    fHost->RightClickAt(fHost->IconPointOf(Node("b.txt")));
    ASSERT_EQ(menu->configurationCount(), 1u);
    EXPECT_EQ(menu->configuredNodes(), TRENodeVector{Node("b.txt")});
    EXPECT_FALSE(menu->configuredForContainer());
    EXPECT_EQ(menu->configuredClickedView(), fHost->view());
    EXPECT_EQ(fHost->SelectedNames(), Names{"b.txt"});

    // On a selected item among several: all of them.
    Select({"a.txt", "b.txt"});
    // The clicked item belongs to the selection, so the selection is kept and the menu covers both
    // items, not just the one under the pointer.
    fHost->RightClickAt(fHost->IconPointOf(Node("a.txt")));
    ASSERT_EQ(menu->configurationCount(), 2u);
    EXPECT_EQ(Sorted(menu->configuredNodes()), (Names{"a.txt", "b.txt"}));
    EXPECT_FALSE(menu->configuredForContainer());

    // On the background: the folder's, with the container flag.
    fHost->RightClickAt(fHost->BackgroundPoint());
    ASSERT_EQ(menu->configurationCount(), 3u);
    // The selection of two items from the previous step plays no part here: the only configured
    // node is the folder itself.
    EXPECT_EQ(menu->configuredNodes(), TRENodeVector{fHost->folder()});
    EXPECT_TRUE(menu->configuredForContainer());

    // On an item that may not be selected: an empty menu, configured for nothing.
    fHost->RightClickAt(fHost->IconPointOf(Node("d.txt")));
    // The count stays at 3, so the menu was emptied without being configured again. Checking the
    // items alone would not show that.
    EXPECT_EQ(menu->configurationCount(), 3u);
    EXPECT_EQ(menu->numberOfItems(), 0);
}

TEST_F(IconGroups, TheContextMenusSortCommandsSetTheSortingAndCheckTheCurrentOne) {
    Show({"a.txt"});
    RV_TNodeViewSettings* settings = fHost->settings();
    struct Case {
        void (RV_TIconCollectionViewController::*command)(QOObject*);
        TSortBy sortBy;
        TGroupBy groupBy;
        // The checks of the date, name and tags items afterwards.
        bool date, name, tags;
    };
    // The rows build on one another, as they share the controller. Sorting by name leaves 'dnam'
    // without a group; the tags command then has to set the group 'ftat' and bring the sort back
    // to 'modd'. In that state only the tags item is checked, although the sort equals that of the
    // date command: the group decides between them.
    const Case cases[] = {
        {&RV_TIconCollectionViewController::cmdContextMenuSortByDate, 'modd', 0, true, false, false},
        {&RV_TIconCollectionViewController::cmdContextMenuSortByName, 'dnam', 0, false, true, false},
        {&RV_TIconCollectionViewController::cmdContextMenuSortByTags, 'modd', 'ftat', false, false, true},
    };
    // One menu item serves the three validations, so each must write its state, off as well as on,
    // and the state is read before the next validation overwrites it.
    TQORef<QOMenuItem> item = AdoptQORef(static_cast<QOMenuItem*>((new QOMenuItem)->init()));
    for (const Case& c : cases) {
        // Labels a failure with the raw bytes of the code. On a little-endian machine 'modd'
        // therefore reads "ddom".
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.sortBy), 4));
        (Controller()->*c.command)(nullptr);
        EXPECT_EQ(settings->sortBy(), c.sortBy);
        EXPECT_EQ(settings->groupBy(), c.groupBy);
        // Validation answers true for the current sorting too: the check mark tells which command
        // is in force, and the item stays enabled.
        EXPECT_TRUE(Controller()->validateContextMenuSortByDate(item.get()));
        EXPECT_EQ(item->state(), c.date ? 1 : 0);
        EXPECT_TRUE(Controller()->validateContextMenuSortByName(item.get()));
        EXPECT_EQ(item->state(), c.name ? 1 : 0);
        EXPECT_TRUE(Controller()->validateContextMenuSortByTags(item.get()));
        EXPECT_EQ(item->state(), c.tags ? 1 : 0);
    }
}

TEST_F(IconGroups, TheDragFormationIsNoneFreePileForTitlesBelowOrLargeIconsListOtherwise) {
    Show({"a.txt"});
    struct Case {
        bool keepArranged, grouped, titleOnBottom;
        double iconSize;
        QODraggingFormation formation;
    };
    // Free placement gives no formation, even with titles below. Once items are arranged or
    // grouped, titles below give a pile. With titles beside, the icon size decides: 64 is still a
    // list and 65 already a pile. The fourth row shows that grouping alone counts as arranged.
    const Case cases[] = {
        {false, false, true, 64, QODraggingFormationNone},
        {true, false, true, 64, QODraggingFormationPile},
        {true, false, false, 64, QODraggingFormationList},
        {false, true, false, 64, QODraggingFormationList},
        {true, false, false, 65, QODraggingFormationPile},
        {true, false, false, 128, QODraggingFormationPile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keepArranged << c.grouped << c.titleOnBottom << " " << c.iconSize);
        // The controller is shared by the rows, so each row sets all four properties and inherits
        // nothing from the one before.
        Controller()->setKeepArranged(c.keepArranged);
        Controller()->setGrouping(c.grouped);
        Controller()->setTitleOnBottom(c.titleOnBottom);
        Controller()->setIconSize(c.iconSize);
        // A new drag for each row, so that the formation recorded for the previous row cannot
        // satisfy this one.
        TQORef<RVIconFormationInfo> info = AdoptQORef(static_cast<RVIconFormationInfo*>((new RVIconFormationInfo)->init()));
        info->window = fHost->window();
        Controller()->updateDraggingItemsForDrag_dropTargetView(info.get(), fHost->view());
        EXPECT_EQ(info->formation, c.formation);
    }
    Controller()->setGrouping(false);
}

TEST_F(IconGroups, ChangingWhetherFilesMayBeDraggedInRegistersTheItemViewsTypesAnewOnce) {
    Show({"a.txt", "b.txt"});
    std::vector<QOView*> items;
    // The stop flag is left alone, so the visit covers the available items to the end; the
    // assertion below makes sure both files have a view.
    fHost->view()->enumerateAvailableItemsUsingBlock([&](RV_TCollectionViewItem* item, bool*) {
        if (item && item->view()) items.push_back(item->view());
    });
    ASSERT_EQ(items.size(), 2u);
    // A view that reports no list of types counts as zero, so null and an empty list compare
    // equal.
    auto typeCounts = [&] {
        std::vector<QOUInteger> counts;
        for (QOView* v : items) counts.push_back(v->registeredDraggedTypes() ? v->registeredDraggedTypes()->count() : 0);
        return counts;
    };
    // Turning it off first makes the next call a real change, whatever value the controller
    // started with.
    Controller()->setAllowsDraggingFilesIn(false);
    EXPECT_EQ(typeCounts(), (std::vector<QOUInteger>{0, 0}));
    Controller()->setAllowsDraggingFilesIn(true);
    const std::vector<QOUInteger> registered = typeCounts();
    EXPECT_GT(registered.front(), 0u);
    EXPECT_EQ(registered.front(), registered.back());
    // The same value again touches nothing: a type set by hand stays.
    items.front()->registerForDraggedTypes(QOArray::arrayWithObject(QOSTR("marker")));
    Controller()->setAllowsDraggingFilesIn(true);
    // Adding the marker to n types gives n + 1. A controller that cleared and registered the types
    // again would bring the count back to n.
    EXPECT_EQ(typeCounts().front(), registered.front() + 1);
}

TEST_F(IconGroups, TheNextNodeAfterOthersIsOnlyAnsweredWhileKeptArranged) {
    Show({"a.txt", "b.txt", "c.txt"});
    Controller()->setKeepArranged(true);
    // The items are sorted by name, so b.txt follows a.txt. In free placement there is no such
    // order to rely on, and the answer below is the empty node.
    EXPECT_EQ(Controller()->nextNodeInViewAfter({Node("a.txt")}), Node("b.txt"));
    Controller()->setKeepArranged(false);
    EXPECT_EQ(Controller()->nextNodeInViewAfter({Node("a.txt")}), TRENode());
}

TEST_F(IconGroups, GroupedSectionsHaveHeadersOfTheirGroupsAndTheHeaderSize) {
    // The content is 800 high so that the groups fit: a first population by kind collapses its
    // sections when one does not, and the headers are expected to be open.
    Show({"a.txt", "b.txt", "c.png", "sub/"}, {.groupBy = 'kind', .content = QORect{{100, 100}, {640, 800}}});
    RV_TIconCollectionView* view = fHost->view();
    ASSERT_GE(view->numberOfSections(), 2);
    EXPECT_EQ(Controller()->collectionView_layout_referenceSizeForHeaderInSection(view, view->collectionViewLayout(), 0),
              (QOSize{100, 32}));
    for (QOInteger section = 0; section < view->numberOfSections(); ++section) {
        SCOPED_TRACE(section);
        // Asked of the controller and not of the view, so a header is answered for each section
        // whether or not it has scrolled into sight.
        QOView* made = Controller()->collectionView_viewForSupplementaryElementOfKind_atIndexPath(
            view, QOCollectionElementKindSectionHeader, QOIndexPath::indexPathForItem_inSection(0, section));
        auto* header = qo_cast<RV_TIconCollectionGroupHeaderView>(made);
        ASSERT_NE(header, nullptr);
        // The header's count and title are compared with the view's item count and the section's
        // own node, so the test does not depend on how the kinds are named or ordered.
        EXPECT_EQ(header->nodeCount(), static_cast<uint64_t>(view->numberOfItemsInSection(section)));
        EXPECT_EQ(header->titleStr() ? header->titleStr()->utf8() : "",
                  Controller()->nodeForSectionIndex(section).Name().StringRef()->utf8());
        EXPECT_FALSE(header->isCollapsed());
    }
    // Another kind of element: a plain view.
    QOView* other = Controller()->collectionView_viewForSupplementaryElementOfKind_atIndexPath(
        view, QOCollectionElementKindSectionFooter, QOIndexPath::indexPathForItem_inSection(0, 0));
    EXPECT_TRUE(other && !qo_cast<RV_TIconCollectionGroupHeaderView>(other));
    // Collapsing through the controller changes the layout's state once.
    EXPECT_TRUE(Controller()->collapse_section(true, 1));
    EXPECT_TRUE(Controller()->sectionIsCollapsed(1));
    EXPECT_FALSE(Controller()->collapse_section(true, 1));
    EXPECT_TRUE(Controller()->collapse_section(false, 1));
    EXPECT_FALSE(Controller()->sectionIsCollapsed(1));
}

TEST_F(IconGroups, WithoutGroupingTheHeaderSizeIsZero) {
    Show({"a.txt"});
    // The same question that answers 100 by 32 when grouped; a zero size keeps the layout from
    // reserving room for a header.
    EXPECT_EQ(Controller()->collectionView_layout_referenceSizeForHeaderInSection(
                  fHost->view(), fHost->view()->collectionViewLayout(), 0),
              QOZeroSize);
}

TEST_F(IconGroups, AFirstPopulationByKindCollapsesEverySectionOnceOneDoesNotFit) {
    struct Case {
        const char* what;
        double height;
        bool collapsed;
    };
    // Only the height changes between the rows. At 2000 the groups fit and stay open; at 150 one
    // does not, and section 0 collapses along with the rest, unlike in the grouping by date.
    for (const Case& c : {Case{"all fit", 2000, false}, Case{"one does not fit", 150, true}}) {
        SCOPED_TRACE(c.what);
        Show({"a.txt", "b.png", "c.pdf", "d.html", "e/"},
             {.groupBy = 'kind', .content = QORect{{100, 100}, {400, c.height}}});
        RV_TIconCollectionView* view = fHost->view();
        ASSERT_GE(view->numberOfSections(), 3);
        for (QOInteger section = 0; section < view->numberOfSections(); ++section)
            EXPECT_EQ(Controller()->sectionIsCollapsed(section), c.collapsed) << "section " << section;
        fHost->Close();
        fHost.reset();
        fs::remove_all(fRoot);
        fs::create_directory(fRoot);
    }
}

TEST_F(IconGroups, GroupsThatAppearLaterStartCollapsed) {
    // High enough for the first groups to fit and stay open, so the new group's collapsed state
    // comes from its late arrival and not from lack of room.
    Show({"a.txt", "b.txt"}, {.groupBy = 'kind', .content = QORect{{100, 100}, {400, 2000}}});
    RV_TIconCollectionView* view = fHost->view();
    const QOInteger before = view->numberOfSections();
    ASSERT_GE(before, 1);
    fDir.file("c.png", "png");
    // Waits for the section to appear and then for the data source to become idle, as the section
    // can show before the update is finished.
    ASSERT_TRUE(rovantest::SpinWithNodeEventsUntil([&] { return view->numberOfSections() == before + 1; }));
    ASSERT_TRUE(rovantest::SpinWithNodeEventsUntil([&] { return !fHost->dataSource()->isBusy(); }));
    fHost->Realise();
    const TRENode png = Node("c.png");
    ASSERT_TRUE(png);
    QOIndexPath* path = Controller()->indexPathForNode(png);
    ASSERT_NE(path, nullptr);
    // The section is found through the node's index path, because the new group may be placed
    // before or after the existing one.
    EXPECT_TRUE(Controller()->sectionIsCollapsed(static_cast<QOInteger>(path->section())));
    QOIndexPath* first = Controller()->indexPathForNode(Node("a.txt"));
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(Controller()->sectionIsCollapsed(static_cast<QOInteger>(first->section())));
}

// Files modified at the given days before now, for a grouping by date.
void IconGroupsMakeDatedFiles(const fs::path& root, const std::vector<std::pair<std::string, int>>& files) {
    // Read once, so the ages of the files are exact relative to one another.
    const time_t now = std::time(nullptr);
    for (const auto& [name, daysAgo] : files) {
        FILE* f = std::fopen((root / name).c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(name.c_str(), f);
        std::fclose(f);
        // Days are taken as 24 hours: an age of 4 sets the time back by 345600 seconds.
        const time_t when = now - time_t(daysAgo) * 24 * 3600;
        const timespec times[2] = {{when, 0}, {when, 0}};
        // Set after the file is closed, since writing would move the modification time back to
        // now.
        ASSERT_EQ(utimensat(AT_FDCWD, (root / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
}

// A first population grouped by date collapses the sections from the first one after section 0
// that is out of view; one group alone stays open whether or not it fits.
TEST_F(IconGroups, AFirstPopulationByDateCollapsesFromTheFirstSectionOutOfView) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> files;
        double height;
        std::vector<bool> collapsed; // by section
    };
    const std::vector<std::pair<std::string, int>> spread = {
        {"today.txt", 0}, {"week.txt", 4}, {"month.txt", 20}, {"old.txt", 800}};
    // Collapsing starts after section 0, so a single group stays open even at a height of 60. With
    // four groups at a height of 200, sections 0 and 1 are in view and section 2 is the first
    // outside, so 2 and 3 collapse.
    const Case cases[] = {
        {"one group that does not fit", {{"a.txt", 0}, {"b.txt", 0}, {"c.txt", 0}, {"d.txt", 0}}, 60, {false}},
        {"sections 0 and 1 in view", spread, 200, {false, false, true, true}},
        {"all in view", spread, 2000, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds the host itself in place of calling Show, whose files would all carry the present
        // time and fall into one group.
        fRoot = fs::canonical(fDir.path()) / "dated";
        fs::create_directory(fRoot);
        IconGroupsMakeDatedFiles(fRoot, c.files);
        fHost = std::make_unique<IconControllerHost>(
            nodetest::NodeAt(fRoot), IconControllerHost::Options{.groupBy = 'modd', .sortBy = 'modd',
                                                                 .content = QORect{{100, 100}, {300, c.height}}});
        ASSERT_TRUE(fHost->OpenAndWait());
        ASSERT_TRUE(Controller()->isGroupingByDate());
        RV_TIconCollectionView* view = fHost->view();
        // Must match exactly: the loop below uses the section number as an index into the expected
        // list.
        ASSERT_EQ(view->numberOfSections(), QOInteger(c.collapsed.size()));
        for (QOInteger section = 0; section < view->numberOfSections(); ++section)
            EXPECT_EQ(Controller()->sectionIsCollapsed(section), c.collapsed[size_t(section)]) << "section " << section;
        fHost->Close();
        fHost.reset();
        fs::remove_all(fRoot);
    }
}

// A data source kept from another view (a switch of style) is a first population again once its
// listed groups reach the view: every section collapses when one does not fit; ungrouped,
// nothing changes.
TEST_F(IconGroups, ReusingTheDataSourceCollapsesTheListedGroupsAsAFirstPopulation) {
    Show({"a.txt", "b.png", "c.pdf", "d.html", "e/"}, {.groupBy = 'kind', .content = QORect{{100, 100}, {400, 150}}});
    RV_TIconCollectionView* view = fHost->view();
    ASSERT_GE(view->numberOfSections(), 3);
    // The low window has collapsed the sections on opening. They are opened by hand first, so that
    // finding them collapsed later can only come from the reuse.
    for (QOInteger section = 0; section < view->numberOfSections(); ++section) {
        Controller()->collapse_section(false, section);
        ASSERT_FALSE(Controller()->sectionIsCollapsed(section));
    }
    Controller()->reusingDataSource();
    // The collapse follows once the listed groups reach the view, not within the call, so the test
    // waits for it.
    EXPECT_TRUE(rovantest::SpinWithNodeEventsUntil([&] {
        for (QOInteger section = 0; section < view->numberOfSections(); ++section)
            if (!Controller()->sectionIsCollapsed(section)) return false;
        return true;
    })) << "every section collapsed";
    fHost->Close();
    fHost.reset();

    fs::remove_all(fRoot / "e");
    fHost = std::make_unique<IconControllerHost>(nodetest::NodeAt(fRoot),
                                                 IconControllerHost::Options{.content = QORect{{100, 100}, {400, 150}}});
    ASSERT_TRUE(fHost->OpenAndWait());
    // Nothing is expected to change here, so there is no condition to wait for: the count is taken
    // before and compared after the queued work has run.
    const QOInteger items = fHost->view()->numberOfItems();
    Controller()->reusingDataSource();
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(fHost->view()->numberOfSections(), 1);
    EXPECT_EQ(fHost->view()->numberOfItems(), items);
    EXPECT_FALSE(Controller()->sectionIsCollapsed(0));
}

// Whether a drag snaps to the grid: never while kept arranged; else the snapping setting, turned
// round while Command alone of the drag's modifiers is held.
TEST_F(IconGroups, ADragSnapsToTheGridBySettingTurnedRoundByCommandAloneAndNeverWhileArranged) {
    Show({"a.txt"});
    // With snapping on and the items free, Command turns true into false, but Command with Shift
    // leaves it true, because Command is no longer alone. Option or Control by itself does not
    // turn the setting round.
    const struct {
        bool kept, snap;
        QOEventModifierFlags flags;
        bool snaps;
    } cases[] = {
        {true, true, 0, false},
        {true, false, QOEventModifierFlagCommand, false},
        {false, false, 0, false},
        {false, true, 0, true},
        {false, false, QOEventModifierFlagCommand, true},
        {false, true, QOEventModifierFlagCommand, false},
        {false, true, QOEventModifierFlagCommand | QOEventModifierFlagShift, true},
        {false, false, QOEventModifierFlagOption, false},
        {false, true, QOEventModifierFlagControl, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kept ? "kept arranged" : "free") + (c.snap ? ", snapping" : "") + ", flags " +
                     std::to_string(c.flags));
        Controller()->setKeepArranged(c.kept);
        Controller()->setSnapToGrid(c.snap);
        // Stands in for keys held during the drag. The state is global, so it is cleared again
        // after the loop.
        QOEventSetCurrentModifierFlags(c.flags);
        EXPECT_EQ(Controller()->determineSnapToGridStateForDrag(), c.snaps);
    }
    QOEventSetCurrentModifierFlags(0);
}

// The icon's frame of a node's item, in the collection view: where its item view draws the
// icon, for titles below and beside (the item views laid out again at their new size); zero for
// a node the view does not show.
TEST_F(IconGroups, TheIconFrameOfANodeIsWhereItsItemDrawsTheIcon) {
    Show({"a.txt", "b.txt", "c/"});
    for (const bool below : {true, false}) {
        SCOPED_TRACE(below ? "titles below" : "titles beside");
        Controller()->setTitleOnBottom(below);
        fHost->Realise();
        for (const char* name : {"a.txt", "c"}) {
            SCOPED_TRACE(name);
            const TRENode node = Node(name);
            RV_TIconView* item = fHost->view()->iconViewForNode(node);
            ASSERT_TRUE(item);
            // The item view gives the icon's frame in its own coordinates, so it is converted to
            // the collection view's before comparing with the controller's answer.
            const QORect expected = fHost->view()->convertRect_fromView(item->iconFrame(), item);
            const QORect frame = Controller()->iconFrameForNode(node);
            EXPECT_NEAR(frame.origin.x, expected.origin.x, 0.5);
            EXPECT_NEAR(frame.origin.y, expected.origin.y, 0.5);
            // The size must equal the icon size exactly, while positions may differ by half a
            // point from rounding in the layout.
            EXPECT_EQ(frame.size.width, Controller()->iconSize());
            EXPECT_EQ(frame.size.height, Controller()->iconSize());
            EXPECT_NEAR(frame.size.width, expected.size.width, 0.5);
        }
    }
    // The parent of the shown folder is a real node, but not an item of this view.
    const QORect none = Controller()->iconFrameForNode(nodetest::NodeAt(fs::canonical(fDir.path()).parent_path()));
    EXPECT_EQ(none.size.width, 0);
    EXPECT_EQ(none.origin.x, 0);
}

} // namespace
