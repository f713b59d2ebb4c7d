// The list's node geometry and drag images on a real folder: name-cell and icon frames (zero for
// a group row and a node without a row; a square of the icon size for a row without a cell), the
// capsule drag image's sizes and out frame, and row and restore images.
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "support/ListViewTestSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using nodetest::NodeAt;

// Compares the four components one by one with an absolute tolerance of 0.01, so layout rounding
// doesn't fail a check. A component that is NaN makes its comparison false, so such a rectangle
// matches nothing.
bool SameRect(QORect a, QORect b) {
    return std::fabs(a.origin.x - b.origin.x) < 0.01 && std::fabs(a.origin.y - b.origin.y) < 0.01 &&
           std::fabs(a.size.width - b.size.width) < 0.01 && std::fabs(a.size.height - b.size.height) < 0.01;
}

// Used for failure messages only. %g keeps six significant digits, so 1234.567 prints as 1234.57,
// and two rectangles that SameRect tells apart can look alike in the output.
std::string Text(QORect r) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "{{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return buffer;
}

class ListNodeGeometry : public ::testing::Test {
protected:
    // Puts 62 files in the folder before its node is made: the two named ones and sixty fillers.
    // The fillers make the list long, which the check on a row scrolled out of view depends on.
    void SetUp() override {
        std::vector<std::string> names{"Report.txt", "notes.md"};
        for (int i = 0; i < 60; ++i) {
            char name[32];
            // The two-digit padding gives zz00.txt to zz59.txt, so text order and number order
            // agree.
            std::snprintf(name, sizeof name, "zz%02d.txt", i);
            names.push_back(name);
        }
        for (const std::string& name : names)
            fDir.file(name, "x");
        fFolder = NodeAt(fDir.path());
    }
    // Members are destroyed in reverse order: the node goes first, then the directory, and the
    // pool last, so it is still there while the other two are torn down. Keep it declared first.
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    TRENode fFolder;
};

} // namespace

TEST_F(ListNodeGeometry, FramesOfRowsCellsAndNodesWithoutARow) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* list = host.controller();
    RV_TListView* outline = host.outline();
    const TRENode report = NodeAt(fDir.path() / "Report.txt");
    const QOInteger row = outline->rowForItem(ListViewItemForNode(report));
    // Rejects row 0 as well as a negative index: in this list something must stand above
    // Report.txt.
    ASSERT_GT(row, 0);

    EXPECT_TRUE(SameRect(list->frameForNode(report), outline->frameOfCellAtColumn_row(0, row)));
    RV_TListNameCellView* cell = outline->nameCellViewAtRow(row);
    ASSERT_TRUE(cell && cell->iconImageView());
    const QORect icon = list->iconFrameForNode(report);
    // The image view's bounds are in its own coordinates, so they are converted from that view
    // into the outline's, the space in which the controller reports frames.
    EXPECT_TRUE(SameRect(icon, outline->convertRect_fromView(cell->iconImageView()->bounds(), cell->iconImageView())))
        << Text(icon);
    // Without this, two empty rectangles would satisfy the comparison above.
    EXPECT_GT(icon.size.width, 0);

    // Not shown: no frames.
    const TRENode elsewhere = NodeAt(fDir.path().parent_path());
    // The folder's parent is a real node that simply has no row here; the empty node further down
    // covers the other way of having none.
    EXPECT_TRUE(SameRect(list->frameForNode(elsewhere), QOZeroRect));
    EXPECT_TRUE(SameRect(list->iconFrameForNode(elsewhere), QOZeroRect));
    EXPECT_TRUE(SameRect(list->frameForNode(TRENode()), QOZeroRect));

    // A row scrolled far away has no cell: a square of the icon size where its cell starts.
    QOClipView* clip = outline->enclosingScrollView()->contentView();
    // Asks for a position as far down as the outline is tall, so the row near the start is left
    // well behind.
    clip->scrollToPoint(QOPoint{0, outline->frame().size.height});
    outline->enclosingScrollView()->reflectScrolledClipView(clip);
    host.WaitIdle();
    // Pending work and layout are finished first, so that the cell lookup below sees the outline
    // as it is after the scroll.
    outline->layoutSubtreeIfNeeded();
    // What follows needs a row without a cell; with one, the icon frame would come from the image
    // view as before. The skip leaves the test here, but failures already recorded still count.
    if (outline->nameCellViewAtRow(row)) GTEST_SKIP() << "the outline keeps the cells of rows out of view";
    const QORect cellFrame = outline->frameOfCellAtColumn_row(0, row);
    // Only the origin comes from the cell frame: with the cell at {20, 480} and an icon size of
    // 16, the expected frame is {{20, 480}, {16, 16}}.
    EXPECT_TRUE(SameRect(list->iconFrameForNode(report),
                         QORect{cellFrame.origin, {list->iconSize(), list->iconSize()}}))
        << Text(list->iconFrameForNode(report));
}

TEST_F(ListNodeGeometry, GroupRowsHaveNoFrames) {
    rovantest::ListViewHost::Options options;
    options.groupBy = 'kind';
    // The host takes the options when it is built, so the grouping has to be set before this.
    rovantest::ListViewHost host(fFolder, options);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* list = host.controller();
    RV_TListView* outline = host.outline();
    ASSERT_TRUE(list->isGrouping());
    int groups = 0;
    for (QOInteger row = 0; row < outline->numberOfRows(); ++row) {
        QOObject* item = outline->itemAtRow(row);
        if (!list->outlineView_isGroupItem(outline, item)) continue;
        ++groups;
        const TRENode group = ListViewItemNode(item);
        EXPECT_TRUE(SameRect(list->frameForNode(group), QOZeroRect));
        EXPECT_TRUE(SameRect(list->iconFrameForNode(group), QOZeroRect));
    }
    // Keeps the test from passing when the loop met no group row and so compared nothing.
    EXPECT_GT(groups, 0);
}

TEST_F(ListNodeGeometry, DragImagesOfTextIconBothAndNeither) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* list = host.controller();
    const TRENode report = NodeAt(fDir.path() / "Report.txt");

    // This cell supplies the measurements for the sizes expected below, so the images are checked
    // against its layout and not against fixed numbers.
    TQORef<RV_TListNameCellView> cell = list->makeCellViewForDragImage(report);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->superview()) << "the cell is in no view";
    EXPECT_EQ(cell->backgroundStyle(), QOBackgroundStyleEmphasized);
    EXPECT_DOUBLE_EQ(cell->frame().size.width, 1000);
    EXPECT_EQ(cell->nameTextField()->stringValue()->utf8(), "Report.txt");
    const QORect I = cell->iconImageView()->frame();
    const QORect T = cell->titleFrame();
    ASSERT_GT(T.size.width, 0);
    ASSERT_GT(T.origin.x, I.origin.x + I.size.width) << "the title follows the icon";
    // Half the gap, rounded up. With the icon ending at 20 and the title starting at 27, the gap
    // is 7 and g is 4; a title 60 wide then gives a capsule from 23 to 91, 68 wide.
    const double g = std::ceil((T.origin.x - (I.origin.x + I.size.width)) * 0.5);
    const QORect C{{T.origin.x - g, T.origin.y}, {T.size.width + 2 * g, T.size.height}};

    // Text only: as wide as the title plus half the icon-to-title gap on each side; the out frame
    // is the capsule relative to where the icon would be.
    QORect out{{-1, -1}, {-1, -1}};
    TQORef<QOImage> label = list->makeDragImageForNode_includeIcon_includeText_outTextFrame(report, false, true, &out);
    ASSERT_TRUE(label);
    EXPECT_DOUBLE_EQ(label->size().width, T.size.width + 2 * g);
    EXPECT_DOUBLE_EQ(label->size().height, T.size.height);
    // With the icon at {4, 2} and the capsule at {23, 3}, the expected origin is {19, 1}. The
    // rectangle started out as all -1, so a call that left it alone would fail here.
    EXPECT_TRUE(SameRect(out, QORect{{C.origin.x - I.origin.x, C.origin.y - I.origin.y}, C.size})) << Text(out);
    // The label part of a dragged node is the same image.
    QORect labelFrame{};
    TQORef<QOImage> flock = list->dragFlockLabelImageForNode_outFrame_inView(report, &labelFrame, nullptr);
    ASSERT_TRUE(flock);
    EXPECT_DOUBLE_EQ(flock->size().width, label->size().width);
    EXPECT_TRUE(SameRect(labelFrame, out));

    // Drawn: the capsule in the selected content colour at its rounded ends' middle, beside the
    // title; nothing beyond the corner.
    const size_t w = static_cast<size_t>(std::ceil(label->size().width));
    const size_t h = static_cast<size_t>(std::ceil(label->size().height));
    imagetest::Picture picture(w, h);
    picture.Draw([&] { label->drawInRect(QORect{{0, 0}, label->size()}); });
    QOColor* selected = QOColor::selectedContentBackgroundColor();
    // Samples the strip left of the title, where no letter can cover the fill. At half the height
    // the rounded end reaches furthest out; with g at 4 and h at 17 the pixel is (2, 8).
    const imagetest::Pixel edge = picture.At(static_cast<size_t>(g / 2), h / 2);
    // Full opacity means nothing behind shows through, so the channels can be compared with the
    // colour directly; the margin of 3 allows for conversion and rounding.
    EXPECT_EQ(edge.a, 255);
    EXPECT_NEAR(edge.r, selected->redComponent() * 255, 3);
    EXPECT_NEAR(edge.g, selected->greenComponent() * 255, 3);
    EXPECT_NEAR(edge.b, selected->blueComponent() * 255, 3);
    EXPECT_EQ(picture.At(0, 0).a, 0) << "the corner lies outside the capsule";

    // Both: the union of the capsule and the icon. Icon only: the icon's size, no text frame.
    TQORef<QOImage> both = list->makeDragImageForNode_includeIcon_includeText_outTextFrame(report, true, true, &out);
    ASSERT_TRUE(both);
    // An icon {{4, 2}, {16, 16}} and a capsule {{23, 3}, {68, 14}} span 4 to 91 across and 2 to 18
    // down, so the image is 87 by 16.
    const QORect U = QOUnionRect(C, I);
    EXPECT_DOUBLE_EQ(both->size().width, U.size.width);
    EXPECT_DOUBLE_EQ(both->size().height, U.size.height);
    // Filled with fives so that the zero rectangle expected below must have been written by the
    // call.
    out = QORect{{5, 5}, {5, 5}};
    TQORef<QOImage> iconOnly = list->makeDragImageForNode_includeIcon_includeText_outTextFrame(report, true, false, &out);
    ASSERT_TRUE(iconOnly);
    EXPECT_DOUBLE_EQ(iconOnly->size().width, I.size.width);
    EXPECT_TRUE(SameRect(out, QOZeroRect));
    TQORef<QOImage> flockIcon = list->dragFlockIconImageForNode_atIconSize_inView(report, 128, nullptr);
    ASSERT_TRUE(flockIcon);
    EXPECT_DOUBLE_EQ(flockIcon->size().width, I.size.width) << "the size argument plays no part";

    // Neither, or no node: no image, and the out frame zero.
    out = QORect{{5, 5}, {5, 5}};
    EXPECT_FALSE(list->makeDragImageForNode_includeIcon_includeText_outTextFrame(report, false, false, &out));
    EXPECT_TRUE(SameRect(out, QOZeroRect));
    // Also passes no out frame, which the call has to accept.
    EXPECT_FALSE(list->makeDragImageForNode_includeIcon_includeText_outTextFrame(TRENode(), true, true, nullptr));
    EXPECT_FALSE(list->dragFlockIconImageForNode_atIconSize_inView(TRENode(), 32, nullptr));
    EXPECT_FALSE(list->newRestoreImageForNode_outRect(TRENode(), &out));
}

TEST_F(ListNodeGeometry, RowAndRestoreImages) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* list = host.controller();
    RV_TListView* outline = host.outline();
    const TRENode report = NodeAt(fDir.path() / "Report.txt");
    const QOInteger row = outline->rowForItem(ListViewItemForNode(report));

    QORect rect{{7, 7}, {7, 7}};
    // Unlike the drag image call, which zeroes its out frame when it makes no image, this one must
    // not write to the rectangle.
    EXPECT_EQ(list->newImageForRow_outRect(-1, &rect), nullptr);
    EXPECT_TRUE(SameRect(rect, QORect{{7, 7}, {7, 7}})) << "row -1 leaves the rectangle as it was";

    GXImage* rowImage = list->newImageForRow_outRect(row, &rect);
    ASSERT_TRUE(rowImage);
    EXPECT_TRUE(SameRect(rect, outline->rectOfRow(row))) << Text(rect);
    // The image is counted in pixels and the rectangle in points, so at a scale of 2 a row 300
    // points wide gives 600 pixels; hence at least, not equal.
    EXPECT_GE(GXImageGetWidth(rowImage), static_cast<size_t>(rect.size.width));
    // The image comes back as a plain pointer that the caller owns, so it is released by hand,
    // unlike the drag images held in TQORef.
    GXImageRelease(rowImage);

    GXImage* restore = list->newRestoreImageForNode_outRect(report, &rect);
    ASSERT_TRUE(restore);
    TQORef<QOImage> both = list->makeDragImageForNode_includeIcon_includeText_outTextFrame(report, true, true, nullptr);
    // The origin is the icon's place in the outline and the size is that of the icon-and-text drag
    // image: an icon at {24, 44} and an image of 87 by 16 give {{24, 44}, {87, 16}}.
    EXPECT_TRUE(SameRect(rect, QORect{list->iconFrameForNode(report).origin, both->size()})) << Text(rect);
    GXImageRelease(restore);
}

TEST_F(ListNodeGeometry, TheIdealSizeHoldsEveryRowAndTheFittedNameColumn) {
    rovantest::ListViewHost host(fFolder);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* list = host.controller();
    RV_TListView* outline = host.outline();
    const QOSize ideal = list->idealContentSize();
    const QOEdgeInsets insets = outline->enclosingScrollView()->contentInsets();
    // The insets are added after the larger height is chosen: a fitting height of 1500, a minimum
    // of 200 and insets of 10 and 5 give 1515.
    EXPECT_NEAR(ideal.height,
                std::max(outline->fittingSize().height, list->minimumViewSize().height) + insets.top + insets.bottom,
                0.5);
    // The name column counts at its fitting width plus, when scrollers take space, the vertical
    // scroller's; every other shown column at its width, with the spacing between them.
    QOScrollView* scroll = outline->enclosingScrollView();
    double columns = scroll->scrollerStyle() == QOScrollerStyleOverlay
                         ? 0
                         : QOScroller::scrollerWidthForControlSize_scrollerStyle(
                               scroll->verticalScroller()->controlSize(), scroll->scrollerStyle());
    // Column 0 is counted here at its fitted width, so the loop below leaves out its current width
    // but still counts it as shown.
    columns += list->outlineView_sizeToFitWidthOfColumn(outline, 0);
    int shown = 0;
    for (QOUInteger i = 0; i < outline->tableColumns()->count(); ++i) {
        QOTableColumn* column = qo_cast<QOTableColumn>(outline->tableColumns()->objectAtIndex(i));
        // A hidden column adds neither its width nor a space.
        if (column->isHidden()) continue;
        if (i > 0) columns += column->width();
        ++shown;
    }
    // With a single column there would be no spacing or second width to check.
    ASSERT_GT(shown, 1);
    // There is one space fewer than there are columns: a fitted 200, others of 100 and 80, and a
    // spacing of 3 give 386, before any scroller.
    columns += (shown - 1) * outline->intercellSpacing().width;
    // The minimum applies to the finished sum, scroller included; unlike the height, no insets are
    // added.
    EXPECT_NEAR(ideal.width, std::max(columns, list->minimumViewSize().width), 0.5);
}
