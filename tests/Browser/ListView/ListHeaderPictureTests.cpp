// The list's window drawn offscreen and checked by pixels, left to right and right to left: the
// 28-point header row with its titles, the sort column's title bold in the label colour with its
// triangle, the separators at the column edges, "A" and "A/B" disclosed with their children
// indented a step further each, a selected row in the selection colour; and a grouped list whose
// group header floats after scrolling. Pictures go to the test's folder and, with
// ROVAN_SNAPSHOT_DIR set, there as well.
#include "Browser/ListView/RV_TListHeaderCellView.h"
#include "Browser/ListView/RV_TListHeaderMetrics.h"
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListNameField.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/RV_TView.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using rovantest::ListViewHost;

namespace {

void Realise(ListViewHost& host) {
    for (int pass = 0; pass < 2; ++pass) {
        host.window()->layoutIfNeeded();
        host.outline()->_tileIfNeeded();
        host.window()->layoutIfNeeded();
        host.window()->displayIfNeeded();
        rovantest::DrainMainRunLoop();
    }
}

QORect InWindow(QOView* view, QORect rect) {
    return view->convertRect_toView(rect, nullptr);
}

std::string Utf8(const QOString* string) {
    return string ? string->UTF8String() : std::string();
}

int Brightness(const drawingtest::RGBA& p) {
    return p.r + p.g + p.b;
}

// The darkest pixel's brightness inside the rectangle (window points).
int Darkest(QOBitmapImageRep* picture, QORect rect) {
    const double scale = double(picture->pixelsWide()) / picture->size().width;
    int darkest = 3 * 255;
    for (double x = rect.origin.x + 0.5 / scale; x < rect.origin.x + rect.size.width; x += 1 / scale)
        for (double y = rect.origin.y + 0.5 / scale; y < rect.origin.y + rect.size.height; y += 1 / scale)
            darkest = std::min(darkest, Brightness(drawingtest::PixelAt(picture, x, y)));
    return darkest;
}

// The first x (window points, from the leading side) of a pixel column with ink in the rectangle.
double FirstInk(QOBitmapImageRep* picture, QORect rect, bool rightToLeft) {
    const double scale = double(picture->pixelsWide()) / picture->size().width;
    const double step = 1 / scale;
    auto hasInk = [&](double x) {
        for (double y = rect.origin.y + 0.5 * step; y < rect.origin.y + rect.size.height; y += step)
            if (Brightness(drawingtest::PixelAt(picture, x, y)) < 3 * 200) return true;
        return false;
    };
    if (!rightToLeft) {
        for (double x = rect.origin.x + 0.5 * step; x < rect.origin.x + rect.size.width; x += step)
            if (hasInk(x)) return x;
    } else {
        for (double x = rect.origin.x + rect.size.width - 0.5 * step; x > rect.origin.x; x -= step)
            if (hasInk(x)) return x;
    }
    return -1;
}

drawingtest::RGBA RGBAOf(QOColor* color) {
    const QOColor::Components c = color->components();
    return {int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255)),
            int(std::lround(c[3] * 255))};
}

class ListHeaderPicture : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        QOSetApplicationUserInterfaceLayoutDirection(RightToLeft()
                                                         ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        fRoot = fs::canonical(fDir.path());
        fFolder = fRoot / "shown";
        fs::create_directories(fFolder / "A/B/C");
        std::ofstream(fFolder / "Report.txt") << "report";
        std::ofstream(fFolder / "notes.txt") << "some notes";
        std::ofstream(fFolder / "A/a.txt") << "a";
        std::ofstream(fFolder / "A/B/b.txt") << "b";
        std::ofstream(fFolder / "A/B/C/c.txt") << "c";
        fs::create_directory(fFolder / "folder");
    }
    void TearDown() override {
        if (fHost) fHost->Close();
        fHost.reset();
        rovantest::DrainMainRunLoop();
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        toolkittest::ResetApplication();
    }
    bool RightToLeft() const { return GetParam(); }
    std::string Direction() const { return RightToLeft() ? "rtl" : "ltr"; }
    void Open(const ListViewHost::Options& options) {
        fHost = std::make_unique<ListViewHost>(nodetest::NodeAt(fFolder), options);
        fHost->window()->setBackgroundColor(QOColor::whiteColor());
        ASSERT_TRUE(fHost->OpenAndWait());
        Realise(*fHost);
    }
    QOBitmapImageRep* Picture(const std::string& name) {
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        if (!backend) return nullptr;
        fHost->outline()->setNeedsDisplay(true);
        Realise(*fHost);
        if (drawingtest::WriteSnapshot(backend, fHost->window(), fRoot, name) != 0) return nullptr;
        return backend->imageOfWindow(fHost->window());
    }
    QOInteger RowOf(const fs::path& path) const {
        return fHost->controller()->indexForNode(nodetest::NodeAt(path));
    }

    rovantest::TempDir fDir{"rovan-list-header-picture"};
    fs::path fRoot, fFolder;
    std::unique_ptr<ListViewHost> fHost;
};

} // namespace

TEST_P(ListHeaderPicture, TheHeaderRowDisclosedFoldersAndASelectedRow) {
    ListViewHost::Options options;
    options.content = QORect{{100, 100}, {1000, 400}};
    Open(options);
    RV_TListViewController* controller = fHost->controller();
    RV_TListView* outline = fHost->outline();
    // "A" and then "A/B" disclosed, as a user's triangles do.
    outline->expandItem_expandChildren(ListViewItemForNode(nodetest::NodeAt(fFolder / "A")), false);
    ASSERT_TRUE(ListViewHost::SpinUntil([&] { return RowOf(fFolder / "A/B") != kBrowserViewNodeNotFound; }));
    outline->expandItem_expandChildren(ListViewItemForNode(nodetest::NodeAt(fFolder / "A/B")), false);
    ASSERT_TRUE(
        ListViewHost::SpinUntil([&] { return RowOf(fFolder / "A/B/C") != kBrowserViewNodeNotFound; }));
    fHost->WaitIdle();
    // The rows the expansions moved have reached their places (they slide there).
    ASSERT_TRUE(ListViewHost::SpinUntil([&] {
        Realise(*fHost);
        for (QOInteger row = 0; row < outline->numberOfRows(); ++row) {
            QOTableRowView* view = outline->rowViewAtRow_makeIfNecessary(row, false);
            if (!view || !QOEqualRects(view->frame(), outline->rectOfRow(row))) return false;
        }
        return true;
    }));
    // One file selected.
    const QOInteger selected = RowOf(fFolder / "notes.txt");
    ASSERT_NE(selected, kBrowserViewNodeNotFound);
    outline->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(QOUInteger(selected)),
                                                   false);
    QOBitmapImageRep* picture = Picture("list-header-" + Direction() + ".png");
    ASSERT_TRUE(picture);

    // The header row: 28 points, at the top of the list.
    RV_TListHeaderRowView* header = controller->headerRowView();
    ASSERT_NE(header, nullptr);
    const QORect headerRect = InWindow(header, header->bounds());
    EXPECT_EQ(headerRect.size.height, ListHeaderRowHeight());
    const QORect visible = InWindow(outline, outline->visibleRect());
    EXPECT_NEAR(QORectGetMaxY(headerRect), QORectGetMaxY(visible), 0.5);

    // Every shown title has ink in its field; the sort column's title (the name) is darker, being
    // in the label colour and bold, and its triangle is drawn.
    const QOInteger nameIndex = outline->columnIndexWithColumnProperty('dnam');
    int titles = 0;
    int otherDarkest = 3 * 255;
    for (size_t i = 0; i < header->cellViews().size(); ++i) {
        RV_TListHeaderCellView* cell = header->cellViews()[i].get();
        if (cell->isHidden()) continue;
        SCOPED_TRACE(i);
        RV_TTextField* title = cell->titleTextField();
        const int ink = Darkest(picture, InWindow(title, title->bounds()));
        EXPECT_LT(ink, 3 * 200);
        if (QOInteger(i) != nameIndex) otherDarkest = std::min(otherDarkest, ink);
        ++titles;
    }
    EXPECT_GE(titles, 4);
    RV_TListHeaderCellView* name = header->cellViews()[size_t(nameIndex)].get();
    EXPECT_LT(Darkest(picture, InWindow(name->titleTextField(), name->titleTextField()->bounds())),
              otherDarkest);
    ASSERT_FALSE(name->isSortTriangleHidden());
    RV_TImageView* triangle = name->sortTriangleView();
    EXPECT_LT(Darkest(picture, InWindow(triangle, triangle->bounds())), 3 * 220);

    // The separators at the column edges: each shown cell's line is drawn (the quaternary label
    // colour over white), the background beside it is not.
    int separators = 0;
    for (size_t i = 0; i < header->cellViews().size(); ++i) {
        RV_TListHeaderCellView* cell = header->cellViews()[i].get();
        if (cell->isHidden() || cell->isSeparatorHidden()) continue;
        const QORect line = InWindow(cell->separatorView(), cell->separatorView()->bounds());
        const double y = QORectGetMidY(line);
        const int onLine = Brightness(drawingtest::PixelAt(picture, line.origin.x + 0.5, y));
        const double beside = RightToLeft() ? QORectGetMaxX(line) + 2.5 : line.origin.x - 2.5;
        const int offLine = Brightness(drawingtest::PixelAt(picture, beside, y));
        EXPECT_LT(onLine, offLine - 20) << i;
        ++separators;
    }
    EXPECT_GE(separators, 3);

    // "A" and "A/B" disclosed: their children shown, each level's name a step further in.
    const QOInteger rowA = RowOf(fFolder / "A");
    const QOInteger rowB = RowOf(fFolder / "A/B");
    const QOInteger rowC = RowOf(fFolder / "A/B/C");
    EXPECT_TRUE(outline->isItemExpanded(outline->itemAtRow(rowA)));
    EXPECT_TRUE(outline->isItemExpanded(outline->itemAtRow(rowB)));
    auto nameInk = [&](QOInteger row) {
        RV_TListNameCellView* cell = outline->nameCellViewAtRow(row);
        EXPECT_NE(cell, nullptr);
        if (!cell) return -1.0;
        RV_TListNameField* field = cell->nameTextField();
        return FirstInk(picture, InWindow(field, field->bounds()), RightToLeft());
    };
    const double inkA = nameInk(rowA), inkB = nameInk(rowB), inkC = nameInk(rowC);
    ASSERT_GE(inkA, 0);
    const double sign = RightToLeft() ? -1 : 1;
    // (The first ink is the disclosure triangle's, which moves with the name.)
    EXPECT_NEAR((inkB - inkA) * sign, 15, 2.5);
    EXPECT_NEAR((inkC - inkB) * sign, 15, 2.5);

    // The selected row in the selection colour, at its leading end.
    const QORect rowRect =
        InWindow(outline, QOIntersectionRect(outline->rectOfRow(selected), outline->visibleRect()));
    const double x = RightToLeft() ? QORectGetMaxX(rowRect) - 3 : rowRect.origin.x + 3;
    const drawingtest::RGBA at = drawingtest::PixelAt(picture, x, QORectGetMidY(rowRect));
    EXPECT_TRUE(drawingtest::Near(at, RGBAOf(QOColor::selectedContentBackgroundColor()), 8) ||
                drawingtest::Near(at, RGBAOf(QOColor::unemphasizedSelectedContentBackgroundColor()), 8))
        << at;
}

TEST_P(ListHeaderPicture, AGroupHeaderFloatsAtTheTopAfterScrolling) {
    for (int i = 0; i < 25; ++i) {
        std::ofstream(fFolder / ("photo" + std::to_string(100 + i) + ".png")) << "p";
        std::ofstream(fFolder / ("text" + std::to_string(100 + i) + ".txt")) << "t";
    }
    ListViewHost::Options options;
    options.groupBy = 'kind';
    options.content = QORect{{100, 100}, {900, 300}};
    Open(options);
    RV_TListView* outline = fHost->outline();
    // Scrolled into the second group.
    QOInteger second = -1;
    for (QOInteger row = 1; row < outline->numberOfRows(); ++row)
        if (outline->levelForRow(row) == 0) {
            second = row;
            break;
        }
    ASSERT_GT(second, 0);
    QOClipView* clip = outline->enclosingScrollView()->contentView();
    clip->scrollToPoint({clip->bounds().origin.x, outline->rectOfRow(second).origin.y + 200});
    outline->enclosingScrollView()->reflectScrolledClipView(clip);
    Realise(*fHost);
    QOBitmapImageRep* picture = Picture("list-grouped-" + Direction() + ".png");
    ASSERT_TRUE(picture);

    RV_TListHeaderRowView* floating = fHost->controller()->headerRowView();
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->isFloating());
    // The floating header is the group of the first row in sight.
    QOInteger top = outline->rowAtPoint({1, outline->visibleRect().origin.y + 1});
    while (top > 0 && outline->levelForRow(top) != 0)
        --top;
    ASSERT_GE(top, 0);
    EXPECT_NE(top, 0) << "scrolled past the first group";
    EXPECT_EQ(Utf8(floating->node().Name().StringRef()),
              Utf8(ListViewItemNode(outline->itemAtRow(top)).Name().StringRef()));
    // It sits in the top band of the list, and its titles are drawn there: the group's name in
    // the name column, the other columns' titles beside it.
    const QORect band = InWindow(floating, floating->bounds());
    const QORect visible = InWindow(outline, outline->visibleRect());
    EXPECT_NEAR(QORectGetMaxY(band), QORectGetMaxY(visible), 0.5);
    int inked = 0;
    for (size_t i = 0; i < floating->cellViews().size(); ++i) {
        RV_TListHeaderCellView* cell = floating->cellViews()[i].get();
        if (cell->isHidden()) continue;
        RV_TTextField* title = cell->titleTextField();
        EXPECT_LT(Darkest(picture, InWindow(title, title->bounds())), 3 * 200) << i;
        ++inked;
    }
    EXPECT_GE(inked, 3);
}

// The header band: the header row (or, grouped, the group row at the top) keeps the band at the
// top of the list's content area, under a top inset too; rows that scroll under it are clipped,
// so no row's text shows in the band, only the header's own titles, triangle and separators.
TEST_P(ListHeaderPicture, RowsScrollUnderTheHeaderBandAndAreClipped) {
    for (int i = 0; i < 25; ++i) {
        std::ofstream(fFolder / ("photo" + std::to_string(100 + i) + ".png")) << "p";
        std::ofstream(fFolder / ("text" + std::to_string(100 + i) + ".txt")) << "t";
    }
    struct Case {
        const char* what;
        TGroupBy groupBy;
        double scrolledBy; // from the top of the content area
        double topInset;
    };
    const Case cases[] = {
        {"flat, at rest", 0, 0, 0},
        {"flat, scrolled", 0, 207, 0},
        {"flat, scrolled under a top inset", 0, 18, 38},
        {"grouped, at rest", 'kind', 0, 0},
        {"grouped, scrolled", 'kind', 213, 0},
        {"grouped, scrolled under a top inset", 'kind', 211, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (fHost) fHost->Close();
        fHost.reset();
        ListViewHost::Options options;
        options.groupBy = c.groupBy;
        options.content = QORect{{100, 100}, {900, 300}};
        Open(options);
        RV_TListView* outline = fHost->outline();
        QOScrollView* scrollView = outline->enclosingScrollView();
        QOClipView* clip = scrollView->contentView();
        if (c.topInset > 0) {
            scrollView->setAutomaticallyAdjustsContentInsets(false);
            scrollView->setContentInsets(QOEdgeInsets{c.topInset, 0, 0, 0});
        }
        clip->scrollToPoint({clip->bounds().origin.x, c.scrolledBy - c.topInset});
        scrollView->reflectScrolledClipView(clip);
        Realise(*fHost);
        QOBitmapImageRep* picture = Picture(std::string("list-band-") + (c.groupBy ? "grouped-" : "flat-") +
                                            (c.scrolledBy == 0 ? "rest"
                                             : c.topInset > 0  ? "inset"
                                                               : "scrolled") +
                                            "-" + Direction() + ".png");
        ASSERT_TRUE(picture);

        // The band: the top of the content area (below the inset), as high as the header.
        // The header at the top: the floating one, else the first row's (a list at rest).
        RV_TListHeaderRowView* header = fHost->controller()->headerRowView();
        if (!header || !header->isFloating())
            header = qo_cast<RV_TListHeaderRowView>(outline->rowViewAtRow_makeIfNecessary(0, false));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->isFloating(), c.scrolledBy > 0);
        const double contentTop = clip->bounds().origin.y + c.topInset; // the outline is flipped
        const QORect bandInOutline{{0, contentTop},
                                   {outline->bounds().size.width, header->frame().size.height}};
        EXPECT_NEAR(header->frame().origin.y, contentTop, 0.5) << "the header keeps the band";
        const QORect band = InWindow(outline, QOIntersectionRect(bandInOutline, outline->visibleRect()));
        ASSERT_FALSE(QORectIsEmpty(band));

        // What the header draws itself (its titles, triangle, separators, a group's own cells),
        // with a point to spare: the frames of its shown views that hold no others.
        std::vector<QORect> own;
        std::vector<QOView*> parts{header};
        for (size_t i = 0; i < parts.size(); ++i) {
            bool leaf = true;
            for (QOView* sub : parts[i]->_subviews())
                if (!sub->isHidden()) {
                    parts.push_back(sub);
                    leaf = false;
                }
            if (leaf && parts[i] != header)
                own.push_back(QOInsetRect(InWindow(parts[i], parts[i]->bounds()), -1, -1));
        }
        auto isOwn = [&](double x, double y) {
            for (const QORect& r : own)
                if (QOPointInRect({x, y}, r)) return true;
            return false;
        };
        // Each row's text fields where they meet the band: no ink there but the header's.
        const double scale = double(picture->pixelsWide()) / picture->size().width;
        int checked = 0;
        for (QOInteger row = 0; row < outline->numberOfRows(); ++row) {
            QOTableRowView* rowView = outline->rowViewAtRow_makeIfNecessary(row, false);
            if (!rowView || rowView == header || rowView->isHidden()) continue;
            std::vector<QOView*> views{rowView};
            for (size_t i = 0; i < views.size(); ++i) {
                for (QOView* sub : views[i]->_subviews())
                    views.push_back(sub);
                auto* field = qo_cast<QOTextField>(views[i]);
                if (!field || field->isHiddenOrHasHiddenAncestor() || !field->stringValue() ||
                    field->stringValue()->length() == 0)
                    continue;
                const QORect meets = QOIntersectionRect(InWindow(field, field->bounds()), band);
                if (QORectIsEmpty(meets)) continue;
                ++checked;
                int inked = 0;
                for (double x = meets.origin.x + 0.5 / scale; x < QORectGetMaxX(meets); x += 1 / scale)
                    for (double y = meets.origin.y + 0.5 / scale; y < QORectGetMaxY(meets); y += 1 / scale)
                        if (!isOwn(x, y) && Brightness(drawingtest::PixelAt(picture, x, y)) < 3 * 200)
                            ++inked;
                EXPECT_EQ(inked, 0) << "row " << row << " shows \"" << Utf8(field->stringValue())
                                    << "\" in the header band";
            }
        }
        if (c.scrolledBy > 0) { EXPECT_GT(checked, 0) << "rows lie under the band"; }
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, ListHeaderPicture, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RightToLeft" : "LeftToRight";
                         });
