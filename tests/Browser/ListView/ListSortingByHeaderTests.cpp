// Sorting a list by clicks on its header row's titles, in a real pane (the window container
// answers the list's direction and folders-first questions): the first click on a title sorts by
// that column in its stored direction, the second inverts it, each time the rows are the data
// source's order and the triangle shows the direction, also when the folder is opened again; a
// sort stored by an earlier session is marked on its own column; and the table of orders a user
// expects.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/ListView/RV_TListHeaderCellView.h"
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/TThread.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include "../WindowContainerSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace containertest;

TRENodeVector PathTo(const fs::path& path) {
    return TRENodeVector(nodetest::NodeAt(path).GetTargetPath());
}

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

void SetModified(const fs::path& path, time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Files of two equal sizes and others, a folder whose name sorts among them, each modified at its
// own time.
class ListSortingByHeader : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        fFolder = fs::canonical(fDir.path()) / "shown";
        fDir.file("shown/banana.txt", std::string(100, 'b'));
        fDir.file("shown/almond.txt", std::string(100, 'a'));
        fDir.file("shown/cherry.png", std::string(5000, 'c'));
        fDir.file("shown/date.dat", std::string(10, 'd'));
        fDir.file("shown/Middle/inner.txt", "i");
        time_t when = 1767225600;
        for (const char* name : {"banana.txt", "almond.txt", "cherry.png", "date.dat", "Middle"}) {
            SetModified(fFolder / name, when);
            when -= 86400;
        }
    }
    void TearDown() override {
        // What the panes saved: the list records of the folder's class.
        RV_TListViewSettings::removeSettingsForNode(nodetest::NodeAt(fFolder));
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(171));
        RVRovanViewGutsController::finalizeCounted();
    }

    // The data source's order of the shown folder's children.
    static TRENodeVector SourceOrder(Pane& pane) {
        RV_TBrowserViewDataSource* source = pane->dataSource();
        RV_TListViewController* list = pane.list();
        StQOReadLock lock(source);
        return source->sortedChildrenForContainerNode(list->target());
    }
    // Clicks the title of the column of the key, then waits for the re-sorted rows.
    static void ClickTitle(Pane& pane, TSortBy key) {
        PressTitle(pane, key);
        ASSERT_TRUE(pane.SpinUntil(
            [&] { return !pane->dataSource()->isBusy() && pane.Rows() == SourceOrder(pane); }));
        rovantest::DrainMainRunLoop();
    }
    // A click on the title of the column of the key.
    static void PressTitle(Pane& pane, TSortBy key) {
        RV_TListViewController* list = pane.list();
        RV_TListView* outline = list->listView();
        outline->window()->layoutIfNeeded();
        RV_TListHeaderRowView* header = list->headerRowView();
        ASSERT_NE(header, nullptr);
        header->layout();
        const QOInteger index = outline->columnIndexWithColumnProperty(key);
        ASSERT_GE(index, 0);
        // The title in sight: the list scrolls sideways.
        outline->scrollColumnToVisible(index);
        outline->window()->layoutIfNeeded();
        const QORect frame = header->cellViews()[size_t(index)]->frame();
        const QOPoint at = header->convertPoint_toView({QORectGetMidX(frame), 14}, nullptr);
        toolkittest::Click(at, outline->window());
    }
    // The header row shows the sort column's triangle in the view settings' direction.
    static void ExpectTriangle(Pane& pane, TSortBy key) {
        RV_TListViewController* list = pane.list();
        RV_TListHeaderRowView* header = list->headerRowView();
        const QOInteger index = list->listView()->columnIndexWithColumnProperty(key);
        const bool ascending = list->viewSettings()->listViewSortOrderAscending();
        EXPECT_EQ(header->sortColumnIndex(), index);
        EXPECT_EQ(header->isSortAscending(), ascending);
        for (size_t i = 0; i < header->cellViews().size(); ++i) {
            RV_TListHeaderCellView* cell = header->cellViews()[i].get();
            EXPECT_EQ(cell->isSortTriangleHidden(), QOInteger(i) != index) << i;
        }
        RV_TListHeaderCellView* cell = header->cellViews()[size_t(index)].get();
        EXPECT_EQ(cell->sortTriangleView()->image(), SortTriangleWithSortOrder(ascending));
    }
    static void ShowEveryColumn(Pane& pane) {
        RV_TNodeViewSettings* settings = pane.list()->viewSettings();
        settings->setListViewShowDateModified(true);
        settings->setListViewShowDateCreated(true);
        settings->setListViewShowSize(true);
        settings->setListViewShowKind(true);
        settings->setListViewShowVersion(true);
        settings->setListViewShowComments(true);
        settings->setListViewShowLabel(true);
        rovantest::DrainMainRunLoop();
    }

    rovantest::TempDir fDir{"rovan-list-sorting"};
    fs::path fFolder;
};

} // namespace

TEST_F(ListSortingByHeader, EveryVisibleTitleSortsInItsStoredDirectionThenInverts) {
    Pane pane(PathTo(fFolder));
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_NE(pane.list(), nullptr);
    ShowEveryColumn(pane);
    RV_TNodeViewSettings* settings = pane.list()->viewSettings();
    for (TSortBy key : {TSortBy('modd'), TSortBy('ascd'), TSortBy('logs'), TSortBy('kipl'), TSortBy('shvr'),
                        TSortBy('cmmt'), TSortBy('ftat'), TSortBy('dnam')}) {
        SCOPED_TRACE((std::string{char(key >> 24), char(key >> 16), char(key >> 8), char(key)}));
        if (pane.list()->listView()->columnIndexWithColumnProperty(key) < 0) continue;
        const bool stored = settings->columnSortOrderAscending(key);
        ClickTitle(pane, key);
        EXPECT_EQ(pane.list()->sortColumn(), key);
        EXPECT_EQ(settings->listViewSortColumn(), key);
        EXPECT_EQ(settings->listViewSortOrderAscending(), stored);
        // The rows are sorted in the direction the triangle shows, from the first click on.
        EXPECT_EQ(pane->dataSource()->isSortInIncreasingOrder(), stored);
        EXPECT_EQ(pane.Rows(), SourceOrder(pane));
        ExpectTriangle(pane, key);
        ClickTitle(pane, key);
        EXPECT_TRUE(pane.SpinUntil([&] { return settings->listViewSortOrderAscending() == !stored; }, 30));
        EXPECT_EQ(pane->dataSource()->isSortInIncreasingOrder(), !stored);
        EXPECT_EQ(pane.Rows(), SourceOrder(pane));
        ExpectTriangle(pane, key);
        // Outside the cloud drive no click records that the user changed the sort.
        EXPECT_FALSE(settings->userHasChangedListViewSort());
        // The folder opened again shows the same sort, marked on its own title.
        Pane again(PathTo(fFolder));
        ASSERT_TRUE(again.WaitPopulated());
        EXPECT_EQ(again.list()->sortColumn(), key);
        ExpectTriangle(again, key);
    }
}

TEST_F(ListSortingByHeader, OrdersAUserExpects) {
    const std::vector<std::string> byName = {"almond.txt", "banana.txt", "cherry.png", "date.dat", "Middle"};
    {
        SCOPED_TRACE("by name, folders mixed");
        Pane pane(PathTo(fFolder));
        ASSERT_TRUE(pane.WaitPopulated());
        ShowEveryColumn(pane);
        RV_TNodeViewSettings* settings = pane.list()->viewSettings();
        ASSERT_EQ(pane.list()->sortColumn(), TSortBy('dnam'));
        if (!settings->listViewSortOrderAscending()) ClickTitle(pane, 'dnam');
        EXPECT_EQ(Names(pane.Rows()), byName);
        // Names descending: the same rows reversed.
        ClickTitle(pane, 'dnam');
        std::vector<std::string> reversed(byName.rbegin(), byName.rend());
        EXPECT_EQ(Names(pane.Rows()), reversed);

        // Equal sizes keep ascending name order in both directions.
        ClickTitle(pane, 'logs');
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(settings->listViewSortOrderAscending() ? "size ascending" : "size descending");
            const std::vector<std::string> rows = Names(pane.Rows());
            const auto almond = std::find(rows.begin(), rows.end(), "almond.txt");
            const auto banana = std::find(rows.begin(), rows.end(), "banana.txt");
            ASSERT_TRUE(almond != rows.end() && banana != rows.end());
            EXPECT_EQ(banana - almond, 1);
            if (round == 0) ClickTitle(pane, 'logs');
        }

        // By kind the folder comes first in both directions.
        ClickTitle(pane, 'kipl');
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(NameOf(pane.Rows().front()), "Middle");
            if (round == 0) ClickTitle(pane, 'kipl');
        }

        // No item has a version: the order is the names' in both directions (missing values last,
        // and equal ones by name).
        ClickTitle(pane, 'shvr');
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(pane.Rows(), SourceOrder(pane));
            if (round == 0) ClickTitle(pane, 'shvr');
        }

        // Hiding the sort column sorts by name.
        ClickTitle(pane, 'logs');
        settings->setListViewShowSize(false);
        ASSERT_TRUE(pane.SpinUntil(
            [&] { return pane.list()->sortColumn() == 'dnam' && !pane->dataSource()->isBusy(); }));
        ASSERT_TRUE(pane.SpinUntil([&] { return pane.Rows() == SourceOrder(pane); }));
        EXPECT_EQ(settings->listViewSortColumn(), TSortBy('dnam'));
        ExpectTriangle(pane, 'dnam');
        EXPECT_FALSE(settings->userHasChangedListViewSort());
    }
    {
        SCOPED_TRACE("by name, folders first");
        RV_TUserDefaults::setBool_forRegID(true, UDefaults::RegistryID(171));
        Pane pane(PathTo(fFolder));
        ASSERT_TRUE(pane.WaitPopulated());
        ASSERT_EQ(pane.list()->sortColumn(), TSortBy('dnam'));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(pane.list()->viewSettings()->listViewSortOrderAscending() ? "ascending"
                                                                                   : "descending");
            const std::vector<std::string> rows = Names(pane.Rows());
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows.front(), "Middle");
            ClickTitle(pane, 'dnam');
        }
    }
}

// A re-sort with a disclosed subfolder: the subfolder's rows follow it in their own new order, it
// stays disclosed, the selected items (one of them inside it) stay selected, and the mirror map
// still matches the rows.
TEST_F(ListSortingByHeader, AReSortKeepsADisclosedSubfolderItsOrderAndTheSelection) {
    fDir.file("shown/Middle/alpha.txt", "a");
    fDir.file("shown/Middle/zulu.txt", "z");
    Pane pane(PathTo(fFolder));
    ASSERT_TRUE(pane.WaitPopulated());
    RV_TListViewController* list = pane.list();
    RV_TListView* outline = list->listView();
    ASSERT_EQ(list->sortColumn(), TSortBy('dnam'));
    if (!list->viewSettings()->listViewSortOrderAscending()) ClickTitle(pane, 'dnam');
    const TRENode middle = nodetest::NodeAt(fFolder / "Middle");
    // The rows the data source's order asks for: the folder's children, the subfolder's after it.
    auto expected = [&] {
        TRENodeVector rows;
        RV_TBrowserViewDataSource* source = pane->dataSource();
        StQOReadLock lock(source);
        for (const TRENode& child : source->sortedChildrenForContainerNode(list->target())) {
            rows.push_back(child);
            if (child == middle)
                for (const TRENode& inner : source->sortedChildrenForContainerNode(middle))
                    rows.push_back(inner);
        }
        return rows;
    };
    outline->expandItem(ListViewItemForNode(middle));
    ASSERT_TRUE(pane.SpinUntil([&] { return !pane->dataSource()->isBusy() && pane.Rows().size() == 8; }));
    ASSERT_EQ(pane.Rows(), expected());
    const TRENode banana = nodetest::NodeAt(fFolder / "banana.txt");
    const TRENode alpha = nodetest::NodeAt(fFolder / "Middle/alpha.txt");
    list->setSelectedNodes_byExtendingSelection({banana, alpha}, false);
    ASSERT_EQ(list->selectedNodesCount(), 2u);
    const auto rowChanges = outline->rowsChangeCount();

    PressTitle(pane, 'dnam');
    ASSERT_TRUE(pane.SpinUntil([&] {
        return !pane->dataSource()->isBusy() && !list->viewSettings()->listViewSortOrderAscending() &&
               pane.Rows() == expected();
    })) << ::testing::PrintToString(Names(pane.Rows()));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(Names(pane.Rows()), (std::vector<std::string>{"Middle", "zulu.txt", "inner.txt", "alpha.txt",
                                                            "date.dat", "cherry.png", "banana.txt",
                                                            "almond.txt"}));
    EXPECT_TRUE(outline->isItemExpanded(ListViewItemForNode(middle)));
    EXPECT_EQ(outline->levelForItem(ListViewItemForNode(alpha)), 2);
    EXPECT_TRUE(list->nodeIsSelected(banana));
    EXPECT_TRUE(list->nodeIsSelected(alpha));
    EXPECT_EQ(list->selectedNodesCount(), 2u);
    EXPECT_EQ(outline->mirrorMapInconsistency(), "");
    EXPECT_GT(outline->rowsChangeCount(), rowChanges) << "type-select's kept keys go stale with the new order";
}

// A list opened on a record stored sorted by a column marks that column's title, whatever the
// stored order of the columns (a stored record holds the cloud status column second): the
// header's index is the column's, and in the picture only that title has its triangle drawn.
// Pictures go to the test's folder and, with ROVAN_SNAPSHOT_DIR set, there as well.
TEST_F(ListSortingByHeader, AStoredSortMarksItsOwnColumnInANewPane) {
    const TRENode folder = nodetest::NodeAt(fFolder);
    const TSortBy keys[] = {'modd', 'ascd', 'ludt', 'pAdd', 'logs', 'kipl', 'shvr', 'cmmt', 'ftat', 'dnam'};
    for (TSortBy key : keys) {
        const std::string name = {char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
        SCOPED_TRACE(name);
        // What an earlier session saved: the column shown (the others as they were) and sorted by.
        RV_TListViewSettings* stored = RV_TListViewSettings::settingsForNode(folder);
        stored->setVisibleForColumn_visible(key, true);
        stored->setSortColumn(key);
        RV_TListViewSettings::saveSettings_forNode(stored, folder);

        Pane pane(PathTo(fFolder));
        ASSERT_TRUE(pane.WaitPopulated());
        RV_TListViewController* list = pane.list();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->sortColumn(), key);
        ExpectTriangle(pane, key);

        RV_TListView* outline = list->listView();
        const QOInteger index = outline->columnIndexWithColumnProperty(key);
        ASSERT_GE(index, 0);
        outline->scrollColumnToVisible(index);
        pane.window()->layoutIfNeeded();
        list->headerRowView()->layout();
        outline->setNeedsDisplay(true);
        pane.window()->displayIfNeeded();
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        ASSERT_TRUE(backend);
        ASSERT_EQ(drawingtest::WriteSnapshot(backend, pane.window(), fFolder.parent_path(),
                                             "list-stored-sort-" + name + ".png"),
                  0);
        QOBitmapImageRep* picture = backend->imageOfWindow(pane.window());
        ASSERT_TRUE(picture);
        const double scale = double(picture->pixelsWide()) / picture->size().width;
        auto darkest = [&](QOView* view) {
            const QORect r = QOIntersectionRect(view->convertRect_toView(view->bounds(), nullptr),
                                                outline->enclosingScrollView()->convertRect_toView(
                                                    outline->enclosingScrollView()->bounds(), nullptr));
            int value = 3 * 255;
            for (double x = r.origin.x + 0.5 / scale; x < QORectGetMaxX(r); x += 1 / scale)
                for (double y = r.origin.y + 0.5 / scale; y < QORectGetMaxY(r); y += 1 / scale) {
                    const drawingtest::RGBA p = drawingtest::PixelAt(picture, x, y);
                    value = std::min(value, p.r + p.g + p.b);
                }
            return value;
        };
        RV_TListHeaderRowView* header = list->headerRowView();
        for (size_t i = 0; i < header->cellViews().size(); ++i) {
            RV_TListHeaderCellView* cell = header->cellViews()[i].get();
            if (cell->isHidden() || cell->frame().size.width < 1) continue;
            SCOPED_TRACE(i);
            RV_TImageView* triangle = cell->sortTriangleView();
            if (QOInteger(i) == index) {
                EXPECT_LT(darkest(triangle), 3 * 200) << "the sorted column's triangle is drawn";
            }
            else
                EXPECT_GT(darkest(triangle), 3 * 225) << "no other title has a triangle";
        }
    }
}
