// Pictures of the column view on a real path, drawn offscreen and checked by their pixels: the
// branch arrows only on folder rows, at the row's trailing edge, the path's selection in each
// column, the group header rows when grouped by kind, the columns' minimum width, in both reading
// directions. Kept with ROVAN_SNAPSHOT_DIR.
#include "tests/Browser/ColumnView/ColumnChangesHost.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "ItemInfo/TIconFetcher.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOAnimationEngine.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using columnchangestest::ColumnChangesHost;

namespace {

class ColumnPicture : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot = fs::canonical(fDir.path());
        // Four levels of folders, each beside files, a link to a folder and one to a file.
        fs::path at = fRoot;
        for (const std::string& name : fLevels) {
            at /= name;
            fs::create_directories(at);
            std::ofstream(at.parent_path() / ("note " + name + ".txt")) << "x";
        }
        std::ofstream(fRoot / fLevels[0] / ".cachée") << "x";
        std::ofstream(fRoot / fLevels[0] / "photo.png") << "x";
        fs::create_directory_symlink(fRoot / fLevels[0] / fLevels[1], fRoot / fLevels[0] / "lien dossier");
        fs::create_symlink(fRoot / ("note " + fLevels[0] + ".txt"), fRoot / fLevels[0] / "lien note");
        std::ofstream(at / "feuille.txt") << "x";
    }
    void TearDown() override {
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    }

    TRENodeVector Path() const {
        TRENodeVector path{nodetest::NodeAt(fRoot)};
        fs::path at = fRoot;
        for (const std::string& name : fLevels) {
            at /= name;
            path.push_back(nodetest::NodeAt(at));
        }
        return path;
    }

    // The window's picture, once the icons the drawing asked for came and nothing moves.
    QOBitmapImageRep* Picture(ColumnChangesHost& host, const std::string& name) const {
        for (int round = 0; round < 2; ++round) {
            host.Realise();
            host.window()->contentView()->setNeedsDisplay(true);
            host.window()->displayIfNeeded();
            EXPECT_TRUE(host.SpinUntil([] {
                return TIconFetcher::PendingFetcherCountForTesting() == 0 && !QOAnimationEngine::shared()->isTicking();
            })) << "the icons did not come";
        }
        host.Realise();
        host.window()->contentView()->setNeedsDisplay(true);
        host.window()->displayIfNeeded();
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        if (!backend) return nullptr;
        EXPECT_EQ(drawingtest::WriteSnapshot(backend, host.window(), fShots.path(), name), 0);
        return backend->imageOfWindow(host.window());
    }

    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir{"rovan-column-picture"};
    rovantest::TempDir fShots{"rovan-column-picture-shots"};
    fs::path fRoot;
    const std::vector<std::string> fLevels = {"Été", "Bravo", "Charlie", "Delta"};
};

// Pixels of a rectangle (in a view's coordinates) of the picture unlike the colour.
size_t ColumnPictureCountUnlike(QOBitmapImageRep* picture, QOView* view, QORect rect, const drawingtest::RGBA& colour,
                                size_t* leftHalf = nullptr) {
    const QORect inWindow = view->convertRect_toView(rect, nullptr);
    size_t unlike = 0;
    for (double y = inWindow.origin.y + 0.5; y < QORectGetMaxY(inWindow); y += 1)
        for (double x = inWindow.origin.x + 0.5; x < QORectGetMaxX(inWindow); x += 1)
            if (!drawingtest::Near(drawingtest::PixelAt(picture, x, y), colour, 24)) {
                ++unlike;
                if (leftHalf && x < QORectGetMidX(inWindow)) ++*leftHalf;
            }
    return unlike;
}

drawingtest::RGBA ColumnPicturePixel(QOBitmapImageRep* picture, QOView* view, QOPoint point) {
    const QOPoint inWindow = view->convertPoint_toView(point, nullptr);
    return drawingtest::PixelAt(picture, inWindow.x, inWindow.y);
}

// A point of a row, a fraction of the table's width from its leading edge, at the row's middle.
QOPoint ColumnPictureRowPoint(RV_TBrowserTableView* table, int64_t row, double fraction, bool rtl) {
    const QORect rect = table->rectOfRow(row);
    const double along = rect.size.width * fraction;
    return {rtl ? QORectGetMaxX(rect) - along : rect.origin.x + along, QORectGetMidY(rect)};
}

// Every column of the path drawn at the columns' minimum width: arrows only on folder rows, in
// the branch cell at the row's trailing edge and pointing into the next column; the path's row
// selected in each column, its colour across the whole column; the columns read from the right
// in right to left.
TEST_F(ColumnPicture, ThePathsColumnsShowArrowsOnFoldersAndTheirSelectionInBothDirections) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        ColumnChangesHost::Options options;
        options.content = QORect{{100, 100}, {900, 300}};
        ColumnChangesHost host(Path(), options);
        ASSERT_TRUE(host.OpenAndWait());
        RV_TColumnViewController* controller = host.controller();
        QOBrowser* browser = controller->columnBrowser();
        ASSERT_EQ(controller->lastContainerColumn(), 4);
        // The path's columns as wide as each other (the first no wider than the others).
        for (int64_t column = 1; column <= 4; ++column)
            EXPECT_DOUBLE_EQ(browser->widthOfColumn(column), browser->widthOfColumn(0)) << column;
        EXPECT_LT(browser->widthOfColumn(0), options.content.size.width / 2);
        // Narrower than the minimum: each column stays 164 points wide.
        for (int64_t column = 0; column <= 4; ++column) browser->setWidth_ofColumn(100, column);
        for (int64_t column = 0; column <= 4; ++column) EXPECT_DOUBLE_EQ(browser->widthOfColumn(column), 164) << column;
        QOBitmapImageRep* picture = Picture(host, rtl ? "column-path-rtl.png" : "column-path-ltr.png");
        ASSERT_NE(picture, nullptr);

        const TRENodeVector path = Path();
        RV_TBrowserTableView* first = host.Table(0);
        const int64_t firstRow = first->rowForNode(path[1]);
        ASSERT_GE(firstRow, 0);
        const drawingtest::RGBA selection = ColumnPicturePixel(picture, first, ColumnPictureRowPoint(first, firstRow, 0.7, rtl));
        const drawingtest::RGBA background =
            ColumnPicturePixel(picture, first, {QORectGetMidX(first->bounds()), QORectGetMaxY(first->rectOfRow(first->numberOfRows() - 1)) + 30});
        EXPECT_FALSE(drawingtest::Near(selection, background, 60)) << "the selection shows";

        double previousX = 0;
        for (int64_t column = 0; column <= 4; ++column) {
            SCOPED_TRACE("column " + std::to_string(column));
            RV_TBrowserTableView* table = host.Table(column);
            ASSERT_NE(table, nullptr);
            // The columns follow each other in the reading direction.
            const QORect frame = table->enclosingScrollView()->convertRect_toView(table->enclosingScrollView()->bounds(), nullptr);
            if (column > 0) EXPECT_TRUE(rtl ? frame.origin.x < previousX : frame.origin.x > previousX) << frame.origin.x;
            previousX = frame.origin.x;
            for (int64_t row = 0; row < table->numberOfRows(); ++row) {
                const TRENode node = table->nodeAtRow(row);
                KFStringRef name = node.Name().StringRef();
                SCOPED_TRACE(name ? name->utf8() : std::string("?"));
                const bool selected = table->isRowSelected(row);
                EXPECT_EQ(selected, column < 4 && node == path[static_cast<size_t>(column) + 1]);
                const drawingtest::RGBA rowColour = selected ? selection : background;
                // The selection's colour in each column, past the name towards the arrow.
                if (selected)
                    for (const double fraction : {0.7, 0.85})
                        EXPECT_TRUE(drawingtest::Near(
                            ColumnPicturePixel(picture, table, ColumnPictureRowPoint(table, row, fraction, rtl)), selection, 24))
                            << fraction;
                // The arrow: ink in the branch cell of a folder's row only, the cell at the row's
                // trailing edge, the triangle's base towards the name.
                const QORect branch = table->frameOfCellAtColumn_row(1, row);
                const QORect rowRect = table->rectOfRow(row);
                EXPECT_LE(std::abs(rtl ? branch.origin.x - rowRect.origin.x : QORectGetMaxX(rowRect) - QORectGetMaxX(branch)), 2)
                    << "the branch cell at the trailing edge";
                size_t left = 0;
                const size_t ink = ColumnPictureCountUnlike(picture, table, QORect{{branch.origin.x, branch.origin.y + 2}, {branch.size.width, branch.size.height - 4}}, rowColour, &left);
                if (node.IsContainer()) {
                    EXPECT_GT(ink, 6u) << "a folder's row has its arrow";
                    EXPECT_TRUE(rtl ? left < ink - left : left > ink - left) << left << " of " << ink << " on the left";
                } else {
                    EXPECT_EQ(ink, 0u) << "no arrow";
                }
            }
        }
        // The first column's selection spans the column's minimum width (less the row's insets), below
        // the icon.
        double start = -1, end = -1;
        const QORect row = first->convertRect_toView(first->rectOfRow(firstRow), nullptr);
        for (double x = row.origin.x + 0.5; x < QORectGetMaxX(row); x += 1)
            if (drawingtest::Near(drawingtest::PixelAt(picture, x, QORectGetMidY(row) + 9.5), selection, 24)) {
                if (start < 0) start = x;
                end = x;
            }
        EXPECT_GE(end - start, 150) << start << " to " << end;
        EXPECT_LE(end - start, 164);
    }
}

// Grouped by kind: each group's header row is 28 points high, shows its title and neither an
// arrow nor the selection; the path's folder stays selected below its header, with its arrow.
TEST_F(ColumnPicture, GroupedByKindTheHeaderRowsShowTheirTitlesWithoutArrowOrSelection) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        ColumnChangesHost::Options options;
        options.content = QORect{{100, 100}, {900, 300}};
        options.groupBy = 'kind';
        const TRENodeVector path = Path();
        ColumnChangesHost host(path, options);
        ASSERT_TRUE(host.OpenAndWait());
        RV_TColumnViewController* controller = host.controller();
        for (int64_t column = 0; column <= 4; ++column) controller->columnBrowser()->setWidth_ofColumn(164, column);
        QOBitmapImageRep* picture = Picture(host, rtl ? "column-grouped-rtl.png" : "column-grouped-ltr.png");
        ASSERT_NE(picture, nullptr);

        RV_TBrowserTableView* table = host.Table(1);
        ASSERT_NE(table, nullptr);
        const QORect below = table->rectOfRow(table->numberOfRows() - 1);
        const drawingtest::RGBA background =
            ColumnPicturePixel(picture, table, {QORectGetMidX(below), QORectGetMaxY(below) + 30});
        std::vector<int64_t> headers;
        int64_t pathRow = -1;
        for (int64_t row = 0; row < table->numberOfRows(); ++row) {
            if (controller->isGroupRow_inColumn(row, 1))
                headers.push_back(row);
            else if (table->nodeAtRow(row) == path[2])
                pathRow = row;
        }
        ASSERT_GE(headers.size(), 3u) << host.RowNames(1);
        ASSERT_GE(pathRow, 0) << host.RowNames(1);
        EXPECT_TRUE(table->isRowSelected(pathRow));
        const drawingtest::RGBA selection =
            ColumnPicturePixel(picture, table, ColumnPictureRowPoint(table, pathRow, 0.7, rtl));
        EXPECT_FALSE(drawingtest::Near(selection, background, 60)) << "the path's folder is selected";
        const QORect pathBranch = table->frameOfCellAtColumn_row(1, pathRow);
        EXPECT_GT(ColumnPictureCountUnlike(picture, table, pathBranch, selection), 6u) << "its arrow";
        for (const int64_t row : headers) {
            SCOPED_TRACE("header row " + std::to_string(row));
            const QORect rect = table->rectOfRow(row);
            EXPECT_DOUBLE_EQ(controller->browser_heightOfRow_inColumn(controller->columnBrowser(), row, 1), 28);
            EXPECT_DOUBLE_EQ(rect.size.height, 28 + table->intercellSpacing().height);
            EXPECT_FALSE(table->isRowSelected(row));
            // The title's ink, nothing of the selection's colour, no arrow at the trailing edge
            // (right to left the title, whose text reads left to right, begins at that edge).
            EXPECT_GT(ColumnPictureCountUnlike(picture, table, rect, background), 20u) << "the title";
            size_t selectionColoured = 0;
            const QORect inWindow = table->convertRect_toView(rect, nullptr);
            for (double x = inWindow.origin.x + 0.5; x < QORectGetMaxX(inWindow); x += 1)
                if (drawingtest::Near(drawingtest::PixelAt(picture, x, QORectGetMidY(inWindow)), selection, 24))
                    ++selectionColoured;
            EXPECT_EQ(selectionColoured, 0u);
            if (!rtl) {
                const QORect trailing{{QORectGetMaxX(rect) - 14, rect.origin.y + 2}, {14, rect.size.height - 4}};
                EXPECT_EQ(ColumnPictureCountUnlike(picture, table, trailing, background), 0u) << "no arrow";
            }
        }
    }
}

} // namespace
