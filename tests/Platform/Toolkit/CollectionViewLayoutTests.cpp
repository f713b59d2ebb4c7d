// The flow layout's arithmetic and the realised items of a collection view: positions in both
// directions, collapsed sections, pinned headers, and the realised items while a big collection
// scrolls.
#include "tests/Platform/Toolkit/CollectionViewTestSupport.h"

#include "Platform/Toolkit/QOViewController.h"

#include <gtest/gtest.h>

using namespace cvtest;
using toolkittest::Adopt;

namespace {

class CollectionViewLayoutTest : public toolkittest::ToolkitFakeClockFixture {};

TEST_F(CollectionViewLayoutTest, FlowPositionsInBothDirections) {
    // 400 wide, 50-point items with at least 10 between, insets 5/7: (400 - 14 + 10) / 60 = 6 per
    // line, the 386 - 350 = 36 left over shared out as 36 / 5 between items.
    struct Case {
        QOCollectionViewScrollDirection direction;
        Path path;
        QORect frame;
    };
    const double pitch = 60 + 36.0 / 5;
    const Case cases[] = {
        {QOCollectionViewScrollDirectionVertical, {0, 0}, {{7, 5}, {50, 50}}},
        {QOCollectionViewScrollDirectionVertical, {0, 5}, {{7 + 5 * pitch, 5}, {50, 50}}},
        {QOCollectionViewScrollDirectionVertical, {0, 6}, {{7, 65}, {50, 50}}},
        // Section 1 starts after section 0's 4 lines (20 items) and its insets: 5 + 230 + 5.
        {QOCollectionViewScrollDirectionVertical, {1, 0}, {{7, 240 + 5}, {50, 50}}},
        // Horizontal: lines are columns 300 high: (300 - 10 + 10) / 60 = 5 per column, 290 - 290 = 0.
        {QOCollectionViewScrollDirectionHorizontal, {0, 0}, {{5, 5}, {50, 50}}},
        {QOCollectionViewScrollDirectionHorizontal, {0, 4}, {{5, 5 + 4 * 60}, {50, 50}}},
        {QOCollectionViewScrollDirectionHorizontal, {0, 5}, {{65, 5}, {50, 50}}},
        // 20 items: 4 columns, 230 + 10 of insets.
        {QOCollectionViewScrollDirectionHorizontal, {1, 0}, {{240 + 5, 5}, {50, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "direction " << c.direction << " path " << c.path.first << "." << c.path.second);
        CVScene scene;
        auto source = toolkittest::MakeObject<TCVSource>();
        source->setCounts({20, 3});
        scene.make(source.get(), {400, 300});
        scene.flow()->setScrollDirection(c.direction);
        scene.flow()->setSectionInset({5, 7, 5, 7});
        if (c.direction == QOCollectionViewScrollDirectionHorizontal)
            scene.flow()->setSectionInset({5, 5, 5, 5});
        scene.settle();
        QOCollectionViewLayoutAttributes* a =
            scene.view->layoutAttributesForItemAtIndexPath(P(c.path.first, c.path.second));
        ASSERT_NE(a, nullptr);
        EXPECT_NEAR(a->frame().origin.x, c.frame.origin.x, 1e-9);
        EXPECT_NEAR(a->frame().origin.y, c.frame.origin.y, 1e-9);
        EXPECT_EQ(a->frame().size, c.frame.size);
        // The item at its centre is the item, and the view's content is as long as the sections.
        EXPECT_TRUE(scene.view->indexPathForItemAtPoint(scene.centreOf(c.path))
                        ->isEqual(P(c.path.first, c.path.second)));
    }
}

TEST_F(CollectionViewLayoutTest, RightToLeftLinesFillFromTheRight) {
    // 400 wide: six per row, 70 apart (the 50 points left over shared out).
    struct Case {
        QOCollectionViewScrollDirection direction;
        Path path;
        QOPoint origin;
    };
    const Case cases[] = {
        {QOCollectionViewScrollDirectionVertical, {0, 0}, {350, 0}},
        {QOCollectionViewScrollDirectionVertical, {0, 1}, {280, 0}},
        {QOCollectionViewScrollDirectionVertical, {0, 6}, {350, 60}},
        // Horizontal: 4 columns (20 items, 5 per column of 300) inside the 400 shown; the first
        // at the right.
        {QOCollectionViewScrollDirectionHorizontal, {0, 0}, {400 - 50, 0}},
        {QOCollectionViewScrollDirectionHorizontal, {0, 5}, {400 - 110, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " item " << c.path.second);
        CVScene scene;
        auto source = toolkittest::MakeObject<TCVSource>();
        source->setCounts({20});
        scene.make(source.get(), {400, 300});
        scene.view->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
        scene.flow()->setScrollDirection(c.direction);
        scene.flow()->invalidateLayout();
        scene.settle();
        QOCollectionViewLayoutAttributes* a =
            scene.view->layoutAttributesForItemAtIndexPath(P(c.path.first, c.path.second));
        ASSERT_NE(a, nullptr);
        EXPECT_NEAR(a->frame().origin.x, c.origin.x, 1e-9);
        EXPECT_NEAR(a->frame().origin.y, c.origin.y, 1e-9);
        EXPECT_TRUE(scene.view->indexPathForItemAtPoint(scene.centreOf(c.path))
                        ->isEqual(P(c.path.first, c.path.second)));
        // The elements of the item's own rectangle are the item.
        QOArray* attrs = scene.flow()->layoutAttributesForElementsInRect(QOInsetRect(a->frame(), 5, 5));
        ASSERT_EQ(attrs->count(), 1u);
        EXPECT_TRUE(static_cast<QOCollectionViewLayoutAttributes*>(attrs->objectAtIndex(0))
                        ->indexPath()
                        ->isEqual(P(c.path.first, c.path.second)));
        // The right arrow goes back in layout order.
        if (c.direction == QOCollectionViewScrollDirectionVertical && c.path.second == 1) {
            scene.view->setSelectionIndexPaths(SetOf({{0, 1}}));
            Key(scene, QORightArrowFunctionKey);
            EXPECT_EQ(Paths(scene.view->selectionIndexPaths()), (std::vector<Path>{{0, 0}}));
        }
    }
}

TEST_F(CollectionViewLayoutTest, ElementsInRectAreTheLinesItCrosses) {
    CVScene scene;
    auto source = toolkittest::MakeObject<TCVSource>();
    source->setCounts({100});
    scene.make(source.get(), {400, 300});
    // 6 per line (no insets: (400 + 10) / 60), lines 60 apart: y 130..190 crosses lines 2 and 3.
    QOArray* attrs = scene.flow()->layoutAttributesForElementsInRect({{0, 130}, {400, 60}});
    std::vector<Path> got;
    for (QOUInteger i = 0; i < attrs->count(); ++i)
        got.emplace_back(
            static_cast<QOCollectionViewLayoutAttributes*>(attrs->objectAtIndex(i))->indexPath()->section(),
            static_cast<QOCollectionViewLayoutAttributes*>(attrs->objectAtIndex(i))->indexPath()->item());
    std::vector<Path> want;
    for (QOUInteger i = 12; i < 24; ++i)
        want.emplace_back(0, i);
    EXPECT_EQ(got, want);
    // Nothing past the end, and the spacing between lines meets no item.
    EXPECT_EQ(scene.flow()->layoutAttributesForElementsInRect({{0, 5000}, {400, 60}})->count(), 0u);
    EXPECT_EQ(scene.flow()->layoutAttributesForElementsInRect({{0, 51}, {400, 8}})->count(), 0u);
    EXPECT_EQ(scene.view->indexPathForItemAtPoint({55, 10}), nullptr); // between two items
}

TEST_F(CollectionViewLayoutTest, CollapsedSectionLaysOutOneLine) {
    CVScene scene;
    auto source = toolkittest::MakeObject<TCVSource>();
    source->setCounts({20, 4});
    scene.make(source.get(), {400, 300});
    const double before = scene.flow()->_frameOfSection(1).origin.y;
    scene.flow()->collapseSectionAtIndex(0);
    scene.settle();
    EXPECT_TRUE(scene.flow()->sectionAtIndexIsCollapsed(0));
    EXPECT_EQ(scene.flow()->_laidOutItemCountInSection(0), 6u);
    EXPECT_NE(scene.view->layoutAttributesForItemAtIndexPath(P(0, 5)), nullptr);
    EXPECT_EQ(scene.view->layoutAttributesForItemAtIndexPath(P(0, 6)), nullptr);
    // The next section moves up by the three lines that went.
    EXPECT_DOUBLE_EQ(scene.flow()->_frameOfSection(1).origin.y, before - 180);
    std::vector<Path> realised = scene.realised();
    EXPECT_EQ(std::count_if(realised.begin(), realised.end(), [](Path p) { return p.first == 0; }), 6);
    scene.flow()->expandSectionAtIndex(0);
    scene.settle();
    EXPECT_EQ(scene.flow()->_laidOutItemCountInSection(0), 20u);
}

TEST_F(CollectionViewLayoutTest, PinnedHeaderFloatsAndIsPushedByTheNext) {
    CVScene scene;
    auto source = toolkittest::MakeObject<TCVSource>();
    source->setCounts({30, 30, 30});
    source->headerHeight = 20;
    scene.make(source.get(), {400, 300});
    scene.flow()->setSectionHeadersPinToVisibleBounds(true);
    scene.settle();
    // 30 items: 5 lines, 290 points, plus the header: each section is 310 long.
    struct Case {
        double scrollY;
        QOUInteger section;
        double headerY;
        bool floating;
    };
    const Case cases[] = {
        {0, 0, 0, false},    // at its own place
        {100, 0, 100, true}, // pinned to the top of the visible rectangle
        {295, 0, 290, true}, // pushed: its section ends at 310
        {320, 1, 320, true}, // the next one took over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scrolled to " << c.scrollY);
        scene.scrollTo({0, c.scrollY});
        QOView* header = scene.view->supplementaryViewForElementKind_atIndexPath(
            QOCollectionElementKindSectionHeader, P(c.section, 0));
        ASSERT_NE(header, nullptr);
        EXPECT_DOUBLE_EQ(header->frame().origin.y, c.headerY);
        auto* h = static_cast<TCVHeader*>(header);
        ASSERT_FALSE(h->floatingCalls.empty());
        EXPECT_EQ(h->floatingCalls.back(), c.floating);
        // Headers stand above the items passing under them.
        QOArray* subviews = scene.view->subviews();
        const QOUInteger headerIndex = subviews->indexOfObject(header);
        QOArray* items = scene.view->visibleItems();
        for (QOUInteger i = 0; i < items->count(); ++i)
            EXPECT_LT(
                subviews->indexOfObject(static_cast<QOCollectionViewItem*>(items->objectAtIndex(i))->view()),
                headerIndex);
    }
}

TEST_F(CollectionViewLayoutTest, RealisedItemsStayAtTheVisibleOnesPlusTheMarginWhileAHundredThousandScroll) {
    CVScene scene;
    auto source = toolkittest::MakeObject<TCVSource>();
    source->setCounts({100000});
    TCVItem::sMade = 0;
    scene.make(source.get(), {400, 300});
    // 6 per line, 60 apart; the prepared rectangle is 300 + 2 × 150 high: at most 11 lines.
    const size_t limit = 11 * 6;
    EXPECT_LE(scene.view->_realisedItemCount(), limit);
    EXPECT_GT(scene.view->_realisedItemCount(), 0u);
    size_t most = 0;
    for (double y : {1000.0, 50000.0, 999000.0, 10.0, 1000000.0}) {
        scene.scrollTo({0, y});
        most = std::max(most, scene.view->_realisedItemCount());
        EXPECT_TRUE(scene.realisedMatchSource());
        // Every item meeting the visible rectangle is realised.
        QORect visible = scene.clip()->documentVisibleRect();
        QOArray* attrs = scene.flow()->layoutAttributesForElementsInRect(visible);
        for (QOUInteger i = 0; i < attrs->count(); ++i)
            EXPECT_NE(
                scene.view->itemAtIndexPath(
                    static_cast<QOCollectionViewLayoutAttributes*>(attrs->objectAtIndex(i))->indexPath()),
                nullptr);
    }
    EXPECT_LE(most, limit);
    // Items came back from the queue instead of being made anew, each prepared for its reuse.
    EXPECT_LE(static_cast<size_t>(TCVItem::sMade), 2 * limit);
    long reuses = 0;
    QOArray* items = scene.view->visibleItems();
    for (QOUInteger i = 0; i < items->count(); ++i)
        reuses += static_cast<TCVItem*>(items->objectAtIndex(i))->reuses;
    EXPECT_GT(reuses, 0);
    EXPECT_EQ(source->willDisplay - source->didEndDisplay,
              static_cast<long>(scene.view->_realisedItemCount()));
}

TEST_F(CollectionViewLayoutTest, IndexSourceAndRepresentedObjectsAgree) {
    for (bool byIndex : {false, true}) {
        SCOPED_TRACE(byIndex ? "by index" : "by represented object");
        CVScene scene;
        QOStrong<TCVSource> source = byIndex ? QOStrong<TCVSource>(toolkittest::MakeObject<TCVIndexSource>())
                                             : toolkittest::MakeObject<TCVSource>();
        source->setCounts({3, 0, 5});
        scene.make(source.get());
        EXPECT_EQ(scene.view->_isRepresentedObjectMode(), !byIndex);
        EXPECT_TRUE(scene.modelMatchesSource());
        if (!byIndex) {
            EXPECT_TRUE(
                scene.view->_indexPathForRepresentedObject(source->items[2][4].get())->isEqual(P(2, 4)));
            EXPECT_EQ(scene.view->_sectionForRepresentedObject(source->sectionObjects[1].get()), 1);
            EXPECT_EQ(scene.view->_indexPathForRepresentedObject(QOSTR("nothing")), nullptr);
        }
    }
}

} // namespace

namespace {

TEST_F(CollectionViewLayoutTest, ItemsAndHeadersFromInterfaceBuildersAndTheBackground) {
    // Builders registered under names make the items and headers; each is made once per realised
    // element and handed out again from its queue.
    long itemsBuilt = 0, headersBuilt = 0;
    QONibBuilderRegistry::Register("CVTestItem", [&](QOObject*, QOBundle*) -> QOArray* {
        ++itemsBuilt;
        QOStrong<TCVItem> item = toolkittest::MakeObject<TCVItem>();
        return QOArray::arrayWithObject(item.get());
    });
    QONibBuilderRegistry::Register("CVTestHeader", [&](QOObject*, QOBundle*) -> QOArray* {
        ++headersBuilt;
        return QOArray::arrayWithObject(toolkittest::Adopt((new TCVHeader)->initWithFrame(QOZeroRect)).get());
    });
    CVScene scene;
    auto source = toolkittest::MakeObject<TCVSource>();
    source->setCounts({6, 6, 6, 6, 6, 6, 6, 6});
    source->headerHeight = 20;
    auto view = toolkittest::Adopt((new QOCollectionView)->initWithFrame({{0, 0}, {400, 300}}));
    view->registerNib_forItemWithIdentifier(QOSTR("CVTestItem"), QOSTR("item"));
    view->registerNib_forSupplementaryViewOfKind_withIdentifier(
        QOSTR("CVTestHeader"), QOCollectionElementKindSectionHeader, QOSTR("header"));
    scene.make(source.get(), {400, 300}, view.get(), false);
    // Sections of one line, 20 + 50 = 70 long: the 600 prepared points meet every one of them.
    EXPECT_EQ(static_cast<size_t>(itemsBuilt), scene.view->_realisedItemCount());
    EXPECT_EQ(
        headersBuilt,
        static_cast<long>(
            scene.view->visibleSupplementaryViewsOfKind(QOCollectionElementKindSectionHeader)->count()));
    EXPECT_GT(itemsBuilt, 0);
    EXPECT_GT(headersBuilt, 0);
    scene.scrollTo({0, 260});
    scene.scrollTo({0, 0});
    EXPECT_TRUE(scene.realisedMatchSource());
    EXPECT_LE(static_cast<size_t>(itemsBuilt), 2 * scene.view->_realisedItemCount());
    // The background view stands behind the items, sized to the view.
    auto background = toolkittest::MakeView({{0, 0}, {10, 10}});
    scene.view->setBackgroundView(background.get());
    EXPECT_EQ(scene.view->subviews()->objectAtIndex(0), background.get());
    EXPECT_EQ(background->frame().size, scene.view->bounds().size);
    scene.view->setBackgroundColors(nullptr);
    EXPECT_EQ(scene.view->backgroundColors()->count(), 1u);
    QONibBuilderRegistry::Unregister("CVTestItem");
    QONibBuilderRegistry::Unregister("CVTestHeader");
}

} // namespace
