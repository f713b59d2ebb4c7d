// The list's header cell: the sorted look and its triangles, the layout of tag, title, title
// image and triangle in both directions, the separators of the pressed, dragged and floating
// states, the pressed tint and the divider hit area.
#include "Browser/ListView/RV_TListHeaderCellView.h"
#include "Browser/ListView/RV_TListHeaderMetrics.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/RV_TView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

QOImage* ImageOfSize(QOSize size) {
    return static_cast<QOImage*>((new QOImage)->initWithSize(size)->autorelease());
}

// A cell inside a parent view of the same size, in one direction.
struct CellFixture {
    TQORef<RV_TView> parent;
    TQORef<RV_TListHeaderCellView> cell;
    CellFixture(bool leftToRight, double width = 120, double height = 28) {
        parent = AdoptQORef(static_cast<RV_TView*>((new RV_TView)->initWithFrame({{0, 0}, {width, height}})));
        cell = AdoptQORef((new RV_TListHeaderCellView)->initWithFrame({{0, 0}, {width, height}}));
        const QOUserInterfaceLayoutDirection direction = leftToRight
                                                             ? QOUserInterfaceLayoutDirectionLeftToRight
                                                             : QOUserInterfaceLayoutDirectionRightToLeft;
        parent->setUserInterfaceLayoutDirection(direction);
        cell->setUserInterfaceLayoutDirection(direction);
        parent->addSubview(cell.get());
        cell->setLeftTextMargin(5);
        cell->setRightTextMargin(5);
    }
    RV_TTextField* title() const { return cell->titleTextField(); }
    RV_TImageView* triangle() const { return cell->sortTriangleView(); }
};

const char* Direction(bool leftToRight) {
    return leftToRight ? "LTR" : "RTL";
}

} // namespace

TEST(ListHeaderCellView, TheSortTrianglesAreTheTwoChevronsMadeOnce) {
    QOImage* up = SortTriangleWithSortOrder(true);
    QOImage* down = SortTriangleWithSortOrder(false);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_NE(up, down);
    EXPECT_EQ(SortTriangleWithSortOrder(true), up);
    EXPECT_EQ(SortTriangleWithSortOrder(false), down);
}

TEST(ListHeaderCellView, TheSortColumnsTitleIsBoldInTheLabelColourAndTheDirectionOnlySwapsTheImage) {
    QOAutoreleasePool pool;
    CellFixture f(true);
    f.title()->setStringValue(QOSTR("Size"));
    // A new cell shows no triangle, the descending one ready, in the plain look.
    EXPECT_TRUE(f.cell->isSortTriangleHidden());
    EXPECT_EQ(f.triangle()->image(), SortTriangleWithSortOrder(false));
    f.cell->layout();
    EXPECT_TRUE(f.title()->font()->isEqual(ListHeaderTextFont()));
    EXPECT_TRUE(f.title()->textColor()->isEqual(ListHeaderTextColor()));

    f.cell->setSortTriangleHidden(false);
    f.cell->layout();
    EXPECT_TRUE(f.title()->font()->isEqual(ListHeaderSortedTextFont()));
    EXPECT_TRUE(f.title()->textColor()->isEqual(QOColor::labelColor()));
    const QORect titleBefore = f.title()->frame();

    f.cell->setSortAscending(true);
    EXPECT_EQ(f.triangle()->image(), SortTriangleWithSortOrder(true));
    f.cell->layout();
    EXPECT_TRUE(f.title()->font()->isEqual(ListHeaderSortedTextFont()));
    EXPECT_EQ(f.title()->frame(), titleBefore);
    EXPECT_FALSE(f.cell->isSortTriangleHidden());

    f.cell->setSortTriangleHidden(true);
    f.cell->layout();
    EXPECT_TRUE(f.title()->font()->isEqual(ListHeaderTextFont()));
}

TEST(ListHeaderCellView, TagTitleAndTriangleSitByDirectionAndOnePointLowerWhenFloating) {
    constexpr double kW = 160, kH = 28, kL = 45, kR = 5;
    struct Case {
        bool leftToRight;
        bool tag;
        bool sorted;
        bool floating;
    };
    const Case cases[] = {
        {true, false, false, false}, {true, true, false, false},   {true, true, true, false},
        {true, false, true, true},   {false, false, false, false}, {false, true, false, false},
        {false, true, true, false},  {false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Direction(c.leftToRight)) + (c.tag ? " tag" : "") +
                     (c.sorted ? " sorted" : "") + (c.floating ? " floating" : ""));
        QOAutoreleasePool pool;
        CellFixture f(c.leftToRight, kW, kH);
        f.cell->setLeftTextMargin(kL);
        f.cell->setRightTextMargin(kR);
        f.title()->setStringValue(QOSTR("Name"));
        if (c.tag) f.cell->setTagImage(ImageOfSize({10, 10}));
        f.cell->setSortTriangleHidden(!c.sorted);
        f.cell->setInFloatingHeader(c.floating);
        f.cell->layout();

        const double o = c.floating ? 1 : 0;
        const QORect tag = f.cell->tagImageView()->frame();
        EXPECT_EQ(f.cell->tagImageView()->isHidden(), !c.tag);
        EXPECT_EQ(tag.size, (QOSize{10, 10}));
        EXPECT_EQ(tag.origin.x, c.leftToRight ? kL : kW - kL - 10);
        EXPECT_EQ(tag.origin.y, std::floor((kH - 10) / 2) + o);

        const QOSize t = f.triangle()->frame().size;
        EXPECT_GT(t.width, 0);
        const QORect triangle = f.triangle()->frame();
        EXPECT_EQ(triangle.origin.x, c.leftToRight ? std::floor(kW - t.width - 8) : 8);
        EXPECT_EQ(triangle.origin.y, std::floor((kH - t.height) / 2 + o));

        // The title: after the tag (3 points), before the triangle's reserve (7 + its width + 8).
        const double reserve = 7 + t.width + 8;
        double left, right;
        if (c.leftToRight) {
            left = c.tag ? kL + 10 + 3 : kL;
            right = c.sorted ? reserve : kR;
        } else {
            left = c.sorted ? reserve : kR;
            right = c.tag ? kW - tag.origin.x + 3 : kL;
        }
        const QOSize ideal = f.title()->idealSize();
        const double width = std::min(ideal.width, kW - left - right);
        const QORect title = f.title()->frame();
        EXPECT_EQ(title.size.width, width);
        EXPECT_EQ(title.origin.x, c.leftToRight ? left : kW - right - width);
        EXPECT_EQ(title.origin.y, std::floor((kH - ideal.height) / 2) + o);
        EXPECT_EQ(title.size.height, ideal.height);
    }
}

TEST(ListHeaderCellView, ATitleThatDoesNotFitShowsTheTitleImageOrIsTruncated) {
    for (bool leftToRight : {true, false}) {
        SCOPED_TRACE(Direction(leftToRight));
        QOAutoreleasePool pool;
        // Without a title image a long title keeps the room it has.
        CellFixture plain(leftToRight, 40);
        plain.title()->setStringValue(QOSTR("A very long column title"));
        plain.cell->layout();
        EXPECT_FALSE(plain.title()->isHidden());
        EXPECT_EQ(plain.title()->frame().size.width, 40 - 5 - 5);
        EXPECT_EQ(plain.title()->lineBreakMode(), kQOLineBreakByTruncatingMiddle);

        // With one, the image stands in for it at the leading side.
        CellFixture status(leftToRight, 40);
        status.title()->setStringValue(QOSTR("A very long column title"));
        status.cell->setTitleImage(ImageOfSize({30, 30}));
        status.cell->layout();
        EXPECT_TRUE(status.title()->isHidden());
        ASSERT_NE(status.cell->titleImageView(), nullptr);
        EXPECT_FALSE(status.cell->titleImageView()->isHidden());
        const QORect image = status.cell->titleImageView()->frame();
        EXPECT_EQ(image.size, (QOSize{16, 16}));
        EXPECT_EQ(image.origin.x, leftToRight ? 5 : 40 - 5 - 16);
        EXPECT_EQ(image.origin.y, std::floor((28 - 16) / 2.0));

        // A preferred title width beyond the room also asks for the image, and when even the image
        // leaves no room for the triangle, the triangle goes out of sight.
        CellFixture narrow(leftToRight, 30);
        narrow.title()->setStringValue(QOSTR("S"));
        narrow.cell->setTitleImage(ImageOfSize({16, 16}));
        narrow.cell->setTitlePreferredSize({200, 0});
        narrow.cell->setSortTriangleHidden(false);
        narrow.cell->layout();
        EXPECT_TRUE(narrow.title()->isHidden());
        EXPECT_EQ(narrow.triangle()->frame().origin, (QOPoint{-100, 0}));

        // A title that fits again shows the title, the image hidden.
        narrow.cell->setTitlePreferredSize({0, 0});
        narrow.cell->setSortTriangleHidden(true);
        narrow.cell->setFrameSize({200, 28});
        narrow.cell->layout();
        EXPECT_FALSE(narrow.title()->isHidden());
        EXPECT_TRUE(narrow.cell->titleImageView()->isHidden());

        // No image removes the view.
        narrow.cell->setTitleImage(nullptr);
        EXPECT_EQ(narrow.cell->titleImageView(), nullptr);
    }
}

TEST(ListHeaderCellView, SeparatorsRunTheFullHeightWhilePressedOrDraggedAndTheDragCopyHasTwo) {
    constexpr double kW = 100, kH = 28;
    enum State { Plain, Pressed, NextPressed, Dragging, FloatingPlain, FloatingPressed };
    for (bool leftToRight : {true, false}) {
        for (State state : {Plain, Pressed, NextPressed, Dragging, FloatingPlain, FloatingPressed}) {
            SCOPED_TRACE(std::string(Direction(leftToRight)) + " state " + std::to_string(int(state)));
            QOAutoreleasePool pool;
            CellFixture f(leftToRight, kW, kH);
            f.cell->setPressed(state == Pressed || state == FloatingPressed);
            f.cell->setNextCellViewPressed(state == NextPressed);
            f.cell->setDragging(state == Dragging);
            f.cell->setInFloatingHeader(state == FloatingPlain || state == FloatingPressed);
            f.cell->layout();
            const double o = f.cell->isInFloatingHeader() ? 1 : 0;
            const bool full =
                state == Pressed || state == NextPressed || state == Dragging || state == FloatingPressed;
            const QORect expected{{leftToRight ? kW - 1 : 0, full ? o : 4 + o},
                                  {1, full ? kH - o : kH - 8 - o}};
            EXPECT_EQ(f.cell->separatorView()->frame(), expected);
            if (state == Dragging) {
                ASSERT_NE(f.cell->leftSeparatorView(), nullptr);
                EXPECT_EQ(f.cell->leftSeparatorView()->frame(),
                          (QORect{{leftToRight ? 0 : kW - 1, 0}, {1, kH}}));
                f.cell->setDragging(false);
                f.cell->layout();
            }
            EXPECT_EQ(f.cell->leftSeparatorView(), nullptr);
        }
    }
}

// A cell the header row widens (its column grew) lays out again: the separator follows the new
// edge instead of staying where the first width put it.
TEST(ListHeaderCellView, ANewWidthMovesTheSeparatorToTheNewEdge) {
    for (bool leftToRight : {true, false}) {
        SCOPED_TRACE(Direction(leftToRight));
        QOAutoreleasePool pool;
        CellFixture f(leftToRight, 100, 28);
        f.cell->layoutSubtreeIfNeeded();
        f.cell->setFrame({{0, 0}, {260, 28}});
        EXPECT_TRUE(f.cell->needsLayout());
        f.cell->layoutSubtreeIfNeeded();
        EXPECT_EQ(f.cell->separatorView()->frame().origin.x, leftToRight ? 259 : 0);
    }
}

TEST(ListHeaderCellView, APressedCellIsTintedLightGreyAtHalfOpacity) {
    QOAutoreleasePool pool;
    CellFixture f(true);
    f.cell->updateLayer();
    ASSERT_NE(f.cell->layer(), nullptr);
    EXPECT_TRUE(f.cell->layer()->backgroundColor()->isEqual(QOColor::clearColor()));
    f.cell->setPressed(true);
    f.cell->updateLayer();
    EXPECT_TRUE(f.cell->layer()->backgroundColor()->isEqual(
        QOColor::colorWithSRGBRed_green_blue_alpha(232 / 255.0, 232 / 255.0, 232 / 255.0, 0.5)));
    f.cell->setPressed(false);
    f.cell->updateLayer();
    EXPECT_TRUE(f.cell->layer()->backgroundColor()->isEqual(QOColor::clearColor()));
}

TEST(ListHeaderCellView, APressUpToTwoPointsBesideTheSeparatorHitsIt) {
    // A cell in the middle of a wider parent: the separator line is at x 99 (LTR) or 100 (RTL,
    // the cell's x 100), one point wide.
    struct Case {
        double x;
        bool hit;
    };
    const Case ltr[] = {{96.5, false}, {97, true}, {99.5, true}, {101.5, true}, {102, false}};
    const Case rtl[] = {{97.5, false}, {98, true}, {100.5, true}, {102.5, true}, {103, false}};
    for (bool leftToRight : {true, false}) {
        SCOPED_TRACE(Direction(leftToRight));
        QOAutoreleasePool pool;
        CellFixture f(leftToRight, 300);
        f.cell->setFrame({{leftToRight ? 0.0 : 100.0, 0}, {100, 28}});
        f.cell->layout();
        for (const Case& c : leftToRight ? ltr : rtl) {
            SCOPED_TRACE(c.x);
            EXPECT_EQ(f.cell->hitTestInSeparator_evenIfHidden({c.x, 14}, false), c.hit);
        }
        // A hidden separator counts only when asked even if hidden.
        f.cell->setSeparatorHidden(true);
        const double onLine = leftToRight ? 99.5 : 100.5;
        EXPECT_FALSE(f.cell->hitTestInSeparator_evenIfHidden({onLine, 14}, false));
        EXPECT_TRUE(f.cell->hitTestInSeparator_evenIfHidden({onLine, 14}, true));
    }
}

TEST(ListHeaderCellView, TheLastCellsAreaMovesInsideTheRowsEdge) {
    // The last cell of a row whose right edge is the row's: its hit area moves one point inward
    // (LTR); at the row's left edge (RTL) it starts at the cell's own x 0.
    QOAutoreleasePool pool;
    CellFixture ltr(true, 100);
    ltr.cell->layout();
    EXPECT_TRUE(ltr.cell->hitTestInSeparator_evenIfHidden({96.5, 14}, false));
    EXPECT_FALSE(ltr.cell->hitTestInSeparator_evenIfHidden({95.5, 14}, false));
    CellFixture rtl(false, 100);
    rtl.cell->layout();
    EXPECT_TRUE(rtl.cell->hitTestInSeparator_evenIfHidden({0.5, 14}, false));
    EXPECT_TRUE(rtl.cell->hitTestInSeparator_evenIfHidden({4.5, 14}, false));
    EXPECT_FALSE(rtl.cell->hitTestInSeparator_evenIfHidden({5.5, 14}, false));
}

TEST(ListHeaderCellView, TheDragCopyTakesTheLookOfTheCellItCopies) {
    QOAutoreleasePool pool;
    CellFixture source(false, 90);
    source.cell->setFrame({{30, 0}, {90, 28}});
    source.title()->setStringValue(QOSTR("Kind"));
    source.cell->setLeftTextMargin(7);
    source.cell->setRightTextMargin(9);
    source.cell->setSortTriangleHidden(false);
    source.cell->setSortAscending(true);
    source.cell->setInFloatingHeader(true);
    QOImage* tag = ImageOfSize({10, 10});
    source.cell->setTagImage(tag);
    CellFixture copy(false, 50);
    copy.cell->cloneFrom(source.cell.get());
    EXPECT_EQ(copy.cell->frame(), source.cell->frame());
    EXPECT_EQ(copy.cell->leftTextMargin(), 7);
    EXPECT_EQ(copy.cell->rightTextMargin(), 9);
    EXPECT_FALSE(copy.cell->isSortTriangleHidden());
    EXPECT_TRUE(copy.cell->isSortAscending());
    EXPECT_TRUE(copy.cell->isInFloatingHeader());
    EXPECT_EQ(copy.cell->tagImageView()->image(), tag);
    EXPECT_FALSE(copy.cell->tagImageView()->isHidden());
    EXPECT_TRUE(copy.title()->stringValue()->isEqualToString(QOSTR("Kind")));
}

// A press on the title text belongs to the cell, so that it reaches the header row: a title field
// that took it would swallow the click on a title that fills its cell.
TEST(ListHeaderCellView, APressOnTheTitleTextIsTheCellsOwn) {
    QOAutoreleasePool pool;
    CellFixture f(true, 80);
    f.title()->setStringValue(QOSTR("Version"));
    f.cell->setSortTriangleHidden(false);
    f.cell->layout();
    const QORect title = f.title()->frame();
    ASSERT_GT(title.size.width, 0);
    const QOPoint inTitle{QORectGetMidX(title), QORectGetMidY(title)};
    EXPECT_EQ(f.parent->hitTest(inTitle), f.cell.get());
    EXPECT_EQ(f.parent->hitTest({QORectGetMidX(f.triangle()->frame()), 14}), f.cell.get());
    EXPECT_EQ(f.cell->hitTest({200, 14}), nullptr);
}
