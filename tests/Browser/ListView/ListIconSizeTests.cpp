// The list's icon and text size changed after its set-up, the size commands and their
// validation, and the icons of the visible rows when previews are switched or thumbnails
// arrive, on a real folder.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListNameField.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

class ListIconSize : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 60; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "item%02d.txt", i);
            fDir.file(name, "");
        }
        fFolder = nodetest::NodeAt(fDir.path());
    }
    // The name cells of the rows the outline has made (the header row has none).
    static std::vector<RV_TListNameCellView*> NameCells(rovantest::ListViewHost& host) {
        std::vector<RV_TListNameCellView*> cells;
        host.outline()->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rowView, QOInteger) {
            if (rowView->numberOfColumns() > 0)
                if (auto* cell = qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0)))
                    cells.push_back(cell);
        });
        return cells;
    }
    // Gives every visible name cell the same stand-in icon, to see which ones get theirs back.
    static QOImage* MarkIcons(rovantest::ListViewHost& host) {
        QOImage* marker = static_cast<QOImage*>((new QOImage)->initWithSize(QOSize{3, 3})->autorelease());
        for (RV_TListNameCellView* cell : NameCells(host))
            cell->setIconImage(marker);
        return marker;
    }
    static int CellsShowing(rovantest::ListViewHost& host, QOImage* image) {
        int count = 0;
        for (RV_TListNameCellView* cell : NameCells(host))
            count += cell->iconImageView()->image() == image;
        return count;
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    TRENode fFolder;
};

TEST_F(ListIconSize, ANewIconSizeIsClampedAndReachesTheRowsAndTheVisibleCells) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    ASSERT_FALSE(NameCells(host).empty());
    const struct { double requested, expected; } cases[] = {{24.7, 24}, {40, 32}, {8, 16}, {32, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        controller->setIconSize(c.requested);
        EXPECT_DOUBLE_EQ(controller->iconSize(), c.expected);
        EXPECT_DOUBLE_EQ(host.outline()->rowHeight(), controller->rowHeightForIconAndText());
        for (RV_TListNameCellView* cell : NameCells(host))
            EXPECT_DOUBLE_EQ(cell->iconSize(), c.expected);
    }
    // A size already in effect changes nothing, not even the icons.
    QOImage* marker = MarkIcons(host);
    const double height = host.outline()->rowHeight();
    controller->setIconSize(32.6);
    EXPECT_EQ(CellsShowing(host, marker), int(NameCells(host).size()));
    EXPECT_DOUBLE_EQ(host.outline()->rowHeight(), height);
    // A different one gives every visible cell its icon again.
    controller->setIconSize(16);
    EXPECT_EQ(CellsShowing(host, marker), 0);
    EXPECT_LT(host.outline()->rowHeight(), height);
}

TEST_F(ListIconSize, ANewTextSizeMakesTheFontsAndFillsTheCellsAgain) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    const double before = host.outline()->rowHeight();
    controller->setTextSize(16);
    ASSERT_DOUBLE_EQ(controller->textSize(), 16);
    EXPECT_DOUBLE_EQ(controller->nameCellViewFont()->pointSize(), 16);
    EXPECT_DOUBLE_EQ(controller->cellViewFont()->pointSize(), 16);
    EXPECT_DOUBLE_EQ(controller->monospacedDigitsCellViewFont()->pointSize(), 16);
    EXPECT_GE(host.outline()->rowHeight(), before);
    const std::vector<RV_TListNameCellView*> cells = NameCells(host);
    ASSERT_FALSE(cells.empty());
    for (RV_TListNameCellView* cell : cells)
        EXPECT_DOUBLE_EQ(cell->nameTextField()->font()->pointSize(), 16);
}

TEST_F(ListIconSize, TheCommandsSetTheStoredSizeAndAreDisabledAtTheirLimit) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    RV_TNodeViewSettings* settings = host.viewSettings();
    ASSERT_DOUBLE_EQ(settings->listViewIconSize(), 16);
    EXPECT_TRUE(controller->validateIncreaseIconSize(nullptr));
    EXPECT_FALSE(controller->validateDecreaseIconSize(nullptr));
    controller->cmdIncreaseIconSize(nullptr);
    EXPECT_DOUBLE_EQ(settings->listViewIconSize(), 32);
    EXPECT_DOUBLE_EQ(controller->iconSize(), 32) << "through the binding";
    EXPECT_FALSE(controller->validateIncreaseIconSize(nullptr));
    EXPECT_TRUE(controller->validateDecreaseIconSize(nullptr));
    // Validation goes by the stored size, and reaches the controller by selector.
    settings->setListViewIconSize(24);
    EXPECT_TRUE(controller->validateIncreaseIconSize(nullptr));
    EXPECT_TRUE(controller->validateDecreaseIconSize(nullptr));
    EXPECT_TRUE(controller->respondsToSelector(QOSel("validateIncreaseIconSize:")));
    controller->cmdDecreaseIconSize(nullptr);
    EXPECT_DOUBLE_EQ(controller->iconSize(), 16);
    EXPECT_FALSE(controller->validateDecreaseIconSize(nullptr));
}

TEST_F(ListIconSize, PreviewsAndNewThumbnailsRefreshOnlyTheCellsThatExist) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    RV_TListView* outline = host.outline();

    // Switching previews gives the visible cells their icons again; the same value does not.
    QOImage* marker = MarkIcons(host);
    controller->setShowIconPreview(controller->showIconPreview());
    EXPECT_EQ(CellsShowing(host, marker), int(NameCells(host).size()));
    controller->setShowIconPreview(!controller->showIconPreview());
    EXPECT_EQ(CellsShowing(host, marker), 0);
    if (!controller->showIconPreview()) controller->setShowIconPreview(true);
    ASSERT_TRUE(controller->showIconPreview());

    // New thumbnails: a visible row's cell gets its icon again; a row scrolled away gets no cell.
    marker = MarkIcons(host);
    const TRENodeVector rows = host.RowNodes();
    const TRENode first = rows.at(1), last = rows.back();
    const int64_t lastRow = controller->indexForNode(last);
    ASSERT_EQ(outline->nameCellViewAtRow(lastRow), nullptr) << "scrolled away";
    controller->invalidateThumbnailForKeyNodes({first, last, nodetest::NodeAt(fDir.path().parent_path())});
    RV_TListNameCellView* firstCell = outline->nameCellViewAtRow(controller->indexForNode(first));
    ASSERT_TRUE(firstCell);
    EXPECT_NE(firstCell->iconImageView()->image(), marker);
    EXPECT_EQ(CellsShowing(host, marker), int(NameCells(host).size()) - 1) << "only the named visible row";
    EXPECT_EQ(outline->nameCellViewAtRow(lastRow), nullptr) << "no cell was made";

    // Without previews nothing is refreshed.
    controller->setShowIconPreview(false);
    marker = MarkIcons(host);
    controller->invalidateThumbnailForKeyNodes({first});
    EXPECT_EQ(CellsShowing(host, marker), int(NameCells(host).size()));
}

} // namespace
